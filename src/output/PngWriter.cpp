#include "output/PngWriter.h"

#include "imaging/Bitmap32.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <immintrin.h>
#include <libdeflate.h>
#include <memory>
#include <new>
#include <sched.h>
#include <system_error>
#include <thread>
#include <tmmintrin.h>
#include <vector>

namespace {

constexpr std::size_t kIdatChunk = std::size_t(1) << 20;
// Measured on screenshots and photos: 4 gave files 1-2 % smaller than the plain sum on
// screenshots and within 0.3 % on photos and noise.
constexpr int kMagnitudeCap = 4;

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

// Per-byte filter arithmetic, shared by the scalar edges of a row and the SSE2 body.
// a = left, b = up, c = up-left, each 0 outside the picture.
struct ScalarOps
{
    using V = int;
    static V Sub(V x, V p) { return std::uint8_t(x - p); }
    static V Average(V a, V b) { return (a + b) >> 1; }
    // Branch-free: pa = |b - c|, pb = |a - c|, pc = |a + b - 2c| are the distances of
    // a + b - c to a, b and c.
    static V Paeth(V a, V b, V c)
    {
        const int pa = std::abs(b - c);
        const int pb = std::abs(a - c);
        const int pc = std::abs(a + b - 2 * c);
        const int bc = pb <= pc ? b : c;
        return pa <= pb && pa <= pc ? a : bc;
    }
    // The filter choice minimises the bytes read as signed values, summed by magnitude
    // capped at kMagnitudeCap: past a few steps a byte costs about the same to compress
    // whatever its size, and the cap lets rows with more zeros win.
    static std::uint64_t Magnitude(V v)
    {
        return std::min<std::uint64_t>(kMagnitudeCap, std::uint64_t(v < 128 ? v : 256 - v));
    }
};

struct Sse2Ops
{
    using V = __m128i;
    static constexpr std::size_t kWidth = 16;
    static V Load(const std::uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const V*>(p)); }
    static void Store(std::uint8_t* p, V v) { _mm_storeu_si128(reinterpret_cast<V*>(p), v); }
    static V Sub(V x, V p) { return _mm_sub_epi8(x, p); }
    static V AbsDiff(V x, V y) { return _mm_or_si128(_mm_subs_epu8(x, y), _mm_subs_epu8(y, x)); }
    static V LessEqual(V x, V y) { return _mm_cmpeq_epi8(_mm_min_epu8(x, y), x); }
    static V Select(V mask, V x, V y)
    {
        return _mm_or_si128(_mm_and_si128(mask, x), _mm_andnot_si128(mask, y));
    }
    // The rounding average rounds up where a + b is odd; the filter rounds down.
    static V Average(V a, V b)
    {
        return _mm_sub_epi8(_mm_avg_epu8(a, b),
                            _mm_and_si128(_mm_xor_si128(a, b), _mm_set1_epi8(1)));
    }
    // Paeth in bytes: a + b - 2c = (b - c) + (a - c). With opposite signs its magnitude
    // is |pa - pb|; with equal signs it is pa + pb, which decides exactly as max(pa, pb)
    // does and cannot overflow a byte.
    static V Paeth(V a, V b, V c)
    {
        const V zero = _mm_setzero_si128();
        const V pa = AbsDiff(b, c);
        const V pb = AbsDiff(a, c);
        const V opposite = _mm_xor_si128(_mm_cmpeq_epi8(_mm_subs_epu8(b, c), zero),
                                         _mm_cmpeq_epi8(_mm_subs_epu8(a, c), zero));
        const V pc = Select(opposite, AbsDiff(pa, pb), _mm_max_epu8(pa, pb));
        const V useA = _mm_and_si128(LessEqual(pa, pb), LessEqual(pa, pc));
        return Select(useA, a, Select(LessEqual(pb, pc), b, c));
    }
    // Sum of min(v, -v, cap) per byte: the capped magnitude of the byte read as a signed
    // value.
    static V AddMagnitudes(V sum, V v)
    {
        const V zero = _mm_setzero_si128();
        const V magnitude = _mm_min_epu8(v, _mm_sub_epi8(zero, v));
        return _mm_add_epi64(
            sum, _mm_sad_epu8(_mm_min_epu8(magnitude, _mm_set1_epi8(kMagnitudeCap)), zero));
    }
    static std::uint64_t Total(V sum)
    {
        return std::uint64_t(_mm_cvtsi128_si64(sum)) +
               std::uint64_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sum, sum)));
    }
};

