#pragma once

#include "imaging/Rect.h"

#include <cstdint>

// The StackBlur engine behind Bitmap32's blur routines, on raw interleaved 8-bit pixels.
//
// A triangle kernel of weights r + 1 - |i| (they sum to (r + 1)^2), applied along rows and
// then along columns, each quotient truncated to a byte. Samples beyond the region repeat
// its first or last row or column; nothing outside the region is read or written.
namespace stackblur {

enum class Layout
{
    Bgr24,   // 3 bytes per pixel, B, G and R blurred independently
    Gray24,  // 3 bytes per pixel, B blurred and written to B, G and R
    Alpha32, // 4 bytes per pixel, A blurred; colour from `rgb`, or 0 where the result is 0
};

// Larger radii are blurred with this one: beyond it the weighted sums would overflow 64 bits.
constexpr int kMaxRadius = 1 << 27;
// Up to this radius the sums fit 31 bits and the fast divider below is exact.
constexpr int kMaxFastRadius = 1023;

// Blurs `region` (inside the picture) of the top-down picture at `bits` with `stride` bytes per
// row. May run on several threads. Does nothing for r < 1, an empty region, or when memory
// for the work planes is missing.
void Blur(std::uint8_t* bits, int stride, const Rect& region, int radius, Layout layout,
          std::uint32_t rgb = 0);

// floor(n / d) for 0 <= n <= 255 * d, d <= (kMaxFastRadius + 1)^2, without a division or a
// table of 256 * d bytes: a single-precision estimate is within one of the quotient, and
// one integer check each way settles it. The vector code of the blur does the same per lane.
struct ExactDivider
{
    explicit ExactDivider(std::int32_t divisor) : d(divisor), inverse(1.0f / float(divisor)) {}
    std::int32_t operator()(std::int32_t n) const
    {
        std::int32_t q = std::int32_t(float(n) * inverse);
        q -= q * d > n;
        q += (q + 1) * d <= n;
        return q;
    }

    std::int32_t d;
    float inverse;
};

} // namespace stackblur
