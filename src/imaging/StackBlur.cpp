#include "imaging/StackBlur.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace stackblur {

ExactDivider::ExactDivider(std::uint32_t divisor, std::uint32_t maxNumerator)
{
    if (divisor == 0)
        return;
    // The smallest shift whose rounded-up reciprocal errs by less than one step over the
    // whole numerator range: n * e < 2^s keeps floor(n * m / 2^s) == floor(n / d).
    for (int shift = 0; shift < 64; ++shift) {
        const std::uint64_t power = std::uint64_t(1) << shift;
        const std::uint64_t multiplier = (power + divisor - 1) / divisor;
        const std::uint64_t error = multiplier * divisor - power;
        if (std::uint64_t(maxNumerator) * error < power) {
            if (multiplier >> 32)
                return;
            m_multiplier = multiplier;
            m_shift = shift;
            m_valid = true;
            return;
        }
    }
}

namespace {

constexpr int kMaxThreads = 8;
// Below this many bytes per band a thread costs more than it saves.
constexpr std::int64_t kBytesPerThread = std::int64_t(1) << 17;

struct FreeDeleter
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Buffer = std::unique_ptr<T[], FreeDeleter>;

template <typename T> Buffer<T> Allocate(std::size_t count)
{
    return Buffer<T>(static_cast<T*>(std::malloc(std::max<std::size_t>(count, 1) * sizeof(T))));
}

struct PlainDivider
{
    std::uint64_t divisor;
    std::uint32_t operator()(std::uint64_t n) const { return std::uint32_t(n / divisor); }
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

// Moves the window one sample on: every weight left of the new centre drops by one and
// every weight right of it grows by one.
template <typename Sum>
inline void Slide(Sum& sum, Sum& in, Sum& out, std::uint8_t leaving, std::uint8_t entering,
                  std::uint8_t next)
{
    sum -= out;
    out -= leaving;
    in += entering;
    sum += in;
    out += next;
    in -= next;
}

int WorkerCount(std::int64_t bytes)
{
    const unsigned hardware = std::max(1u, std::thread::hardware_concurrency());
    const std::int64_t wanted = bytes / kBytesPerThread;
    return int(std::clamp<std::int64_t>(wanted, 1, std::min<unsigned>(hardware, kMaxThreads)));
}

// Runs fn(begin, end) over `bands` slices of [0, total), slice bounds multiples of `align`.
// A thread that cannot be started runs its slice here instead.
template <typename Fn> void RunBands(int total, int bands, int align, const Fn& fn)
{
    const auto bound = [&](int b) {
        return b >= bands ? total : int(std::int64_t(total) * b / bands / align * align);
    };
    std::array<std::thread, kMaxThreads> workers;
    for (int b = 1; b < bands; ++b) {
        try {
            workers[b] = std::thread(fn, bound(b), bound(b + 1));
        } catch (...) {
            fn(bound(b), bound(b + 1));
        }
    }
    fn(0, bound(1));
    for (auto& worker : workers)
        if (worker.joinable())
            worker.join();
}

// Horizontal pass of rows [y0, y1): C channels of Bpp-byte pixels from src into the plane.
template <int C, int Bpp, typename Sum, typename Div>
void BlurRows(const std::uint8_t* src, int stride, int w, int r, const Div& div,
              std::uint8_t* plane, int y0, int y1)
{
    const Start<Sum> start(r, w);
    for (int y = y0; y < y1; ++y) {
        const std::uint8_t* row = src + std::size_t(y) * std::size_t(stride);
        std::uint8_t* dst = plane + std::size_t(y) * std::size_t(w) * C;
        Sum sum[C], in[C], out[C];
        for (int k = 0; k < C; ++k) {
            const Sum first = row[k];
            const Sum last = row[std::size_t(w - 1) * Bpp + k];
            sum[k] = start.headWeight * first + start.tailWeight * last;
            out[k] = start.r1 * first;
            in[k] = start.tail * last;
            for (int i = 1; i <= start.inside; ++i) {
                const Sum v = row[std::size_t(i) * Bpp + k];
                in[k] += v;
                sum[k] += (start.r1 - Sum(i)) * v;
            }
        }
        for (int x = 0; x < w; ++x) {
            const std::uint8_t* leaving = row + std::size_t(std::max(x - r, 0)) * Bpp;
            const std::uint8_t* entering = row + std::size_t(std::min(x + r + 1, w - 1)) * Bpp;
            const std::uint8_t* next = row + std::size_t(std::min(x + 1, w - 1)) * Bpp;
            for (int k = 0; k < C; ++k) {
                dst[x * C + k] = std::uint8_t(div(sum[k]));
                Slide(sum[k], in[k], out[k], leaving[k], entering[k], next[k]);
            }
        }
    }
}

// Vertical pass over plane elements [e0, e1) of every row, running down the rows with one
// set of sums per element so that every access is row-major.
template <Layout L, typename Sum, typename Div>
void BlurColumns(const std::uint8_t* plane, std::size_t rowLen, int h, int r, const Div& div,
                 Sum* sum, Sum* in, Sum* out, std::uint8_t* quotients, std::uint8_t* origin,
                 int stride, std::uint32_t rgb, int e0, int e1)
{
    const int n = e1 - e0;
    if (n <= 0)
        return;
    const auto planeRow = [&](int y) { return plane + std::size_t(y) * rowLen + e0; };
    sum += e0;
    in += e0;
    out += e0;
    quotients += e0;

    const Start<Sum> start(r, h);
    const std::uint8_t* first = planeRow(0);
    const std::uint8_t* last = planeRow(h - 1);
    for (int e = 0; e < n; ++e) {
        sum[e] = start.headWeight * first[e] + start.tailWeight * last[e];
        out[e] = start.r1 * first[e];
        in[e] = start.tail * last[e];
    }
    for (int i = 1; i <= start.inside; ++i) {
        const std::uint8_t* row = planeRow(i);
        const Sum weight = start.r1 - Sum(i);
        for (int e = 0; e < n; ++e) {
            in[e] += row[e];
            sum[e] += weight * row[e];
        }
    }

    for (int y = 0; y < h; ++y) {
        std::uint8_t* picture = origin + std::size_t(y) * std::size_t(stride);
        std::uint8_t* dst = L == Layout::Bgr24 ? picture + e0 : quotients;
        const std::uint8_t* leaving = planeRow(std::max(y - r, 0));
        const std::uint8_t* entering = planeRow(std::min(y + r + 1, h - 1));
        const std::uint8_t* next = planeRow(std::min(y + 1, h - 1));
        for (int e = 0; e < n; ++e) {
            dst[e] = std::uint8_t(div(sum[e]));
            Slide(sum[e], in[e], out[e], leaving[e], entering[e], next[e]);
        }
        if constexpr (L == Layout::Gray24) {
            std::uint8_t* p = picture + std::size_t(e0) * 3;
            for (int e = 0; e < n; ++e)
                p[e * 3] = p[e * 3 + 1] = p[e * 3 + 2] = quotients[e];
        } else if constexpr (L == Layout::Alpha32) {
            std::uint8_t* p = picture + std::size_t(e0) * 4;
            for (int e = 0; e < n; ++e) {
                const std::uint32_t word =
                    quotients[e] ? (std::uint32_t(quotients[e]) << 24) | rgb : 0;
                std::memcpy(p + e * 4, &word, 4);
            }
        }
    }
}

template <Layout L, typename Sum, typename Div>
void Run(std::uint8_t* bits, int stride, const Rect& region, int r, std::uint32_t rgb,
         const Div& div)
{
    constexpr int C = L == Layout::Bgr24 ? 3 : 1;
    constexpr int Bpp = L == Layout::Alpha32 ? 4 : 3;
    constexpr int Offset = L == Layout::Alpha32 ? 3 : 0;
    const int w = region.width();
    const int h = region.height();
    const std::size_t rowLen = std::size_t(w) * C;

    const auto plane = Allocate<std::uint8_t>(rowLen * std::size_t(h));
    const auto sum = Allocate<Sum>(rowLen);
    const auto in = Allocate<Sum>(rowLen);
    const auto out = Allocate<Sum>(rowLen);
    const auto quotients = Allocate<std::uint8_t>(rowLen);
    if (!plane || !sum || !in || !out || !quotients)
        return;

    std::uint8_t* origin =
        bits + std::size_t(region.top) * std::size_t(stride) + std::size_t(region.left) * Bpp;
    const int workers = WorkerCount(std::int64_t(rowLen) * h);

    RunBands(h, workers, 1, [&](int y0, int y1) {
        BlurRows<C, Bpp, Sum>(origin + Offset, stride, w, r, div, plane.get(), y0, y1);
    });
    // Column bands start on cache-line multiples so that threads never share a line.
    RunBands(int(rowLen), workers, 64, [&](int e0, int e1) {
        BlurColumns<L>(plane.get(), rowLen, h, r, div, sum.get(), in.get(), out.get(),
                       quotients.get(), origin, stride, rgb & 0xFFFFFFu, e0, e1);
    });
}

template <typename Sum, typename Div>
void Dispatch(std::uint8_t* bits, int stride, const Rect& region, int r, Layout layout,
              std::uint32_t rgb, const Div& div)
{
    switch (layout) {
    case Layout::Bgr24:
        Run<Layout::Bgr24, Sum>(bits, stride, region, r, rgb, div);
        break;
    case Layout::Gray24:
        Run<Layout::Gray24, Sum>(bits, stride, region, r, rgb, div);
        break;
    case Layout::Alpha32:
        Run<Layout::Alpha32, Sum>(bits, stride, region, r, rgb, div);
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
    // 32-bit sums hold 255 * (r + 1)^2 up to radius 4094; the multiplier needs less.
    if (r <= 1023) {
        const ExactDivider div(std::uint32_t(divisor), std::uint32_t(255 * divisor));
        if (div.valid()) {
            Dispatch<std::uint32_t>(bits, stride, region, r, layout, rgb, div);
            return;
        }
    }
    Dispatch<std::uint64_t>(bits, stride, region, r, layout, rgb, PlainDivider{divisor});
}

} // namespace stackblur
