/*
 * Cuts a rendered object into runs of non-empty pixels and blends those runs onto a bitmap.
 * CollectSpans stores the runs top to bottom, an order BlendSpriteRows relies on to stop early and
 * to resume at the next band. Each run is clipped to the target and passed to BlendRun, whose
 * template argument selects opaque or straight-alpha output. Its SSE2 path takes four pixels at a
 * time and must give the same bytes as BlendPixel, which handles the rest.
 */
#include "document/ObjectSprite.h"

#include "imaging/Bitmap32.h"

#include <algorithm>
#include <cstring>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#define VELLUMO_BLEND_SSE2 1
#endif

namespace {

// x / 255, rounded, for x up to 255 * 255.
inline std::uint32_t Div255(std::uint32_t x)
{
    // The largest input, 65025, gives a sum of 65407 before the shift, which still fits 16 bits;
    // BlendFour depends on that.
    return (x + (x >> 8) + 0x80) >> 8;
}

} // namespace

// A row of 0 0 A B 0 C yields the spans [2, 4) and [5, 6), whose first pixels have indexes 0 and
// 2.
void CollectSpans(ObjectSprite& sprite, const QImage& rendering)
{
    sprite.spans.clear();
    sprite.pixels.clear();
    for (int y = 0; y < rendering.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(rendering.constScanLine(y));
        int x = 0;
        while (x < rendering.width()) {
            // Premultiplied, a fully transparent pixel is 0 as a whole, so no alpha test is
            // needed.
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

// One pixel over Format24 (B, G, R) or Format32 (B, G, R, straight A) bytes.
template <bool StraightAlpha> inline void BlendPixel(QRgb s, std::uint8_t* dst)
{
    const std::uint32_t sa = s >> 24;
    const std::uint32_t sr = (s >> 16) & 0xFF, sg = (s >> 8) & 0xFF, sb = s & 0xFF;
    // Over an opaque target, a source channel of 128 with alpha 128 on a target value of 100 gives
    // 128 + Div255(100 * 127) = 178.
    const std::uint32_t keep = 255 - sa;
    if constexpr (!StraightAlpha) {
        // An opaque pixel keeps nothing: Div255(0) is 0.
        dst[0] = std::uint8_t(sb + Div255(dst[0] * keep));
        dst[1] = std::uint8_t(sg + Div255(dst[1] * keep));
        dst[2] = std::uint8_t(sr + Div255(dst[2] * keep));
    } else {
        if (sa == 255) {
            dst[0] = std::uint8_t(sb);
            dst[1] = std::uint8_t(sg);
            dst[2] = std::uint8_t(sr);
            dst[3] = 255;
            return;
        }
        // Blend premultiplied, then divide by the new alpha again.
        const std::uint32_t da = Div255(dst[3] * keep);
        const std::uint32_t oa = sa + da;
        // Both pixels are fully transparent; going on would divide by zero.
        if (oa == 0)
            return;
        // Source channel and alpha 128 over 100 with alpha 128: da is 64 and oa 192, the
        // premultiplied sum 153, the result 203. The clamp acts only if a source channel exceeds
        // its alpha.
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

#ifdef VELLUMO_BLEND_SSE2
// s + Div255(d * (255 - alpha of s)) on each channel of four pixels, in 16-bit lanes. With
// Truncate the sums wrap as the byte stores of BlendPixel<false> do, else they saturate.
template <bool Truncate> inline __m128i BlendFour(__m128i s, __m128i d)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i full = _mm_set1_epi16(255);
    const __m128i half = _mm_set1_epi16(0x80);
    const auto half4 = [&](__m128i s16, __m128i d16) {
        // Copies each pixel's alpha word over its four lanes.
        __m128i a = _mm_shufflelo_epi16(s16, _MM_SHUFFLE(3, 3, 3, 3));
        a = _mm_shufflehi_epi16(a, _MM_SHUFFLE(3, 3, 3, 3));
        // Products reach 65025, so the lanes hold unsigned values and need the logical shifts
        // below.
        const __m128i x = _mm_mullo_epi16(d16, _mm_sub_epi16(full, a));
        const __m128i q =
            _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), half), 8);
        const __m128i sum = _mm_add_epi16(s16, q);
        // A sum of 300 becomes 44 when masked; unmasked, the final pack limits it to 255.
        return Truncate ? _mm_and_si128(sum, full) : sum;
    };
    return _mm_packus_epi16(half4(_mm_unpacklo_epi8(s, zero), _mm_unpacklo_epi8(d, zero)),
                            half4(_mm_unpackhi_epi8(s, zero), _mm_unpackhi_epi8(d, zero)));
}

// A lane mask of the pixels whose alpha is 255.
inline __m128i OpaqueLanes(__m128i v)
{
    const __m128i rgb = _mm_set1_epi32(0x00FFFFFF);
    // With the colour bits forced to ones, a lane is all ones only if its alpha is 255.
    return _mm_cmpeq_epi32(_mm_or_si128(v, rgb), _mm_set1_epi32(-1));
}

// Four BGR pixels widened to words and back; only the low three bytes of each word count.
inline __m128i Load24(const std::uint8_t* p)
{
    // Exactly the 12 bytes of four pixels are read, so a run ending at the end of the buffer is
    // not overrun.
    std::uint32_t w[3];
    std::memcpy(w, p, sizeof w);
    return _mm_setr_epi32(int(w[0]), int((w[0] >> 24) | (w[1] << 8)),
                          int((w[1] >> 16) | (w[2] << 16)), int(w[2] >> 8));
}

inline void Store24(std::uint8_t* p, __m128i v)
{
    std::uint32_t q[4];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(q), v);
    // The masks drop each pixel's fourth byte, which after Load24 holds leftovers of a neighbour.
    const std::uint32_t w[3] = {(q[0] & 0xFFFFFFu) | (q[1] << 24),
                                ((q[1] >> 8) & 0xFFFFu) | (q[2] << 16),
                                ((q[2] >> 16) & 0xFFu) | (q[3] << 8)};
    std::memcpy(p, w, sizeof w);
}
#endif

