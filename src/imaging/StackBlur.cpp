#include "imaging/StackBlur.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

// Both passes run the same sliding window down the rows of a byte array, one set of sums
// per lane (byte of a row), so that every access is row-major and the arithmetic runs on
// vectors. The column pass reads the plane of row results directly; the row pass first
// turns a tile of rows on its side, so that their samples at one column form one row.
namespace stackblur {
namespace {

constexpr int kMaxThreads = 8;
// Below this many bytes per band a thread costs more than it saves.
constexpr std::int64_t kBytesPerThread = std::int64_t(1) << 17;
// Lanes of a row-pass tile: 16 rows of three channels or 48 rows of one, six vectors.
constexpr int kTileLanes = 48;

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Buffer = std::unique_ptr<T[], FreeDeleter>;

template <typename T> Buffer<T> Allocate(std::size_t count)
{
    return Buffer<T>(static_cast<T*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(T))));
}

// Moves the window one sample on: every weight left of the new centre drops by one and
// every weight right of it grows by one.
template <typename Sum>
inline void Slide(Sum& sum, Sum& in, Sum& out, Sum leaving, Sum entering, Sum next)
{
    sum -= out;
    out -= leaving;
    in += entering;
    sum += in;
    out += next;
    in -= next;
}

// One output row and one window step for n lanes of 31-bit sums.
void FastStepScalar(std::int32_t* sum, std::int32_t* in, std::int32_t* out,
                    const std::uint8_t* leaving, const std::uint8_t* entering,
                    const std::uint8_t* next, std::uint8_t* quotients, int n,
                    const ExactDivider& div)
{
    for (int e = 0; e < n; ++e) {
        quotients[e] = std::uint8_t(div(sum[e]));
        Slide<std::int32_t>(sum[e], in[e], out[e], leaving[e], entering[e], next[e]);
    }
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline __m256i widen(const std::uint8_t* p)
{
    return _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
}

// The same, eight lanes at a time.
__attribute__((target("avx2"))) void FastStepAvx2(std::int32_t* sum, std::int32_t* in,
                                                  std::int32_t* out, const std::uint8_t* leaving,
                                                  const std::uint8_t* entering,
                                                  const std::uint8_t* next, std::uint8_t* quotients,
                                                  int n, const ExactDivider& div)
{
    const __m256 inverse = _mm256_set1_ps(div.inverse);
    const __m256i d = _mm256_set1_epi32(div.d);
    const __m256i one = _mm256_set1_epi32(1);
    // The low byte of each 32-bit lane to the front of its 128-bit half, then both halves
    // side by side.
    const __m256i lowBytes =
        _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12,
                         -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1);
    const __m256i joinHalves = _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0);
    int e = 0;
    for (; e + 8 <= n; e += 8) {
        __m256i s = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(sum + e));
        __m256i i = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + e));
        __m256i o = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(out + e));

        __m256i q = _mm256_cvttps_epi32(_mm256_mul_ps(_mm256_cvtepi32_ps(s), inverse));
        // q * d > s: one too many (a true comparison is -1)
        q = _mm256_add_epi32(q, _mm256_cmpgt_epi32(_mm256_mullo_epi32(q, d), s));
        // (q + 1) * d > s: right; else one too few
        const __m256i next1 = _mm256_add_epi32(q, one);
        q = _mm256_add_epi32(next1, _mm256_cmpgt_epi32(_mm256_mullo_epi32(next1, d), s));
        const __m256i packed =
            _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(q, lowBytes), joinHalves);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(quotients + e), _mm256_castsi256_si128(packed));

        const __m256i nx = widen(next + e);
        s = _mm256_sub_epi32(s, o);
        o = _mm256_sub_epi32(o, widen(leaving + e));
        i = _mm256_add_epi32(i, widen(entering + e));
        s = _mm256_add_epi32(s, i);
        o = _mm256_add_epi32(o, nx);
        i = _mm256_sub_epi32(i, nx);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(sum + e), s);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(in + e), i);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + e), o);
    }
    FastStepScalar(sum + e, in + e, out + e, leaving + e, entering + e, next + e, quotients + e,
                   n - e, div);
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

