#pragma once

#include "app/AppSettings.h"
#include "imaging/Bitmap32.h"
#include "imaging/Rect.h"
#include "platform/ControlLocator.h"
#include "platform/WindowSystem.h"

#include <optional>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QRegion>
#include <QString>

class CCapture;

// RcFlags bits.
enum RegionFlagBit : DWORD
{
    RcShapeMask = 0x0F,
    RcPickControls = 0x00800000,
    RcRestorePosition = 0x20000000,
    RcFixedSize = 0x40000000,
    RcHelperHidden = 0x80000000,
};

enum RegionShape : DWORD
{
    ShapeRectangle = 0,
    ShapeRoundRect = 1,
    ShapeEllipse = 2,
};

// Commands of the selection's keys and context menu.
namespace selcmd {
enum : int
{
    Left = 40001,
    Right = 40002,
    Up = 40003,
    Down = 40004,
    Tab = 40005,
    CtrlLeft = 40006,
    CtrlRight = 40007,
    CtrlUp = 40008,
    CtrlDown = 40009,
    Escape = 40011,
    Enter = 40012,
    Space = 40013,
    PageUp = 40016,
    PageDown = 40017,
    Backspace = 40018,
    Delete = 40019,
    MenuKey = 40020,
    F1 = 40021,
    AltUp = 40023,
    AltDown = 40024,
    AltLeft = 40025,
    AltRight = 40026,
    CtrlAltUp = 40027,
    CtrlAltDown = 40028,
    CtrlAltLeft = 40029,
    CtrlAltRight = 40030,
    // Region mode menu.
    ShapeRect = 32842,
    ShapeRounded = 32843,
    ShapeEllipseItem = 32844,
    ShowMagnifier = 32845,
    FixedSize = 32846,
    RestorePosition = 32847,
    AbortSelection = 32849,
    Cancel = 32850,
    CloseMenu = 32851,
    RegionCapture = 32862,
    RegionSelect = 32863,
    // Object mode menu.
    ApplicationWindows = 32854,
    ButtonsAndControls = 32855,
    ToggleHelper = 32856,
    ObjectAbort = 32857,
    ObjectCancel = 32858,
    ObjectCloseMenu = 32859,
    ObjectCapture = 32860,
    ObjectSelect = 32861,
};
} // namespace selcmd

enum class SelectionState : int
{
    Opened = 0,
    Crosshair = 1,
    Anchored = 2,
    FixedWaiting = 3,
    Drawing = 4,
    Added = 5,
    Done = 6,
};

enum class SelectionOutcome
{
    Continue,
    Done,
    Cancelled,
};

// A pop-up window (menu, drop-down list) as it was when the selection started: such
// windows close or change while the user points at their frozen picture.
struct PopupRecord
{
    QString title;     // at most 127 characters
    QString className; // at most 63
    QString program;   // at most 259; empty when unknown
    Rect rect;         // screen coordinates
};

// What the overlay shows over the frozen screen, in window coordinates. Each part is
// inverted in turn, so parts that overlap invert each other back.
struct SelectionOverlay
{
    QRegion crosshairH;
    QRegion crosshairV;
    QRegion shape;
    QRegion selection;
    QRegion hover;

    std::vector<const QRegion*> parts() const
    {
        return {&crosshairH, &crosshairV, &shape, &selection, &hover};
    }
    // The pixels that differ between two overlays' parts; what a repaint must cover.
    QRegion changedFrom(const SelectionOverlay& before) const;
    // The pixels the parts invert an odd number of times: those that show inverted.
    QRegion inverted() const;
};

// The region of a shape between two corners (both inside it) on a screen of width x height.
QRegion ShapeRegion(QPoint anchor, QPoint end, DWORD shape, int width, int height);
// The corner ellipse side of a rounded rectangle of this size.
int RoundCornerSide(int width, int height);
// The inverted outline of a shape with a pen of penWidth pixels centred on its border.
QRegion ShapeOutline(QPoint anchor, QPoint end, DWORD shape, int penWidth);
// Where the helper panel goes so that it stays in a corner of monitor and off point.
QRect PlaceHelper(const QRect& helper, QPoint point, const QRect& monitor, bool monitorChanged);
// The magnifier's picture (245 x 245) around point of frozen: 27 x 27 pixels enlarged
// nine times, background where they lie off the picture, a black frame, and the centre row
// and column of blocks marked by 255 - (c OR 30) per component.
QImage Magnify(const QImage& frozen, QPoint point);
constexpr int kMagnifierSide = 245;
// The pop-up windows shown now, from the top down; the program's own never count.
std::vector<PopupRecord> CollectPopups(WindowSystem& ws);

