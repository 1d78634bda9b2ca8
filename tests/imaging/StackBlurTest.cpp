/*
 * Compares the stack blur routines of Bitmap32 byte for byte with a slow reference that adds up
 * the weighted neighbours of one pixel at a time. The parameterized tests fill a picture with
 * repeatable random bytes, blur a copy, and then hold the region against ReferenceBlur and the
 * remaining bytes against the untouched original. Further tests fix properties that need no
 * reference, such as a uniform area staying as it is and a routine leaving the other pixel format
 * alone. BlurShadowRect is checked for the way it recolours and blurs, and ExactDivider by trying
 * the whole range of sums for a number of radii.
 */
#include "imaging/StackBlur.h"

#include "imaging/Bitmap32.h"

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Plane = std::vector<std::uint8_t>;

// Direct weighted sum per pixel: triangle weights, samples clamped to the region, each
// pass truncated to a byte, rows first.
Plane ReferenceBlur(const Plane& in, int w, int h, int r)
{
    if (r < 1)
        return in;
    // The weights rise from 1 to r + 1 and fall back to 1, and their sum is (r + 1) squared. For r
    // = 2 they are 1, 2, 3, 2, 1, which makes 9, so a uniform area keeps its value.
    const std::int64_t d = std::int64_t(r + 1) * (r + 1);
    const auto pass = [&](const Plane& src, bool alongRows) {
        Plane dst(src.size());
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                std::int64_t sum = 0;
                for (int i = -r; i <= r; ++i) {
                    // Clamping repeats the edge pixel of the region. For x = 0 and r = 2 the
                    // columns read are 0, 0, 0, 1, 2, so column 0 gets weight 1 + 2 + 3 = 6 of 9.
                    const int sx = alongRows ? std::clamp(x + i, 0, w - 1) : x;
                    const int sy = alongRows ? y : std::clamp(y + i, 0, h - 1);
                    sum += std::int64_t(r + 1 - std::abs(i)) * src[std::size_t(sy) * w + sx];
                }
                dst[std::size_t(y) * w + x] = std::uint8_t(sum / d);
            }
        }
        return dst;
    };
    // The column pass works on bytes the row pass has already truncated. Swapping the passes or
    // keeping fractions between them could change a result by rounding, and the comparison allows
    // no difference.
    return pass(pass(in, true), false);
}

Bitmap32 RandomPicture(int w, int h, int format, unsigned seed)
{
    Bitmap32 b;
    EXPECT_TRUE(b.Create(w, h, format));
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> byte(0, 255);
    // The size is counted in strides, so padding at the end of a row is random too and a stray
    // write there can be noticed later.
    const std::size_t size = std::size_t(b.stride()) * h;
    for (std::size_t i = 0; i < size; ++i)
        b.bits()[i] = std::uint8_t(byte(rng));
    return b;
}

// One channel of a region as a packed plane.
Plane Extract(const Bitmap32& b, const Rect& r, int channel)
{
    // The plane starts at the region's corner and has no padding, so ReferenceBlur clamps at the
    // region's edges and not at the picture's.
    Plane p;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            p.push_back(b.scanLine(y)[x * b.bytesPerPixel() + channel]);
    return p;
}

std::uint32_t Word(const Bitmap32& b, int x, int y)
{
    std::uint32_t w;
    std::memcpy(&w, b.scanLine(y) + x * 4, 4);
    return w;
}

void FillWords(Bitmap32& b, const Rect& r, std::uint32_t word)
{
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            std::memcpy(b.scanLine(y) + x * 4, &word, 4);
}

