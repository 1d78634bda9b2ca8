/*
 * Runs the interactive picking of a screen region or a window object as a state machine, with no
 * painting of its own. Begin sets the starting point, then moves, presses and commands change the
 * state, and Overlay turns that state into regions to invert on screen. Points are relative to the
 * top-left corner of the virtual screen, and the window system's screen coordinates are converted
 * on the way in and out. Region mode works from an anchor and an end point, object mode from the
 * area under the pointer; both gather additions in m_selection. Once an outcome of Done is
 * returned, FillCapture cuts the result out of the frozen screen picture.
 */
#include "capture/RegionSelection.h"

#include "capture/Capture.h"
#include "capture/Regions.h"
#include "capture/WindowGeometry.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMaxRecordTitle = 127;
constexpr int kMaxRecordClass = 63;
constexpr int kMaxRecordProgram = 259;
constexpr int kHoverFrame = 3;
constexpr int kHelperGap = 20;
// A release this close to the anchor is the first half of a click, not the end of a drag.
constexpr int kClickSlop = 2;

// Both points belong to the result, and right and bottom are exclusive, hence the + 1. Points (5,
// 8) and (2, 8) give {2, 8, 6, 9}, which is 4 x 1; the result is never empty.
Rect Normalised(QPoint a, QPoint b)
{
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()) + 1,
            std::max(a.y(), b.y()) + 1};
}

QRegion ShapeOf(const Rect& r, DWORD shape)
{
    // ShapeOutline relies on this: shrinking a tiny shape turns its inner rectangle inside out,
    // and an empty region then subtracts nothing.
    if (r.isEmpty())
        return {};
    switch (shape) {
    case ShapeRoundRect: {
        const int e = RoundCornerSide(r.width(), r.height());
        return RoundRectRegion({r.left, r.top, r.right + 1, r.bottom + 1}, e, e);
    }
    case ShapeEllipse:
        return EllipseRegion({r.left, r.top, r.right + 1, r.bottom + 1});
    default:
        return QRegion(r.toQRect());
    }
}

// The pixels of region within `width` pixels of its border.
QRegion InnerFrame(const QRegion& region, int width)
{
    // A pixel counts as inner when the pixels `width` away from it on all four sides are in the
    // region too. For columns 0 to 9 and width 3 the shifted copies leave columns 3 to 6, so three
    // columns on each side are frame. A region no wider than twice the width is all frame.
    QRegion inner = region;
    inner &= region.translated(width, 0);
    inner &= region.translated(-width, 0);
    inner &= region.translated(0, width);
    inner &= region.translated(0, -width);
    return region - inner;
}

} // namespace

// Compares part by part and joins the differences, so a repaint can be limited to what moved. The
// index pairing needs parts() to list the same parts in the same order for both overlays.
QRegion SelectionOverlay::changedFrom(const SelectionOverlay& before) const
{
    QRegion changed;
    const std::vector<const QRegion*> now = parts();
    const std::vector<const QRegion*> then = before.parts();
    for (std::size_t i = 0; i < now.size(); ++i)
        if (*now[i] != *then[i])
            changed += now[i]->xored(*then[i]);
    return changed;
}

// Folds the parts together with exclusive or: a pixel covered by an even number of parts is left
// out. The crossing of the two crosshair lines is covered twice and so keeps its normal colours.
QRegion SelectionOverlay::inverted() const
{
    QRegion parity;
    for (const QRegion* part : parts())
        parity = parity.xored(*part);
    return parity;
}

// A third of the shorter side, rounded up: 10 x 40 gives (10 + 2) / 3 = 4.
int RoundCornerSide(int width, int height)
{
    return (std::min(width, height) + 2) / 3;
}

QRegion ShapeRegion(QPoint anchor, QPoint end, DWORD shape, int width, int height)
{
    // Clipped before the shape is made, so an ellipse reaching past the screen edge is fitted into
    // the visible rectangle instead of being cut off. The end point may equal width or height, as
    // the arrow keys let it go that far.
    return ShapeOf(Normalised(anchor, end).intersected({0, 0, width, height}), shape);
}

// The band is penWidth thick and straddles the edge of the selection. A pen of 3 puts one pixel
// outside and two inside; a pen of 1 covers just the outermost selected pixels. When nothing is
// left inside, the whole shape is filled.
QRegion ShapeOutline(QPoint anchor, QPoint end, DWORD shape, int penWidth)
{
    const Rect r = Normalised(anchor, end);
    const int out = penWidth / 2;
    const int in = penWidth - out;
    const QRegion outer =
        ShapeOf({r.left - out, r.top - out, r.right + out, r.bottom + out}, shape);
    const QRegion inner = ShapeOf({r.left + in, r.top + in, r.right - in, r.bottom - in}, shape);
    return outer - inner;
}

