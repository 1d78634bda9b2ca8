/*
 * Checks the pixel buffer class Bitmap32: row layout, creation, cropping, copying, alpha recovery,
 * recolouring, conversion from QImage, and the handing over and sharing of pixels. Most tests
 * build a picture whose bytes depend on their position, run one operation and compare bytes or
 * whole pixel words with a table or with an untouched twin. Operations that fail are also checked
 * for what they leave behind: a refused Create or conversion empties the record, while a refused
 * Crop keeps the picture. The sharing tests rely on const access to look at the pixel pointer
 * without counting as a write.
 */
#include "imaging/Bitmap32.h"

#include "imaging/PictureBuffers.h"

#include <cstring>
#include <utility>

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Valid for Format32 pixels only, since the offset is 4 bytes per pixel. memcpy avoids an aliased
// or misaligned read; on a little-endian machine the word reads 0xAARRGGBB.
std::uint32_t Word(const Bitmap32& b, int x, int y)
{
    std::uint32_t w;
    std::memcpy(&w, b.scanLine(y) + x * 4, 4);
    return w;
}

// The counterpart of Word, with the same Format32 restriction. It takes the row through the
// non-const scanLine, so it counts as a write to the bitmap.
void SetWord(Bitmap32& b, int x, int y, std::uint32_t w)
{
    std::memcpy(b.scanLine(y) + x * 4, &w, 4);
}

// Every pixel byte set to a value that names its position, so moved bytes show.
Bitmap32 NumberedPicture(int w, int h, int format)
{
    // Rows start 31 apart: in a 5 x 4 Format32 picture row 0 holds 0 to 19, row 1 holds 31 to 50
    // and row 3 ends at 112, so no two bytes are equal. Larger pictures wrap at 256. Row padding
    // is not written and keeps the zeros from Create.
    Bitmap32 b;
    EXPECT_TRUE(b.Create(w, h, format));
    for (int y = 0; y < h; ++y)
        for (int i = 0; i < w * b.bytesPerPixel(); ++i)
            b.scanLine(y)[i] = std::uint8_t(y * 31 + i);
    return b;
}

// The comparison runs over stride times height, so padding bytes count too. Size and format are
// tested first because memcmp would otherwise read past the smaller buffer.
bool SameBytes(const Bitmap32& a, const Bitmap32& b)
{
    return a.width() == b.width() && a.height() == b.height() && a.format() == b.format() &&
           std::memcmp(a.bits(), b.bits(), std::size_t(a.stride()) * a.height()) == 0;
}

} // namespace

TEST(Bitmap32Stride, Format24RowsArePaddedToFourBytes)
{
    // Three bytes per pixel, rounded up to a multiple of 4: width 2 needs 6 bytes and gets 8,
    // width 4 needs exactly 12 and gets no padding, width 5 needs 15 and gets 16.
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
        // The QImage handle must agree on the row length, or Qt would draw skewed rows into the
        // same buffer.
        EXPECT_EQ(b.handle().bytesPerLine(), c.stride);
    }
}

TEST(Bitmap32Create, NewBufferIsZero)
{
    for (int format : {Bitmap32::Format32, Bitmap32::Format24}) {
        SCOPED_TRACE(format);
        Bitmap32 b;
        ASSERT_TRUE(b.Create(7, 3, format));
        // Runs over the stride, not the width, so padding is checked as well: 7 Format24 pixels
        // take 21 bytes of a 24-byte row.
        for (int i = 0; i < b.stride() * 3; ++i)
            ASSERT_EQ(b.bits()[i], 0) << "byte " << i;
    }
}

TEST(Bitmap32Create, RefusedSizesLeaveTheRecordEmpty)
{
    // Besides zero and negative sides, two sizes test the arithmetic: 100000 x 100000 at 4 bytes
    // is 40 billion bytes, and a row of 1 << 30 pixels is 2^32 bytes, which would wrap to 0 in 32
    // bits.
    const struct
    {
        int width;
        int height;
    } cases[] = {{100000, 100000}, {0, 5}, {5, 0}, {-3, 4}, {1 << 30, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.width << "x" << c.height);
        // Starts from a filled record, so the test shows that a refused Create also drops the
        // earlier picture instead of leaving it in place.
        Bitmap32 b = NumberedPicture(4, 4, Bitmap32::Format32);
        EXPECT_FALSE(b.Create(c.width, c.height, Bitmap32::Format32));
        EXPECT_TRUE(b.IsEmpty());
        EXPECT_EQ(b.bits(), nullptr);
        EXPECT_TRUE(b.handle().isNull());
    }
}