::testing::AssertionResult BytesOutsideUnchanged(const Bitmap32& before, const Bitmap32& after,
                                                 const Rect& r)
{
    const int bpp = before.bytesPerPixel();
    for (int y = 0; y < before.height(); ++y) {
        for (int i = 0; i < before.stride(); ++i) {
            // i counts bytes, so i / bpp is the column: byte 20 of a 24-bit row belongs to pixel
            // 6. Bytes past width * bpp are row padding and count as outside, even for a region
            // that reaches the right edge.
            const bool inside = r.contains(i / bpp, y) && i < before.width() * bpp;
            if (!inside && before.scanLine(y)[i] != after.scanLine(y)[i])
                return ::testing::AssertionFailure()
                       << "byte " << i << " of row " << y << " outside the region changed";
        }
    }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult PlanesEqual(const Plane& expected, const Plane& actual, int w)
{
    // Both planes must have the same size, which holds as the caller extracts them from the same
    // rectangle. The position reported is relative to the region's corner, not to the picture.
    for (std::size_t i = 0; i < expected.size(); ++i)
        if (expected[i] != actual[i])
            return ::testing::AssertionFailure()
                   << "first difference at (" << i % w << ", " << i / w << "): " << int(actual[i])
                   << ", expected " << int(expected[i]);
    return ::testing::AssertionSuccess();
}

struct BlurCase
{
    int width;
    int height;
    Rect rect;
    int radius;
};

// GoogleTest finds this function by its name and argument type and uses it to show the parameter
// of a failed case, instead of dumping its bytes.
void PrintTo(const BlurCase& c, std::ostream* os)
{
    *os << c.width << "x" << c.height << " rect (" << c.rect.left << ", " << c.rect.top << ", "
        << c.rect.right << ", " << c.rect.bottom << ") r " << c.radius;
}

class StackBlurReference : public ::testing::TestWithParam<BlurCase>
{
};

// Each of B, G, R inside the region must equal the reference blur of its source channel in
// the picture before (B for the grey route), and no byte outside the region may change.
void ExpectBlurred24(const Bitmap32& before, const Bitmap32& after, const Rect& r, int radius,
                     bool fromBlue)
{
    for (int ch = 0; ch < 3; ++ch) {
        SCOPED_TRACE(ch);
        // The grey route blurs blue and writes the result to the three channels. With radius 0 the
        // picture must stay as it is, so each channel is compared with itself.
        const int source = fromBlue && radius >= 1 ? 0 : ch;
        EXPECT_TRUE(
            PlanesEqual(ReferenceBlur(Extract(before, r, source), r.width(), r.height(), radius),
                        Extract(after, r, ch), r.width()));
    }
    EXPECT_TRUE(BytesOutsideUnchanged(before, after, r));
}

TEST_P(StackBlurReference, Format24RoutinesMatchTheReference)
{
    const BlurCase& c = GetParam();
    const struct
    {
        const char* name;
        void (*blur)(Bitmap32&, const BlurCase&);
        bool fromBlue;
        bool wholePicture;
    } routines[] = {
        {"color", [](Bitmap32& b, const BlurCase& c) { b.StackBlurColor(c.rect, c.radius); }, false,
         false},
        {"gray", [](Bitmap32& b, const BlurCase& c) { b.StackBlurGray(c.rect, c.radius); }, true,
         false},
        {"image", [](Bitmap32& b, const BlurCase& c) { b.StackBlurImage(c.radius); }, false, true},
    };
    for (const auto& routine : routines) {
        SCOPED_TRACE(routine.name);
        const Bitmap32 before = RandomPicture(c.width, c.height, Bitmap32::Format24, 1);
        Bitmap32 b;
        ASSERT_TRUE(b.CopyFrom(before));
        routine.blur(b, c);
        // StackBlurImage takes no rectangle, so the whole picture is the region to compare,
        // whatever rectangle the case names.
        ExpectBlurred24(before, b, routine.wholePicture ? b.rect() : c.rect, c.radius,
                        routine.fromBlue);
    }
}

TEST_P(StackBlurReference, AlphaBlursAlphaAndPaintsTheGivenColour)
{
    const BlurCase& c = GetParam();
    // The patches below clear half of the bytes in every third row. A row of 17 pixels loses 34
    // bytes: pixels 0 to 7 in full, and blue and green of pixel 8, whose alpha stays.
    Bitmap32 before = RandomPicture(c.width, c.height, Bitmap32::Format32, 3);
    // Transparent patches, so that some results are 0 and must lose their colour.
    for (int y = 0; y < c.height; y += 3)
        std::memset(before.scanLine(y), 0, std::size_t(c.width) * 4 / 2);
    Bitmap32 b;
    ASSERT_TRUE(b.CopyFrom(before));
    const std::uint32_t colour = 0x12345678;
    b.StackBlurAlpha(c.rect, c.radius, colour);

    const Plane alpha =
        ReferenceBlur(Extract(before, c.rect, 3), c.rect.width(), c.rect.height(), c.radius);
    for (int y = c.rect.top; y < c.rect.bottom; ++y) {
        for (int x = c.rect.left; x < c.rect.right; ++x) {
            const std::uint32_t a =
                alpha[std::size_t(y - c.rect.top) * c.rect.width() + (x - c.rect.left)];
            // With a blur, the low 24 bits come from the given colour and the top byte from the
            // blurred alpha, so the 0x12 in colour has no effect. An alpha of 0 must clear the
            // whole word, and radius 0 must leave the old pixel.
            const std::uint32_t expected = c.radius < 1 ? Word(before, x, y)
                                           : a          ? (a << 24) | 0x345678
                                                        : 0;
            ASSERT_EQ(Word(b, x, y), expected) << "at (" << x << ", " << y << ")";
        }
    }
    EXPECT_TRUE(BytesOutsideUnchanged(before, b, c.rect));
}

INSTANTIATE_TEST_SUITE_P(
    Regions, StackBlurReference,
    ::testing::Values(
        // whole picture, the radius table
        BlurCase{17, 13, {0, 0, 17, 13}, 0}, BlurCase{17, 13, {0, 0, 17, 13}, 1},
        BlurCase{17, 13, {0, 0, 17, 13}, 2}, BlurCase{17, 13, {0, 0, 17, 13}, 7},
        BlurCase{17, 13, {0, 0, 17, 13}, 40},
        // rectangles touching one edge each, and one touching none
        BlurCase{17, 13, {0, 3, 6, 10}, 2}, BlurCase{17, 13, {2, 0, 15, 5}, 7},
        BlurCase{17, 13, {10, 2, 17, 12}, 3}, BlurCase{17, 13, {1, 8, 16, 13}, 2},
        BlurCase{17, 13, {3, 4, 12, 9}, 1},
        // radius larger than the region; single pixel, single row and column
        BlurCase{17, 13, {5, 5, 8, 7}, 40}, BlurCase{9, 9, {4, 4, 5, 5}, 6},
        BlurCase{31, 5, {0, 2, 31, 3}, 4}, BlurCase{5, 31, {2, 0, 3, 31}, 4},
        // beyond the multiply-shift divider: 64-bit sums and plain division
        BlurCase{30, 20, {1, 1, 29, 19}, 2000},
        // large enough to be split into bands on several threads
        BlurCase{641, 403, {0, 0, 641, 403}, 16}, BlurCase{700, 500, {3, 5, 697, 499}, 5}));

TEST(StackBlur, UniformRegionIsUnchanged)
{
    const struct
    {
        std::uint8_t value;
        int radius;
    } cases[] = {{0, 3}, {255, 1}, {255, 64}, {255, 1023}, {255, 1024}, {137, 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << int(c.value) << " r " << c.radius);
        Bitmap32 b;
        ASSERT_TRUE(b.Create(40, 30, Bitmap32::Format24));
        std::memset(b.bits(), c.value, std::size_t(b.stride()) * b.height());
        Bitmap32 expected;
        ASSERT_TRUE(expected.CopyFrom(b));
        // The colour blur covers an inner rectangle, the grey one then the whole picture. The
        // weights cancel out: 137 * 301 * 301 / (301 * 301) must give 137 again, and a quotient
        // one too small would show here.
        b.StackBlurColor({5, 5, 35, 25}, c.radius);
        b.StackBlurGray({0, 0, 40, 30}, c.radius);
        EXPECT_EQ(std::memcmp(b.bits(), expected.bits(), std::size_t(b.stride()) * b.height()), 0);
    }
}

TEST(StackBlur, AlphaTurnsTransparentColouredPixelsIntoZero)
{
    Bitmap32 b;
    ASSERT_TRUE(b.Create(6, 4, Bitmap32::Format32));
    FillWords(b, b.rect(), 0x00FF0000); // transparent red
    b.StackBlurAlpha(b.rect(), 2, 0xFF00FF00);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 6; ++x)
            EXPECT_EQ(Word(b, x, y), 0u) << "at (" << x << ", " << y << ")";
}

