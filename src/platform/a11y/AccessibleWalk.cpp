/*
 * Finds the rectangle of the control under a point by questioning an AccessibleTree, and does the
 * geometry that ties such a tree to a window. FindControl goes down from a frame and, when it ends
 * on content, climbs again to look for a control around it. Both legs share one list of objects
 * met, so a tree with cycles cannot keep the walk going. MatchFrame and WindowOrigin are plain
 * arithmetic for choosing the frame and converting positions. Nothing is remembered between calls.
 */
#include "platform/a11y/AccessibleWalk.h"

#include <algorithm>

namespace {

// Deeper than any real widget tree; a tree that goes on is lying.
constexpr int kMaxDepth = 48;
// X coordinates are 16-bit; anything beyond is nonsense from the application.
constexpr int kMaxCoordinate = 0x7FFF;
// Children looked through one by one; a longer list is a list of items, not of controls.
constexpr int kMaxChildren = 128;

namespace role {
// These are compared with the numbers that applications send, so the values must not change. A
// role in neither list below counts as a container: the walk goes through it but does not pick it.
enum : std::uint32_t
{
    AcceleratorLabel = 1,
    Animation = 3,
    Arrow = 4,
    CheckBox = 7,
    CheckMenuItem = 8,
    ComboBox = 11,
    DateEditor = 12,
    Dial = 15,
    Icon = 26,
    Image = 27,
    Label = 29,
    ListItem = 32,
    Menu = 33,
    MenuItem = 35,
    PageTab = 37,
    PasswordText = 40,
    ProgressBar = 42,
    PushButton = 43,
    RadioButton = 44,
    RadioMenuItem = 45,
    ScrollBar = 48,
    Separator = 50,
    Slider = 51,
    SpinButton = 52,
    TableCell = 56,
    TableColumnHeader = 57,
    TableRowHeader = 58,
    Text = 61,
    ToggleButton = 62,
    Paragraph = 73,
    Entry = 79,
    Caption = 81,
    Heading = 83,
    Link = 88,
    TreeItem = 91,
    LevelBar = 103,
    Static = 116,
    PushButtonMenu = 129,
};
} // namespace role

// Every rectangle that FindControl returns has passed this test. Absent, impossible and off-point
// extents all give none, so callers treat them alike.
std::optional<Rect> ExtentsAt(AccessibleTree& tree, const AccessibleRef& object, QPoint point,
                              AccessibleCoords coords)
{
    const std::optional<Rect> extents = tree.extents(object, coords);
    if (!extents || !SaneExtents(*extents) || !extents->contains(point.x(), point.y()))
        return std::nullopt;
    return extents;
}

// The first child of object whose extents hold point, none met before.
std::optional<AccessibleRef> ChildHolding(AccessibleTree& tree, const AccessibleRef& object,
                                          QPoint point, AccessibleCoords coords,
                                          const std::vector<AccessibleRef>& seen)
{
    for (const AccessibleRef& child : tree.children(object, kMaxChildren)) {
        // Passing over an object already met lets a later sibling be tried; returning it would end
        // the walk in FindControl.
        if (child.isNull() || std::find(seen.begin(), seen.end(), child) != seen.end())
            continue;
        if (ExtentsAt(tree, child, point, coords))
            return child;
    }
    return std::nullopt;
}

} // namespace

bool AccessibleRef::isNull() const
{
    // A reference to no object can still carry a service name, so the reserved path has to be
    // tested as well.
    return service.isEmpty() || path.isEmpty() || path == QLatin1String("/org/a11y/atspi/null");
}

bool IsControlRole(std::uint32_t r)
{
    using namespace role;
    static constexpr std::uint32_t kControls[] = {
        CheckBox,       CheckMenuItem, ComboBox,    DateEditor,        Dial,
        ListItem,       Menu,          MenuItem,    PageTab,           PasswordText,
        ProgressBar,    PushButton,    RadioButton, RadioMenuItem,     ScrollBar,
        Slider,         SpinButton,    TableCell,   TableColumnHeader, TableRowHeader,
        ToggleButton,   Entry,         Link,        TreeItem,          LevelBar,
        PushButtonMenu,
    };
    return std::find(std::begin(kControls), std::end(kControls), r) != std::end(kControls);
}

