/*
 * Checks encoded pictures by decoding them with Qt and comparing the pixels with what was
 * rendered. Pictures pass through a FakeDocument to become the Bitmap32 that the encoders take,
 * and the encoded bytes come back through Decode. Lossless results must match exactly or within
 * one rounding step, while JPEG and the many-coloured GIF get a wider tolerance. Other tests
 * compare file sizes or expect empty data for input that cannot be encoded.
 */
#include "output/ImageEncoder.h"

#include "app/FileName.h"
#include "imaging/Bitmap32.h"
#include "output/FakeDocument.h"
#include "output/PngWriter.h"
#include "support/TestUtil.h"

#include <random>

#include <QBuffer>
#include <QImageReader>
#include <QSet>

#include <gtest/gtest.h>

namespace {

// The reader gets no format hint, so it has to recognise the file from its bytes, which is what
// makes the reported format worth checking. A failed read gives a null image, which callers test
// for before looking at pixels.
QImage Decode(const QByteArray& data, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // Asked before read(), while the buffer is still at the start of the data.
    if (format)
        *format = reader.format();
    return reader.read();
}

Bitmap32 Render(const QImage& picture, bool withAlpha)
{
    return FakeDocument(picture).RenderFinalImage(withAlpha);
}

// Smooth colours plus noise, so that filters, dynamic blocks and many segments all occur.
QImage NoisyPicture(int w, int h, bool alpha)
{
    // The fixed seed gives the same noise on each run, so a failure can be repeated.
    std::mt19937 rng(3);
    QImage image(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           qRgba((x * 3 + int(rng() % 9)) & 255, (y + x / 7) & 255,
                                 x < w / 2 ? 40 : int(rng() & 255),
                                 alpha ? int((x + y) & 255) : 255));
    return image;
}

} // namespace

TEST(ImageEncoder, EachFormatReadsBackWithAlphaOnlyWhereKept)
{
    const QImage picture = TestPicture();
    const struct
    {
        int format;
        const char* readAs;
        bool keepsAlpha;
        bool lossy;
    } cases[] = {
        {FormatBmp, "bmp", false, false},  {FormatJpeg, "jpeg", false, true},
        {FormatPng, "png", true, false},   {FormatGif, "gif", false, false},
        {FormatTiff, "tiff", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.readAs);
        for (bool withAlpha : {false, true}) {
            SCOPED_TRACE(withAlpha ? "asked for alpha" : "opaque");
            const QByteArray data = EncodeImage(Render(picture, withAlpha), c.format, 95);
            QByteArray readAs;
            const QImage back = Decode(data, &readAs);
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(readAs, c.readAs);
            // Alpha survives only if it was both asked for and supported. BMP given an alpha
            // rendering must come back opaque with the plain colour channels: the blue area is
            // then expected as (20, 40, 200), not as its blend with white.
            const bool alphaKept = withAlpha && c.keepsAlpha;
            EXPECT_EQ(back.hasAlphaChannel(), alphaKept);
            // Opaque files carry the colour channels of the picture they were given.
            const QImage expected =
                alphaKept
                    ? picture
                    : Render(picture, withAlpha).handle().convertToFormat(QImage::Format_RGB32);
            if (!c.lossy) {
                // Qt reads TIFF alpha through premultiplied pixels: one step of rounding.
                const int tolerance = alphaKept && c.format == FormatTiff ? 1 : 0;
                // Both sides are brought to ARGB32 first, so that a difference in pixel format
                // alone does not count as a mismatch.
                EXPECT_TRUE(ImagesEqual(expected.convertToFormat(QImage::Format_ARGB32),
                                        back.convertToFormat(QImage::Format_ARGB32), tolerance));
                continue;
            }
            // JPEG rings at the edges; the middle of each flat area keeps its colour.
            for (const QPoint p : {QPoint(4, 4), QPoint(18, 3), QPoint(18, 12)}) {
                // One point lies in each area of the test picture: red at (4, 4), blue at (18, 3)
                // and the fully transparent part at (18, 12).
                const QRgb e = expected.pixel(p);
                const QRgb a = back.pixel(p);
                EXPECT_NEAR(qRed(a), qRed(e), 12) << p.x() << "," << p.y();
                EXPECT_NEAR(qGreen(a), qGreen(e), 12) << p.x() << "," << p.y();
                EXPECT_NEAR(qBlue(a), qBlue(e), 12) << p.x() << "," << p.y();
            }
        }
    }
}