template <Filter F, class Ops>
typename Ops::V Filtered(typename Ops::V x, typename Ops::V a, typename Ops::V b, typename Ops::V c)
{
    if constexpr (F == FilterNone)
        return x;
    else if constexpr (F == FilterSub)
        return Ops::Sub(x, a);
    else if constexpr (F == FilterUp)
        return Ops::Sub(x, b);
    else if constexpr (F == FilterAverage)
        return Ops::Sub(x, Ops::Average(a, b));
    else
        return Ops::Sub(x, Ops::Paeth(a, b, c));
}

// Walks a row in three parts: the first pixel (no left neighbours), whole vectors, and
// the bytes after the last whole vector. body(i) handles the vector at i, edge(i, x, a, b,
// c) one byte. The vectors start at bodyFrom (at least bpp), the bytes before it being
// someone else's.
template <class Body, class Edge>
void ForEachPosition(const std::uint8_t* raw, const std::uint8_t* up, std::size_t n,
                     std::size_t bpp, std::size_t bodyFrom, Body body, Edge edge)
{
    for (std::size_t i = 0; i < bpp; ++i)
        edge(i, raw[i], 0, up[i], 0);
    std::size_t i = bodyFrom;
    for (; i + Sse2Ops::kWidth <= n; i += Sse2Ops::kWidth)
        body(i);
    for (; i < n; ++i)
        edge(i, raw[i], raw[i - bpp], up[i], up[i - bpp]);
}

