#include "output/PngWriter.h"

#include "imaging/Bitmap32.h"
#include "output/DeflateJoin.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <thread>
#include <vector>

namespace {

constexpr std::size_t kIdatChunk = std::size_t(1) << 20;
// Raw bytes per independently compressed segment: enough to keep the loss from restarting
// the dictionary small, small enough to balance the threads.
constexpr std::size_t kSegmentBytes = std::size_t(1) << 20;

enum Filter : std::uint8_t
{
    FilterNone = 0,
    FilterSub = 1,
    FilterUp = 2,
    FilterAverage = 3,
    FilterPaeth = 4,
};

struct CompressorDeleter
{
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};

void PutBigEndian(std::uint8_t* p, std::uint32_t v)
{
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

void AppendChunk(QByteArray& out, const char type[4], const std::uint8_t* data, std::size_t size)
{
    std::uint8_t head[8];
    PutBigEndian(head, std::uint32_t(size));
    std::memcpy(head + 4, type, 4);
    std::uint32_t crc = libdeflate_crc32(0, head + 4, 4);
    crc = libdeflate_crc32(crc, data, size);
    std::uint8_t tail[4];
    PutBigEndian(tail, crc);
    out.append(reinterpret_cast<const char*>(head), 8);
    out.append(reinterpret_cast<const char*>(data), qsizetype(size));
    out.append(reinterpret_cast<const char*>(tail), 4);
}

// The cost the filter choice minimises: bytes read as signed values, summed by magnitude.
std::uint64_t AbsSum(const std::uint8_t* row, std::size_t n)
{
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t v = row[i];
        sum += v < 128 ? v : 256 - v;
    }
    return sum;
}

// Branch-free so that the row loop vectorises: pa = |b - c|, pb = |a - c|,
// pc = |a + b - 2c| are the distances of a + b - c to a, b and c.
inline std::uint8_t Paeth(int a, int b, int c)
{
    const int pa = std::abs(b - c);
    const int pb = std::abs(a - c);
    const int pc = std::abs(a + b - 2 * c);
    const int bc = pb <= pc ? b : c;
    return std::uint8_t(pa <= pb && pa <= pc ? a : bc);
}

// Filters a band of rows. Each worker converts the row above its band itself, so bands
// need nothing from one another.
class RowFilter
{
public:
    explicit RowFilter(const PngSource& source)
        : m_src(source), m_bpp(std::size_t(source.channels)),
          m_rowBytes(std::size_t(source.width) * m_bpp), m_prior(m_rowBytes, 0), m_raw(m_rowBytes),
          m_scratch(m_rowBytes)
    {
    }

    void run(int y0, int y1, std::uint8_t* out)
    {
        if (y0 > 0)
            convert(y0 - 1, m_prior.data());
        for (int y = y0; y < y1; ++y) {
            convert(y, m_raw.data());
            filterRow(out);
            out += m_rowBytes + 1;
            m_prior.swap(m_raw);
        }
    }

private:
    // BGR(A) to RGB(A).
    void convert(int y, std::uint8_t* dst) const
    {
        const std::uint8_t* s = m_src.bits + std::size_t(y) * std::size_t(m_src.stride);
        const std::size_t n = std::size_t(m_src.width);
        if (m_bpp == 4) {
            for (std::size_t i = 0; i < n; ++i, s += 4, dst += 4) {
                dst[0] = s[2];
                dst[1] = s[1];
                dst[2] = s[0];
                dst[3] = s[3];
            }
        } else {
            for (std::size_t i = 0; i < n; ++i, s += 3, dst += 3) {
                dst[0] = s[2];
                dst[1] = s[1];
                dst[2] = s[0];
            }
        }
    }

