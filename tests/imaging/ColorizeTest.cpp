/*
 * Checks the colour filters and the cached colorized copy of a picture. The filters are run
 * directly on small uniform pictures in both pixel formats, with results worked out by hand and
 * pixels outside the rectangle checked as well. ApplyColorize is then driven through a fixture
 * that keeps the picture, the cached copy and the key word between calls, since the key decides
 * whether the copy is rebuilt, kept or freed.
 */
#include "imaging/Colorize.h"

#include "imaging/PixelHelpers.h"

#include <gtest/gtest.h>

namespace {

using Filter = std::function<void(Bitmap32&, const Rect&)>;

// Colours carry no alpha here; the test adds it, so one row serves both formats. The strength
// filters are wrapped in lambdas to fit the common signature.
struct FilterCase
{
    const char* name;
    Filter filter;
    std::uint32_t in;  // 0xRRGGBB
    std::uint32_t out; // expected, worked out by hand from the formulas
};

} // namespace

TEST(ColorizeFilters, KnownColours)
{
    // The results are truncated, not rounded: 299 * 255 / 1000 = 76.2 gives 76 (0x4C). Darken
    // matches v * k / 256, so 255 * 179 / 256 gives 178. Lighten matches the same scaling of the
    // distance to white: 128 is 127 away, 127 * 154 / 256 gives 76, and 255 - 76 = 179 (0xB3).
    const FilterCase cases[] = {
        // g = (114 B + 587 G + 299 R) / 1000
        {"grayscale red", FilterGrayscale, 0xFF0000, 0x4C4C4C},   // 76
        {"grayscale blue", FilterGrayscale, 0x0000FF, 0x1D1D1D},  // 29
        {"grayscale mixed", FilterGrayscale, 0x0A141E, 0x121212}, // 18.x
        {"sepia grey 100", FilterSepia, 0x646464, 0x827364},      // B100 G115 R130
        {"sepia clamps", FilterSepia, 0xF0F0F0, 0xFFFFF0},        // 240+15, 240+30
        {"invert", FilterInvert, 0x1E140A, 0xE1EBF5},             // (10,20,30) -> ...
        {"darken 30", [](Bitmap32& b, const Rect& r) { FilterDarken(b, r, 30); }, 0xFF0001,
         0xB20000}, // k 179: 255 -> 178, 1 -> 0
        {"darken 0 keeps", [](Bitmap32& b, const Rect& r) { FilterDarken(b, r, 0); }, 0x7F80FF,
         0x7F80FF},
        {"darken 100 is black", [](Bitmap32& b, const Rect& r) { FilterDarken(b, r, 100); },
         0xFFFFFF, 0x000000},
        {"darken above 100 clamps", [](Bitmap32& b, const Rect& r) { FilterDarken(b, r, 250); },
         0xFFFFFF, 0x000000},
        {"lighten 40", [](Bitmap32& b, const Rect& r) { FilterLighten(b, r, 40); }, 0x00FF80,
         0x66FFB3}, // k 154: 0 -> 102, 255 -> 255, 128 -> 179
        {"lighten 0 keeps", [](Bitmap32& b, const Rect& r) { FilterLighten(b, r, 0); }, 0x123456,
         0x123456},
        {"lighten 100 is white", [](Bitmap32& b, const Rect& r) { FilterLighten(b, r, 100); },
         0x000000, 0xFFFFFF},
    };
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        for (int format : {Bitmap32::Format24, Bitmap32::Format32}) {
            SCOPED_TRACE(format == Bitmap32::Format24 ? "Format24" : "Format32");
            // Alpha 0x42 must come through untouched.
            Bitmap32 b = Uniform(3, 2, format, 0x42000000u | c.in);
            // Covers pixels 1 and 2 of row 0, as right and bottom are exclusive. That leaves a
            // pixel to the left and a row below to prove that nothing outside changes.
            c.filter(b, Rect(1, 0, 3, 1));
            // Format24 stores no alpha, and PixelAt reports it as 0xFF.
            const std::uint32_t alpha = format == Bitmap32::Format32 ? 0x42000000u : 0xFF000000u;
            EXPECT_EQ(PixelAt(b, 1, 0), alpha | c.out);
            EXPECT_EQ(PixelAt(b, 2, 0), alpha | c.out);
            EXPECT_EQ(PixelAt(b, 0, 0), alpha | c.in) << "outside the rectangle";
            EXPECT_EQ(PixelAt(b, 1, 1), alpha | c.in) << "outside the rectangle";
        }
    }
}

