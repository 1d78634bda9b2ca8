#include "imaging/PictureBuffers.h"

#include "imaging/Bitmap32.h"

#include <algorithm>
#include <thread>

#include <gtest/gtest.h>

namespace {

// Pictures big enough to be kept (a 1000 x 500 Format32 picture is 2 MB).
constexpr int kWidth = 1000;
constexpr int kHeight = 500;
constexpr std::size_t kBytes = std::size_t(kWidth) * kHeight * 4;

class PictureBuffersTest : public testing::Test
{
protected:
    void SetUp() override { PictureBuffers::trim(); }
    void TearDown() override
    {
        PictureBuffers::setKeptHook(nullptr, nullptr);
        PictureBuffers::trim();
    }
};

TEST_F(PictureBuffersTest, ASnapshotOfTheSameSizeReusesTheBufferCleared)
{
    Bitmap32 first;
    ASSERT_TRUE(first.Create(kWidth, kHeight, Bitmap32::Format32));
    const std::uint8_t* pixels = first.bits();
    std::fill_n(first.bits(), kBytes, std::uint8_t(0xAB));
    first.Release();
    EXPECT_EQ(PictureBuffers::keptBytes(), kBytes);

    Bitmap32 other;
    ASSERT_TRUE(other.Create(kWidth + 1, kHeight, Bitmap32::Format32));
    EXPECT_NE(other.bits(), pixels) << "another size maps afresh";
    EXPECT_EQ(PictureBuffers::keptBytes(), kBytes);

    Bitmap32 second;
    ASSERT_TRUE(second.Create(kWidth, kHeight, Bitmap32::Format32));
    EXPECT_EQ(second.bits(), pixels);
    EXPECT_EQ(PictureBuffers::keptBytes(), 0u);
    EXPECT_TRUE(std::all_of(second.bits(), second.bits() + kBytes, [](std::uint8_t b) {
        return b == 0;
    })) << "a new bitmap is all zero, reused or not";

    // A copy writes every byte into a reused buffer: none of its old pixels remain.
    other.Release();
    Bitmap32 source;
    ASSERT_TRUE(source.Create(kWidth, kHeight, Bitmap32::Format32));
    std::fill_n(source.bits(), kBytes, std::uint8_t(0x11));
    std::fill_n(second.bits(), kBytes, std::uint8_t(0xCD));
    second.Release();
    Bitmap32 copy;
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_EQ(copy.bits(), pixels);
    EXPECT_TRUE(std::equal(copy.bits(), copy.bits() + kBytes, source.bits()));
}

TEST_F(PictureBuffersTest, KeepsAFewAndTrimGivesAllBack)
{
    int kept = 0;
    PictureBuffers::setKeptHook([](void* count) { ++*static_cast<int*>(count); }, &kept);
    std::size_t lastFour = 0;
    for (int i = 0; i < 6; ++i) {
        Bitmap32 b;
        ASSERT_TRUE(b.Create(kWidth, kHeight + i, Bitmap32::Format24));
        if (i >= 2)
            lastFour += std::size_t(b.stride()) * std::size_t(b.height());
    }
    EXPECT_EQ(kept, 6);
    EXPECT_EQ(PictureBuffers::keptBytes(), lastFour) << "the oldest ones went";

    // Released on another thread (an encoder's worker) they are kept just the same.
    Bitmap32 band;
    ASSERT_TRUE(band.Create(kWidth, kHeight, Bitmap32::Format32));
    std::thread([moved = std::move(band)]() mutable { moved.Release(); }).join();
    EXPECT_EQ(kept, 7);

    Bitmap32 small;
    ASSERT_TRUE(small.Create(16, 16, Bitmap32::Format32));
    small.Release();
    EXPECT_EQ(kept, 7) << "small pictures stay with the heap";

    PictureBuffers::trim();
    EXPECT_EQ(PictureBuffers::keptBytes(), 0u);
}

// A buffer reserved ahead (on another thread) is the one the next picture of that size
// gets; reserving again while it is kept maps nothing more.
TEST_F(PictureBuffersTest, AReservedBufferGoesToTheNextPictureOfItsSize)
{
    std::thread([] {
        Bitmap32::ReserveBuffer(kWidth, kHeight, Bitmap32::Format32);
        Bitmap32::ReserveBuffer(kWidth, kHeight, Bitmap32::Format32);
        Bitmap32::ReserveBuffer(16, 16, Bitmap32::Format32);
        Bitmap32::ReserveBuffer(0, kHeight, Bitmap32::Format32);
    }).join();
    EXPECT_EQ(PictureBuffers::keptBytes(), kBytes);

    Bitmap32 picture;
    ASSERT_TRUE(picture.CreateUncleared(kWidth, kHeight, Bitmap32::Format32));
    EXPECT_EQ(PictureBuffers::keptBytes(), 0u);
    std::fill_n(picture.bits(), kBytes, std::uint8_t(0x5A));
    EXPECT_EQ(picture.bits()[kBytes - 1], 0x5A);
}

TEST_F(PictureBuffersTest, FreshBlocksOfAnySizeAreZeroAndWhollyWritable)
{
    // Around the huge page size and not a multiple of it: the block is placed on a boundary
    // inside a larger reservation whose slack is given back.
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    const std::size_t sizes[] = {kHuge - 4096, kHuge, kHuge + 1, 3 * kHuge + 12345,
                                 std::size_t(3840) * 2160 * 4};
    for (const std::size_t bytes : sizes) {
        SCOPED_TRACE(bytes);
        std::uint8_t* block = PictureBuffers::take(bytes, false);
        ASSERT_NE(block, nullptr);
        EXPECT_TRUE(std::all_of(block, block + bytes, [](std::uint8_t b) { return b == 0; }));
        std::fill_n(block, bytes, std::uint8_t(0x5A));
        PictureBuffers::give(block, bytes);
    }
    EXPECT_EQ(PictureBuffers::keptBytes(), sizes[1] + sizes[2] + sizes[3] + sizes[4]);
    PictureBuffers::trim();
    EXPECT_EQ(PictureBuffers::keptBytes(), 0u);
}

} // namespace