// Moves the helper window to the other side of the monitor when the pointer comes near it. The two
// axes are decided independently, so near a corner it can jump both ways. All three positions must
// use the same coordinates.
QRect PlaceHelper(const QRect& helper, QPoint p, const QRect& m, bool monitorChanged)
{
    Rect r = Rect::fromQRect(helper);
    const Rect mon = Rect::fromQRect(m);
    // On a new monitor the helper first goes to the top-left corner, and the tests below then move
    // it on if the pointer is already there.
    if (monitorChanged)
        r = r.translated(mon.left + kHelperGap - r.left, mon.top + kHelperGap - r.top);
    const int w = r.width();
    const int h = r.height();
    // On a monitor spanning 0 to 1920 with a helper 246 wide, the left zone ends at 286. A helper
    // parked at 20 to 266 moves to 1654 to 1900 once the pointer is left of 286. Between the two
    // zones it stays put, which keeps it from jumping back and forth.
    if (p.x() < mon.left + w + 2 * kHelperGap) {
        if (p.x() < r.right + kHelperGap)
            r = r.translated(mon.right - kHelperGap - r.right, 0);
    } else if (p.x() > mon.right - w - 2 * kHelperGap && p.x() > r.left - kHelperGap) {
        r = r.translated(mon.left + kHelperGap - r.left, 0);
    }
    if (p.y() < mon.top + h + 2 * kHelperGap) {
        if (p.y() < r.bottom + kHelperGap)
            r = r.translated(0, mon.bottom - kHelperGap - r.bottom);
    } else if (p.y() > mon.bottom - h - 2 * kHelperGap && p.y() > r.top - kHelperGap) {
        r = r.translated(0, mon.top + kHelperGap - r.top);
    }
    return r.toQRect();
}

// Shows 27 x 27 source pixels around the point, each as a 9 x 9 block, inside a one-pixel black
// border. The blocks fill pixels 1 to 243, so kMagnifierSide must leave room for them and the
// border. Source pixels outside the picture stay grey, and a null picture gives no source pixels
// at all.
QImage Magnify(const QImage& frozen, QPoint point)
{
    constexpr int kSource = 27;
    constexpr int kZoom = 9;
    constexpr int kCentre = 122;
    QImage out(kMagnifierSide, kMagnifierSide, QImage::Format_RGB32);
    out.fill(QColor(171, 171, 171)); // the workspace grey
    // The upper limit is the width itself, one past the last column, because the selection point
    // can be there. The middle block is then grey.
    const int cx = std::clamp(point.x(), 0, frozen.width());
    const int cy = std::clamp(point.y(), 0, frozen.height());
    for (int j = 0; j < kSource; ++j) {
        const int sy = cy - kSource / 2 + j;
        if (sy < 0 || sy >= frozen.height())
            continue;
        for (int i = 0; i < kSource; ++i) {
            const int sx = cx - kSource / 2 + i;
            if (sx < 0 || sx >= frozen.width())
                continue;
            // Alpha is forced to opaque, whatever the frozen picture holds there.
            const QRgb pixel = frozen.pixel(sx, sy) | 0xFF000000u;
            for (int y = 1 + kZoom * j; y < 1 + kZoom * (j + 1); ++y) {
                auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
                std::fill(line + 1 + kZoom * i, line + 1 + kZoom * (i + 1), pixel);
            }
        }
    }
    for (int k = 0; k < kMagnifierSide; ++k) {
        out.setPixel(k, 0, 0xFF000000u);
        out.setPixel(k, kMagnifierSide - 1, 0xFF000000u);
        out.setPixel(0, k, 0xFF000000u);
        out.setPixel(kMagnifierSide - 1, k, 0xFF000000u);
    }
    // The two marks are drawn one after the other, so their crossing is marked twice.
    const auto mark = [&](const QRect& band) {
        // QRect's right() and bottom() are inclusive, hence the <= in both loops.
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = band.left(); x <= band.right(); ++x) {
                // Inverts after forcing some bits on: black becomes 225, white 0 and the grey 171
                // becomes 64. Where the second band crosses the first, that 64 becomes 161, so the
                // centre block stands out from both bands.
                const QRgb c = out.pixel(x, y);
                out.setPixel(
                    x, y,
                    qRgb(255 - (qRed(c) | 30), 255 - (qGreen(c) | 30), 255 - (qBlue(c) | 30)));
            }
    };
    const int half = kZoom / 2;
    // The middle source pixel, index 13, fills 1 + 9 * 13 = 118 up to 126. The band starts at 122
    // - 4 = 118 and is 9 thick, so it covers exactly that row of blocks.
    mark(QRect(1, kCentre - half, kMagnifierSide - 2, kZoom));
    mark(QRect(kCentre - half, 1, kZoom, kMagnifierSide - 2));
    return out;
}

