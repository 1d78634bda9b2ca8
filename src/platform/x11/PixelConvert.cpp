/*
 * Repacks rows of 4-byte pixels: one public function drops each pixel's fourth byte, the other
 * keeps all four and sets the top one to 0xFF. The first picks a loop for each row. Where the
 * processor has SSSE3, a 16-pixel loop runs and hands its remainder to the scalar loop; elsewhere
 * the scalar loop does the whole row.
 */
#include "platform/x11/PixelConvert.h"

#include <bit>
#include <cstring>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELLUMO_HAVE_SSSE3_PATH 1
#endif

static_assert(std::endian::native == std::endian::little,
              "the packing below assumes a little-endian host");

namespace {

void ConvertScalar(const std::uint8_t* source, std::uint8_t* target, int width)
{
    int x = 0;
    // Four source words pack into three target words.
    for (; x + 4 <= width; x += 4, source += 16, target += 12) {
        std::uint32_t p[4];
        std::memcpy(p, source, sizeof p);
        // The second pixel straddles two words: for p[1] = 0x00112233, out[0] ends with byte 0x33
        // and out[1] begins with 0x22, 0x11.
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

#ifdef VELLUMO_HAVE_SSSE3_PATH
// Sixteen pixels per step: each 16-byte load drops its fourth bytes with one shuffle and
// the four 12-byte results are stitched into three 16-byte stores.
__attribute__((target("ssse3"))) void ConvertSsse3(const std::uint8_t* source, std::uint8_t* target,
                                                   int width)
{
    // An index of -1 makes the shuffle write zero, so the top four bytes of each result are clear
    // and can be ORed with a neighbour.
    const __m128i drop = _mm_setr_epi8(0, 1, 2, 4, 5, 6, 8, 9, 10, 12, 13, 14, -1, -1, -1, -1);
    int x = 0;
    for (; x + 16 <= width; x += 16, source += 64, target += 48) {
        const auto* s = reinterpret_cast<const __m128i*>(source);
        const __m128i a = _mm_shuffle_epi8(_mm_loadu_si128(s), drop);
        const __m128i b = _mm_shuffle_epi8(_mm_loadu_si128(s + 1), drop);
        const __m128i c = _mm_shuffle_epi8(_mm_loadu_si128(s + 2), drop);
        const __m128i d = _mm_shuffle_epi8(_mm_loadu_si128(s + 3), drop);
        auto* t = reinterpret_cast<__m128i*>(target);
        // The 12 bytes of b split 4 + 8 and those of c 8 + 4, so exactly 48 bytes are written.
        _mm_storeu_si128(t, _mm_or_si128(a, _mm_slli_si128(b, 12)));
        _mm_storeu_si128(t + 1, _mm_or_si128(_mm_srli_si128(b, 4), _mm_slli_si128(c, 8)));
        _mm_storeu_si128(t + 2, _mm_or_si128(_mm_srli_si128(c, 8), _mm_slli_si128(d, 4)));
    }
    // The pointers have already advanced; a width of 21 leaves 5 pixels here.
    ConvertScalar(source, target, width - x);
}

bool HasSsse3()
{
    // The processor is asked once; ConvertSsse3 may run only when this is true.
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}
#endif

} // namespace

void ConvertXrgbTo24(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* target,
                     std::size_t targetStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* from = source + std::size_t(y) * sourceStride;
        std::uint8_t* to = target + std::size_t(y) * targetStride;
#ifdef VELLUMO_HAVE_SSSE3_PATH
        if (HasSsse3()) {
            ConvertSsse3(from, to, width);
            continue;
        }
#endif
        ConvertScalar(from, to, width);
    }
}

void CopyXrgbOpaque(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* target,
                    std::size_t targetStride, int width, int height)
{
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in = source + std::size_t(y) * sourceStride;
        // Target rows are written as whole words and so must be 4-byte aligned; the source is read
        // through memcpy and need not be.
        auto* out = reinterpret_cast<std::uint32_t*>(target + std::size_t(y) * targetStride);
        for (int x = 0; x < width; ++x) {
            std::uint32_t pixel;
            std::memcpy(&pixel, in + std::size_t(x) * 4, 4);
            out[x] = pixel | 0xFF000000u;
        }
    }
}
