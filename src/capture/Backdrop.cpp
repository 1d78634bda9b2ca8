/*
 * Plans how windows with translucent frames or a compositor shadow are copied, and compares two
 * copies over different backdrops to find transparency. PlanBackdrop sets the rectangles,
 * MakeBackdropRegion narrows the backdrop to the windows and CopyOverBackdrop takes one copy. A
 * copy over white and one over black fit each other only if both were taken with the same plan.
 */
#include "capture/Backdrop.h"

#include "capture/WindowGeometry.h"

#include <algorithm>

namespace {

// How far the backdrop reaches beyond a window with a shadow of its own, so that the soft
// edge of its frame lies over the backdrop too.
constexpr int kBackdropMargin = 5;

Rect Grown(const Rect& r, int by)
{
    return {r.left - by, r.top - by, r.right + by, r.bottom + by};
}

bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

BackdropPlan PlanBackdrop(WindowSystem& ws, const AppSettings& settings,
                          const std::vector<WindowId>& list, const Rect& united,
                          const Rect& shadows, const Rect& virtualScreen)
{
    BackdropPlan plan;
    const bool wanted = settings.Flags & (FlagClearBehindTranslucent | FlagNativeShadow);
    // The backdrop goes directly below the last window of the list, so a desktop window in that
    // place rules it out.
    if (wanted && !list.empty() && ws.compositorRunning() && ws.backdropAvailable() &&
        ws.windowType(list.back()) != WindowType::Desktop) {
        plan.useBackdrop = true;
        // Equal rectangles mean there is no shadow to keep. A shadow that reaches past the virtual
        // screen is given up whole, so a window close to the edge is captured without it.
        plan.nativeShadow = (settings.Flags & FlagNativeShadow) && united != shadows &&
                            Inside(shadows, virtualScreen);
    }
    if (plan.nativeShadow) {
        plan.capture = shadows;
        plan.backdrop = shadows;
    } else {
        plan.capture = united;
        // Only the backdrop grows, not the picture: a united rectangle of 100, 100, 300, 200 gets
        // a backdrop of 95, 95, 305, 205.
        plan.backdrop = united != shadows ? Grown(united, kBackdropMargin) : united;
    }
    return plan;
}

std::optional<QRegion> MakeBackdropRegion(WindowSystem& ws, const AppSettings& settings,
                                          const BackdropPlan& plan,
                                          const std::vector<WindowId>& list)
{
    // One window leaves no gaps to cut out. With the native shadow the backdrop must be whole,
    // because pixels without a backdrop look the same in both copies and would count as opaque.
    if (!plan.useBackdrop || plan.nativeShadow || list.size() <= 1)
        return std::nullopt;
    QRegion region;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        Rect rect;
        Rect shadow;
        if (!GetWindowCaptureRect(ws, settings, *it, rect, &shadow))
            continue;
        if (shadow != rect)
            rect = Grown(rect, kBackdropMargin);
        // The caller may have cut plan.backdrop to the screen since it was planned, so each window
        // is cut to it too. A window edge at 120 with a backdrop from 95 lands at 25.
        const Rect part = rect.intersected(plan.backdrop);
        if (!part.isEmpty())
            region += part.translated(-plan.backdrop.left, -plan.backdrop.top).toQRect();
    }
    return region;
}

bool CopyOverBackdrop(WindowSystem& ws, BackdropColor color, const std::vector<WindowId>& list,
                      const BackdropPlan& plan, const std::optional<QRegion>& region,
                      Bitmap32& target)
{
    if (list.empty() || plan.capture.isEmpty()) {
        // Keeps an older picture in target from passing for the result.
        target.Release();
        return false;
    }
    return ws.grabOverBackdrop(color, list.back(), plan.backdrop, region, plan.capture, target);
}

QImage AlphaFromBackdrops(const Bitmap32& onWhite, const Bitmap32& onBlack, const Rect& area)
{
    return Bitmap32::ComputeAlphaFromBackdrops(onWhite, onBlack, area).TakeImage();
}

// Starts from keep and lets each row widen it by its outermost pixels that are not clear. If keep
// spans 10 to 50 and the pixels that show run from 4 to 57, the result spans 4 to 58, the right
// side being exclusive.
Rect VisibleExtent(const Bitmap32& onWhite, const Bitmap32& onBlack, const Rect& keep)
{
    const Rect whole = onWhite.rect();
    Rect extent = keep.intersected(whole);
    // The scan reads three bytes a pixel and uses one size for both pictures; a pair that does not
    // fit that gives keep alone, cut to the picture.
    if (onWhite.format() != Bitmap32::Format24 || onBlack.format() != Bitmap32::Format24 ||
        onBlack.rect() != whole)
        return extent;
    // The blue bytes decide the alpha: 0 exactly where white shows 255 and black 0.
    const auto clear = [](const std::uint8_t* white, const std::uint8_t* black, int x) {
        return white[x * 3] == 255 && black[x * 3] == 0;
    };
    // Only what lies beside keep can widen the extent.
    const auto widen = [&](int y, int from, int to) {
        const std::uint8_t* white = onWhite.scanLine(y);
        const std::uint8_t* black = onBlack.scanLine(y);
        int first = from;
        while (first < to && clear(white, black, first))
            ++first;
        if (first == to)
            return;
        int last = to - 1;
        // Needs no lower limit, since the pixel at first is not clear and stops it.
        while (clear(white, black, last))
            --last;
        extent = extent.united(Rect(first, y, last + 1, y + 1));
    };
    const int width = whole.width();
    for (int y = 0; y < whole.height(); ++y) {
        if (y < keep.top || y >= keep.bottom || keep.isEmpty()) {
            widen(y, 0, width);
        } else {
            // clamp holds the scan inside the row when keep sticks out of the picture: a left side
            // of -8 gives the empty span 0 to 0, which widen skips.
            widen(y, 0, std::clamp(keep.left, 0, width));
            widen(y, std::clamp(keep.right, 0, width), width);
        }
    }
    return extent;
}
