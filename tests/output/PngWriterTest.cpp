#include "output/PngWriter.h"

#include "support/TestUtil.h"

#include <algorithm>
#include <cstdlib>
#include <libdeflate.h>
#include <random>
#include <sched.h>
#include <set>
#include <vector>

#include <QBuffer>
#include <QImageReader>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

// Horizontal bands of the kinds of rows a screenshot has, each favouring another filter:
// flat and repeated rows (Up), a checkerboard (None), per-row ramps (Sub), a column
// pattern plus a row offset (Paeth), random noise, and a diagonal ramp (Average).
QImage BandedPicture(int w, int h, bool alpha)
{
    std::mt19937 rng(5);
    std::vector<int> column(std::size_t(w) * 3);
    for (int& v : column)
        v = int(rng() % 100);
    QImage image(w, h, QImage::Format_ARGB32);
    std::vector<int> rowOffset(3);
    for (int y = 0; y < h; ++y) {
        const int band = y * 6 / h;
        for (int& v : rowOffset)
            v = int(rng() % 100);
        QRgb* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int c[3] = {};
            for (int k = 0; k < 3; ++k) {
                switch (band) {
                case 0:
                    c[k] = 200 + k;
                    break;
                case 1:
                    c[k] = (x + y) % 2 ? 120 : 0;
                    break;
                case 2:
                    c[k] = (x * 2 + y * 37 + k * 50) & 255;
                    break;
                case 3:
                    c[k] = column[std::size_t(x * 3 + k)] + rowOffset[std::size_t(k)];
                    break;
                case 4:
                    c[k] = int(rng() & 255);
                    break;
                default:
                    c[k] = 40 + ((x * 4 + (h - y) * 4 + k * 30) % 160);
                    break;
                }
            }
            const int a = alpha ? (band == 4 ? int(rng() & 255) : (x * 5 + y) & 255) : 255;
            row[x] = qRgba(c[0], c[1], c[2], a);
        }
    }
    return image;
}

// The writer's input straight from a QImage: BGR888 rows for RGB, ARGB32 (bytes B, G, R,
// A) for RGBA.
QByteArray Encode(const QImage& picture, bool alpha)
{
    const QImage source =
        picture.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_BGR888);
    PngSource s;
    s.bits = source.constBits();
    s.width = source.width();
    s.height = source.height();
    s.stride = int(source.bytesPerLine());
    s.channels = alpha ? 4 : 3;
    return EncodePng(s);
}

QImage Decode(const QByteArray& data)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "png");
    return reader.read();
}

struct Chunk
{
    QByteArray type;
    QByteArray data;
};

// Splits a PNG file into chunks, checking the signature and each chunk's CRC.
::testing::AssertionResult ReadChunks(const QByteArray& png, std::vector<Chunk>& chunks)
{
    if (!png.startsWith(QByteArray("\x89PNG\r\n\x1a\n", 8)))
        return ::testing::AssertionFailure() << "no PNG signature";
    const auto* p = reinterpret_cast<const std::uint8_t*>(png.constData());
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const auto length = qsizetype(qFromBigEndian<std::uint32_t>(p + at));
        if (at + 12 + length > png.size())
            return ::testing::AssertionFailure() << "chunk overruns the file at " << at;
        const std::uint32_t crc = libdeflate_crc32(0, p + at + 4, std::size_t(length) + 4);
        if (crc != qFromBigEndian<std::uint32_t>(p + at + 8 + length))
            return ::testing::AssertionFailure() << "bad CRC in chunk at " << at;
        chunks.push_back({png.mid(at + 4, 4), png.mid(at + 8, length)});
        at += 12 + length;
    }
    if (at != png.size() || chunks.empty() || chunks.back().type != "IEND")
        return ::testing::AssertionFailure() << "file does not end with IEND";
    return ::testing::AssertionSuccess();
}

// The filtered rows of a file's IDAT chunks, which must inflate to exactly `size` bytes.
::testing::AssertionResult Inflate(const std::vector<Chunk>& chunks, std::size_t size,
                                   std::vector<std::uint8_t>& raw)
{
    QByteArray idat;
    for (const Chunk& c : chunks)
        if (c.type == "IDAT")
            idat += c.data;
    raw.assign(size + 1, 0);
    std::size_t rawSize = 0;
    libdeflate_decompressor* inflater = libdeflate_alloc_decompressor();
    const libdeflate_result result = libdeflate_zlib_decompress(
        inflater, idat.constData(), std::size_t(idat.size()), raw.data(), raw.size(), &rawSize);
    libdeflate_free_decompressor(inflater);
    if (result != LIBDEFLATE_SUCCESS || rawSize != size)
        return ::testing::AssertionFailure() << "IDAT does not inflate to " << size << " bytes";
    raw.resize(size);
    return ::testing::AssertionSuccess();
}