bool IsContentRole(std::uint32_t r)
{
    using namespace role;
    static constexpr std::uint32_t kContent[] = {
        AcceleratorLabel, Animation, Arrow,     Icon,    Image,   Label,
        Separator,        Text,      Paragraph, Caption, Heading, Static,
    };
    return std::find(std::begin(kContent), std::end(kContent), r) != std::end(kContent);
}

bool SaneExtents(const Rect& r)
{
    const auto inRange = [](int v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
    // The size is tested apart from the edges: left -20000 and right 20000 are both in range, but
    // the width of 40000 is not.
    return !r.isEmpty() && inRange(r.left) && inRange(r.top) && inRange(r.right) &&
           inRange(r.bottom) && r.width() <= kMaxCoordinate && r.height() <= kMaxCoordinate;
}

std::optional<Rect> FindControl(AccessibleTree& tree, const AccessibleRef& frame, QPoint point,
                                AccessibleCoords coords, bool lookThrough)
{
    // With the frame in the list from the start, neither leg can come back to it, and the climb
    // ends below it.
    std::vector<AccessibleRef> seen{frame};
    const auto met = [&](const AccessibleRef& ref) {
        return std::find(seen.begin(), seen.end(), ref) != seen.end();
    };

    // Down by the child at the point, as far as the first control.
    AccessibleRef current = frame;
    std::optional<std::uint32_t> leafRole;
    std::optional<Rect> leafExtents;
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        std::optional<AccessibleRef> child = tree.childAt(current, point, coords);
        // An object that names itself is looked through whatever lookThrough says. A missing
        // answer is looked through only on request, as that can cost an extents call for each of
        // up to 128 children at every level.
        if ((child && *child == current) || (lookThrough && (!child || child->isNull())))
            child = ChildHolding(tree, current, point, coords, seen);
        if (!child || child->isNull() || met(*child))
            break;
        seen.push_back(*child);
        const std::optional<std::uint32_t> r = tree.role(*child);
        const std::optional<Rect> extents = ExtentsAt(tree, *child, point, coords);
        // The leaf values still belong to the level above, so a child without usable answers ends
        // the descent but does not discard its parent.
        if (!r || !extents)
            break;
        // The outermost control wins: for frame, panel, list item, button, the list item is
        // returned and the button is not asked for.
        if (IsControlRole(*r))
            return extents;
        leafRole = r;
        leafExtents = extents;
        current = *child;
    }
    if (!leafRole || !IsContentRole(*leafRole))
        return std::nullopt;

    // Toolkits that answer with the deepest object at once skip the control above it. A
    // parent the walk down passed through holds no control; one met again is a cycle.
    AccessibleRef up = current;
    // If the frame names a label at once, the list holds frame and label; the label's parent, a
    // button, is new and gives its extents. Had the descent passed through a panel to the label,
    // the panel would be met again and the label itself returned.
    for (int depth = 0; depth < kMaxDepth; ++depth) {
        const std::optional<AccessibleRef> parent = tree.parent(up);
        if (!parent || parent->isNull() || met(*parent))
            break;
        seen.push_back(*parent);
        const std::optional<std::uint32_t> r = tree.role(*parent);
        if (r && IsControlRole(*r)) {
            // A control that does not hold the point ends the climb, and the content found on the
            // way down is returned instead.
            if (const std::optional<Rect> extents = ExtentsAt(tree, *parent, point, coords))
                return extents;
            break;
        }
        up = *parent;
    }
    return leafExtents;
}

int MatchFrame(const std::vector<std::optional<Rect>>& candidates, const Rect& client)
{
    int best = -1;
    long long bestArea = 0;
    for (std::size_t i = 0; i < candidates.size(); ++i) {
        if (!candidates[i] || !SaneExtents(*candidates[i]))
            continue;
        const Rect common = candidates[i]->intersected(client);
        const long long area = (long long)common.width() * common.height();
        // Strictly greater, so a candidate without overlap cannot win and the earlier of two equal
        // ones stays. The result indexes the candidates as passed, with unknown entries counted.
        if (area > bestArea) {
            best = int(i);
            bestArea = area;
        }
    }
    return best;
}

QPoint WindowOrigin(const Rect& client, int frameLeft, int frameTop)
{
    // With client.left 100 and frameLeft 26 the origin is 126, so a window-relative x of 10 lies
    // at 136 on the screen.
    return QPoint(client.left + frameLeft, client.top + frameTop);
}