    void apply(Filter f, std::uint8_t* dst) const
    {
        const std::uint8_t* raw = m_raw.data();
        const std::uint8_t* up = m_prior.data();
        const std::size_t bpp = m_bpp;
        const std::size_t n = m_rowBytes;
        switch (f) {
        case FilterNone:
            std::memcpy(dst, raw, n);
            break;
        case FilterSub:
            std::memcpy(dst, raw, bpp);
            for (std::size_t i = bpp; i < n; ++i)
                dst[i] = std::uint8_t(raw[i] - raw[i - bpp]);
            break;
        case FilterUp:
            for (std::size_t i = 0; i < n; ++i)
                dst[i] = std::uint8_t(raw[i] - up[i]);
            break;
        case FilterAverage:
            for (std::size_t i = 0; i < bpp; ++i)
                dst[i] = std::uint8_t(raw[i] - (up[i] >> 1));
            for (std::size_t i = bpp; i < n; ++i)
                dst[i] = std::uint8_t(raw[i] - ((raw[i - bpp] + up[i]) >> 1));
            break;
        case FilterPaeth:
            for (std::size_t i = 0; i < bpp; ++i)
                dst[i] = std::uint8_t(raw[i] - up[i]);
            for (std::size_t i = bpp; i < n; ++i)
                dst[i] = std::uint8_t(raw[i] - Paeth(raw[i - bpp], up[i], up[i - bpp]));
            break;
        }
    }

    // Writes the filter byte and the filtered row of least absolute sum. Up and Sub come
    // first: on flat screen areas one of them is all zero and ends the search.
    void filterRow(std::uint8_t* out)
    {
        static constexpr std::array<Filter, 5> order = {FilterUp, FilterSub, FilterNone,
                                                        FilterAverage, FilterPaeth};
        std::uint8_t* best = out + 1;
        std::uint64_t bestSum = UINT64_MAX;
        Filter bestFilter = FilterNone;
        for (Filter f : order) {
            // The first candidate goes straight to the output; later ones to scratch.
            std::uint8_t* dst = bestSum == UINT64_MAX ? best : m_scratch.data();
            apply(f, dst);
            const std::uint64_t sum = AbsSum(dst, m_rowBytes);
            if (sum < bestSum) {
                if (dst != best)
                    std::memcpy(best, dst, m_rowBytes);
                bestSum = sum;
                bestFilter = f;
            }
            if (bestSum == 0)
                break;
        }
        out[0] = bestFilter;
    }

