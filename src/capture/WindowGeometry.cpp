/*
 * Works out which pixels of the screen belong to a window, which window lies under a point, and
 * which window may be brought to the front. GetWindowCaptureRect is the base: it turns the raw
 * window rectangle into the one to capture, and both the hit test and the shape code call it, so a
 * change there shifts picking and clipping together. Nothing is cached; each call asks
 * WindowSystem again, so a window can vanish between two queries, and lookups that fail end in an
 * empty optional, NoWindow or false. The activation functions at the end stand apart from the
 * geometry and can block the calling thread.
 */
#include "capture/WindowGeometry.h"

#include "capture/Regions.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <thread>

#include <QStringList>

namespace {

// Walks up owner and parent links stop here, so a cyclic or absurd chain cannot hang us.
constexpr int kMaxChain = 100;
// How long a window gets to answer, and the window manager to activate it.
constexpr int kHungTimeoutMs = 250;
constexpr auto kActivationPoll = std::chrono::milliseconds(10);

std::int64_t OverlapArea(const Rect& a, const Rect& b)
{
    const Rect r = a.intersected(b);
    // The width is widened before multiplying, so the product is computed in 64 bits.
    return std::int64_t(r.width()) * r.height();
}

// Right and bottom are exclusive: with left 0 and right 100, x = 99 gives 0 and x = 100 gives 1.
// The square root is left out because callers only compare distances.
std::int64_t DistanceSquared(const Rect& r, QPoint p)
{
    const std::int64_t dx = p.x() < r.left     ? r.left - p.x()
                            : p.x() >= r.right ? p.x() - r.right + 1
                                               : 0;
    const std::int64_t dy = p.y() < r.top       ? r.top - p.y()
                            : p.y() >= r.bottom ? p.y() - r.bottom + 1
                                                : 0;
    return dx * dx + dy * dy;
}

// The monitor sharing the most area with rect, else the closest one.
std::optional<Rect> NearestMonitor(WindowSystem& ws, const Rect& rect)
{
    const std::vector<Monitor> monitors = ws.monitors();
    if (monitors.empty())
        return std::nullopt;
    const Monitor* best = &monitors.front();
    // Starting below zero lets the first monitor win even with no overlap; on equal areas the
    // earlier monitor stays.
    std::int64_t bestArea = -1;
    for (const Monitor& m : monitors) {
        const std::int64_t area = OverlapArea(m.rect, rect);
        if (area > bestArea) {
            bestArea = area;
            best = &m;
        }
    }
    if (bestArea <= 0) {
        const QPoint centre((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2);
        best =
            &*std::min_element(monitors.begin(), monitors.end(), [&](const auto& a, const auto& b) {
                return DistanceSquared(a.rect, centre) < DistanceSquared(b.rect, centre);
            });
    }
    return best->rect;
}

// If the two rectangles do not meet, the edges cross and right ends up below left (or bottom below
// top), so callers that can hit this must test for emptiness.
void ClampTo(Rect& r, const Rect& bounds)
{
    r.left = std::max(r.left, bounds.left);
    r.top = std::max(r.top, bounds.top);
    r.right = std::min(r.right, bounds.right);
    r.bottom = std::min(r.bottom, bounds.bottom);
}

Rect Grown(const Rect& r, const Margins& m)
{
    return {r.left - m.left, r.top - m.top, r.right + m.right, r.bottom + m.bottom};
}

// Helper windows of one office suite that float over others and must never be picked.
bool IsSkippedClass(const QString& windowClass)
{
    return windowClass == QLatin1String("N_FRAME") || windowClass == QLatin1String("NetUIHWND");
}

// The cheap exclusion and visibility tests come before the rectangle, which takes several more
// window system queries. The point is tested against the capture rectangle, so a point in a
// client-drawn shadow falls through to the window behind.
bool PassesPointTest(WindowSystem& ws, const AppSettings& settings, WindowId window, QPoint p,
                     WindowId excluded1, WindowId excluded2)
{
    if (window == excluded1 || window == excluded2)
        return false;
    const std::optional<WindowStyle> style = ws.style(window);
    if (!style || !style->visible)
        return false;
    Rect rect;
    return GetWindowCaptureRect(ws, settings, window, rect) && rect.contains(p.x(), p.y());
}

} // namespace

// The steps build on each other: raw rectangle, then the bounds of the window's own region or the
// client frame margins, then clipping to ancestors, then the monitor limit or fixed margins, and
// the shadow last. Returns false only when the window has no rectangle or no style.
bool GetWindowCaptureRect(WindowSystem& ws, const AppSettings& settings, WindowId window,
                          Rect& rect, Rect* shadowRect)
{
    // Both outputs are cleared before the first early return, so a failed call never leaves old
    // values behind.
    rect = Rect();
    if (shadowRect)
        *shadowRect = Rect();
    const std::optional<Rect> windowRect = ws.windowRect(window);
    const std::optional<WindowStyle> style = windowRect ? ws.style(window) : std::nullopt;
    if (!windowRect || !style)
        return false;
    Rect r = *windowRect;

    bool regionUsed = false;
    const bool fixedAny = settings.FlagsCap & (CapFixedFrame | CapFixedShape);
    // A framed window under a fixed frame or fixed shape setting ignores its own region; the
    // settings decide instead.
    if (!(fixedAny && style->framed)) {
        const std::optional<QRegion> own = ws.shapeRegion(window);
        if (own && !own->boundingRect().isEmpty()) {
            // The region is relative to the window's corner: a window at (100, 50) whose region
            // starts at (5, 5) gets a rectangle starting at (105, 55).
            r = Rect::fromQRect(own->boundingRect()).translated(r.left, r.top);
            regionUsed = true;
        }
    }

    // A client-side-decorated window draws its shadow inside its own rectangle; with a
    // compositor showing that shadow, the frame proper lies inside those margins.
    std::optional<Margins> shadowMargins;
    if (!regionUsed && ws.compositorRunning()) {
        const std::optional<Margins> extents = ws.clientFrameExtents(window);
        if (extents) {
            const Rect bounds(r.left + extents->left, r.top + extents->top,
                              r.right - extents->right, r.bottom - extents->bottom);
            // Margins that would use up the whole window are ignored, and shadowMargins then stays
            // unset so the shadow step does not add them back.
            if (!bounds.isEmpty()) {
                r = bounds;
                shadowMargins = extents;
            }
        }
    }

    // A child shows only inside the client areas of its ancestors, so each one narrows r, up to
    // and including the first ancestor that is not itself a child. A hidden, minimized or vanished
    // ancestor ends the walk but not the call.
    if (style->child) {
        WindowId ancestor = ws.parent(window);
        for (int used = 0; ancestor != NoWindow && used < kMaxChain; ++used) {
            const std::optional<WindowStyle> ancestorStyle = ws.style(ancestor);
            if (!ancestorStyle || !ancestorStyle->visible || ancestorStyle->minimized)
                break;
            const std::optional<Rect> client = ws.clientRect(ancestor);
            if (!client)
                break;
            ClampTo(r, *client);
            if (!ancestorStyle->child)
                break;
            ancestor = ws.parent(ancestor);
        }
    }

    // A maximized window may reach past the screen edge. On a monitor of 1920 x 1080 with a work
    // area ending at 1040, a window spanning -8 to 1928 is cut to 0 to 1920 and its bottom to 1040
    // at most. If the work area misses this monitor, the whole monitor is the limit.
    if (style->maximized) {
        if (const std::optional<Rect> monitor = NearestMonitor(ws, r)) {
            const std::optional<Rect> workArea = ws.workArea();
            const Rect area = workArea ? monitor->intersected(*workArea) : *monitor;
            ClampTo(r, area.isEmpty() ? *monitor : area);
        }
    } else if (!regionUsed && (settings.FlagsCap & CapFixedFrame) && style->framed &&
               !style->toolWindow) {
        // Resizable windows and fixed-size ones have separate margins; positive values move the
        // edges outward and negative ones inward.
        const Margins fix = style->resizable ? Margins{settings.FixLeft, settings.FixTop,
                                                       settings.FixRight, settings.FixBottom}
                                             : Margins{settings.FixDlgLeft, settings.FixDlgTop,
                                                       settings.FixDlgRight, settings.FixDlgBottom};
        r = Grown(r, fix);
    }

    if (shadowRect) {
        *shadowRect = r;
        // A maximized window gets no shadow area: shadowRect equals rect.
        if (!style->maximized) {
            if (shadowMargins)
                *shadowRect = Grown(r, *shadowMargins);
            // The compositor draws its own shadow around whole top-level windows.
            const std::optional<Margins> reach =
                regionUsed || style->child ? std::nullopt : ws.compositorShadowReach();
            // The reach is measured from the raw window rectangle, not from r, which may have been
            // adjusted above. The union keeps whatever the client margins already added.
            if (reach)
                *shadowRect = shadowRect->united(Grown(*windowRect, *reach));
        }
    }
    rect = r;
    return true;
}

// The first matching rule wins: fixed shape settings for framed windows, then the window's own
// region, then rounded corners under a compositor, and otherwise a plain rectangle. The result is
// moved by dx, dy and not clipped, which is left to the caller. None means the window has no
// style.
std::optional<QRegion> CreateWindowShapeRgn(WindowSystem& ws, const AppSettings& settings,
                                            WindowId window, int width, int height, int dx, int dy)
{
    const std::optional<WindowStyle> style = ws.style(window);
    if (!style)
        return std::nullopt;
    const bool roundable = style->framed && !style->maximized && !style->toolWindow;
    const QRegion plain(0, 0, width, height);
    QRegion shape = plain;
    if ((settings.FlagsCap & CapFixedShape) && style->framed) {
        if ((settings.FlagsCap & (CapRoundCorners | CapRoundTopOnly)) && roundable) {
            // RoundRectRegion leaves out the last column and row of the rectangle it gets, so a
            // width of 200 is passed as 201 to cover columns 0 to 199.
            shape = RoundRectRegion({0, 0, width + 1, height + 1}, settings.FixRoundX,
                                    settings.FixRoundY);
            // Squares the bottom corners by adding the last FixRoundY rows in full: with height
            // 300 and FixRoundY 16, rows 284 to 299. A window no taller than FixRoundY becomes a
            // plain rectangle.
            if (settings.FlagsCap & CapRoundTopOnly)
                shape += QRect(0, std::max(height - settings.FixRoundY, 0), width,
                               height - std::max(height - settings.FixRoundY, 0));
        }
    } else if (const std::optional<QRegion> own = ws.shapeRegion(window)) {
        shape = *own;
    } else if (ws.compositorRunning() && roundable && settings.FixRoundX > 0 &&
               settings.FixRoundY > 0) {
        shape =
            RoundRectRegion({0, 0, width + 1, height + 1}, settings.FixRoundX, settings.FixRoundY);
    }
    return shape.translated(dx, dy);
}

// The result is relative to the top-left of the capture rectangle and clipped to its size. None
// means that the window could not be measured or lies outside.
std::optional<QRegion> GetWindowShapeInRect(WindowSystem& ws, const AppSettings& settings,
                                            WindowId window, const std::optional<Rect>& captureRect)
{
    const std::optional<Rect> raw = ws.windowRect(window);
    Rect e;
    if (!raw || !GetWindowCaptureRect(ws, settings, window, e))
        return std::nullopt;
    // Without a capture rectangle the window's own one is the frame of reference.
    const Rect c = captureRect.value_or(e);
    if (raw->left > c.right || raw->top > c.bottom || raw->right < c.left || raw->bottom < c.top)
        return std::nullopt;
    // The shape starts at the outer of the raw and adjusted edges. With a raw left of 80, an
    // adjusted left of 90 and a capture left of 100, dx is -20 and the clip drops the first 20
    // columns.
    const int dx = std::min(raw->left, e.left) - c.left;
    const int dy = std::min(raw->top, e.top) - c.top;
    const QRegion clip(0, 0, c.width(), c.height());
    const int w = std::max(raw->width(), e.width());
    const int h = std::max(raw->height(), e.height());
    const std::optional<QRegion> shape = CreateWindowShapeRgn(ws, settings, window, w, h, dx, dy);
    return shape ? clip.intersected(*shape) : clip;
}

// The first match wins at each level, so the result depends on the window system listing windows
// from the front to the back. With descend, the search repeats among the children of the match
// until none contains the point.
WindowId FindWindowAtPoint(WindowSystem& ws, const AppSettings& settings, QPoint point,
                           bool descend, WindowId excluded1, WindowId excluded2)
{
    WindowId found = NoWindow;
    for (WindowId window : ws.topLevelWindows()) {
        if (!PassesPointTest(ws, settings, window, point, excluded1, excluded2))
            continue;
        // Only top-level windows are skipped by class; children found while descending are not
        // checked.
        if (IsSkippedClass(ws.windowClass(window)))
            continue;
        found = window;
        break;
    }
    for (int depth = 0; descend && found != NoWindow && depth < kMaxChain; ++depth) {
        WindowId deeper = NoWindow;
        for (WindowId child : ws.children(found)) {
            if (PassesPointTest(ws, settings, child, point, excluded1, excluded2)) {
                deeper = child;
                break;
            }
        }
        if (deeper == NoWindow)
            break;
        found = deeper;
    }
    return found;
}

// Returns the window itself when it has no owner. A cyclic chain ends at whatever window the step
// limit reaches.
WindowId RootOwner(WindowSystem& ws, WindowId window)
{
    WindowId root = window;
    for (int used = 0; used < kMaxChain; ++used) {
        const WindowId next = ws.owner(root);
        if (next == NoWindow || next == root)
            break;
        root = next;
    }
    return root;
}

// True means the window is active or, for one of the program's own, that the request was accepted.
// For other windows the ping comes first, so one that does not answer gives false even when it is
// already active. The call can wait for the ping and then as long again for activation.
bool BringWindowToFront(WindowSystem& ws, WindowId window)
{
    if (window == NoWindow || !ws.style(window))
        return false;
    // Our own windows answer pings on this very thread, so a ping could only time out, and
    // waiting for the activation would hold the interface the window is meant to show.
    const std::optional<std::uint32_t> pid = ws.processId(window);
    const bool own = pid && *pid == ws.ownProcessId();
    if (!own && !ws.responds(window, kHungTimeoutMs))
        return false;
    if (ws.activeWindow() == window)
        return true;
    if (!ws.activate(window))
        return false;
    if (own)
        return true;
    // The window manager activates asynchronously; give it the same time a window gets to answer.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHungTimeoutMs);
    while (ws.activeWindow() != window) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(kActivationPoll);
    }
    return true;
}