// Takes a list of the pop-ups that are open now, with their rectangles, for HoverAt to test first.
// The order of topLevelWindows() is kept, and it decides which of two overlapping pop-ups is
// picked, since HoverAt stops at the first hit.
std::vector<PopupRecord> CollectPopups(WindowSystem& ws)
{
    std::vector<PopupRecord> records;
    const std::uint32_t own = ws.ownProcessId();
    for (WindowId window : ws.topLevelWindows()) {
        const std::optional<WindowStyle> style = ws.style(window);
        if (!style || !style->visible)
            continue;
        // Pop-ups are unframed windows tied to an application window; the type is only a
        // hint (some toolkits type their drop-down lists as normal windows).
        const WindowType type = ws.windowType(window);
        const bool popup = type == WindowType::Menu || type == WindowType::Combo ||
                           (ws.owner(window) != NoWindow && !style->framed);
        // A window whose process is unknown does not compare equal to our own and is therefore
        // kept.
        if (!popup || ws.processId(window) == own)
            continue;
        const std::optional<Rect> rect = ws.windowRect(window);
        if (!rect || rect->isEmpty())
            continue;
        records.push_back({ws.title(window).left(kMaxRecordTitle),
                           ws.windowClass(window).left(kMaxRecordClass),
                           ws.programName(window).left(kMaxRecordProgram), *rect});
    }
    return records;
}

RegionSelection::RegionSelection(WindowSystem& ws, AppSettings& settings, bool objectMode,
                                 const Rect& virtualScreen, WindowId excluded)
    : m_ws(ws), m_settings(settings), m_objectMode(objectMode), m_virtual(virtualScreen),
      m_excluded(excluded)
{
    const std::vector<Monitor> monitors = ws.monitors();
    // Stands in when no monitor is marked as primary.
    Rect primary = {0, 0, virtualScreen.width(), virtualScreen.height()};
    for (const Monitor& m : monitors)
        if (m.primary)
            primary = m.rect;
    // The thick pen needs both conditions: 1920 x 1080 gets 3 pixels, 1280 x 1024 gets 1.
    m_pen = primary.width() > 1280 && primary.height() >= 1050 ? 3 : 1;
}

// Sets the starting state and must run before the first move, which measures its distance from
// m_last. The returned point is where the pointer should be put, in screen coordinates; it is
// empty when the pointer can stay where it is.
std::optional<QPoint> RegionSelection::Begin(QPoint pointerScreen)
{
    std::optional<QPoint> warp;
    QPoint p = pointerScreen - QPoint(m_virtual.left, m_virtual.top);
    if (m_objectMode) {
        m_records = CollectPopups(m_ws);
    } else {
        AppSettings& s = m_settings;
        if (s.RcFlags & RcRestorePosition) {
            if (s.RcPosX >= 0 && s.RcPosX <= width() - 1 && s.RcPosY >= 0 &&
                s.RcPosY <= height() - 1) {
                p = QPoint(s.RcPosX, s.RcPosY);
            } else {
                // A position from another screen layout: the centre of the primary screen.
                Rect primary = {0, 0, width(), height()};
                for (const Monitor& m : m_ws.monitors())
                    if (m.primary)
                        primary = m.rect.translated(-m_virtual.left, -m_virtual.top);
                p = QPoint(primary.left + primary.width() / 2, primary.top + primary.height() / 2);
            }
            warp = p + QPoint(m_virtual.left, m_virtual.top);
        }
        if (s.RcFlags & RcFixedSize) {
            // The stored sizes are signed distances from anchor to end, negative when the end was
            // to the left or above. The limits keep a size from a larger screen within this one.
            s.RcSizeX = std::clamp(s.RcSizeX, -width(), width());
            s.RcSizeY = std::clamp(s.RcSizeY, -height(), height());
            m_end = p;
            // With p at (500, 400) and sizes (99, 49) the anchor is (401, 351). Both corners
            // count, so the region is 100 x 50.
            m_anchor = p - QPoint(s.RcSizeX, s.RcSizeY);
            m_state = SelectionState::FixedWaiting;
        }
    }
    m_last = p;
    return warp;
}