struct FastKernel
{
    using Sum = std::int32_t;
    using Divider = ExactDivider;
    static void Step(Sum* sum, Sum* in, Sum* out, const std::uint8_t* leaving,
                     const std::uint8_t* entering, const std::uint8_t* next,
                     std::uint8_t* quotients, int n, const Divider& div)
    {
#if defined(__x86_64__) || defined(__i386__)
        if (kHasAvx2) {
            FastStepAvx2(sum, in, out, leaving, entering, next, quotients, n, div);
            return;
        }
#endif
        FastStepScalar(sum, in, out, leaving, entering, next, quotients, n, div);
    }
};

// Radii whose sums outgrow 31 bits: 64-bit sums and plain division.
struct WideKernel
{
    using Sum = std::uint64_t;
    struct Divider
    {
        std::uint64_t d;
    };
    static void Step(Sum* sum, Sum* in, Sum* out, const std::uint8_t* leaving,
                     const std::uint8_t* entering, const std::uint8_t* next,
                     std::uint8_t* quotients, int n, const Divider& div)
    {
        for (int e = 0; e < n; ++e) {
            quotients[e] = std::uint8_t(sum[e] / div.d);
            Slide<Sum>(sum[e], in[e], out[e], leaving[e], entering[e], next[e]);
        }
    }
};

// Sums of the first output of a sequence v[0..n): the left half (weights r+1 .. 1) sees
// v[0] only; the right half reads v[1..r] with everything past the end repeating v[n-1].
template <typename Sum> struct Start
{
    Sum r1;         // r + 1
    Sum headWeight; // sum of the weights of i = -r .. 0
    int inside;     // right-half samples inside the sequence
    Sum tail;       // right-half samples past its end
    Sum tailWeight; // their summed weights

    Start(int r, int n)
        : r1(Sum(r) + 1), headWeight(r1 * (r1 + 1) / 2), inside(std::min(r, n - 1)),
          tail(Sum(r) - Sum(inside)), tailWeight(tail * (tail + 1) / 2)
    {
    }
};

template <typename Kernel> struct Sums
{
    typename Kernel::Sum* sum;
    typename Kernel::Sum* in;
    typename Kernel::Sum* out;
};

// Blurs `len` rows of n lanes down the rows. source(i) is row i; the quotients of row i go
// to target(i), after which finish(i) runs.
template <typename Kernel, typename Source, typename Target, typename Finish>
void BlurDown(int len, int n, int r, const typename Kernel::Divider& div, Sums<Kernel> s,
              const Source& source, const Target& target, const Finish& finish)
{
    using Sum = typename Kernel::Sum;
    const Start<Sum> start(r, len);
    const std::uint8_t* first = source(0);
    const std::uint8_t* last = source(len - 1);
    for (int e = 0; e < n; ++e) {
        s.sum[e] = start.headWeight * first[e] + start.tailWeight * last[e];
        s.out[e] = start.r1 * first[e];
        s.in[e] = start.tail * last[e];
    }
    for (int i = 1; i <= start.inside; ++i) {
        const std::uint8_t* row = source(i);
        const Sum weight = start.r1 - Sum(i);
        for (int e = 0; e < n; ++e) {
            s.in[e] += row[e];
            s.sum[e] += weight * row[e];
        }
    }
    for (int i = 0; i < len; ++i) {
        Kernel::Step(s.sum, s.in, s.out, source(std::max(i - r, 0)),
                     source(std::min(i + r + 1, len - 1)), source(std::min(i + 1, len - 1)),
                     target(i), n, div);
        finish(i);
    }
}

// Work space of one thread of the row pass.
template <typename Kernel> struct TileWork
{
    std::uint8_t* tile;      // w rows of kTileLanes samples
    std::uint8_t* quotients; // the same shape, results
    Sums<Kernel> sums;
};