// Right and bottom are exclusive. A crop is first cut to the picture: {3, -2, 9, 2} on 5 x 4 keeps
// {3, 0, 5, 2}, two columns by two rows. If nothing remains, Crop returns false and the picture
// stays as it was, which is why refused rows expect the whole picture.
TEST(Bitmap32Crop, KeepsTheIntersectionOrRefuses)
{
    const struct
    {
        Rect rect;
        bool ok;
        Rect kept; // in the original picture
    } cases[] = {
        {{0, 0, 5, 4}, true, {0, 0, 5, 4}},     // whole picture: no change
        {{-9, -9, 50, 50}, true, {0, 0, 5, 4}}, // larger than the picture
        {{1, 1, 4, 3}, true, {1, 1, 4, 3}},     // interior
        {{3, -2, 9, 2}, true, {3, 0, 5, 2}},    // sticks out top right
        {{0, 3, 1, 4}, true, {0, 3, 1, 4}},     // one pixel
        {{6, 0, 9, 4}, false, {0, 0, 5, 4}},    // outside
        {{2, 2, 2, 3}, false, {0, 0, 5, 4}},    // empty
    };
    for (int format : {Bitmap32::Format24, Bitmap32::Format32}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(::testing::Message()
                         << "format " << format << " rect " << c.rect.left << "," << c.rect.top
                         << "," << c.rect.right << "," << c.rect.bottom);
            // The untouched twin supplies the expected bytes, because Crop changes its own bitmap.
            const Bitmap32 original = NumberedPicture(5, 4, format);
            Bitmap32 b = NumberedPicture(5, 4, format);
            EXPECT_EQ(b.Crop(c.rect), c.ok);
            ASSERT_EQ(b.width(), c.kept.width());
            ASSERT_EQ(b.height(), c.kept.height());
            ASSERT_EQ(b.format(), format);
            const int bpp = b.bytesPerPixel();
            for (int y = 0; y < b.height(); ++y)
                EXPECT_EQ(std::memcmp(b.scanLine(y),
                                      original.scanLine(c.kept.top + y) + c.kept.left * bpp,
                                      std::size_t(b.width()) * bpp),
                          0)
                    << "row " << y;
            // Row padding stays zero, as in a new buffer.
            const int used = b.width() * bpp;
            // The interior crop in Format24 leaves 3 pixels, 9 bytes of a 12-byte row, so bytes 9
            // to 11 are checked here. Stale colour left there would make equal pictures differ in
            // SameBytes. Format32 rows have no padding and skip the inner loop.
            for (int y = 0; y < b.height(); ++y)
                for (int i = used; i < b.stride(); ++i)
                    EXPECT_EQ(b.scanLine(y)[i], 0) << "row " << y << " byte " << i;
        }
    }
}

TEST(Bitmap32Crop, EmptyRecordRefuses)
{
    Bitmap32 b;
    EXPECT_FALSE(b.Crop({0, 0, 1, 1}));
}

TEST(Bitmap32CopyFrom, CopiesDeeplyOrLeavesEmpty)
{
    const Bitmap32 source = NumberedPicture(5, 3, Bitmap32::Format24);
    // The target begins with another size and format, so the copy has to replace the buffer and
    // not just fill it.
    Bitmap32 copy = NumberedPicture(2, 2, Bitmap32::Format32);
    ASSERT_TRUE(copy.CopyFrom(source));
    EXPECT_TRUE(SameBytes(copy, source));
    EXPECT_NE(copy.bits(), source.bits());
    EXPECT_EQ(copy.handle().format(), QImage::Format_BGR888);

    const Bitmap32 empty;
    // Copying an empty record counts as success and empties the target; the return value alone
    // does not tell whether there is a picture.
    EXPECT_TRUE(copy.CopyFrom(empty));
    EXPECT_TRUE(copy.IsEmpty());
}