TEST(ImageEncoder, JpegQualityChangesTheSize)
{
    const Bitmap32 image = Render(NoisyPicture(160, 120, false), false);
    // Takes raw option values, so these checks cover the conversion to a quality as well as the
    // encoder's use of it.
    const auto size = [&](unsigned options) {
        return EncodeImage(image, FormatJpeg, JpegQualityFromOptions(options)).size();
    };
    EXPECT_LT(size(0), size(50));
    EXPECT_LT(size(50), size(100));
    EXPECT_EQ(size(150), size(100)); // above 100 acts as 100
    // Bits far above the quality must be dropped before the cap at 100 applies. Otherwise this
    // value would count as above 100 and give the size for 100, which the check above shows to be
    // larger than the size for 50.
    EXPECT_EQ(size(0x01000000 | 50), size(50));
}

TEST(ImageEncoder, UnknownFormatOrEmptyPictureGivesNothing)
{
    const Bitmap32 image = Render(TestPicture(), false);
    EXPECT_TRUE(EncodeImage(image, 0, 80).isEmpty());
    EXPECT_TRUE(EncodeImage(image, 6, 80).isEmpty());
    // The format is a valid one here, so the empty picture alone must cause the empty result.
    EXPECT_TRUE(EncodeImage(Bitmap32(), FormatPng, 80).isEmpty());
}

TEST(PngWriter, LargePicturesRoundTripExactly)
{
    // Sizes chosen so that rows split into several segments, with and without alpha,
    // plus a one-pixel and a one-row picture.
    const struct
    {
        int w, h;
        bool alpha;
    } cases[] = {{900, 700, false}, {700, 900, true}, {1, 1, false},
                 {1, 1, true},      {3000, 1, false}, {1, 600, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.alpha ? " RGBA" : " RGB"));
        const QImage picture = NoisyPicture(c.w, c.h, c.alpha);
        const QByteArray png = EncodePng(Render(picture, c.alpha));
        const QImage back = Decode(png);
        ASSERT_FALSE(back.isNull());
        EXPECT_EQ(back.hasAlphaChannel(), c.alpha);
        // Without alpha the noisy picture has 255 in each alpha byte, so rendering it over white
        // changes no colour and the comparison can be exact.
        const QImage expected = c.alpha ? picture : picture.convertToFormat(QImage::Format_RGB32);
        EXPECT_TRUE(ImagesEqual(expected, back.convertToFormat(QImage::Format_ARGB32)));
    }
}

TEST(PngWriter, FlatScreenshotCompressesWell)
{
    QImage flat(2000, 1000, QImage::Format_ARGB32);
    flat.fill(QColor(240, 240, 240));
    const QByteArray png = EncodePng(Render(flat, false));
    // The pixels take 2000 x 1000 x 3 = 6,000,000 bytes as plain RGB, so the limit asks for a
    // reduction of at least 300 to 1.
    EXPECT_LT(png.size(), 20000);
    EXPECT_TRUE(ImagesEqual(flat, Decode(png).convertToFormat(QImage::Format_ARGB32)));
}

TEST(GifWriter, FewColoursStayExactManyAreApproximated)
{
    const QImage few = TestPicture(); // three colours once flattened
    QImage back = Decode(EncodeImage(Render(few, false), FormatGif, 0));
    // Compared with the flattened rendering, not with the source, because the blue and transparent
    // areas have been blended with white by then.
    EXPECT_TRUE(ImagesEqual(Render(few, false).handle().convertToFormat(QImage::Format_ARGB32),
                            back.convertToFormat(QImage::Format_ARGB32)));

    // A smooth gradient of far more than 256 colours keeps its look within a palette step.
    QImage many(256, 64, QImage::Format_ARGB32);
    // Red follows x and green follows y, so all 256 x 64 = 16,384 pixels have different colours
    // and the encoder cannot avoid approximating.
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 256; ++x)
            many.setPixel(x, y, qRgb(x, y * 4, 255 - x));
    back = Decode(EncodeImage(Render(many, false), FormatGif, 0));
    ASSERT_FALSE(back.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < back.height(); ++y)
        for (int x = 0; x < back.width(); ++x)
            colours.insert(back.pixel(x, y));
    EXPECT_LE(colours.size(), 256);
    EXPECT_GT(colours.size(), 128); // the palette is spent on the picture's own colours
    // Each channel of the source may be missed by up to 24, which allows for the palette while
    // still catching swapped channels or misplaced pixels.
    EXPECT_TRUE(ImagesEqual(many, back.convertToFormat(QImage::Format_ARGB32), 24));
}
