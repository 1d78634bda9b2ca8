#include "platform/x11/PixelConvert.h"

#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little,
              "the packing below assumes a little-endian host");

namespace {

void ConvertRow(const std::uint8_t* source, std::uint8_t* target, int width)
{
    int x = 0;
    // Four source words pack into three target words.
    for (; x + 4 <= width; x += 4, source += 16, target += 12) {
        std::uint32_t p[4];
        std::memcpy(p, source, sizeof p);
        const std::uint32_t out[3] = {
            (p[0] & 0xFFFFFFu) | (p[1] << 24),
            ((p[1] >> 8) & 0xFFFFu) | (p[2] << 16),
            ((p[2] >> 16) & 0xFFu) | (p[3] << 8),
        };
        std::memcpy(target, out, sizeof out);
    }
    for (; x < width; ++x, source += 4, target += 3) {
        target[0] = source[0];
        target[1] = source[1];
        target[2] = source[2];
    }
}

} // namespace

void ConvertXrgbTo24(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* target,
                     std::size_t targetStride, int width, int height)
{
    for (int y = 0; y < height; ++y)
        ConvertRow(source + std::size_t(y) * sourceStride, target + std::size_t(y) * targetStride,
                   width);
}