// Hands out a request once and forgets it. Unlike the point returned by Begin, this one is
// relative to the virtual screen's corner.
std::optional<QPoint> RegionSelection::TakePointerRequest()
{
    std::optional<QPoint> request = m_pointerRequest;
    m_pointerRequest.reset();
    return request;
}

bool RegionSelection::TakeMonitorChange()
{
    const bool changed = m_monitorChanged;
    m_monitorChanged = false;
    return changed;
}

// Keeps m_monitor on the monitor under the point. In a gap between monitors of uneven size no
// monitor contains the point, so the nearest one by squared distance is taken, the first one on a
// tie.
void RegionSelection::TrackMonitor(QPoint p)
{
    if (m_monitor.contains(p))
        return;
    const QPoint screen = p + QPoint(m_virtual.left, m_virtual.top);
    std::optional<Rect> nearest;
    long best = 0;
    for (const Monitor& m : m_ws.monitors()) {
        // Zero while the point is within the monitor's span on this axis, otherwise the distance
        // to its nearest pixel. The right edge is exclusive, so the last column is right - 1.
        const int dx = std::max({m.rect.left - screen.x(), 0, screen.x() - (m.rect.right - 1)});
        const int dy = std::max({m.rect.top - screen.y(), 0, screen.y() - (m.rect.bottom - 1)});
        const long d = long(dx) * dx + long(dy) * dy;
        if (!nearest || d < best) {
            nearest = m.rect;
            best = d;
        }
    }
    const Rect r = nearest ? nearest->translated(-m_virtual.left, -m_virtual.top)
                           : Rect(0, 0, width(), height());
    m_monitor = r.toQRect();
    m_monitorChanged = true;
}

QRegion RegionSelection::CurrentShape() const
{
    return ShapeRegion(m_anchor, m_end, shapeKind(), width(), height());
}

// Positions count from 1, and sizes include both end pixels: anchor 10 and pointer 19 give a width
// of 10. Without an anchor there is no size to show.
QString RegionSelection::PositionText() const
{
    if (m_state == SelectionState::Crosshair)
        return QStringLiteral("x: %1  y: %2").arg(m_last.x() + 1).arg(m_last.y() + 1);
    return QStringLiteral("x: %1  y: %2    w: %3  h: %4")
        .arg(m_last.x() + 1)
        .arg(m_last.y() + 1)
        .arg(std::abs(m_last.x() - m_anchor.x()) + 1)
        .arg(std::abs(m_last.y() - m_anchor.y()) + 1);
}

SelectionOverlay RegionSelection::Overlay() const
{
    SelectionOverlay o;
    // Centres the lines on the pointer: a pen of 3 at y = 100 covers rows 99 to 101.
    const int half = m_pen / 2;
    switch (m_state) {
    case SelectionState::Crosshair:
    case SelectionState::Anchored:
        o.crosshairH =
            QRegion(QRect(m_monitor.left(), m_last.y() - half, m_monitor.width(), m_pen));
        o.crosshairV =
            QRegion(QRect(m_last.x() - half, m_monitor.top(), m_pen, m_monitor.height()));
        break;
    case SelectionState::Drawing:
    case SelectionState::Added:
        o.shape = ShapeOutline(m_anchor, m_last, shapeKind(), m_pen);
        break;
    default:
        break;
    }
    if (m_selection)
        o.selection = *m_selection;
    if (m_hover)
        o.hover = InnerFrame(*m_hover, kHoverFrame);
    const QRegion screen(ScreenRect());
    // The selection is not clipped here because its pieces were already cut to the screen when
    // they were added.
    for (QRegion* part : {&o.crosshairH, &o.crosshairV, &o.shape, &o.hover})
        *part &= screen;
    return o;
}

SelectionOutcome RegionSelection::Move(QPoint p, bool alt, bool moveRequest)
{
    if (!m_objectMode)
        return MoveRegion(p, alt, moveRequest);
    HoverAt(p);
    return SelectionOutcome::Continue;
}