bool HasAvx2()
{
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

#define VELLUMO_AVX2 __attribute__((target("avx2"), always_inline)) inline

// The SSE2 operations on 32 bytes at a time; only for functions built for AVX2.
struct Avx2Ops
{
    using V = __m256i;
    static constexpr std::size_t kWidth = 32;
    VELLUMO_AVX2 static V Load(const std::uint8_t* p)
    {
        return _mm256_loadu_si256(reinterpret_cast<const V*>(p));
    }
    VELLUMO_AVX2 static V AbsDiff(V x, V y)
    {
        return _mm256_or_si256(_mm256_subs_epu8(x, y), _mm256_subs_epu8(y, x));
    }
    VELLUMO_AVX2 static V LessEqual(V x, V y)
    {
        return _mm256_cmpeq_epi8(_mm256_min_epu8(x, y), x);
    }
    VELLUMO_AVX2 static V Select(V mask, V x, V y) { return _mm256_blendv_epi8(y, x, mask); }
    VELLUMO_AVX2 static V Average(V a, V b)
    {
        return _mm256_sub_epi8(_mm256_avg_epu8(a, b),
                               _mm256_and_si256(_mm256_xor_si256(a, b), _mm256_set1_epi8(1)));
    }
    VELLUMO_AVX2 static V Paeth(V a, V b, V c)
    {
        const V zero = _mm256_setzero_si256();
        const V pa = AbsDiff(b, c);
        const V pb = AbsDiff(a, c);
        const V opposite = _mm256_xor_si256(_mm256_cmpeq_epi8(_mm256_subs_epu8(b, c), zero),
                                            _mm256_cmpeq_epi8(_mm256_subs_epu8(a, c), zero));
        const V pc = Select(opposite, AbsDiff(pa, pb), _mm256_max_epu8(pa, pb));
        const V useA = _mm256_and_si256(LessEqual(pa, pb), LessEqual(pa, pc));
        return Select(useA, a, Select(LessEqual(pb, pc), b, c));
    }
    VELLUMO_AVX2 static V AddMagnitudes(V sum, V v)
    {
        const V zero = _mm256_setzero_si256();
        const V magnitude = _mm256_min_epu8(v, _mm256_sub_epi8(zero, v));
        return _mm256_add_epi64(
            sum,
            _mm256_sad_epu8(_mm256_min_epu8(magnitude, _mm256_set1_epi8(kMagnitudeCap)), zero));
    }
    VELLUMO_AVX2 static std::uint64_t Total(V sum)
    {
        alignas(32) std::uint64_t lanes[4];
        _mm256_store_si256(reinterpret_cast<V*>(lanes), sum);
        return lanes[0] + lanes[1] + lanes[2] + lanes[3];
    }
};

// Where whole 32-byte vectors after the first pixel of a row end.
std::size_t Avx2BodyEnd(std::size_t n, std::size_t bpp)
{
    return bpp + (n - bpp) / Avx2Ops::kWidth * Avx2Ops::kWidth;
}

// Filters the bytes [from, to) of a row, whole vectors of 32; from >= bpp.
template <Filter F>
__attribute__((target("avx2"))) void
ApplyFilterAvx2(const std::uint8_t* raw, const std::uint8_t* up, std::size_t from, std::size_t to,
                std::size_t bpp, std::uint8_t* dst)
{
    using O = Avx2Ops;
    for (std::size_t i = from; i < to; i += O::kWidth) {
        const O::V x = O::Load(raw + i);
        const O::V a = O::Load(raw + i - bpp);
        const O::V b = O::Load(up + i);
        O::V predicted;
        if constexpr (F == FilterSub)
            predicted = a;
        else if constexpr (F == FilterUp)
            predicted = b;
        else if constexpr (F == FilterAverage)
            predicted = O::Average(a, b);
        else
            predicted = O::Paeth(a, b, O::Load(up + i - bpp));
        _mm256_storeu_si256(reinterpret_cast<O::V*>(dst + i), _mm256_sub_epi8(x, predicted));
    }
}

// Adds the costs of the bytes [from, to) of a row, whole vectors of 32; from >= bpp.
__attribute__((target("avx2"))) void AddCostsAvx2(const std::uint8_t* raw, const std::uint8_t* up,
                                                  std::size_t from, std::size_t to, std::size_t bpp,
                                                  std::array<std::uint64_t, 5>& costs)
{
    using O = Avx2Ops;
    O::V none = _mm256_setzero_si256(), sub = none, upSum = none, average = none, paeth = none;
    for (std::size_t i = from; i < to; i += O::kWidth) {
        const O::V x = O::Load(raw + i);
        const O::V a = O::Load(raw + i - bpp);
        const O::V b = O::Load(up + i);
        const O::V c = O::Load(up + i - bpp);
        none = O::AddMagnitudes(none, x);
        sub = O::AddMagnitudes(sub, _mm256_sub_epi8(x, a));
        upSum = O::AddMagnitudes(upSum, _mm256_sub_epi8(x, b));
        average = O::AddMagnitudes(average, _mm256_sub_epi8(x, O::Average(a, b)));
        paeth = O::AddMagnitudes(paeth, _mm256_sub_epi8(x, O::Paeth(a, b, c)));
    }
    costs[FilterNone] += O::Total(none);
    costs[FilterSub] += O::Total(sub);
    costs[FilterUp] += O::Total(upSum);
    costs[FilterAverage] += O::Total(average);
    costs[FilterPaeth] += O::Total(paeth);
}

#undef VELLUMO_AVX2

template <Filter F>
void ApplyFilter(const std::uint8_t* raw, const std::uint8_t* up, std::size_t n, std::size_t bpp,
                 std::uint8_t* dst)
{
    using O = Sse2Ops;
    std::size_t bodyFrom = bpp;
    if (n > bpp && HasAvx2()) {
        bodyFrom = Avx2BodyEnd(n, bpp);
        ApplyFilterAvx2<F>(raw, up, bpp, bodyFrom, bpp, dst);
    }
    ForEachPosition(
        raw, up, n, bpp, bodyFrom,
        [&](std::size_t i) {
            O::Store(dst + i, Filtered<F, O>(O::Load(raw + i), O::Load(raw + i - bpp),
                                             O::Load(up + i), O::Load(up + i - bpp)));
        },
        [&](std::size_t i, int x, int a, int b, int c) {
            dst[i] = std::uint8_t(Filtered<F, ScalarOps>(x, a, b, c));
        });
}

// The absolute sums of all five filters in one pass, indexed by filter.
std::array<std::uint64_t, 5> FilterCosts(const std::uint8_t* raw, const std::uint8_t* up,
                                         std::size_t n, std::size_t bpp)
{
    using O = Sse2Ops;
    O::V sums[5];
    std::fill(std::begin(sums), std::end(sums), _mm_setzero_si128());
    std::array<std::uint64_t, 5> edges = {};
    // Where the CPU has it, AVX2 takes the whole 32-byte vectors after the first pixel and
    // the SSE2 and byte paths the rest.
    std::size_t bodyFrom = bpp;
    if (n > bpp && HasAvx2()) {
        bodyFrom = Avx2BodyEnd(n, bpp);
        AddCostsAvx2(raw, up, bpp, bodyFrom, bpp, edges);
    }
    ForEachPosition(
        raw, up, n, bpp, bodyFrom,
        [&](std::size_t i) {
            const O::V x = O::Load(raw + i);
            const O::V a = O::Load(raw + i - bpp);
            const O::V b = O::Load(up + i);
            const O::V c = O::Load(up + i - bpp);
            sums[FilterNone] = O::AddMagnitudes(sums[FilterNone], x);
            sums[FilterSub] = O::AddMagnitudes(sums[FilterSub], Filtered<FilterSub, O>(x, a, b, c));
            sums[FilterUp] = O::AddMagnitudes(sums[FilterUp], Filtered<FilterUp, O>(x, a, b, c));
            sums[FilterAverage] =
                O::AddMagnitudes(sums[FilterAverage], Filtered<FilterAverage, O>(x, a, b, c));
            sums[FilterPaeth] =
                O::AddMagnitudes(sums[FilterPaeth], Filtered<FilterPaeth, O>(x, a, b, c));
        },
        [&](std::size_t, int x, int a, int b, int c) {
            using S = ScalarOps;
            edges[FilterNone] += S::Magnitude(x);
            edges[FilterSub] += S::Magnitude(Filtered<FilterSub, S>(x, a, b, c));
            edges[FilterUp] += S::Magnitude(Filtered<FilterUp, S>(x, a, b, c));
            edges[FilterAverage] += S::Magnitude(Filtered<FilterAverage, S>(x, a, b, c));
            edges[FilterPaeth] += S::Magnitude(Filtered<FilterPaeth, S>(x, a, b, c));
        });
    for (std::size_t f = 0; f < edges.size(); ++f)
        edges[f] += O::Total(sums[f]);
    return edges;
}

bool HasSsse3()
{
    static const bool has = __builtin_cpu_supports("ssse3");
    return has;
}

// BGR to RGB from pixel `from` on.
void ConvertBgr(const std::uint8_t* s, std::size_t from, std::size_t n, std::uint8_t* dst)
{
    for (std::size_t i = from; i < n; ++i) {
        dst[i * 3] = s[i * 3 + 2];
        dst[i * 3 + 1] = s[i * 3 + 1];
        dst[i * 3 + 2] = s[i * 3];
    }
}

// Five pixels per shuffle; each store's sixteenth byte is rewritten by the next one.
__attribute__((target("ssse3"))) void ConvertBgrSsse3(const std::uint8_t* s, std::size_t n,
                                                      std::uint8_t* dst)
{
    const __m128i swap = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    std::size_t i = 0;
    for (; i * 3 + 16 <= n * 3; i += 5) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + i * 3));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(dst + i * 3), _mm_shuffle_epi8(v, swap));
    }
    ConvertBgr(s, i, n, dst);
}

