/*
 * Runs two row-wise pixel converters over byte patterns: one drops the fourth byte of each pixel,
 * the other keeps four bytes and forces the fourth to 0xFF. Targets start out filled with 0xEE, so
 * a write outside a row's pixels shows up in the padding.
 */
#include "platform/x11/PixelConvert.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

// Widths around the four- and sixteen-pixel packing steps, each row padded; padding must
// stay untouched.
TEST(ConvertXrgbTo24, KeepsBlueGreenRedAndLeavesPaddingAlone)
{
    for (int width : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 19, 31, 32, 33, 50}) {
        SCOPED_TRACE(width);
        const int height = 3;
        const std::size_t sourceStride = std::size_t(width) * 4 + 8;
        // Rounds a row up to a multiple of four bytes: width 5 needs 15 bytes and gets 16, while
        // width 4 needs 12 and gets no padding.
        const std::size_t targetStride = (std::size_t(width) * 3 + 3) & ~std::size_t(3);
        std::vector<std::uint8_t> source(sourceStride * height);
        for (std::size_t i = 0; i < source.size(); ++i)
            source[i] = std::uint8_t(i * 7 + 1);
        // The extra last byte catches an overrun of the final row at widths that have no padding.
        std::vector<std::uint8_t> target(targetStride * height + 1, 0xEE);
        ConvertXrgbTo24(source.data(), sourceStride, target.data(), targetStride, width, height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x)
                for (int c = 0; c < 3; ++c)
                    ASSERT_EQ(target[y * targetStride + x * 3 + c],
                              source[y * sourceStride + x * 4 + c])
                        << "pixel " << x << "," << y << " byte " << c;
            for (std::size_t pad = std::size_t(width) * 3; pad < targetStride; ++pad)
                ASSERT_EQ(target[y * targetStride + pad], 0xEE);
        }
        EXPECT_EQ(target.back(), 0xEE);
    }
}

// The padding byte of the server's words may be anything; a Format_RGB32 picture needs it
// to be 0xFF, or drawing it onto an alpha surface shows holes.
TEST(CopyXrgbOpaque, KeepsColourSetsAlphaAndStaysInsideTheRows)
{
    const int width = 5;
    const int height = 2;
    // The strides differ (24 and 28 bytes), so using one for both buffers would misplace the
    // second row.
    const std::size_t sourceStride = width * 4 + 4;
    const std::size_t targetStride = width * 4 + 8;
    std::vector<std::uint8_t> source(sourceStride * height);
    for (std::size_t i = 0; i < source.size(); ++i)
        source[i] = std::uint8_t(i * 13 + 5);
    std::vector<std::uint8_t> target(targetStride * height, 0xEE);
    CopyXrgbOpaque(source.data(), sourceStride, target.data(), targetStride, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            for (int c = 0; c < 3; ++c)
                ASSERT_EQ(target[y * targetStride + x * 4 + c],
                          source[y * sourceStride + x * 4 + c]);
            ASSERT_EQ(target[y * targetStride + x * 4 + 3], 0xFF);
        }
        for (std::size_t pad = width * 4; pad < targetStride; ++pad)
            ASSERT_EQ(target[y * targetStride + pad], 0xEE);
    }
}

} // namespace