// Copies the C channel bytes of one pixel. Three bytes move as one word when `spare` says
// that the fourth may be read and will be overwritten later: the next pixel of a row, or
// the next lane of a tile row.
template <int C> inline void MovePixel(std::uint8_t* dst, const std::uint8_t* src, bool spare)
{
    if constexpr (C == 3) {
        if (spare) {
            std::memcpy(dst, src, 4);
            return;
        }
    }
    std::memcpy(dst, src, C);
}

// Row pass over rows [y0, y1): C channels of Bpp-byte pixels from src into the plane.
template <typename Kernel, int C, int Bpp>
void BlurRows(const std::uint8_t* src, int stride, int w, int r,
              const typename Kernel::Divider& div, std::uint8_t* plane, int y0, int y1,
              const TileWork<Kernel>& work)
{
    constexpr int rowsPerTile = kTileLanes / C;
    for (int y = y0; y < y1; y += rowsPerTile) {
        const int rows = std::min(rowsPerTile, y1 - y);
        const int n = rows * C;
        for (int j = 0; j < rows; ++j) {
            const std::uint8_t* row = src + std::size_t(y + j) * std::size_t(stride);
            std::uint8_t* lane = work.tile + j * C;
            for (int x = 0; x < w; ++x)
                MovePixel<C>(lane + std::size_t(x) * kTileLanes, row + std::size_t(x) * Bpp,
                             x + 1 < w && j + 1 < rows);
        }
        BlurDown<Kernel>(
            w, n, r, div, work.sums, [&](int x) { return work.tile + std::size_t(x) * kTileLanes; },
            [&](int x) { return work.quotients + std::size_t(x) * kTileLanes; }, [](int) {});
        for (int j = 0; j < rows; ++j) {
            std::uint8_t* dst = plane + std::size_t(y + j) * std::size_t(w) * C;
            const std::uint8_t* lane = work.quotients + j * C;
            for (int x = 0; x < w; ++x)
                MovePixel<C>(dst + std::size_t(x) * C, lane + std::size_t(x) * kTileLanes,
                             x + 1 < w);
        }
    }
}

int WorkerCount(std::int64_t bytes)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t wanted = bytes / kBytesPerThread;
    return int(std::clamp<std::int64_t>(wanted, 1, std::min<unsigned>(hardware, kMaxThreads)));
}

// Runs fn(band, begin, end) over `bands` slices of [0, total), slice bounds multiples of
// `align`. A thread that cannot be started runs its slice here instead.
template <typename Fn> void RunBands(int total, int bands, int align, const Fn& fn)
{
    const auto bound = [&](int b) {
        return b >= bands ? total : int(std::int64_t(total) * b / bands / align * align);
    };
    std::array<std::thread, kMaxThreads> workers;
    for (int b = 1; b < bands; ++b) {
        try {
            workers[b] = std::thread(fn, b, bound(b), bound(b + 1));
        } catch (...) {
            fn(b, bound(b), bound(b + 1));
        }
    }
    fn(0, 0, bound(1));
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
}