// BGRA to RGBA, as words so that the loop vectorises with plain SSE2.
void ConvertBgra(const std::uint8_t* s, std::size_t n, std::uint8_t* dst)
{
    for (std::size_t i = 0; i < n; ++i) {
        std::uint32_t v;
        std::memcpy(&v, s + i * 4, 4);
        v = (v & 0xFF00FF00u) | ((v >> 16) & 0xFFu) | ((v & 0xFFu) << 16);
        std::memcpy(dst + i * 4, &v, 4);
    }
}

// Filters a band of rows. Each worker converts the row above its band itself, so bands
// need nothing from one another.
class RowFilter
{
public:
    explicit RowFilter(const PngSource& source)
        : m_src(source), m_bpp(std::size_t(source.channels)),
          m_rowBytes(std::size_t(source.width) * m_bpp), m_prior(m_rowBytes, 0), m_raw(m_rowBytes)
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
    void convert(int y, std::uint8_t* dst) const
    {
        const std::uint8_t* s = m_src.bits + std::size_t(y) * std::size_t(m_src.stride);
        if (m_bpp == 4)
            ConvertBgra(s, std::size_t(m_src.width), dst);
        else if (HasSsse3())
            ConvertBgrSsse3(s, std::size_t(m_src.width), dst);
        else
            ConvertBgr(s, 0, std::size_t(m_src.width), dst);
    }

