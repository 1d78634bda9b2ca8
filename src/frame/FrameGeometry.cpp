/*
 * Works out where the main window may stand, in plain integer arithmetic on rectangles handed in
 * by the caller. Font metrics become dialog units, the units become a minimum and a preferred
 * pixel size, and InitialFrameRect turns those sizes and the remembered rectangle into a first
 * position. FitFrameInWorkArea corrects the position later, when the decorations have a known
 * size. The functions keep no state, so both placement steps can be run again with other monitors.
 */
#include "frame/FrameGeometry.h"

#include <algorithm>
#include <cstdint>

#include <QFont>
#include <QFontMetrics>

DialogUnits DialogUnitsOf(const QFont& font)
{
    const QFontMetrics metrics(font);
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    DialogUnits units;
    // The string holds 52 letters, so dividing by 26 gives twice the average width, and adding 1
    // before halving rounds it: an advance of 364 gives 14, then 15 / 2 = 7.
    units.x = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    units.y = metrics.height();
    return units;
}

int MulDiv(int a, int b, int c)
{
    if (c == 0)
        return -1;
    // The product is formed in 64 bits, since two ints can overflow 32. Signs are set aside and
    // half the divisor is added to the magnitude: -7 * 1 / 2 gives (7 + 1) / 2 = 4, returned as
    // -4.
    const std::int64_t product = std::int64_t(a) * b;
    const std::int64_t half = (c > 0 ? c : -c) / 2;
    const bool negative = (product < 0) != (c < 0);
    const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
    return int(negative ? -magnitude : magnitude);
}

FrameSizes FrameSizesFor(const DialogUnits& units)
{
    FrameSizes sizes;
    // With units of 8 by 16 the minimum is 704 x 528 and the preferred size 908 x 664.
    sizes.minimum = QSize(MulDiv(352, units.x, 4), MulDiv(264, units.y, 8));
    sizes.preferred = QSize(MulDiv(454, units.x, 4), MulDiv(332, units.y, 8));
    return sizes;
}

namespace {

Rect CentredIn(const Rect& area, int width, int height)
{
    const int left = area.left + (area.width() - width) / 2;
    const int top = area.top + (area.height() - height) / 2;
    return {left, top, left + width, top + height};
}

bool Inside(const Rect& inner, const Rect& outer)
{
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

} // namespace

Rect InitialFrameRect(const FrameSizes& sizes, bool useRemembered, const Rect& remembered,
                      const Rect& virtualScreen, const std::vector<Rect>& workAreas)
{
    const Rect primary = workAreas.empty() ? virtualScreen : workAreas.front();
    if (useRemembered && remembered.width() >= sizes.minimum.width() &&
        remembered.height() >= sizes.minimum.height()) {
        if (!Inside(remembered, virtualScreen))
            return CentredIn(primary, std::min(remembered.width(), primary.width()),
                             std::min(remembered.height(), primary.height()));
        // Kept on the monitor it lands on, and within its work area: a window remembered
        // from a larger screen or another scale must not hide its title and menus.
        Rect area = primary;
        const int cx = remembered.left + remembered.width() / 2;
        const int cy = remembered.top + remembered.height() / 2;
        for (const Rect& work : workAreas)
            if (work.contains(cx, cy))
                area = work;
        // The size is cut to the area before the position is clamped, because std::clamp needs its
        // lower bound not to exceed the upper. In an area from 0 to 1920, a window 800 wide
        // remembered at 1500 moves to 1120.
        const int width = std::min(remembered.width(), area.width());
        const int height = std::min(remembered.height(), area.height());
        const int left = std::clamp(remembered.left, area.left, area.right - width);
        const int top = std::clamp(remembered.top, area.top, area.bottom - height);
        return {left, top, left + width, top + height};
    }
    const QSize size =
        (primary.width() < sizes.preferred.width() || primary.height() < sizes.preferred.height())
            ? sizes.minimum
            : sizes.preferred;
    return CentredIn(primary, size.width(), size.height());
}

Rect FitFrameInWorkArea(const Rect& client, const Rect& frame, const std::vector<Rect>& workAreas)
{
    if (workAreas.empty())
        return client;
    Rect area = workAreas.front();
    const int cx = frame.left + frame.width() / 2;
    const int cy = frame.top + frame.height() / 2;
    for (const Rect& work : workAreas)
        if (work.contains(cx, cy)) {
            area = work;
            break;
        }
    const int width = std::min(frame.width(), area.width());
    const int height = std::min(frame.height(), area.height());
    const int left = std::clamp(frame.left, area.left, area.right - width);
    const int top = std::clamp(frame.top, area.top, area.bottom - height);
    // Each client edge keeps its distance from the frame edge. A frame 0,0 to 820,640 around a
    // client 10,30 to 810,630, fitted into 800 x 600, yields the client 10,30 to 790,590.
    return {left + (client.left - frame.left), top + (client.top - frame.top),
            left + width - (frame.right - client.right),
            top + height - (frame.bottom - client.bottom)};
}