TEST(StackBlur, RoutinesIgnoreTheOtherFormat)
{
    const Bitmap32 p24 = RandomPicture(8, 6, Bitmap32::Format24, 5);
    const Bitmap32 p32 = RandomPicture(8, 6, Bitmap32::Format32, 6);
    Bitmap32 b24;
    Bitmap32 b32;
    ASSERT_TRUE(b24.CopyFrom(p24));
    ASSERT_TRUE(b32.CopyFrom(p32));
    b24.StackBlurAlpha(b24.rect(), 2, 0);
    b32.StackBlurImage(2);
    b32.StackBlurColor(b32.rect(), 2);
    b32.StackBlurGray(b32.rect(), 2);
    EXPECT_EQ(std::memcmp(b24.bits(), p24.bits(), std::size_t(p24.stride()) * 6), 0);
    EXPECT_EQ(std::memcmp(b32.bits(), p32.bits(), std::size_t(p32.stride()) * 6), 0);
}

TEST(BlurShadowRect, GreyAndColourRoutesAgreeOnGreyPixels)
{
    Bitmap32 grey;
    ASSERT_TRUE(grey.Create(60, 40, Bitmap32::Format24));
    std::mt19937 rng(7);
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 60; ++x)
            std::memset(grey.scanLine(y) + x * 3, int(rng() & 0xFF), 3);
    Bitmap32 viaGrey;
    Bitmap32 viaColour;
    ASSERT_TRUE(viaGrey.CopyFrom(grey));
    ASSERT_TRUE(viaColour.CopyFrom(grey));
    const Rect band{4, 2, 50, 38};
    // Equal channels let blue stand for the other two, so a grey background and one with unequal
    // channels must give the same bytes.
    viaGrey.BlurShadowRect(0x404040, 0xFFFFFF, band, 9);
    viaColour.BlurShadowRect(0x404040, 0xFFFF00, band, 9);
    const std::size_t size = std::size_t(grey.stride()) * 40;
    // Without this check the comparison below would also pass if neither call did anything.
    EXPECT_NE(std::memcmp(viaGrey.bits(), grey.bits(), size), 0);
    EXPECT_EQ(std::memcmp(viaGrey.bits(), viaColour.bits(), size), 0);
}