// Advances the state for a pointer move, then updates the points. Callers also use it with an
// unchanged point, to leave a state such as Added without moving anything.
SelectionOutcome RegionSelection::MoveRegion(QPoint p, bool alt, bool moveRequest)
{
    // The state before the switch decides below whether the anchor moves. The first move after a
    // press finds Anchored, so the anchor stays at the pressed point.
    const SelectionState found = m_state;
    switch (m_state) {
    case SelectionState::Crosshair:
    case SelectionState::Drawing:
        break;
    case SelectionState::Anchored:
    case SelectionState::FixedWaiting:
        m_state = SelectionState::Drawing;
        break;
    case SelectionState::Added:
        m_state = (m_settings.RcFlags & RcFixedSize) ? SelectionState::FixedWaiting
                                                     : SelectionState::Crosshair;
        if (m_state == SelectionState::FixedWaiting)
            m_anchor = m_last - QPoint(m_settings.RcSizeX, m_settings.RcSizeY);
        break;
    default:
        m_state = SelectionState::Crosshair;
        break;
    }
    // Moving the anchor by the same distance slides the whole shape instead of resizing it. Going
    // from (100, 100) to (110, 105) takes an anchor at (40, 40) to (50, 45). This must run before
    // m_last is overwritten.
    if ((found == SelectionState::FixedWaiting || found == SelectionState::Drawing) &&
        (alt || moveRequest || (m_settings.RcFlags & RcFixedSize)))
        m_anchor += p - m_last;
    TrackMonitor(p);
    m_last = p;
    m_end = p;
    return SelectionOutcome::Continue;
}

SelectionOutcome RegionSelection::Press(QPoint p, bool adding)
{
    return m_objectMode ? PressObject(p, adding) : PressRegion(p, adding);
}

// The first press sets the anchor and the second closes the shape. With adding set, the shape
// joins the selection and picking goes on; otherwise the selection is finished.
SelectionOutcome RegionSelection::PressRegion(QPoint p, bool adding)
{
    switch (m_state) {
    case SelectionState::Crosshair:
        // A plain press inside what is already selected accepts it without starting another shape.
        if (!adding && m_selection && m_selection->contains(p)) {
            m_state = SelectionState::Done;
            return SelectionOutcome::Done;
        }
        m_anchor = p;
        m_state = SelectionState::Anchored;
        // Moves on from Anchored to Drawing at once, with a shape of one pixel.
        return MoveRegion(p, false, false);
    case SelectionState::Drawing: {
        m_end = p;
        const QRegion s = CurrentShape();
        if (adding) {
            m_selection = m_selection ? *m_selection + s : s;
            m_state = SelectionState::Added;
            return SelectionOutcome::Continue;
        }
        // A single plain rectangle is not stored in m_selection. FillCapture then works from the
        // anchor and end point and leaves the capture's shape unset, which means the whole image.
        if (m_selection)
            *m_selection += s;
        else if (shapeKind() == ShapeRoundRect || shapeKind() == ShapeEllipse)
            m_selection = s;
        m_state = SelectionState::Done;
        return SelectionOutcome::Done;
    }
    // Reached right after a shape was added, among other states: a plain press then finishes with
    // what has been collected, and without a selection it does nothing.
    default:
        if (!adding && m_selection) {
            m_state = SelectionState::Done;
            return SelectionOutcome::Done;
        }
        return SelectionOutcome::Continue;
    }
}

// Lets a drag work like two clicks. A release up to 2 pixels from the anchor on both axes keeps
// the shape open for a second click; 3 pixels on either axis closes it as a second press would.
SelectionOutcome RegionSelection::Release(QPoint p, bool adding)
{
    if (m_objectMode || m_state != SelectionState::Drawing)
        return SelectionOutcome::Continue;
    const QPoint d = p - m_anchor;
    if (std::abs(d.x()) <= kClickSlop && std::abs(d.y()) <= kClickSlop)
        return SelectionOutcome::Continue;
    MoveRegion(p, false, false);
    return PressRegion(p, adding);
}

SelectionOutcome RegionSelection::MiddlePress(QPoint p)
{
    if (m_objectMode) {
        AddHovered(p);
        return SelectionOutcome::Continue;
    }
    if (m_state == SelectionState::Drawing) {
        // Drops the shape being drawn but keeps the earlier selection. Going through Added makes
        // MoveRegion start afresh with the crosshair or the fixed-size frame.
        m_state = SelectionState::Added;
        return MoveRegion(p, false, false);
    }
    return SelectionOutcome::Continue;
}

void RegionSelection::Abort()
{
    if (m_objectMode) {
        m_selection.reset();
        HoverAt(m_last);
        return;
    }
    if (m_state != SelectionState::Drawing && !m_selection)
        return;
    m_selection.reset();
    if (m_state == SelectionState::Drawing) {
        // Cleared before the move below; otherwise Added would lead to FixedWaiting and a
        // fixed-size frame would come straight back.
        m_settings.RcFlags &= ~DWORD(RcFixedSize);
        m_state = SelectionState::Added;
    }
    MoveRegion(m_last, false, false);
}

