#include "capture/Regions.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

std::int64_t ISqrt(std::int64_t n)
{
    if (n <= 0)
        return 0;
    auto r = static_cast<std::int64_t>(std::sqrt(static_cast<double>(n)));
    while (r * r > n)
        --r;
    while ((r + 1) * (r + 1) <= n)
        ++r;
    return r;
}

std::int64_t FloorDiv2(std::int64_t v)
{
    return v >= 0 ? v / 2 : -((-v + 1) / 2);
}

} // namespace

QRegion RoundRectRegion(const Rect& rect, int ellipseW, int ellipseH)
{
    // The outline spans left .. right - 1 and top .. bottom - 1 on the pixel grid.
    const int left = std::min(rect.left, rect.right);
    const int top = std::min(rect.top, rect.bottom);
    const int right = std::max(rect.left, rect.right) - 1;
    const int bottom = std::max(rect.top, rect.bottom) - 1;
    const int width = right - left;
    const int height = bottom - top;
    if (width <= 0 || height <= 0)
        return {};
    // Work in doubled coordinates so that pixel centres and ellipse centres are integers.
    const std::int64_t a2 = std::clamp(std::abs(ellipseW), 0, width);
    const std::int64_t b2 = std::clamp(std::abs(ellipseH), 0, height);
    if (a2 == 0 || b2 == 0)
        return QRegion(left, top, width, height);

    // Span of each row, found for the top half and mirrored to the bottom half.
    const std::int64_t bound = a2 * a2 * b2 * b2;
    std::vector<int> spanLeft(std::size_t(height), left);
    for (int row = 0; row < (height + 1) / 2; ++row) {
        const std::int64_t dy = std::int64_t(2) * row + 1 - b2;
        int from = left;
        if (dy < 0) {
            const std::int64_t rest = bound - dy * dy * a2 * a2;
            // Pixel centre 2x + 1 must lie at or right of the left corner's reach.
            const std::int64_t reach = rest < 0 ? -1 : ISqrt(rest / (b2 * b2));
            const std::int64_t twiceFrom = std::int64_t(2) * left + a2 - 1 - reach;
            from = int(std::max<std::int64_t>(left, -FloorDiv2(-twiceFrom)));
        }
        spanLeft[std::size_t(row)] = from;
        spanLeft[std::size_t(height - 1 - row)] = from;
    }
    // Rows with equal spans become one rectangle, in the y-x order QRegion expects.
    std::vector<QRect> rects;
    for (int row = 0; row < height;) {
        int next = row + 1;
        while (next < height && spanLeft[std::size_t(next)] == spanLeft[std::size_t(row)])
            ++next;
        const int from = spanLeft[std::size_t(row)];
        const int to = 2 * left + width - from; // mirror of from, exclusive
        if (to > from)
            rects.emplace_back(from, top + row, to - from, next - row);
        row = next;
    }
    QRegion region;
    region.setRects(rects.data(), int(rects.size()));
    return region;
}

QRegion EllipseRegion(const Rect& rect)
{
    return RoundRectRegion(rect, std::abs(rect.right - rect.left),
                           std::abs(rect.bottom - rect.top));
}

std::optional<QRegion> TransformRgn(const std::optional<QRegion>& region, int dx, int dy)
{
    if (!region || region->isEmpty())
        return std::nullopt;
    return region->translated(dx, dy);
}
