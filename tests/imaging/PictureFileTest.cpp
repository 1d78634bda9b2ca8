/*
 * Checks that pictures are refused by their claimed size before pixels are decoded, and that paths
 * which are not regular files yield a null image. Png() makes real pictures in memory and
 * PngClaiming() overwrites the size in a tiny one, so huge dimensions can be tried with few bytes.
 */
#include "imaging/PictureFile.h"

#include <sys/stat.h>
#include <zlib.h>

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Encodes a plain green picture; the single colour keeps even an 8K one small once compressed.
QByteArray Png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::green);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A small PNG whose header claims other dimensions: what a decompression bomb looks like
// before anything is decoded.
QByteArray PngClaiming(quint32 width, quint32 height)
{
    QByteArray bytes = Png(4, 4);
    // Signature (8), length (4), "IHDR" (4), then width and height; the CRC covers the type
    // and the data.
    qToBigEndian(width, bytes.data() + 16);
    qToBigEndian(height, bytes.data() + 20);
    // The 17 bytes are the 4 of the type plus 13 of header data, offsets 12 to 28, so the sum goes
    // to offset 29. With a stale sum the header could be rejected for that reason and the size
    // check would go untested.
    const quint32 crc =
        quint32(crc32(0, reinterpret_cast<const Bytef*>(bytes.constData() + 12), 17));
    qToBigEndian(crc, bytes.data() + 29);
    return bytes;
}

TEST(PictureFile, SizeLimitIsCheckedBeforeDecoding)
{
    const struct
    {
        const char* name;
        QByteArray bytes;
        bool ok;
    } cases[] = {
        {"small picture", Png(30, 20), true},
        {"8K screenshot size", PngClaiming(7680, 4320), false /* header only: truncated */},
        {"bomb 14000 x 14000", PngClaiming(14000, 14000), false},
        {"side beyond painter range", PngClaiming(40000, 10), false},
        {"no picture", QByteArray("hello, this is text"), false},
        {"empty", QByteArray(), false},
    };
    // This limit is one value for the whole process, so a raised one left behind would affect
    // later image reads elsewhere.
    const int limitBefore = QImageReader::allocationLimit();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = ReadPictureData(c.bytes);
        EXPECT_EQ(!image.isNull(), c.ok);
        EXPECT_EQ(QImageReader::allocationLimit(), limitBefore) << "global limit left raised";
    }
    // The 8K row above fails for lack of pixel data, not for its size, which this confirms.
    EXPECT_TRUE(IsPictureSizeAllowed(QSize(7680, 4320)));
    EXPECT_TRUE(IsPictureSizeAllowed(QSize(10000, 10000)));
    EXPECT_FALSE(IsPictureSizeAllowed(QSize(14000, 14000)));
    EXPECT_FALSE(IsPictureSizeAllowed(QSize(0, 10)));
}

// Over Qt's own 128 MB default: an 8K screenshot opens.
TEST(PictureFile, LargeRealPictureDecodes)
{
    const QImage image = ReadPictureData(Png(7680, 4320));
    EXPECT_EQ(image.size(), QSize(7680, 4320));
}

TEST(PictureFile, OnlyRegularFilesAreRead)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.png"));
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_TRUE(ReadPictureFile(fifo).isNull()) << "must not block on a FIFO";

    const QString zero = dir.filePath(QStringLiteral("zero.png"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), zero));
    EXPECT_TRUE(ReadPictureFile(zero).isNull());

    EXPECT_TRUE(ReadPictureFile(dir.path()).isNull());
    EXPECT_TRUE(ReadPictureFile(dir.filePath(QStringLiteral("missing.png"))).isNull());

    const QString real = dir.filePath(QStringLiteral("real.png"));
    QFile file(real);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Png(3, 2));
    // Closing flushes the data before the reader opens the file by name.
    file.close();
    EXPECT_EQ(ReadPictureFile(real).size(), QSize(3, 2));
}

} // namespace
