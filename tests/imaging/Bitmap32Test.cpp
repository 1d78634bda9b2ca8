#include "imaging/Bitmap32.h"

#include <gtest/gtest.h>

TEST(Bitmap32Stride, Format24RowsArePaddedToFourBytes)
{
    const struct
    {
        int width;
        int stride;
    } cases[] = {{1, 4}, {2, 8}, {3, 12}, {4, 12}, {5, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.width);
        Bitmap32 b;
        ASSERT_TRUE(b.Create(c.width, 2, Bitmap32::Format24));
        EXPECT_EQ(b.stride(), c.stride);
        EXPECT_EQ(b.handle().bytesPerLine(), c.stride);
    }
}