// Moves one axis by 1 or 10 pixels and stops at the edges: Ctrl+Left from x = 4 ends at 0. The new
// point is also left as a pointer request, so that the real pointer can follow. At an edge nothing
// happens and no request is made.
SelectionOutcome RegionSelection::Arrow(int dx, int dy, bool ctrl)
{
    const int step = ctrl ? 10 : 1;
    QPoint p = m_last;
    if (dx < 0 && p.x() > 0)
        p.rx() = std::max(0, p.x() - step);
    else if (dx > 0 && p.x() < width())
        p.rx() = std::min(width(), p.x() + step);
    else if (dy < 0 && p.y() > 0)
        p.ry() = std::max(0, p.y() - step);
    else if (dy > 0 && p.y() < height())
        p.ry() = std::min(height(), p.y() + step);
    if (p == m_last)
        return SelectionOutcome::Continue;
    m_pointerRequest = p;
    return Move(p);
}

// Slides the shape with the keys by passing moveRequest to MoveRegion, which takes the anchor
// along. The edge test looks at whichever corner leads: with the anchor at x = 0 and the pointer
// at x = 50, a step to the left is refused.
SelectionOutcome RegionSelection::AltArrow(int dx, int dy, bool ctrl)
{
    if (m_objectMode || m_state != SelectionState::Drawing)
        return SelectionOutcome::Continue;
    const int step = ctrl ? 10 : 1;
    QPoint p = m_last;
    if (dx < 0 && std::min(p.x(), m_anchor.x()) >= 1)
        p.rx() = std::max(0, p.x() - step);
    else if (dx > 0 && std::max(p.x(), m_anchor.x()) < width())
        p.rx() = std::min(width(), p.x() + step);
    else if (dy < 0 && std::min(p.y(), m_anchor.y()) >= 1)
        p.ry() = std::max(0, p.y() - step);
    else if (dy > 0 && std::max(p.y(), m_anchor.y()) < height())
        p.ry() = std::min(height(), p.y() + step);
    if (p == m_last)
        return SelectionOutcome::Continue;
    m_pointerRequest = p;
    return MoveRegion(p, false, true);
}

SelectionOutcome RegionSelection::Command(int id)
{
    using namespace selcmd;
    switch (id) {
    case Left:
        return Arrow(-1, 0, false);
    case Right:
        return Arrow(1, 0, false);
    case Up:
        return Arrow(0, -1, false);
    case Down:
        return Arrow(0, 1, false);
    case CtrlLeft:
        return Arrow(-1, 0, true);
    case CtrlRight:
        return Arrow(1, 0, true);
    case CtrlUp:
        return Arrow(0, -1, true);
    case CtrlDown:
        return Arrow(0, 1, true);
    case AltLeft:
        return AltArrow(-1, 0, false);
    case AltRight:
        return AltArrow(1, 0, false);
    case AltUp:
        return AltArrow(0, -1, false);
    case AltDown:
        return AltArrow(0, 1, false);
    case CtrlAltLeft:
        return AltArrow(-1, 0, true);
    case CtrlAltRight:
        return AltArrow(1, 0, true);
    case CtrlAltUp:
        return AltArrow(0, -1, true);
    case CtrlAltDown:
        return AltArrow(0, 1, true);
    case Enter:
    case Space:
        return Press(m_last, false);
    case Escape:
    case Cancel:
    case ObjectCancel:
        return SelectionOutcome::Cancelled;
    case Backspace:
    case Delete:
        Abort();
        return SelectionOutcome::Continue;
    case F1:
    case ShowMagnifier:
    case ToggleHelper:
        m_settings.RcFlags ^= RcHelperHidden;
        // Moving to the same point refreshes the state without changing the position.
        return Move(m_last);
    default:
        return m_objectMode ? CommandObject(id) : CommandRegion(id);
    }
}

SelectionOutcome RegionSelection::CommandRegion(int id)
{
    using namespace selcmd;
    DWORD& flags = m_settings.RcFlags;
    switch (id) {
    case RegionCapture:
        return Press(m_last, false);
    case RegionSelect:
        return Press(m_last, true);
    case ShapeRect:
    case ShapeRounded:
    case ShapeEllipseItem:
        // The menu ids must follow one another from ShapeRect in the order of the shape values.
        // The difference is stored unshifted, so the shape has to sit in the lowest bits of the
        // flags.
        flags = (flags & ~DWORD(RcShapeMask)) | DWORD(id - ShapeRect);
        return Move(m_last);
    case FixedSize:
        flags ^= RcFixedSize;
        // The pointer is read afresh because m_last only knows the last reported move. If a shape
        // is already being drawn, only the flag changes, and further moves slide that shape at its
        // present size.
        if ((flags & RcFixedSize) && m_state == SelectionState::Crosshair) {
            m_last = m_ws.pointer().position - QPoint(m_virtual.left, m_virtual.top);
            m_anchor = m_last - QPoint(m_settings.RcSizeX, m_settings.RcSizeY);
            m_state = SelectionState::Anchored;
        }
        return SelectionOutcome::Continue;
    case RestorePosition:
        flags ^= RcRestorePosition;
        return SelectionOutcome::Continue;
    case AbortSelection:
        Abort();
        return SelectionOutcome::Continue;
    default:
        return SelectionOutcome::Continue;
    }
}