    // Writes the filter byte and the row filtered with the least absolute sum; ties go
    // to Up, then Sub, the filters that flat screen areas favour.
    void filterRow(std::uint8_t* out)
    {
        static constexpr std::array<Filter, 5> order = {FilterUp, FilterSub, FilterNone,
                                                        FilterAverage, FilterPaeth};
        const std::uint8_t* raw = m_raw.data();
        const std::uint8_t* up = m_prior.data();
        const std::array<std::uint64_t, 5> costs = FilterCosts(raw, up, m_rowBytes, m_bpp);
        Filter best = order[0];
        for (Filter f : order)
            if (costs[f] < costs[best])
                best = f;
        out[0] = best;
        std::uint8_t* dst = out + 1;
        switch (best) {
        case FilterNone:
            std::memcpy(dst, raw, m_rowBytes);
            break;
        case FilterSub:
            ApplyFilter<FilterSub>(raw, up, m_rowBytes, m_bpp, dst);
            break;
        case FilterUp:
            ApplyFilter<FilterUp>(raw, up, m_rowBytes, m_bpp, dst);
            break;
        case FilterAverage:
            ApplyFilter<FilterAverage>(raw, up, m_rowBytes, m_bpp, dst);
            break;
        case FilterPaeth:
            ApplyFilter<FilterPaeth>(raw, up, m_rowBytes, m_bpp, dst);
            break;
        }
    }

    const PngSource& m_src;
    std::size_t m_bpp;
    std::size_t m_rowBytes;
    std::vector<std::uint8_t> m_prior;
    std::vector<std::uint8_t> m_raw;
};

// A band of rows that one worker filters and compresses on its own.
struct Segment
{
    int y0 = 0;
    int y1 = 0;
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t rawSize = 0;
    bool ok = false;
};

using Compressor = std::unique_ptr<libdeflate_compressor, CompressorDeleter>;

// What zlib's adler32_combine computes: the checksum of A followed by B from those of A
// and B and the length of B.
std::uint32_t CombineAdler(std::uint32_t first, std::uint32_t second, std::size_t secondSize)
{
    constexpr std::uint32_t base = 65521;
    const std::uint32_t rem = std::uint32_t(secondSize % base);
    std::uint32_t sum1 = first & 0xFFFF;
    std::uint32_t sum2 = std::uint32_t((std::uint64_t(rem) * sum1) % base);
    sum1 += (second & 0xFFFF) + base - 1;
    sum2 += (first >> 16) + (second >> 16) + base - rem;
    sum1 %= base;
    sum2 %= base;
    return sum1 | sum2 << 16;
}

// Non-final stored blocks (the last one final when asked): always joinable, used when a
// piece does not compress into its buffer.
void StoreBlocks(const std::uint8_t* data, std::size_t size, bool last,
                 std::vector<std::uint8_t>& out)
{
    constexpr std::size_t maxBlock = 0xFFFF;
    out.clear();
    out.reserve(size + (size / maxBlock + 1) * 5);
    std::size_t at = 0;
    do {
        const std::size_t n = std::min(maxBlock, size - at);
        const bool final = last && at + n == size;
        const std::uint8_t head[5] = {std::uint8_t(final ? 1 : 0), std::uint8_t(n),
                                      std::uint8_t(n >> 8), std::uint8_t(~n),
                                      std::uint8_t(~n >> 8)};
        out.insert(out.end(), head, head + 5);
        out.insert(out.end(), data + at, data + at + n);
        at += n;
    } while (at < size);
}

// The window of deflate: how far back a match may reach.
constexpr std::size_t kWindowBytes = 32768;

// One worker's state: its compressor and a segment-sized buffer that stays in cache
// between filtering and compressing.
class SegmentEncoder
{
public:
    // Throws std::bad_alloc when memory runs out.
    SegmentEncoder(const PngSource& source, int level, std::size_t lineBytes, int maxRows)
        : m_source(source), m_compressor(libdeflate_alloc_compressor(level)),
          m_lineBytes(lineBytes), m_historyRows(int((kWindowBytes + lineBytes - 1) / lineBytes)),
          m_filtered(std::make_unique_for_overwrite<std::uint8_t[]>(
              lineBytes * std::size_t(maxRows + m_historyRows)))
    {
        if (!m_compressor)
            throw std::bad_alloc();
        m_deflatedSize = libdeflate_deflate_compress_bound(m_compressor.get(),
                                                           lineBytes * std::size_t(maxRows)) +
                         LIBDEFLATE_SYNC_FLUSH_EXTRA;
        m_deflated = std::make_unique_for_overwrite<std::uint8_t[]>(m_deflatedSize);
    }