// An alpha byte of 1 is enough, and colour without alpha (0x00FFFFFF) is not. The table's pixel
// value is written for Format32 only; in the Format24 row it serves just the trace message.
TEST(Bitmap32HasAlpha, OnlyFormat32WithANonZeroAlphaByte)
{
    const struct
    {
        int format;
        std::uint32_t pixel;
        bool expected;
    } cases[] = {
        {Bitmap32::Format32, 0x00000000, false}, {Bitmap32::Format32, 0x00FFFFFF, false},
        {Bitmap32::Format32, 0x01000000, true},  {Bitmap32::Format32, 0xFF000000, true},
        {Bitmap32::Format24, 0xFFFFFFFF, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.pixel);
        Bitmap32 b;
        ASSERT_TRUE(b.Create(3, 3, c.format));
        // The marked pixel is the last one, so a scan that stops early would miss it. For Format24
        // the whole buffer, padding included, becomes 0xFF, so code that took every fourth byte
        // for alpha would be caught.
        if (c.format == Bitmap32::Format32)
            SetWord(b, 2, 2, c.pixel);
        else
            std::memset(b.bits(), 0xFF, std::size_t(b.stride()) * 3);
        EXPECT_EQ(b.HasAlpha(), c.expected);
    }
}

// Recovers colour and alpha from the same content captured over white (W) and over black (K).
// Alpha is 255 - (W - K), and the colour is K * 255 / alpha. For W = 155 and K = 100, alpha is 200
// (0xC8) and the colour 127 (0x7F). An alpha of 0 gives the word 0, so no division by zero may
// happen.
TEST(Bitmap32Alpha, FromBackdrops)
{
    // (white capture B, G, R), (black capture B, G, R) -> result word
    const struct
    {
        std::uint8_t white[3];
        std::uint8_t black[3];
        // Whole word 0xAARRGGBB, while the captures list blue first. In the last case blue gives
        // alpha 255 - 250 = 5, red becomes 1 * 255 / 5 = 51 (0x33), and green would be 12750 and
        // is held at 255.
        std::uint32_t expected;
    } cases[] = {
        {{0, 0, 0}, {0, 0, 0}, 0xFF000000},             // black on both: opaque black
        {{255, 255, 255}, {0, 0, 0}, 0x00000000},       // backdrop only: transparent
        {{155, 155, 155}, {100, 100, 100}, 0xC87F7F7F}, // a = 200, 100 * 255 / 200 = 127
        {{255, 255, 255}, {255, 255, 255}, 0xFFFFFFFF}, // opaque white
        {{100, 0, 0}, {200, 30, 60}, 0xFF3C1EC8},       // K > W: alpha held at 255
        {{250, 0, 0}, {0, 250, 1}, 0x0533FF00},         // a = 5: green would pass 255, held
    };
    Bitmap32 white;
    Bitmap32 black;
    const int n = int(std::size(cases));
    ASSERT_TRUE(white.Create(n, 1, Bitmap32::Format24));
    ASSERT_TRUE(black.Create(n, 1, Bitmap32::Format24));
    // One pixel per case in a single row, so the table runs through one call and neighbouring
    // pixels also show that no result leaks into the next.
    for (int i = 0; i < n; ++i) {
        std::memcpy(white.scanLine(0) + i * 3, cases[i].white, 3);
        std::memcpy(black.scanLine(0) + i * 3, cases[i].black, 3);
    }
    const Bitmap32 result = Bitmap32::ComputeAlphaFromBackdrops(white, black);
    ASSERT_EQ(result.format(), Bitmap32::Format32);
    ASSERT_EQ(result.width(), n);
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(Word(result, i, 0), cases[i].expected) << "case " << i;
}

// Both captures must have the same size and be Format24. The 3 x 4 picture has as many pixels as
// the 4 x 3 one, so comparing the pixel count alone would not be enough.
TEST(Bitmap32Alpha, FromBackdropsRefusesMismatchedInputs)
{
    Bitmap32 white24;
    Bitmap32 black24;
    Bitmap32 other24;
    Bitmap32 black32;
    ASSERT_TRUE(white24.Create(4, 3, Bitmap32::Format24));
    ASSERT_TRUE(black24.Create(4, 3, Bitmap32::Format24));
    ASSERT_TRUE(other24.Create(3, 4, Bitmap32::Format24));
    ASSERT_TRUE(black32.Create(4, 3, Bitmap32::Format32));
    EXPECT_TRUE(Bitmap32::ComputeAlphaFromBackdrops(white24, other24).IsEmpty());
    EXPECT_TRUE(Bitmap32::ComputeAlphaFromBackdrops(white24, black32).IsEmpty());
    EXPECT_TRUE(Bitmap32::ComputeAlphaFromBackdrops(white24, Bitmap32()).IsEmpty());
    // The control: the matching pair does give a result, so the refusals around it come from the
    // mismatch.
    EXPECT_FALSE(Bitmap32::ComputeAlphaFromBackdrops(white24, black24).IsEmpty());
    // An area is not clipped here, unlike in Crop: a right edge of 5 on a 4-pixel-wide picture
    // refuses the whole call, and so does the zero-width area below.
    EXPECT_TRUE(Bitmap32::ComputeAlphaFromBackdrops(white24, black24, {2, 1, 5, 3}).IsEmpty());
    EXPECT_TRUE(Bitmap32::ComputeAlphaFromBackdrops(white24, black24, {1, 1, 1, 3}).IsEmpty());
}