SelectionOutcome RegionSelection::CommandObject(int id)
{
    using namespace selcmd;
    switch (id) {
    case ObjectCapture:
        return Press(m_last, false);
    case ObjectSelect:
        return Press(m_last, true);
    case ButtonsAndControls:
        m_settings.RcFlags |= RcPickControls;
        // The repeated move makes HoverAt pick again under the new setting, without waiting for
        // the pointer.
        return Move(m_last);
    case ApplicationWindows:
        m_settings.RcFlags &= ~DWORD(RcPickControls);
        return Move(m_last);
    case ObjectAbort:
        Abort();
        return SelectionOutcome::Continue;
    default:
        return SelectionOutcome::Continue;
    }
}

// Finds the object under the point and rebuilds m_hover when it differs from the last one. A
// listed pop-up wins; otherwise it is a window, narrowed to a control or the client area when
// controls are wanted.
void RegionSelection::HoverAt(QPoint p)
{
    const QPoint screen = p + QPoint(m_virtual.left, m_virtual.top);
    int index = -1;
    for (std::size_t i = 0; i < m_records.size(); ++i)
        if (m_records[i].rect.contains(screen.x(), screen.y())) {
            index = int(i);
            break;
        }
    WindowId found = NoWindow;
    Rect object;
    Rect controlRect;
    bool client = false;
    if (index < 0) {
        const bool controls = m_settings.RcFlags & RcPickControls;
        found = FindWindowAtPoint(m_ws, m_settings, screen, controls, m_excluded);
        // The program's own windows are never picked.
        if (found != NoWindow && m_ws.processId(found) == m_ws.ownProcessId())
            found = NoWindow;
        if (found != NoWindow && !GetWindowCaptureRect(m_ws, m_settings, found, object))
            found = NoWindow;
        if (found != NoWindow && controls) {
            const std::optional<Rect> control = ControlAt(found, screen);
            const Rect inWindow = control ? control->intersected(object) : Rect();
            if (inWindow.contains(screen.x(), screen.y())) {
                object = inWindow;
                controlRect = inWindow;
                client = true;
            } else if (const std::optional<Rect> inside = m_ws.clientRect(found)) {
                const Rect c = inside->intersected(object);
                // A client area as large as the window is treated as the window itself, so that
                // the window's own shape is still applied.
                if (c != object && c.contains(screen.x(), screen.y())) {
                    object = c;
                    client = true;
                }
            }
        }
    }
    // The last condition covers leaving a pop-up for empty space: the window is NoWindow both
    // before and after, and only the record index tells the difference.
    const bool changed = index >= 0 ? index != m_hoveredRecord
                                    : found != m_hoveredWindow ||
                                          (found != NoWindow && client != m_hoveredClient) ||
                                          (found != NoWindow && controlRect != m_hoveredControl) ||
                                          (found == NoWindow && m_hoveredRecord != -1);
    // Position and monitor are updated before the early return, since they change even while the
    // same object stays under the pointer.
    TrackMonitor(p);
    m_last = p;
    if (!changed)
        return;
    m_hoveredWindow = found;
    m_hoveredClient = client;
    m_hoveredControl = controlRect;
    m_hoveredRecord = index;
    m_hover.reset();
    const QRect screenRect = ScreenRect();
    if (index >= 0) {
        m_hover = QRegion(m_records[std::size_t(index)]
                              .rect.translated(-m_virtual.left, -m_virtual.top)
                              .toQRect()) &
                  QRegion(screenRect);
    } else if (found != NoWindow) {
        QRegion hover = QRegion(object.translated(-m_virtual.left, -m_virtual.top).toQRect()) &
                        QRegion(screenRect);
        if (!client) {
            const std::optional<Rect> raw = m_ws.windowRect(found);
            if (raw) {
                // The window rectangle and the capture rectangle can differ, so the larger sizes
                // and the outermost left and top of the two are passed on.
                const std::optional<QRegion> shape = CreateWindowShapeRgn(
                    m_ws, m_settings, found, std::max(raw->width(), object.width()),
                    std::max(raw->height(), object.height()),
                    std::min(raw->left, object.left) - m_virtual.left,
                    std::min(raw->top, object.top) - m_virtual.top);
                if (shape)
                    hover &= *shape;
            }
        }
        m_hover = hover;
    }
}