    // Filters and compresses one segment into a raw deflate stream. Every segment but the
    // last ends with a sync flush (no final block, byte aligned), so the pieces concatenate
    // into one stream. The rows before the segment are filtered again as its history, so
    // that matches reach back into them as they would in one stream.
    void encode(Segment& seg, bool last)
    {
        const int from = std::max(0, seg.y0 - m_historyRows);
        const std::size_t history = std::size_t(seg.y0 - from) * m_lineBytes;
        const std::uint8_t* data = m_filtered.get() + history;
        seg.rawSize = std::size_t(seg.y1 - seg.y0) * m_lineBytes;
        RowFilter(m_source).run(from, seg.y1, m_filtered.get());
        seg.adler = libdeflate_adler32(1, data, seg.rawSize);
        const std::size_t n = libdeflate_deflate_compress_part(
            m_compressor.get(), data, seg.rawSize, history, last, m_deflated.get(), m_deflatedSize);
        if (n == 0)
            StoreBlocks(data, seg.rawSize, last, seg.deflated);
        else
            seg.deflated.assign(m_deflated.get(), m_deflated.get() + n);
        seg.ok = true;
    }

private:
    const PngSource& m_source;
    Compressor m_compressor;
    std::size_t m_lineBytes;
    int m_historyRows;
    std::unique_ptr<std::uint8_t[]> m_filtered;
    std::size_t m_deflatedSize = 0;
    std::unique_ptr<std::uint8_t[]> m_deflated;
};

// The processors this thread may run on, which a CPU mask can make fewer than the machine
// has; more workers than that only evict one another's segments from the caches.
int UsableCpus()
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    return int(std::max(1u, std::thread::hardware_concurrency()));
}

// Rows per independently compressed segment. Several segments per processor keep every
// one busy to the end though rows differ in cost; segments stay large enough that the
// dictionary restarts cost little.
int SegmentRows(std::size_t lineBytes, int height, int cpus)
{
    constexpr std::size_t minBytes = std::size_t(256) << 10;
    constexpr std::size_t maxBytes = std::size_t(1) << 20;
    constexpr std::size_t perCpu = 3;
    const std::size_t total = lineBytes * std::size_t(height);
    const std::size_t bytes = std::clamp(total / (std::size_t(cpus) * perCpu), minBytes, maxBytes);
    return int(std::clamp<std::size_t>(bytes / lineBytes, 1, std::size_t(height)));
}