template <Layout L, typename Kernel>
void Run(std::uint8_t* bits, int stride, const Rect& region, int r, std::uint32_t rgb,
         const typename Kernel::Divider& div)
{
    using Sum = typename Kernel::Sum;
    constexpr int C = L == Layout::Bgr24 ? 3 : 1;
    constexpr int Bpp = L == Layout::Alpha32 ? 4 : 3;
    constexpr int Offset = L == Layout::Alpha32 ? 3 : 0;
    const int w = region.width();
    const int h = region.height();
    const std::size_t rowLen = std::size_t(w) * C;
    const int workers = WorkerCount(std::int64_t(rowLen) * h);
    const std::size_t tileBytes = std::size_t(w) * kTileLanes;

    const auto plane = Allocate<std::uint8_t>(rowLen * std::size_t(h));
    const auto sums = Allocate<Sum>(rowLen * 3);
    const auto quotients = Allocate<std::uint8_t>(rowLen);
    const auto tiles = Allocate<std::uint8_t>(tileBytes * 2 * workers);
    const auto tileSums = Allocate<Sum>(std::size_t(kTileLanes) * 3 * workers);
    if (!plane || !sums || !quotients || !tiles || !tileSums)
        return;

    std::uint8_t* origin =
        bits + std::size_t(region.top) * std::size_t(stride) + std::size_t(region.left) * Bpp;

    RunBands(h, workers, 1, [&](int band, int y0, int y1) {
        Sum* s = tileSums.get() + std::size_t(band) * kTileLanes * 3;
        const TileWork<Kernel> work{tiles.get() + tileBytes * 2 * band,
                                    tiles.get() + tileBytes * (2 * band + 1),
                                    {s, s + kTileLanes, s + 2 * kTileLanes}};
        BlurRows<Kernel, C, Bpp>(origin + Offset, stride, w, r, div, plane.get(), y0, y1, work);
    });

    // Column bands start on cache-line multiples so that threads never share a line.
    RunBands(int(rowLen), workers, 64, [&](int, int e0, int e1) {
        if (e1 <= e0)
            return;
        const Sums<Kernel> s{sums.get() + e0, sums.get() + rowLen + e0,
                             sums.get() + 2 * rowLen + e0};
        std::uint8_t* q = quotients.get() + e0;
        const auto pictureRow = [&](int y) { return origin + std::size_t(y) * stride; };
        const auto source = [&](int y) { return plane.get() + std::size_t(y) * rowLen + e0; };
        const auto target = [&](int y) { return L == Layout::Bgr24 ? pictureRow(y) + e0 : q; };
        const auto finish = [&](int y) {
            if constexpr (L == Layout::Gray24) {
                std::uint8_t* p = pictureRow(y) + std::size_t(e0) * 3;
                for (int e = 0; e < e1 - e0; ++e)
                    p[e * 3] = p[e * 3 + 1] = p[e * 3 + 2] = q[e];
            } else if constexpr (L == Layout::Alpha32) {
                std::uint8_t* p = pictureRow(y) + std::size_t(e0) * 4;
                for (int e = 0; e < e1 - e0; ++e) {
                    const std::uint32_t word = q[e] ? (std::uint32_t(q[e]) << 24) | rgb : 0;
                    std::memcpy(p + e * 4, &word, 4);
                }
            }
        };
        BlurDown<Kernel>(h, e1 - e0, r, div, s, source, target, finish);
    });
}

template <typename Kernel>
void Dispatch(std::uint8_t* bits, int stride, const Rect& region, int r, Layout layout,
              std::uint32_t rgb, const typename Kernel::Divider& div)
{
    switch (layout) {
    case Layout::Bgr24:
        Run<Layout::Bgr24, Kernel>(bits, stride, region, r, rgb, div);
        break;
    case Layout::Gray24:
        Run<Layout::Gray24, Kernel>(bits, stride, region, r, rgb, div);
        break;
    case Layout::Alpha32:
        Run<Layout::Alpha32, Kernel>(bits, stride, region, r, rgb, div);
        break;
    }
}

} // namespace

void Blur(std::uint8_t* bits, int stride, const Rect& region, int radius, Layout layout,
          std::uint32_t rgb)
{
    if (!bits || radius < 1 || region.isEmpty())
        return;
    const int r = std::min(radius, kMaxRadius);
    const std::uint64_t divisor = (std::uint64_t(r) + 1) * (std::uint64_t(r) + 1);
    rgb &= 0x00FFFFFFu;
    if (r <= kMaxFastRadius)
        Dispatch<FastKernel>(bits, stride, region, r, layout, rgb,
                             ExactDivider(std::int32_t(divisor)));
    else
        Dispatch<WideKernel>(bits, stride, region, r, layout, rgb, {divisor});
}

} // namespace stackblur