// The filter a row should get, worked out byte by byte: the least sum of magnitudes
// capped at 4, ties to Up, Sub, None, Average, Paeth in that order.
int ExpectedFilter(const std::vector<int>& row, const std::vector<int>& prior, int bpp)
{
    const auto paeth = [](int a, int b, int c) {
        const int p = a + b - c;
        const int pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    };
    const auto cost = [](int v) {
        v &= 255;
        return std::min(4, v < 128 ? v : 256 - v);
    };
    long sums[5] = {};
    for (std::size_t i = 0; i < row.size(); ++i) {
        const int x = row[i], b = prior[i];
        const int a = int(i) >= bpp ? row[i - std::size_t(bpp)] : 0;
        const int c = int(i) >= bpp ? prior[i - std::size_t(bpp)] : 0;
        sums[0] += cost(x);
        sums[1] += cost(x - a);
        sums[2] += cost(x - b);
        sums[3] += cost(x - (a + b) / 2);
        sums[4] += cost(x - paeth(a, b, c));
    }
    int best = 2;
    for (int f : {2, 1, 0, 3, 4})
        if (sums[f] < sums[best])
            best = f;
    return best;
}

} // namespace

// Widths around the vector width and the five-pixel shuffle, so whole vectors, partial
// tails and the first pixel's edge case all meet every kind of row; the tallest pictures
// span several independently compressed segments.
TEST(PngWriter, EveryRowKindAndWidthReadsBackExactly)
{
    const struct
    {
        int w, h;
    } sizes[] = {{1, 12},  {2, 12},  {3, 12},  {5, 12},  {6, 30},   {11, 18},   {15, 18},  {16, 18},
                 {17, 24}, {21, 24}, {22, 24}, {33, 60}, {255, 36}, {641, 480}, {700, 900}};
    for (const bool alpha : {false, true}) {
        for (const auto& size : sizes) {
            SCOPED_TRACE(testing::Message()
                         << size.w << "x" << size.h << (alpha ? " RGBA" : " RGB"));
            const QImage picture = BandedPicture(size.w, size.h, alpha);
            const QImage back = Decode(Encode(picture, alpha));
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(back.hasAlphaChannel(), alpha);
            EXPECT_TRUE(ImagesEqual(picture, back.convertToFormat(QImage::Format_ARGB32)));
        }
    }
}

// Runs the encoder's work on this thread with the given CPU mask; the writer sizes its
// segments and workers from the processors it may use.
class CpuMask
{
public:
    explicit CpuMask(int cpus)
    {
        sched_getaffinity(0, sizeof m_saved, &m_saved);
        cpu_set_t set;
        CPU_ZERO(&set);
        for (int cpu = 0, left = cpus; cpu < CPU_SETSIZE && left > 0; ++cpu) {
            if (CPU_ISSET(cpu, &m_saved)) {
                CPU_SET(cpu, &set);
                --left;
            }
        }
        sched_setaffinity(0, sizeof set, &set);
    }
    ~CpuMask() { sched_setaffinity(0, sizeof m_saved, &m_saved); }
    CpuMask(const CpuMask&) = delete;
    CpuMask& operator=(const CpuMask&) = delete;

private:
    cpu_set_t m_saved;
};

// Segments hold at least 256 KiB of filtered rows: 862 rows of 101 RGB pixels, 647 of
// RGBA. Heights on either side of one and two segments, a picture too small to split, and
// one tall enough for two workers; one processor (all segments on one thread) against all.
TEST(PngWriter, SegmentSeamsReadBackExactlyOnOneAndAllProcessors)
{
    const int heights[] = {1, 2, 646, 647, 648, 861, 862, 863, 1294, 1295, 1725, 3600};
    for (const int cpus : {1, CPU_SETSIZE}) {
        const CpuMask mask(cpus);
        for (const bool alpha : {false, true}) {
            for (const int w : {1, 101}) {
                for (const int h : heights) {
                    SCOPED_TRACE(testing::Message() << w << "x" << h << (alpha ? " RGBA" : " RGB")
                                                    << (cpus == 1 ? ", one CPU" : ""));
                    const QImage picture = BandedPicture(w, h, alpha);
                    const QImage back = Decode(Encode(picture, alpha));
                    ASSERT_FALSE(back.isNull());
                    EXPECT_TRUE(ImagesEqual(picture, back.convertToFormat(QImage::Format_ARGB32)));
                }
            }
        }
    }
}