TEST(ColorizeFilters, RectangleIsClippedToThePicture)
{
    Bitmap32 b = Uniform(2, 2, Bitmap32::Format24, 0x102030);
    // Only row 0 is left after clipping, because the bottom edge is 1. Without clipping, the
    // negative start would write before the buffer.
    FilterInvert(b, Rect(-5, -5, 50, 1));
    EXPECT_EQ(PixelAt(b, 0, 0), 0xFFEFDFCFu);
    EXPECT_EQ(PixelAt(b, 1, 0), 0xFFEFDFCFu);
    EXPECT_EQ(PixelAt(b, 1, 1), 0xFF102030u);
}

// Each test gets a fresh fixture, with an empty cache and key 0, meaning that no copy has been
// built.
class ApplyColorizeTest : public ::testing::Test
{
protected:
    Bitmap32 image = Uniform(4, 3, Bitmap32::Format24, 0x646464);
    Bitmap32 cache;
    DWORD key = 0;
    // Invert, no blur, so the bytes do not depend on the blur.
    static constexpr DWORD kInvert = 0x00000004;
};

TEST_F(ApplyColorizeTest, FiltersOnlyTheShapeBox)
{
    // The cache is a copy of the whole picture with just the box filtered: 0x64 is 100, inverted
    // 155 (0x9B), and pixels outside the box keep 0x64.
    ApplyColorize(image, Rect(1, 1, 3, 3), cache, key, kInvert);
    EXPECT_EQ(key, kInvert);
    ASSERT_FALSE(cache.IsEmpty());
    EXPECT_EQ(PixelAt(cache, 1, 1), 0xFF9B9B9Bu);
    EXPECT_EQ(PixelAt(cache, 2, 2), 0xFF9B9B9Bu);
    EXPECT_EQ(PixelAt(cache, 0, 0), 0xFF646464u);
    EXPECT_EQ(PixelAt(cache, 3, 1), 0xFF646464u);
    EXPECT_EQ(PixelAt(image, 1, 1), 0xFF646464u) << "the captured picture is never changed";
}

TEST_F(ApplyColorizeTest, SameWordKeepsTheCopyAndZeroFreesIt)
{
    ApplyColorize(image, image.rect(), cache, key, kInvert);
    // Plants a mark in the cache. A rebuild would overwrite it, so its survival shows that the
    // second call with the same word did no work.
    SetPixel(cache, 0, 0, 0xFF010203);
    ApplyColorize(image, image.rect(), cache, key, kInvert);
    EXPECT_EQ(PixelAt(cache, 0, 0), 0xFF010203u) << "rebuilt although the word is unchanged";

    // Another word (here only the lighten strength differs) rebuilds.
    ApplyColorize(image, image.rect(), cache, key, kInvert | 0x05000000);
    EXPECT_EQ(PixelAt(cache, 0, 0), 0xFF9B9B9Bu);

    // The word 0 means no colorizing: the copy is released and the key reset, so a later non-zero
    // word builds it anew.
    ApplyColorize(image, image.rect(), cache, key, 0);
    EXPECT_TRUE(cache.IsEmpty());
    EXPECT_EQ(key, 0u);
}

TEST_F(ApplyColorizeTest, UnknownFilterIndexCopiesUnchanged)
{
    // An unknown index must not leave the cache empty, because callers would then have no picture
    // to show; it gives a plain copy.
    ApplyColorize(image, image.rect(), cache, key, 0x0000000E);
    ASSERT_FALSE(cache.IsEmpty());
    EXPECT_EQ(PixelAt(cache, 2, 1), 0xFF646464u);
}