std::optional<WindowStyle> ShownWindowStyle(WindowSystem& ws, WindowId window)
{
    std::optional<WindowStyle> style = ws.style(window);
    const std::optional<Rect> rect = ws.windowRect(window);
    if (!style || !style->visible || style->minimized || !rect || rect->isEmpty())
        return std::nullopt;
    return style;
}

bool IsDialogLike(WindowSystem& ws, WindowId window, const WindowStyle& style)
{
    return !style.toolWindow && ws.windowType(window) == WindowType::Dialog;
}

// The tool window test looks at the root owner, not at the window. A dialog still counts when its
// root is a tool window, but nothing counts when the root has no style.
bool IsAppWindowOfItsRoot(WindowSystem& ws, WindowId window, const WindowStyle& style,
                          WindowId root)
{
    const std::optional<WindowStyle> rootStyle = ws.style(root);
    return rootStyle && (!rootStyle->toolWindow || IsDialogLike(ws, window, style));
}

bool IsOtherAppWindow(WindowSystem& ws, WindowId window)
{
    const std::optional<std::uint32_t> pid = ws.processId(window);
    // A window whose process is unknown is treated as belonging to another program.
    if (pid && *pid == ws.ownProcessId())
        return false;
    const std::optional<WindowStyle> style = ShownWindowStyle(ws, window);
    return style && IsAppWindowOfItsRoot(ws, window, *style, RootOwner(ws, window));
}

bool ActivateOtherAppWindow(WindowSystem& ws)
{
    // Only the first suitable window is tried; if it cannot be activated, the result is false and
    // later ones are left alone.
    for (WindowId window : ws.topLevelWindows())
        if (IsOtherAppWindow(ws, window))
            return BringWindowToFront(ws, window);
    return false;
}
