/*
 * A single pass over the region's rectangles keeps the largest by 64-bit area.
 */
#include "imaging/RegionRect.h"

#include <cstdint>

std::optional<Rect> LargestRectInRgn(const QRegion& region)
{
    std::optional<Rect> best;
    std::int64_t bestArea = -1;
    for (const QRect& r : region) {
        const std::int64_t area = std::int64_t(r.width()) * r.height();
        // Strictly greater, so a later rectangle of equal area never replaces best.
        if (area > bestArea) {
            bestArea = area;
            best = Rect::fromQRect(r);
        }
    }
    return best;
}