// One span's pixels. Four at a time where the formula of an opaque target holds: over
// Format24 always, over Format32 where the sprite pixel or the target pixel is opaque.
template <bool StraightAlpha> void BlendRun(const QRgb* src, int count, std::uint8_t* dst)
{
    constexpr int bpp = StraightAlpha ? 4 : 3;
    int i = 0;
#ifdef VELLUMO_BLEND_SSE2
    for (; i + 4 <= count; i += 4, dst += 4 * bpp) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src + i));
        if constexpr (!StraightAlpha) {
            if (_mm_movemask_epi8(OpaqueLanes(s)) == 0xFFFF)
                Store24(dst, s);
            else
                Store24(dst, BlendFour<true>(s, Load24(dst)));
        } else {
            auto* d = reinterpret_cast<__m128i*>(dst);
            const __m128i t = _mm_loadu_si128(d);
            // An opaque target keeps alpha 255 and needs no division, and an opaque source
            // replaces the target. Each of the four pixels may meet either condition; one that
            // meets neither sends the group to BlendPixel.
            if (_mm_movemask_epi8(_mm_or_si128(OpaqueLanes(s), OpaqueLanes(t))) == 0xFFFF) {
                _mm_storeu_si128(d, BlendFour<false>(s, t));
            } else {
                for (int k = 0; k < 4; ++k)
                    BlendPixel<true>(src[i + k], dst + k * bpp);
            }
        }
    }
#endif
    for (; i < count; ++i, dst += bpp)
        BlendPixel<StraightAlpha>(src[i], dst);
}

} // namespace

void BlendSprite(Bitmap32& target, int x, int y, const ObjectSprite& sprite)
{
    BlendSpriteRows(target, x, y, sprite, 0, std::numeric_limits<int>::max());
}

// Rows above the band are not skipped, so a later band must pass the index returned for the one
// before; starting at 0 again would blend earlier rows twice.
std::size_t BlendSpriteRows(Bitmap32& target, int x, int y, const ObjectSprite& sprite,
                            std::size_t first, int endRow)
{
    if (target.IsEmpty())
        return sprite.spans.size();
    const bool alpha = target.format() == Bitmap32::Format32;
    const int bpp = target.bytesPerPixel();
    const int rowEnd = std::min(endRow, target.height());
    std::size_t i = first;
    for (; i < sprite.spans.size(); ++i) {
        const ObjectSprite::Span& span = sprite.spans[i];
        const int ty = y + span.y;
        // Spans are in row order, so the remaining ones lie at or below rowEnd too.
        if (ty >= rowEnd)
            break;
        if (ty < 0)
            continue;
        // Clips in sprite columns: with x at -3 and a width of 10, a span [0, 20) becomes [3, 13)
        // and lands on target columns 0 to 9.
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
    // Once the band reaches the bottom, spans below the bitmap count as done.
    return rowEnd >= target.height() ? sprite.spans.size() : i;
}