// The filtered picture compressed in segments that worker threads filter and compress
// independently; joined, the pieces form one deflate stream. Empty on failure.
std::vector<Segment> FilterAndCompress(const PngSource& source, int level)
{
    const std::size_t lineBytes = std::size_t(source.width) * std::size_t(source.channels) + 1;
    const int cpus = UsableCpus();
    const int rowsPerSegment = SegmentRows(lineBytes, source.height, cpus);
    const int segmentCount = (source.height + rowsPerSegment - 1) / rowsPerSegment;
    // A worker costs its own compressor and buffers, which fresh pages make expensive:
    // small pictures get fewer of them.
    constexpr std::size_t bytesPerThread = std::size_t(512) << 10;
    const int threads = std::min(
        {segmentCount, cpus,
         int(std::max<std::size_t>(1, lineBytes * std::size_t(source.height) / bytesPerThread))});

    std::vector<Segment> segments;
    try {
        segments.resize(static_cast<std::size_t>(segmentCount));
    } catch (const std::bad_alloc&) {
        return {};
    }
    for (int i = 0; i < segmentCount; ++i) {
        segments[std::size_t(i)].y0 = i * rowsPerSegment;
        segments[std::size_t(i)].y1 = std::min(source.height, (i + 1) * rowsPerSegment);
    }

    // Every large buffer is made here, not on the workers: memory a worker allocates lives
    // in its own heap arena, whose free top the program can never hand back once idle.
    std::vector<std::unique_ptr<SegmentEncoder>> encoders;
    try {
        for (int t = 0; t < threads; ++t)
            encoders.push_back(
                std::make_unique<SegmentEncoder>(source, level, lineBytes, rowsPerSegment));
        const std::size_t bound =
            libdeflate_deflate_compress_bound(nullptr, lineBytes * std::size_t(rowsPerSegment)) +
            LIBDEFLATE_SYNC_FLUSH_EXTRA;
        for (Segment& seg : segments)
            seg.deflated.reserve(bound);
    } catch (const std::bad_alloc&) {
        if (encoders.empty())
            return {};
    }

    std::atomic<int> nextSegment{0};
    const auto work = [&](SegmentEncoder& encoder) {
        try {
            for (int i; (i = nextSegment.fetch_add(1)) < segmentCount;)
                encoder.encode(segments[std::size_t(i)], i + 1 == segmentCount);
        } catch (const std::bad_alloc&) {
            // The segments left unencoded fail the whole picture below.
        }
    };
    // This thread takes segments too, so a thread that cannot be started (a process
    // limit) only costs speed; the counter hands out every segment exactly once.
    std::vector<std::thread> workers;
    for (std::size_t t = 1; t < encoders.size(); ++t) {
        try {
            workers.emplace_back(work, std::ref(*encoders[t]));
        } catch (const std::system_error&) {
            break;
        }
    }
    work(*encoders[0]);
    for (std::thread& t : workers)
        t.join();

    for (const Segment& seg : segments)
        if (!seg.ok)
            return {};
    return segments;
}

// Appends a zlib stream given in pieces as IDAT chunks of kIdatChunk bytes (the last one
// shorter): the same chunks as for the stream in one buffer, without making that buffer.
class IdatWriter
{
public:
    IdatWriter(QByteArray& out, std::size_t streamSize) : m_out(out), m_left(streamSize) {}

    void Append(const std::uint8_t* data, std::size_t size)
    {
        while (size > 0) {
            if (m_room == 0)
                Open();
            const std::size_t n = std::min(size, m_room);
            m_out.append(reinterpret_cast<const char*>(data), qsizetype(n));
            m_crc = libdeflate_crc32(m_crc, data, n);
            data += n;
            size -= n;
            m_room -= n;
            if (m_room == 0)
                Close();
        }
    }

private:
    void Open()
    {
        m_room = std::min(kIdatChunk, m_left);
        m_left -= m_room;
        std::uint8_t head[8];
        PutBigEndian(head, std::uint32_t(m_room));
        std::memcpy(head + 4, "IDAT", 4);
        m_crc = libdeflate_crc32(0, head + 4, 4);
        m_out.append(reinterpret_cast<const char*>(head), 8);
    }
    void Close()
    {
        std::uint8_t tail[4];
        PutBigEndian(tail, m_crc);
        m_out.append(reinterpret_cast<const char*>(tail), 4);
    }

    QByteArray& m_out;
    std::size_t m_left;
    std::size_t m_room = 0;
    std::uint32_t m_crc = 0;
};

} // namespace

QByteArray EncodePng(const PngSource& source, int level)
{
    if (!source.bits || source.width <= 0 || source.height <= 0 ||
        (source.channels != 3 && source.channels != 4))
        return {};
    const std::vector<Segment> segments = FilterAndCompress(source, std::clamp(level, 1, 12));
    if (segments.empty())
        return {};
    // The zlib stream: header, the joined segments, the checksum of the raw rows.
    std::size_t streamSize = 6;
    std::uint32_t adler = 1;
    for (const Segment& seg : segments) {
        streamSize += seg.deflated.size();
        adler = CombineAdler(adler, seg.adler, seg.rawSize);
    }

    QByteArray out;
    out.reserve(qsizetype(streamSize + (streamSize / kIdatChunk + 1) * 12 + 64));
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
    IdatWriter idat(out, streamSize);
    const std::uint8_t zlibHeader[2] = {0x78, 0x9C}; // deflate, 32 KiB window, default level
    idat.Append(zlibHeader, 2);
    for (const Segment& seg : segments)
        idat.Append(seg.deflated.data(), seg.deflated.size());
    std::uint8_t tail[4];
    PutBigEndian(tail, adler);
    idat.Append(tail, 4);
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
