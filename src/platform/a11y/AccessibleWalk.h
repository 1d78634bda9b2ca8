#pragma once

#include "imaging/Rect.h"

#include <cstdint>
#include <optional>
#include <vector>

#include <QPoint>
#include <QString>

// One object of an accessibility tree: the bus name of its application and its path.
struct AccessibleRef
{
    QString service;
    QString path;

    bool isNull() const;
    bool operator==(const AccessibleRef&) const = default;
};

// How an application reports positions.
enum class AccessibleCoords : std::uint32_t
{
    Screen = 0,
    Window = 1, // relative to the top-level window (GTK 4 on any desktop)
};

// The questions a walk asks of an accessibility tree. Every answer comes from another
// program and may be absent or nonsense; none when the object is gone or did not answer.
class AccessibleTree
{
public:
    virtual ~AccessibleTree() = default;
    virtual std::optional<AccessibleRef> childAt(const AccessibleRef& object, QPoint point,
                                                 AccessibleCoords coords) = 0;
    virtual std::optional<Rect> extents(const AccessibleRef& object, AccessibleCoords coords) = 0;
    virtual std::optional<std::uint32_t> role(const AccessibleRef& object) = 0;
    virtual std::optional<AccessibleRef> parent(const AccessibleRef& object) = 0;
    // Direct children of an object; at most maxCount.
    virtual std::vector<AccessibleRef> children(const AccessibleRef& object, int maxCount) = 0;
};

// Roles (the accessibility interface's numbers) that a pick stops at: what users click.
bool IsControlRole(std::uint32_t role);
// Roles of content that is picked itself when no control holds it (a label, a picture).
bool IsContentRole(std::uint32_t role);
// Extents that a real object on a desktop can have.
bool SaneExtents(const Rect& rect);

// The control at point inside frame, in the tree's coordinates: walks down from the frame
// by the child at the point, stopping at the first control; from a label or text it walks
// up to the control that holds it (a label inside a button gives the button); content that
// no control holds is picked itself. None when only containers lie under the point. Where
// an object names itself as the child at the point, or (lookThrough) names none, its
// children's extents are looked through instead: GTK 4 answers so. Walks are bounded in
// depth, and an object met twice ends them.
std::optional<Rect> FindControl(AccessibleTree& tree, const AccessibleRef& frame, QPoint point,
                                AccessibleCoords coords, bool lookThrough = false);

// The frame among candidates (their extents in screen coordinates, none when unknown) that
// shows the window whose client area is client: the one covering most of it; -1 for none.
int MatchFrame(const std::vector<std::optional<Rect>>& candidates, const Rect& client);

// Where a window-relative position lies on the screen: GTK 4 counts from the inside of the
// shadow margins that it draws within its client window.
QPoint WindowOrigin(const Rect& client, int frameLeft, int frameTop);