TEST(Bitmap32Alpha, FromBackdropsOfAnAreaEqualsThatPartOfTheWhole)
{
    const Bitmap32 white = NumberedPicture(5, 4, Bitmap32::Format24);
    Bitmap32 black;
    black.CopyFrom(white);
    // Halving keeps black at or below white, as in a real pair of captures, and makes the alpha
    // vary: white 65 gives black 32, a difference of 33, so an offset read shows up in the result.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 5 * 3; ++x)
            black.scanLine(y)[x] = std::uint8_t(black.scanLine(y)[x] / 2);
    const Bitmap32 whole = Bitmap32::ComputeAlphaFromBackdrops(white, black);
    // Left and top differ, so swapped or ignored offsets would pick other pixels. The area is 3
    // wide and 2 high and ends at the bottom of the picture.
    const Rect area(1, 2, 4, 4);
    const Bitmap32 part = Bitmap32::ComputeAlphaFromBackdrops(white, black, area);
    ASSERT_EQ(part.width(), 3);
    ASSERT_EQ(part.height(), 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x)
            EXPECT_EQ(Word(part, x, y), Word(whole, area.left + x, area.top + y)) << x << "," << y;
}

// Visible means a non-zero alpha byte, however small: 0x01000000 is replaced and 0x00ABCDEF is
// kept. The new word is stored whole, alpha included, with no blending.
TEST(Bitmap32Recolor, ReplacesOnlyVisiblePixelsInsideTheRect)
{
    Bitmap32 b;
    ASSERT_TRUE(b.Create(4, 2, Bitmap32::Format32));
    const std::uint32_t before[2][4] = {{0x01000000, 0x00ABCDEF, 0xFF123456, 0x80FFFFFF},
                                        {0xFF000000, 0x00000000, 0x7F7F7F7F, 0xFFFFFFFF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            SetWord(b, x, y, before[y][x]);
    // The rectangle ends at row 5 of a 2-row picture and must be clipped; its right edge of 3
    // leaves the last column untouched.
    b.RecolorOpaque({0, 0, 3, 5}, 0x40112233);
    const std::uint32_t after[2][4] = {{0x40112233, 0x00ABCDEF, 0x40112233, 0x80FFFFFF},
                                       {0x40112233, 0x00000000, 0x40112233, 0xFFFFFFFF}};
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Word(b, x, y), after[y][x]) << "at (" << x << ", " << y << ")";
}

// Whatever the source format, the result is Format24 with the bytes in the order blue, green, red,
// so 0xFF102030 becomes 30 20 10. The colours are opaque, so the premultiplied variant holds the
// same values and one table serves every format.
TEST(Bitmap32Conversion, FromBitmapHandleTakesAnyImageFormat)
{
    QImage argb(2, 2, QImage::Format_ARGB32);
    argb.setPixel(0, 0, 0xFF102030);
    argb.setPixel(1, 0, 0xFFFFFFFF);
    argb.setPixel(0, 1, 0xFF000000);
    argb.setPixel(1, 1, 0xFFA0B0C0);
    QImage indexed(2, 2, QImage::Format_Indexed8);
    indexed.setColorTable({0xFF102030, 0xFFFFFFFF, 0xFF000000, 0xFFA0B0C0});
    // Index i goes to column i % 2 and row i / 2, the same layout as the ARGB picture above.
    for (int i = 0; i < 4; ++i)
        indexed.setPixel(i % 2, i / 2, uint(i));
    for (const QImage& image :
         {argb, argb.convertToFormat(QImage::Format_RGB32),
          argb.convertToFormat(QImage::Format_RGB888),
          argb.convertToFormat(QImage::Format_RGBA8888_Premultiplied), indexed}) {
        SCOPED_TRACE(int(image.format()));
        Bitmap32 b;
        ASSERT_TRUE(b.FromBitmapHandle(image));
        ASSERT_EQ(b.format(), Bitmap32::Format24);
        const std::uint8_t expected[2][6] = {{0x30, 0x20, 0x10, 0xFF, 0xFF, 0xFF},
                                             {0x00, 0x00, 0x00, 0xC0, 0xB0, 0xA0}};
        // Compares the 6 colour bytes of each row and leaves out the 2 padding bytes.
        for (int y = 0; y < 2; ++y)
            EXPECT_EQ(std::memcmp(b.scanLine(y), expected[y], 6), 0) << "row " << y;
    }
    // A null image fails, and the picture that was there before is dropped too.
    Bitmap32 b = NumberedPicture(2, 2, Bitmap32::Format24);
    EXPECT_FALSE(b.FromBitmapHandle(QImage()));
    EXPECT_TRUE(b.IsEmpty());
}

// The result is Format32 with colour already multiplied by alpha. Half-transparent red 0x80FF0000
// becomes 0x80800000, since 255 * 128 / 255 = 128. A source that is already premultiplied must not
// be multiplied a second time.
TEST(Bitmap32Conversion, FromIconGivesPremultipliedColour)
{
    // A cursor as XFixes delivers it: transparent outside, black outline, white body.
    QImage cursor(3, 1, QImage::Format_ARGB32_Premultiplied);
    cursor.setPixel(0, 0, 0x00000000);
    cursor.setPixel(1, 0, 0xFF000000);
    cursor.setPixel(2, 0, 0xFFFFFFFF);
    // An icon with straight alpha: half-transparent red.
    QImage icon(1, 1, QImage::Format_ARGB32);
    icon.setPixel(0, 0, 0x80FF0000);

    Bitmap32 b;
    ASSERT_TRUE(b.FromIcon(cursor, 3, 1));
    ASSERT_EQ(b.format(), Bitmap32::Format32);
    EXPECT_EQ(Word(b, 0, 0), 0x00000000u);
    EXPECT_EQ(Word(b, 1, 0), 0xFF000000u);
    EXPECT_EQ(Word(b, 2, 0), 0xFFFFFFFFu);

    // Scales the 1 x 1 icon to 4 x 3; a uniform source must stay uniform, with no faded border
    // from the scaling.
    ASSERT_TRUE(b.FromIcon(icon, 4, 3));
    ASSERT_EQ(b.width(), 4);
    ASSERT_EQ(b.height(), 3);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(Word(b, x, y), 0x80800000u) << "at (" << x << ", " << y << ")";

    // The record still holds the 4 x 3 icon here, so the failed call has to clear it.
    EXPECT_FALSE(b.FromIcon(QImage(), 4, 4));
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_FALSE(b.FromIcon(icon, 0, 4));
    EXPECT_TRUE(b.IsEmpty());
}

// TakeImage moves the buffer into a QImage without copying and leaves the record empty. The image
// then owns the pixels, so it must stay readable after the record is destroyed, which the inner
// block forces before the pixels are read.
TEST(Bitmap32Handle, TakeImageHandsThePixelsOverAndOutlivesTheRecord)
{
    // A small picture lives in the heap, a large one in a mapping of its own from the pool.
    for (const QSize size : {QSize(5, 3), QSize(400, 300)})
        for (const int format : {int(Bitmap32::Format32), int(Bitmap32::Format24)}) {
            SCOPED_TRACE(testing::Message()
                         << size.width() << " x " << size.height() << ", " << format);
            // Trims first, so buffers kept from an earlier pass do not satisfy the keptBytes check
            // at the end of this one.
            PictureBuffers::trim();
            QImage taken;
            {
                Bitmap32 b;
                ASSERT_TRUE(b.Create(size.width(), size.height(), format));
                // Marks the last pixel, whose position depends on both stride and size; its left
                // neighbour is checked later to still be zero.
                const int x = size.width() - 1;
                const int y = size.height() - 1;
                b.scanLine(y)[x * b.bytesPerPixel()] = 0x7F; // blue of the last pixel
                const std::uint8_t* pixels = b.bits();
                taken = b.TakeImage();
                EXPECT_TRUE(b.IsEmpty());
                EXPECT_EQ(taken.constBits(), pixels) << "handed over, not copied";
            }
            ASSERT_EQ(taken.size(), size);
            EXPECT_EQ(taken.format(),
                      format == Bitmap32::Format32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
            EXPECT_EQ(qBlue(taken.pixel(size.width() - 1, size.height() - 1)), 0x7F);
            EXPECT_EQ(qBlue(taken.pixel(size.width() - 2, size.height() - 1)), 0);
            // Dropping the image gives the buffer back the way it was taken.
            taken = QImage();
            // Counts 3 bytes per pixel for both formats, the smaller need: 400 x 300 gives 360000,
            // above the limit of 262144, while 5 x 3 gives 45 and skips the check.
            if (size.width() * size.height() * 3 >= 256 * 1024) {
                EXPECT_GT(PictureBuffers::keptBytes(), 0u);
            }
        }
    EXPECT_TRUE(Bitmap32().TakeImage().isNull());
}

// Runs every kind of write three times in effect: on an unshared copy to get the expected bytes,
// then on the original and on the share. After a write the two must no longer share, the other
// owner must be unchanged, and the written one must match the unshared result.
TEST(Bitmap32Share, AWriteToEitherOwnerLeavesTheOtherAlone)
{
    const struct
    {
        const char* name;
        // A captureless lambda that changes the bitmap in place. It must give the same result for
        // equal input, because its outcome on the unshared copy is the reference.
        void (*write)(Bitmap32&);
    } writes[] = {
        {"scanLine", [](Bitmap32& b) { b.scanLine(1)[2] ^= 0xFF; }},
        {"bits", [](Bitmap32& b) { b.bits()[0] ^= 0xFF; }},
        {"painter on the handle",
         [](Bitmap32& b) { QPainter(&b.handle()).fillRect(0, 0, 2, 2, Qt::red); }},
        {"blur", [](Bitmap32& b) { b.StackBlurImage(2); }},
        // Width 5 to 3 changes the padding of Format24 rows.
        {"crop", [](Bitmap32& b) { ASSERT_TRUE(b.Crop(Rect(1, 1, 4, 3))); }},
        {"taken image",
         [](Bitmap32& b) {
             // TakeImage leaves the record empty, so the changed image is loaded back; without
             // that there would be no picture to compare.
             QImage taken = b.TakeImage();
             taken.setPixel(0, 0, 0xFF00FF00u);
             ASSERT_TRUE(b.FromBitmapHandle(taken));
         }},
    };
    for (const auto& w : writes)
        for (const bool writeTheShare : {false, true}) {
            SCOPED_TRACE(testing::Message()
                         << w.name << (writeTheShare ? ", share" : ", original"));
            Bitmap32 original = NumberedPicture(5, 4, Bitmap32::Format24);
            Bitmap32 reference;
            // A deep copy, not a share, since a reference on the same pixels could change together
            // with what it is meant to check.
            ASSERT_TRUE(reference.CopyFrom(original));
            Bitmap32 expected;
            ASSERT_TRUE(expected.CopyFrom(original));
            w.write(expected);

            Bitmap32 share = std::as_const(original).Share();
            // Proves the starting state. If Share had copied, the checks below would pass without
            // testing separation on write.
            ASSERT_TRUE(share.SharesPixelsWith(original));
            Bitmap32& written = writeTheShare ? share : original;
            const Bitmap32& other = writeTheShare ? original : share;
            w.write(written);
            EXPECT_FALSE(written.SharesPixelsWith(other));
            EXPECT_TRUE(SameBytes(other, reference)) << "the other owner's picture changed";
            EXPECT_TRUE(SameBytes(written, expected)) << "the write went wrong on shared pixels";
        }
}

// Complements the test above: a sole owner must write in place, so the pixel address stays the
// same through scanLine, a painter and bits.
TEST(Bitmap32Share, WritingPixelsOfOneOwnerCopiesNothing)
{
    Bitmap32 b = NumberedPicture(6, 4, Bitmap32::Format32);
    // Reads the address through the const overload, because the non-const one announces a write
    // and could itself move the pixels.
    const std::uint8_t* pixels = std::as_const(b).bits();
    b.scanLine(2)[3] = 9;
    QPainter(&b.handle()).fillRect(0, 0, 1, 1, Qt::blue);
    EXPECT_EQ(std::as_const(b).bits(), pixels);

    // Once the other owner is gone, the pixels are this bitmap's own again.
    Bitmap32 share = std::as_const(b).Share();
    share.Release();
    b.bits()[0] = 1;
    EXPECT_EQ(std::as_const(b).bits(), pixels);
    EXPECT_TRUE(Bitmap32().Share().IsEmpty());
}
