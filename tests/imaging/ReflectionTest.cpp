/*
 * Checks ReflectCanvas, which fills the rows below a picture area with a fading mirror image,
 * against values worked out by hand. Each test uses canvases two pixels wide, in which a row's
 * grey tells the picture row it came from, and reads single pixels back. A 24-bit canvas must fade
 * the mirror into the background colour, while a 32-bit one must keep the colour and fade its
 * alpha. The remaining tests cover the limits: a band taller than the picture, a gap that leaves
 * no room, an empty bitmap and a band of one row.
 */
#include "imaging/Reflection.h"

#include "imaging/PixelHelpers.h"

#include <gtest/gtest.h>

namespace {

// Rows 0..3 hold the picture area, each row a different grey: row y has value 40 * (y + 1).
Bitmap32 Canvas(int format, int height)
{
    return MakePicture(2, height, format, [](int, int y) -> std::uint32_t {
        if (y >= 4)
            return 0x00ABCDEFu; // junk below the picture area: must be overwritten
        const std::uint32_t v = 40u * (y + 1);
        return 0xC8000000u | (v << 16) | (v << 8) | v; // alpha 200
    });
}

std::uint32_t Grey(std::uint32_t v)
{
    return (v << 16) | (v << 8) | v;
}

} // namespace

TEST(ReflectCanvas, OpaqueBandFadesIntoTheBackground)
{
    // H1 4, gap 1, band 4 rows, opacity 40: weights 7000, 8000, 9000, 10000.
    Bitmap32 c = Canvas(Bitmap32::Format24, 9);
    // The background's weight for mirrored row k, counted from 1, is 6000 + 1000 * k out of 10000,
    // and the picture has the rest. The quotient is truncated: row 5 comes to 226.5 and must read
    // 226.
    ASSERT_TRUE(ReflectCanvas(0xFFFFFF, c, 4, 1, 40));
    EXPECT_EQ(PixelAt(c, 0, 4), 0xFFFFFFFFu) << "gap row";
    // Row 5 mirrors row 3 (value 160): (160 * 3000 + 255 * 7000) / 10000 = 226.
    EXPECT_EQ(PixelAt(c, 1, 5), 0xFF000000u | Grey(226));
    // Row 6 mirrors row 2 (120): (120 * 2000 + 255 * 8000) / 10000 = 228.
    EXPECT_EQ(PixelAt(c, 0, 6), 0xFF000000u | Grey(228));
    // Row 7 mirrors row 1 (80): (80 * 1000 + 255 * 9000) / 10000 = 237.
    EXPECT_EQ(PixelAt(c, 0, 7), 0xFF000000u | Grey(237));
    EXPECT_EQ(PixelAt(c, 0, 8), 0xFFFFFFFFu) << "the far row shows nothing of the picture";
    EXPECT_EQ(PixelAt(c, 0, 3), 0xFF000000u | Grey(160)) << "picture area untouched";
}

TEST(ReflectCanvas, TransparentBandFadesAlpha)
{
    Bitmap32 c = Canvas(Bitmap32::Format32, 9);
    ASSERT_TRUE(ReflectCanvas(0xFFFFFF, c, 4, 1, 40));
    EXPECT_EQ(PixelAt(c, 0, 4), 0u) << "gap row";
    // Colour copied, alpha 200 * 3000 / 10000 = 60, then 40, 20, 0.
    EXPECT_EQ(PixelAt(c, 0, 5), 0x3C000000u | Grey(160));
    EXPECT_EQ(PixelAt(c, 0, 6), 0x28000000u | Grey(120));
    EXPECT_EQ(PixelAt(c, 0, 7), 0x14000000u | Grey(80));
    // The last row has no alpha left, yet its grey of 40 is still written, so the pixel is not
    // plain zero as in the gap.
    EXPECT_EQ(PixelAt(c, 0, 8), 0x00000000u | Grey(40));
}

TEST(ReflectCanvas, BandTallerThanThePictureAreaEndsInBackground)
{
    // n = 10 - 4 = 6 rows below, only 4 mirrored; opacity 100: weights 2500 ... 10000.
    Bitmap32 c = Canvas(Bitmap32::Format24, 10);
    ASSERT_TRUE(ReflectCanvas(0x000000, c, 4, 0, 100));
    // Row 4 mirrors row 3: 160 * 7500 / 10000 = 120.
    EXPECT_EQ(PixelAt(c, 0, 4), 0xFF000000u | Grey(120));
    EXPECT_EQ(PixelAt(c, 0, 7), 0xFF000000u) << "k = rows shows nothing";
    EXPECT_EQ(PixelAt(c, 0, 8), 0xFF000000u);
    EXPECT_EQ(PixelAt(c, 1, 9), 0xFF000000u);
}

TEST(ReflectCanvas, NothingToDo)
{
    Bitmap32 empty;
    EXPECT_FALSE(ReflectCanvas(0xFFFFFF, empty, 4, 0, 40));
    Bitmap32 c = Canvas(Bitmap32::Format24, 6);
    EXPECT_FALSE(ReflectCanvas(0xFFFFFF, c, 4, 2, 40)) << "the gap fills every row below";
    EXPECT_EQ(PixelAt(c, 0, 5), 0xFFABCDEFu) << "unchanged when nothing is mirrored";
    EXPECT_TRUE(ReflectCanvas(0xFFFFFF, c, 4, -3, 40)) << "a negative gap counts as 0";
}

TEST(ReflectCanvas, OneRowBandAtFullOpacityShowsNothing)
{
    Bitmap32 c = Canvas(Bitmap32::Format24, 5);
    ASSERT_TRUE(ReflectCanvas(0x0000FF, c, 4, 0, 100));
    EXPECT_EQ(PixelAt(c, 0, 4), 0xFFFF0000u) << "background red, nothing of the picture";
}