TEST(BlurShadowRect, TransparentCanvasRecoloursThenBlursAlpha)
{
    // An opaque square on a transparent canvas, in some unrelated colour.
    Bitmap32 b;
    ASSERT_TRUE(b.Create(20, 20, Bitmap32::Format32));
    FillWords(b, {6, 6, 14, 14}, 0xFF102030);
    // The top byte of the shadow colour, 0xC0, replaces the square's alpha of 0xFF before the
    // blur, so the reference starts from 0xC0 inside and 0 outside.
    Plane alpha(400, 0);
    for (int y = 6; y < 14; ++y)
        for (int x = 6; x < 14; ++x)
            alpha[y * 20 + x] = 0xC0;
    const Plane expected = ReferenceBlur(alpha, 20, 20, 4);

    b.BlurShadowRect(0xC0332211, 0xFFFFFF, b.rect(), 4); // COLORREF: R 0x11, G 0x22, B 0x33
    for (int y = 0; y < 20; ++y) {
        for (int x = 0; x < 20; ++x) {
            const std::uint32_t a = expected[y * 20 + x];
            ASSERT_EQ(Word(b, x, y), a ? (a << 24) | 0x112233 : 0u)
                << "at (" << x << ", " << y << ")";
        }
    }
}

TEST(ExactDivider, MatchesTruncatingDivisionOverTheBlurRange)
{
    for (int r : {1, 2, 3, 7, 40, 64, 100, 255, stackblur::kMaxFastRadius}) {
        SCOPED_TRACE(r);
        const std::int32_t d = (r + 1) * (r + 1);
        const stackblur::ExactDivider div(d);
        // The weights add up to d and a sample is at most 255, so 255 * d is the largest possible
        // sum. For r = 1 that is 255 * 4 = 1020.
        for (std::int32_t n = 0; n <= 255 * d; ++n)
            if (div(n) != n / d)
                FAIL() << n << " / " << d << " gave " << div(n);
    }
}

} // namespace