// The interactive selection of the Region and Object modes without its window: the state
// machine, the keyboard commands, the hit test over windows and the result. Points are
// window coordinates, that is screen coordinates minus the virtual screen's top-left.
//
// The settings' RcFlags, RcPos and RcSize fields are read and changed in place. UI thread.
class RegionSelection
{
public:
    // excluded: the selection window itself, never picked.
    RegionSelection(WindowSystem& ws, AppSettings& settings, bool objectMode,
                    const Rect& virtualScreen, WindowId excluded = NoWindow);

    // Takes the start position (the restored one or the pointer's, screen coordinates)
    // and returns where the pointer must go, screen coordinates, when it must move.
    std::optional<QPoint> Begin(QPoint pointerScreen);
    void SetExcluded(WindowId window) { m_excluded = window; }
    // Object mode with controls picked: where controls without windows of their own are
    // found (none: X windows only). Not owned; it must outlive the selection's use.
    void SetControlLocator(ControlLocator* locator) { m_locator = locator; }

    SelectionOutcome Move(QPoint p, bool alt = false, bool moveRequest = false);
    SelectionOutcome Press(QPoint p, bool adding);
    // A release that ends a drag acts as the second click.
    SelectionOutcome Release(QPoint p, bool adding);
    SelectionOutcome MiddlePress(QPoint p);
    SelectionOutcome Command(int id);

    // Set by the commands that move the pointer: its new place, window coordinates.
    std::optional<QPoint> TakePointerRequest();
    // The helper's monitor changed since the last call.
    bool TakeMonitorChange();

    // Fills the capture from the frozen screen; the capture is reset and stays invalid for
    // an area of zero size. Region mode stores the remembered position and size.
    void FillCapture(CCapture& capture, const QImage& frozen, const CursorState& cursor);

    SelectionOverlay Overlay() const;
    bool objectMode() const { return m_objectMode; }
    const AppSettings& settings() const { return m_settings; }
    SelectionState state() const { return m_state; }
    QPoint lastPoint() const { return m_last; }
    QPoint anchor() const { return m_anchor; }
    QPoint end() const { return m_end; }
    QRect monitor() const { return m_monitor; }
    int width() const { return m_virtual.width(); }
    int height() const { return m_virtual.height(); }
    bool helperHidden() const { return (m_settings.RcFlags & RcHelperHidden) != 0; }
    const std::optional<QRegion>& selection() const { return m_selection; }
    int penWidth() const { return m_pen; }
    // The position line of the helper: the point, and the shape's size while one is drawn.
    QString PositionText() const;

    // Object mode: the hovered window (NoWindow for none) or record index (-1 for none).
    WindowId hoveredWindow() const { return m_hoveredWindow; }
    int hoveredRecord() const { return m_hoveredRecord; }
    const std::vector<PopupRecord>& records() const { return m_records; }
    void SetRecords(std::vector<PopupRecord> records) { m_records = std::move(records); }

private:
    SelectionOutcome MoveRegion(QPoint p, bool alt, bool moveRequest);
    SelectionOutcome PressRegion(QPoint p, bool adding);
    SelectionOutcome PressObject(QPoint p, bool adding);
    SelectionOutcome CommandRegion(int id);
    SelectionOutcome CommandObject(int id);
    SelectionOutcome Arrow(int dx, int dy, bool ctrl);
    SelectionOutcome AltArrow(int dx, int dy, bool ctrl);
    void Abort();
    void HoverAt(QPoint p);
    void AddHovered(QPoint p);
    // The control under screen point inside window (the hovered X window), as far as the
    // locator knows it now.
    std::optional<Rect> ControlAt(WindowId window, QPoint screen);
    void TrackMonitor(QPoint p);
    DWORD shapeKind() const { return m_settings.RcFlags & RcShapeMask; }
    QRegion CurrentShape() const;
    QRect ScreenRect() const { return QRect(0, 0, width(), height()); }

    WindowSystem& m_ws;
    AppSettings& m_settings;
    bool m_objectMode;
    Rect m_virtual;
    WindowId m_excluded;
    int m_pen = 1;
    SelectionState m_state = SelectionState::Opened;
    QPoint m_last;
    QPoint m_anchor;
    QPoint m_end;
    QRect m_monitor;
    bool m_monitorChanged = false;
    std::optional<QRegion> m_selection;
    std::optional<QPoint> m_pointerRequest;

    std::vector<PopupRecord> m_records;
    std::optional<QRegion> m_hover;
    WindowId m_hoveredWindow = NoWindow;
    bool m_hoveredClient = false;
    int m_hoveredRecord = -1;
    Rect m_hoveredControl;

    ControlLocator* m_locator = nullptr;
    // The top-level window last asked about, and what the locator needs to know of it.
    WindowId m_controlWindowOf = NoWindow;
    std::optional<ControlWindow> m_controlWindow;
};
