/*
 * Builds a colour-filtered copy of a picture and keeps it until the effect word changes.
 * ApplyColorize copies the image, blurs the copy if asked, then runs at most one filter inside the
 * shape box. The filters share ForEachPixel, which clips and hands out the colour bytes by
 * reference.
 */
#include "imaging/Colorize.h"

#include <algorithm>

namespace {

// Runs f(b, g, r) on every pixel of the rectangle; alpha stays as it is.
template <typename F> void ForEachPixel(Bitmap32& picture, const Rect& rect, F f)
{
    if (picture.IsEmpty())
        return;
    const Rect r = rect.intersected(picture.rect());
    const int bpp = picture.bytesPerPixel();
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* p = picture.scanLine(y) + std::size_t(r.left) * bpp;
        for (int x = r.left; x < r.right; ++x, p += bpp)
            f(p[0], p[1], p[2]);
    }
}

// 256 for 0 percent (no change) down to 1 for 100 percent.
unsigned StrengthFactor(int percent)
{
    const int p = std::clamp(percent, 0, 100);
    // 50 percent gives 127, returned as 128; the added 1 makes 0 percent exactly 256, so dividing
    // by 256 changes nothing.
    const unsigned k = unsigned((100 - p) * 255 / 100);
    return k < 255 ? k + 1 : 256;
}

} // namespace

void FilterGrayscale(Bitmap32& picture, const Rect& rect)
{
    ForEachPixel(picture, rect, [](std::uint8_t& b, std::uint8_t& g, std::uint8_t& r) {
        // The weights sum to 1000, so the result stays within 0..255.
        const auto v = std::uint8_t((114u * b + 587u * g + 299u * r) / 1000u);
        b = g = r = v;
    });
}

void FilterSepia(Bitmap32& picture, const Rect& rect)
{
    ForEachPixel(picture, rect, [](std::uint8_t& b, std::uint8_t& g, std::uint8_t& r) {
        const unsigned a = (unsigned(b) + g + r) / 3u;
        b = std::uint8_t(a);
        // Clamped because the offsets can pass 255: an average of 240 would give red 270.
        g = std::uint8_t(std::min(a + 15u, 255u));
        r = std::uint8_t(std::min(a + 30u, 255u));
    });
}

void FilterInvert(Bitmap32& picture, const Rect& rect)
{
    ForEachPixel(picture, rect, [](std::uint8_t& b, std::uint8_t& g, std::uint8_t& r) {
        b = std::uint8_t(255 - b);
        g = std::uint8_t(255 - g);
        r = std::uint8_t(255 - r);
    });
}

void FilterDarken(Bitmap32& picture, const Rect& rect, int percent)
{
    const unsigned k = StrengthFactor(percent);
    ForEachPixel(picture, rect, [k](std::uint8_t& b, std::uint8_t& g, std::uint8_t& r) {
        // At 50 percent 200 becomes 200 * 128 / 256 = 100; at 100 percent k is 1 and every value
        // falls to 0.
        for (std::uint8_t* c : {&b, &g, &r})
            *c = std::uint8_t(*c * k / 256u);
    });
}

void FilterLighten(Bitmap32& picture, const Rect& rect, int percent)
{
    const unsigned k = StrengthFactor(percent);
    ForEachPixel(picture, rect, [k](std::uint8_t& b, std::uint8_t& g, std::uint8_t& r) {
        // Scales the distance to 256 instead of the value: at k 128, 100 becomes 45568 / 256 =
        // 178. As k and the distance are at least 1, the result never exceeds 255.
        for (std::uint8_t* c : {&b, &g, &r})
            *c = std::uint8_t((65536u - k * (256u - *c)) / 256u);
    });
}

void ApplyColorize(const Bitmap32& image, const Rect& shapeBox, Bitmap32& cache, DWORD& key,
                   DWORD word)
{
    // Only the word is compared; a change of image or shapeBox alone does not rebuild the cache.
    if (word == key)
        return;
    cache.Release();
    if (word != 0) {
        cache.CopyFrom(image);
        const int index = ColorizeFilterIndex(word);
        // The blur covers the whole copy, not just shapeBox, and runs before the filter. Word
        // 0x00320011 blurs with radius 2, then darkens by 50 percent.
        if ((ColorizeAddsBlur(word) || index == 5) && !cache.IsEmpty() &&
            cache.format() == Bitmap32::Format24)
            cache.StackBlurImage(index == 5 ? 3 : 2);
        switch (index) {
        case 0:
            FilterGrayscale(cache, shapeBox);
            break;
        case 1:
            FilterDarken(cache, shapeBox, ColorizeDarkenPercent(word));
            break;
        case 2:
            FilterLighten(cache, shapeBox, ColorizeLightenPercent(word));
            break;
        case 3:
            FilterSepia(cache, shapeBox);
            break;
        case 4:
            FilterInvert(cache, shapeBox);
            break;
        default: // 5 is blur only; other indexes have no filter
            break;
        }
    }
    // Also stored for word 0, where the cache stays released.
    key = word;
}
