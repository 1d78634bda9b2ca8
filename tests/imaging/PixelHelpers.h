/*
 * Gives tests one pixel value, 0xAARRGGBB, for both bitmap formats and builds pictures from a
 * colour function. Bytes lie blue, green, red, then alpha in Format32.
 */
#pragma once

#include "imaging/Bitmap32.h"

#include <cstdint>
#include <functional>

// Reads a pixel as 0xAARRGGBB; Format24 pixels read as opaque.
inline std::uint32_t PixelAt(const Bitmap32& b, int x, int y)
{
    // The row start comes from scanLine(), so padding at the end of rows does not matter.
    const std::uint8_t* p = b.scanLine(y) + std::size_t(x) * b.bytesPerPixel();
    const std::uint32_t a = b.format() == Bitmap32::Format32 ? p[3] : 0xFF;
    return (a << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// Format24 has nowhere to keep alpha, so it is dropped: 0x80102030 written there reads back
// through PixelAt() as 0xFF102030.
inline void SetPixel(Bitmap32& b, int x, int y, std::uint32_t argb)
{
    std::uint8_t* p = b.scanLine(y) + std::size_t(x) * b.bytesPerPixel();
    p[0] = argb & 0xFF;
    p[1] = (argb >> 8) & 0xFF;
    p[2] = (argb >> 16) & 0xFF;
    if (b.format() == Bitmap32::Format32)
        p[3] = argb >> 24;
}

// A picture whose pixel (x, y) is colour(x, y).
inline Bitmap32 MakePicture(int w, int h, int format,
                            const std::function<std::uint32_t(int, int)>& colour)
{
    Bitmap32 b;
    b.Create(w, h, format);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            SetPixel(b, x, y, colour(x, y));
    return b;
}

inline Bitmap32 Uniform(int w, int h, int format, std::uint32_t argb)
{
    return MakePicture(w, h, format, [argb](int, int) { return argb; });
}
