/*
 * Checks the shrinking of pictures at three levels: StretchPicture against an independent average
 * in doubles, StretchRows against the whole picture, and PreviewStretch, which works on other
 * threads, against the single-threaded result. Where pixels are compared, sources come from
 * Busy(), whose values change from pixel to pixel, so a misplaced row or wrong weight shows. For
 * PreviewStretch the order is Start(), then Take() for the image or Cancel() to drop it.
 */
#include "imaging/PreviewStretch.h"

#include "PixelHelpers.h"

#include <cmath>
#include <memory>

#include <gtest/gtest.h>

namespace {

// Each channel mixes x and y differently and wraps at 256; alpha stays 0. Pixel (1, 1) has red 48,
// green 5 ^ 29 = 24 and blue 26.
std::uint32_t Busy(int x, int y)
{
    return std::uint32_t((x * 37 + y * 11) & 0xFF) << 16 |
           std::uint32_t((x * 5 ^ y * 29) & 0xFF) << 8 | std::uint32_t((x + y) * 13 & 0xFF);
}

// The area average of channel `shift` over the source pixels that target pixel (tx, ty)
// covers, worked out pixel by pixel in doubles.
double AreaAverage(const Bitmap32& source, QSize size, int tx, int ty, int shift)
{
    const double sx = double(source.width()) / size.width();
    const double sy = double(source.height()) / size.height();
    double sum = 0;
    for (int y = int(ty * sy); y < source.height() && y < (ty + 1) * sy; ++y)
        for (int x = int(tx * sx); x < source.width() && x < (tx + 1) * sx; ++x) {
            // Share of source column x that lies inside the target pixel, 0 to 1. Rows work alike:
            // 9 rows to 4 make sy 2.25, so target row 1 spans 2.25 to 4.5 and takes 0.75 of row 2,
            // all of row 3 and half of row 4.
            const double wx = std::min((tx + 1) * sx, x + 1.0) - std::max(tx * sx, double(x));
            const double wy = std::min((ty + 1) * sy, y + 1.0) - std::max(ty * sy, double(y));
            sum += wx * wy * double((PixelAt(source, x, y) >> shift) & 0xFF);
        }
    return sum / (sx * sy);
}

struct StretchCase
{
    // Becomes part of the test's name, where GoogleTest takes only letters, digits and
    // underscores.
    const char* name;
    QSize from;
    QSize to;
};

class StretchSizes : public ::testing::TestWithParam<StretchCase>
{
};

// Odd widths give Format24 rows with padding; factors from 1 to about 14, whole and not.
INSTANTIATE_TEST_SUITE_P(Sizes, StretchSizes,
                         ::testing::Values(StretchCase{"same", {13, 7}, {13, 7}},
                                           StretchCase{"half", {64, 32}, {32, 16}},
                                           StretchCase{"uneven", {101, 37}, {43, 29}},
                                           StretchCase{"one_column", {5, 9}, {1, 4}},
                                           StretchCase{"strong", {199, 97}, {14, 7}},
                                           StretchCase{"one_axis", {60, 40}, {60, 17}},
                                           StretchCase{"to_one_pixel", {3, 3}, {1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(StretchSizes, EachPixelIsTheAreaAverageOfWhatItCovers)
{
    const StretchCase c = GetParam();
    const Bitmap32 source = MakePicture(c.from.width(), c.from.height(), Bitmap32::Format24, Busy);
    const QImage target = StretchPicture(source, c.to);
    ASSERT_EQ(target.size(), c.to);
    ASSERT_EQ(target.format(), QImage::Format_RGB32);
    for (int y = 0; y < c.to.height(); ++y)
        for (int x = 0; x < c.to.width(); ++x) {
            const QRgb got = target.pixel(x, y);
            ASSERT_EQ(qAlpha(got), 255);
            // Blue first, so index i matches the shift 8 * i in 0xAARRGGBB.
            const int channels[3] = {qBlue(got), qGreen(got), qRed(got)};
            for (int i = 0; i < 3; ++i) {
                const double expected = AreaAverage(source, c.to, x, y, 8 * i);
                // Rounding to a whole value can miss by 0.5; the extra 0.01 leaves room for small
                // arithmetic error.
                ASSERT_LE(std::abs(channels[i] - expected), 0.51)
                    << "pixel " << x << "," << y << " channel " << i;
            }
        }
}

// A band of rows written alone is what the whole picture has there, and nothing else moves.
TEST(StretchRows, BandsWriteOnlyTheirRowsAndMatchTheWhole)
{
    const Bitmap32 source = MakePicture(97, 61, Bitmap32::Format24, Busy);
    const QSize size(41, 23);
    const QImage whole = StretchPicture(source, size);
    QImage banded(size, QImage::Format_RGB32);
    banded.fill(0xFF345678);
    // Takes the start of the whole target, not of the band; rows 5 to 10 are written, as the end
    // row is excluded.
    ASSERT_TRUE(StretchRows(source, banded.bits(), banded.bytesPerLine(), size, 5, 11));
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            ASSERT_EQ(banded.pixel(x, y), y >= 5 && y < 11 ? whole.pixel(x, y) : 0xFF345678u)
                << x << "," << y;
}

TEST(StretchRows, RefusesWhatItCannotDo)
{
    const Bitmap32 source = Uniform(20, 10, Bitmap32::Format24, 0xFF102030);
    QImage target(20, 10, QImage::Format_RGB32);
    const auto stretch = [&](const Bitmap32& from, QSize size, int first, int end) {
        return StretchRows(from, target.bits(), target.bytesPerLine(), size, first, end);
    };
    EXPECT_FALSE(stretch(Uniform(20, 10, Bitmap32::Format32, 0xFF102030), {10, 5}, 0, 5))
        << "alpha";
    EXPECT_FALSE(stretch(source, {21, 5}, 0, 5)) << "wider than the source";
    EXPECT_FALSE(stretch(source, {10, 11}, 0, 11)) << "taller than the source";
    EXPECT_FALSE(stretch(source, {10, 5}, 3, 6)) << "rows beyond the target";
    EXPECT_FALSE(stretch(source, {10, 5}, 3, 3)) << "no rows";
    EXPECT_FALSE(stretch(Bitmap32(), {10, 5}, 0, 5)) << "empty";
    // The same target with valid arguments succeeds, so the refusals above come from what each
    // call changed.
    EXPECT_TRUE(stretch(source, {10, 5}, 0, 5));
}

// The workers' bands make exactly the picture one thread makes, in the memory handed back.
TEST(PreviewStretch, WorkersGiveTheSamePictureAndReuseTheSpareMemory)
{
    auto source = std::make_shared<Bitmap32>(MakePicture(1280, 800, Bitmap32::Format24, Busy));
    const QSize size(611, 383);
    const QImage alone = StretchPicture(*source, size);

    PreviewStretch stretch;
    stretch.Start(source, size);
    ASSERT_TRUE(stretch.Running());
    QImage first = stretch.Take();
    EXPECT_FALSE(stretch.Running());
    ASSERT_EQ(first, alone);
    EXPECT_EQ(source.use_count(), 1) << "the picture is let go once taken";

    const uchar* memory = first.constBits();
    // Wiped so that old pixels cannot pass for new ones. Were the image still shared, fill() would
    // detach it into other memory and the address check below would fail.
    first.fill(0);
    stretch.Start(source, size, std::move(first));
    const QImage second = stretch.Take();
    EXPECT_EQ(second.constBits(), memory);
    EXPECT_EQ(second, alone);
}

TEST(PreviewStretch, CancelledOrEmptyStartsGiveNothing)
{
    auto source = std::make_shared<Bitmap32>(Uniform(64, 64, Bitmap32::Format24, 0xFF808080));
    PreviewStretch stretch;
    stretch.Start(source, {32, 32});
    // Whether or not the workers have finished by now, a cancelled result must be gone.
    stretch.Cancel();
    EXPECT_FALSE(stretch.Running());
    EXPECT_TRUE(stretch.Take().isNull());
    stretch.Start(nullptr, {32, 32});
    EXPECT_TRUE(stretch.Take().isNull());
    stretch.Start(source, {0, 32});
    EXPECT_TRUE(stretch.Take().isNull());
}

// Pictures with alpha keep the look they had: Qt's smooth scaling shown as RGB32.
TEST(PreviewStretch, PicturesWithAlphaAreScaledAsBefore)
{
    // Alpha is x * 3 and the shift drops what passes 255: x = 85 gives 255, x = 86 gives 258, kept
    // as 2.
    auto source = std::make_shared<Bitmap32>(MakePicture(
        90, 50, Bitmap32::Format32, [](int x, int y) { return Busy(x, y) | (x * 3u) << 24; }));
    const QSize size(31, 17);
    PreviewStretch stretch;
    stretch.Start(source, size);
    EXPECT_EQ(stretch.Take(), source->handle()
                                  .scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                  .convertToFormat(QImage::Format_RGB32));
}

} // namespace
