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

// Blurs `region` (inside the picture) of the top-down picture at `bits` with `stride` bytes per
// row. Does nothing for r < 1, an empty region, or when memory for the work planes is missing.
void Blur(std::uint8_t* bits, int stride, const Rect& region, int radius, Layout layout,
          std::uint32_t rgb = 0);

// floor(n / d) for 0 <= n <= maxNumerator as one multiply and a shift, so the blur needs
// neither a division nor a table of 256 * (r + 1)^2 bytes per output byte.
class ExactDivider
{
public:
    ExactDivider(std::uint32_t divisor, std::uint32_t maxNumerator);
    // False when the divisor is too large for an exact 32-bit multiplier.
    bool valid() const { return m_valid; }
    std::uint32_t operator()(std::uint32_t n) const
    {
        return std::uint32_t((std::uint64_t(n) * m_multiplier) >> m_shift);
    }

private:
    std::uint64_t m_multiplier = 0;
    int m_shift = 0;
    bool m_valid = false;
};

} // namespace stackblur