    const PngSource& m_src;
    std::size_t m_bpp;
    std::size_t m_rowBytes;
    std::vector<std::uint8_t> m_prior;
    std::vector<std::uint8_t> m_raw;
    std::vector<std::uint8_t> m_scratch;
};

// A band of rows that one worker filters and compresses on its own.
struct Segment
{
    int y0 = 0;
    int y1 = 0;
    std::vector<std::uint8_t> deflated;
    bool ok = false;
};

using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// Filters and compresses one segment into a raw deflate stream; every segment but the
// last is made joinable so that the pieces form one stream.
void EncodeSegment(const PngSource& source, Segment& seg, bool last, std::uint8_t* filtered,
                   std::size_t lineBytes, libdeflate_compressor* compressor)
{
    std::uint8_t* begin = filtered + std::size_t(seg.y0) * lineBytes;
    const std::size_t size = std::size_t(seg.y1 - seg.y0) * lineBytes;
    RowFilter(source).run(seg.y0, seg.y1, begin);
    try {
        seg.deflated.resize(libdeflate_deflate_compress_bound(compressor, size));
    } catch (const std::bad_alloc&) {
        return;
    }
    const std::size_t n = libdeflate_deflate_compress(compressor, begin, size, seg.deflated.data(),
                                                      seg.deflated.size());
    seg.deflated.resize(n);
    seg.ok = n > 0 && (last || MakeDeflateJoinable(seg.deflated));
}

// The zlib stream of the filtered picture. Large pictures are cut into segments that
// worker threads filter and compress independently; the joined pieces form one stream.
// Any failure of the parallel path falls back to one compression of the whole buffer.
std::vector<std::uint8_t> FilterAndCompress(const PngSource& source, int level)
{
    const std::size_t lineBytes = std::size_t(source.width) * std::size_t(source.channels) + 1;
    const std::size_t rawSize = lineBytes * std::size_t(source.height);
    const int rowsPerSegment = int(std::max<std::size_t>(1, kSegmentBytes / lineBytes));
    const int segmentCount = (source.height + rowsPerSegment - 1) / rowsPerSegment;
    const int threads =
        std::min(segmentCount, int(std::max(1u, std::thread::hardware_concurrency())));

    std::unique_ptr<std::uint8_t[]> filtered;
    std::vector<Segment> segments(static_cast<std::size_t>(segmentCount));
    try {
        filtered = std::make_unique_for_overwrite<std::uint8_t[]>(rawSize);
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (int i = 0; i < segmentCount; ++i) {
        segments[std::size_t(i)].y0 = i * rowsPerSegment;
        segments[std::size_t(i)].y1 = std::min(source.height, (i + 1) * rowsPerSegment);
    }

    std::atomic<int> nextSegment{0};
    const auto work = [&] {
        Compressor compressor(libdeflate_alloc_compressor(level));
        for (int i; (i = nextSegment.fetch_add(1)) < segmentCount;) {
            if (compressor)
                EncodeSegment(source, segments[std::size_t(i)], i + 1 == segmentCount,
                              filtered.get(), lineBytes, compressor.get());
        }
    };
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back(work);
        for (std::thread& t : workers)
            t.join();
    }

    std::vector<std::uint8_t> out;
    try {
        std::size_t total = 6;
        for (const Segment& seg : segments)
            total += seg.deflated.size();
        out.reserve(total);
        out.push_back(0x78); // deflate, 32 KiB window
        out.push_back(0x9C); // header check bits for the default level
        bool joined = true;
        for (const Segment& seg : segments) {
            joined = joined && seg.ok;
            out.insert(out.end(), seg.deflated.begin(), seg.deflated.end());
        }
        if (joined) {
            std::uint8_t adler[4];
            PutBigEndian(adler, libdeflate_adler32(1, filtered.get(), rawSize));
            out.insert(out.end(), adler, adler + 4);
            return out;
        }
        Compressor compressor(libdeflate_alloc_compressor(level));
        if (!compressor)
            return {};
        out.resize(libdeflate_zlib_compress_bound(compressor.get(), rawSize));
        out.resize(libdeflate_zlib_compress(compressor.get(), filtered.get(), rawSize, out.data(),
                                            out.size()));
        return out;
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace

QByteArray EncodePng(const PngSource& source, int level)
{
    if (!source.bits || source.width <= 0 || source.height <= 0 ||
        (source.channels != 3 && source.channels != 4))
        return {};
    const std::vector<std::uint8_t> packed = FilterAndCompress(source, std::clamp(level, 1, 12));
    if (packed.empty())
        return {};

    QByteArray out;
    out.reserve(qsizetype(packed.size() + packed.size() / kIdatChunk * 12 + 64));
    out.append("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t ihdr[13];
    PutBigEndian(ihdr, std::uint32_t(source.width));
    PutBigEndian(ihdr + 4, std::uint32_t(source.height));
    ihdr[8] = 8;                            // bits per sample
    ihdr[9] = source.channels == 4 ? 6 : 2; // RGBA or RGB
    ihdr[10] = 0;                           // deflate
    ihdr[11] = 0;                           // adaptive filtering
    ihdr[12] = 0;                           // not interlaced
    AppendChunk(out, "IHDR", ihdr, sizeof ihdr);
    for (std::size_t at = 0; at < packed.size(); at += kIdatChunk)
        AppendChunk(out, "IDAT", packed.data() + at, std::min(kIdatChunk, packed.size() - at));
    AppendChunk(out, "IEND", ihdr, 0); // libdeflate_crc32 answers 0 for a null buffer
    return out;
}

QByteArray EncodePng(const Bitmap32& image, int level)
{
    if (image.IsEmpty())
        return {};
    PngSource source;
    source.bits = image.bits();
    source.width = image.width();
    source.height = image.height();
    source.stride = image.stride();
    source.channels = image.bytesPerPixel();
    return EncodePng(source, level);
}
