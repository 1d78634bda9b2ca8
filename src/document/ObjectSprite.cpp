#include "document/ObjectSprite.h"

#include "imaging/Bitmap32.h"

#include <algorithm>
#include <cstring>

namespace {

// x / 255, rounded, for x up to 255 * 255.
inline std::uint32_t Div255(std::uint32_t x)
{
    return (x + (x >> 8) + 0x80) >> 8;
}

} // namespace

void CollectSpans(ObjectSprite& sprite, const QImage& rendering)
{
    sprite.spans.clear();
    sprite.pixels.clear();
    for (int y = 0; y < rendering.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rendering.constScanLine(y));
        int x = 0;
        while (x < rendering.width()) {
            while (x < rendering.width() && row[x] == 0)
                ++x;
            const int start = x;
            while (x < rendering.width() && row[x] != 0)
                ++x;
            if (x > start) {
                sprite.spans.push_back({y, start, x, sprite.pixels.size()});
                sprite.pixels.insert(sprite.pixels.end(), row + start, row + x);
            }
        }
    }
    sprite.spans.shrink_to_fit();
    sprite.pixels.shrink_to_fit();
}

namespace {

// One span's pixels over Format24 (B, G, R) or Format32 (B, G, R, straight A) bytes.
template <bool StraightAlpha> void BlendRun(const QRgb* src, int count, std::uint8_t* dst)
{
    constexpr int bpp = StraightAlpha ? 4 : 3;
    for (int i = 0; i < count; ++i, dst += bpp) {
        const QRgb s = src[i];
        const std::uint32_t sa = s >> 24;
        const std::uint32_t sr = (s >> 16) & 0xFF, sg = (s >> 8) & 0xFF, sb = s & 0xFF;
        if (sa == 255) {
            dst[0] = std::uint8_t(sb);
            dst[1] = std::uint8_t(sg);
            dst[2] = std::uint8_t(sr);
            if constexpr (StraightAlpha)
                dst[3] = 255;
            continue;
        }
        const std::uint32_t keep = 255 - sa;
        if constexpr (!StraightAlpha) {
            dst[0] = std::uint8_t(sb + Div255(dst[0] * keep));
            dst[1] = std::uint8_t(sg + Div255(dst[1] * keep));
            dst[2] = std::uint8_t(sr + Div255(dst[2] * keep));
        } else {
            // Blend premultiplied, then divide by the new alpha again.
            const std::uint32_t da = Div255(dst[3] * keep);
            const std::uint32_t oa = sa + da;
            if (oa == 0)
                continue;
            const auto channel = [da, oa](std::uint32_t sc, std::uint32_t dc) {
                return std::uint8_t(
                    std::min<std::uint32_t>(255, ((sc + Div255(dc * da)) * 255 + oa / 2) / oa));
            };
            dst[0] = channel(sb, dst[0]);
            dst[1] = channel(sg, dst[1]);
            dst[2] = channel(sr, dst[2]);
            dst[3] = std::uint8_t(oa);
        }
    }
}

} // namespace

void BlendSprite(Bitmap32& target, int x, int y, const ObjectSprite& sprite)
{
    if (target.IsEmpty())
        return;
    const bool alpha = target.format() == Bitmap32::Format32;
    const int bpp = target.bytesPerPixel();
    for (const ObjectSprite::Span& span : sprite.spans) {
        const int ty = y + span.y;
        if (ty < 0 || ty >= target.height())
            continue;
        const int x0 = std::max(span.x0, -x), x1 = std::min(span.x1, target.width() - x);
        if (x0 >= x1)
            continue;
        const QRgb* src = sprite.pixels.data() + span.first + (x0 - span.x0);
        std::uint8_t* dst = target.scanLine(ty) + std::size_t(x + x0) * bpp;
        if (alpha)
            BlendRun<true>(src, x1 - x0, dst);
        else
            BlendRun<false>(src, x1 - x0, dst);
    }
}