// Checked without an image library: chunk CRCs, the header, and a zlib stream whose
// checksum (combined from the segments') matches and whose rows use every filter, so
// the round trip above has exercised each filter's arithmetic.
TEST(PngWriter, StreamIsWellFormedAndUsesEveryFilter)
{
    const struct
    {
        int w;
        int h;
        bool alpha;
        bool severalIdat; // the stream crosses IDAT chunks as well as segments
    } cases[] = {
        {700, 600, false, false}, // more than one segment either way
        {700, 600, true, false},
        {1200, 2000, true, true},
    };
    for (const auto& [w, h, alpha, severalIdat] : cases) {
        SCOPED_TRACE(testing::Message() << w << "x" << h << (alpha ? " RGBA" : " RGB"));
        const int channels = alpha ? 4 : 3;
        std::vector<Chunk> chunks;
        ASSERT_TRUE(ReadChunks(Encode(BandedPicture(w, h, alpha), alpha), chunks));
        EXPECT_EQ(std::count_if(chunks.begin(), chunks.end(),
                                [](const Chunk& c) { return c.type == "IDAT"; }) > 1,
                  severalIdat);
        ASSERT_EQ(chunks.front().type, "IHDR");
        const auto* ihdr = reinterpret_cast<const std::uint8_t*>(chunks.front().data.constData());
        EXPECT_EQ(qFromBigEndian<std::uint32_t>(ihdr), std::uint32_t(w));
        EXPECT_EQ(qFromBigEndian<std::uint32_t>(ihdr + 4), std::uint32_t(h));
        EXPECT_EQ(ihdr[8], 8);
        EXPECT_EQ(ihdr[9], alpha ? 6 : 2);

        const std::size_t lineBytes = std::size_t(w * channels + 1);
        std::vector<std::uint8_t> raw;
        ASSERT_TRUE(Inflate(chunks, lineBytes * std::size_t(h), raw));

        std::set<int> filters;
        for (int y = 0; y < h; ++y)
            filters.insert(raw[std::size_t(y) * lineBytes]);
        EXPECT_EQ(filters, (std::set<int>{0, 1, 2, 3, 4}));
    }
}

// The vector paths sum whole vectors of 16 and 32 bytes and the rest byte by byte; widths
// around those sizes check that every byte is counted once and each row gets the filter
// of least cost.
TEST(PngWriter, EachRowGetsTheFilterOfLeastCost)
{
    for (const bool alpha : {false, true}) {
        for (const int w : {1, 3, 11, 15, 17, 22, 33, 255}) {
            SCOPED_TRACE(testing::Message() << w << (alpha ? " RGBA" : " RGB"));
            const int h = 48;
            const int bpp = alpha ? 4 : 3;
            const QImage picture = BandedPicture(w, h, alpha);
            std::vector<Chunk> chunks;
            ASSERT_TRUE(ReadChunks(Encode(picture, alpha), chunks));
            const std::size_t lineBytes = std::size_t(w * bpp + 1);
            std::vector<std::uint8_t> raw;
            ASSERT_TRUE(Inflate(chunks, lineBytes * std::size_t(h), raw));
            std::vector<int> prior(std::size_t(w * bpp), 0);
            std::set<int> used;
            for (int y = 0; y < h; ++y) {
                std::vector<int> row;
                const QRgb* pixels = reinterpret_cast<const QRgb*>(picture.constScanLine(y));
                for (int x = 0; x < w; ++x) {
                    row.insert(row.end(), {qRed(pixels[x]), qGreen(pixels[x]), qBlue(pixels[x])});
                    if (alpha)
                        row.push_back(qAlpha(pixels[x]));
                }
                const int chosen = raw[std::size_t(y) * lineBytes];
                EXPECT_EQ(chosen, ExpectedFilter(row, prior, bpp)) << "row " << y;
                used.insert(chosen);
                prior = row;
            }
            if (w >= 11) {
                EXPECT_GE(used.size(), 4u);
            }
        }
    }
}

TEST(PngWriter, RefusesWhatIsNoPicture)
{
    const std::uint8_t pixel[4] = {};
    const struct
    {
        const char* label;
        PngSource source;
    } cases[] = {
        {"no pixels", {nullptr, 1, 1, 4, 4}},
        {"no width", {pixel, 0, 1, 4, 4}},
        {"no height", {pixel, 1, 0, 4, 4}},
        {"two channels", {pixel, 1, 1, 4, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(EncodePng(c.source).isEmpty());
    }
}