std::optional<Rect> RegionSelection::ControlAt(WindowId window, QPoint screen)
{
    if (!m_locator)
        return std::nullopt;
    // The process and client area are looked up once per window, not on every move. A failed
    // lookup is remembered too: m_controlWindow stays empty until another window is hovered.
    if (window != m_controlWindowOf) {
        m_controlWindowOf = window;
        m_controlWindow.reset();
        // Controls belong to the top-level window's process, whichever X window holds them.
        WindowId top = window;
        // The limit ends the walk even if the parent links form a loop.
        for (int depth = 0; depth < 64; ++depth) {
            const WindowId up = m_ws.parent(top);
            if (up == NoWindow)
                break;
            top = up;
        }
        const std::optional<std::uint32_t> pid = m_ws.processId(top);
        const std::optional<Rect> client = m_ws.clientRect(top);
        if (pid && client && !client->isEmpty())
            m_controlWindow =
                ControlWindow{top, *pid, *client, m_ws.clientFrameExtents(top).value_or(Margins())};
    }
    // The title bar and the border are the window manager's: no control lies there.
    if (!m_controlWindow || !m_controlWindow->client.contains(screen.x(), screen.y()))
        return std::nullopt;
    const ControlLocator::Result result = m_locator->controlAt(*m_controlWindow, screen);
    // What another program reports is kept inside its window.
    const Rect control = result.rect.intersected(m_controlWindow->client);
    if (result.answer != ControlLocator::Answer::Control ||
        !control.contains(screen.x(), screen.y()))
        return std::nullopt;
    return control;
}

void RegionSelection::AddHovered(QPoint p)
{
    if (m_hover && m_selection)
        *m_selection += *m_hover;
    // The hovered object must be picked again to be seen as new.
    m_hoveredWindow = NoWindow;
    m_hoveredRecord = -1;
    m_hover.reset();
    HoverAt(p);
}

SelectionOutcome RegionSelection::PressObject(QPoint p, bool adding)
{
    // Must exist before AddHovered, which only adds to a selection that is already there. If
    // nothing was ever hovered it stays empty, and FillCapture then yields an empty capture.
    if (!m_selection)
        m_selection = QRegion();
    if (adding) {
        AddHovered(p);
        return SelectionOutcome::Continue;
    }
    if (m_hover)
        *m_selection += *m_hover;
    m_state = SelectionState::Done;
    return SelectionOutcome::Done;
}

// Cuts the bounding box of the selection out of frozen, whose top-left pixel must be the virtual
// screen's corner. An empty area or a failed copy leaves the capture reset.
void RegionSelection::FillCapture(CCapture& capture, const QImage& frozen,
                                  const CursorState& cursor)
{
    capture.Reset();
    const Rect screen(0, 0, width(), height());
    Rect area;
    if (m_selection)
        area = Rect::fromQRect(m_selection->boundingRect()).intersected(screen);
    else if (!m_objectMode)
        area = Normalised(m_anchor, m_end).intersected(screen);

    // Remembered only for a finished region, even if the copy below fails. Begin reverses the
    // subtraction to find the anchor again, so the signs must be kept.
    if (!m_objectMode && m_state == SelectionState::Done) {
        m_settings.RcPosX = m_end.x();
        m_settings.RcPosY = m_end.y();
        m_settings.RcSizeX = m_end.x() - m_anchor.x();
        m_settings.RcSizeY = m_end.y() - m_anchor.y();
    }
    if (area.isEmpty() || frozen.isNull() ||
        !capture.image.FromBitmapHandle(frozen.copy(area.toQRect()))) {
        capture.Reset();
        return;
    }
    // Shifted from screen to image coordinates: a selection whose box starts at (100, 50) now
    // starts at (0, 0).
    if (m_selection)
        capture.shape = m_selection->translated(-area.left, -area.top);
    capture.shapeBox = Rect(0, 0, area.width(), area.height());
    // The origin is given in screen coordinates, so the virtual screen's corner is added back.
    capture.SetCursorFrom(cursor, m_virtual.left + area.left, m_virtual.top + area.top);
    capture.SetTitle(m_objectMode ? QStringLiteral("Object") : QStringLiteral("Region"));
}
