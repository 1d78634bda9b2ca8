/*
 * Each benchmark fills a picture with repeatable noise, then either blurs that one picture again
 * and again or copies it into a second buffer. Both report bytes as stride times height, so their
 * throughput figures compare directly. Sizes gives the blurs width, height and radius, while the
 * copy takes a pixel format in the third place. A picture that can't be allocated ends its
 * benchmark as skipped.
 */
#include "imaging/Bitmap32.h"

#include <cstring>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

// The four blurs over whole pictures at three radii, beside a plain copy of the same buffer
// as the yardstick: the blur should cost a small multiple of the copy whatever the radius.
namespace {

enum Routine
{
    Color,
    Gray,
    Image,
    Alpha,
};

Bitmap32 Noise(int w, int h, int format)
{
    Bitmap32 b;
    // On failure the bitmap goes back empty, which both callers test with IsEmpty before they time
    // anything.
    if (!b.Create(w, h, format))
        return b;
    // The fixed seed gives the same bytes in every run, so figures from different runs compare.
    std::mt19937 rng(42);
    const std::size_t size = std::size_t(b.stride()) * h;
    for (std::size_t i = 0; i < size; ++i)
        b.bits()[i] = std::uint8_t(rng());
    return b;
}

void BM_Blur(benchmark::State& state, Routine routine)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const int radius = int(state.range(2));
    // The alpha blur gets a picture with four channels; the other three work on 24-bit pixels.
    Bitmap32 b = Noise(w, h, routine == Alpha ? Bitmap32::Format32 : Bitmap32::Format24);
    if (b.IsEmpty()) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    // The picture isn't refilled between iterations, so each blur after the first starts from the
    // previous result.
    for (auto _ : state) {
        switch (routine) {
        case Color:
            b.StackBlurColor(b.rect(), radius);
            break;
        case Gray:
            b.StackBlurGray(b.rect(), radius);
            break;
        case Image:
            b.StackBlurImage(radius);
            break;
        case Alpha:
            b.StackBlurAlpha(b.rect(), radius, 0x000000);
            break;
        }
        benchmark::DoNotOptimize(b.bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * b.stride() * h);
}

void BM_Copy(benchmark::State& state)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    // The third argument is a pixel format here, not a radius as in BM_Blur.
    const int format = int(state.range(2));
    const Bitmap32 source = Noise(w, h, format);
    Bitmap32 target;
    if (source.IsEmpty() || !target.Create(w, h, format)) {
        state.SkipWithError("no memory for the picture");
        return;
    }
    const std::size_t size = std::size_t(source.stride()) * h;
    for (auto _ : state) {
        std::memcpy(target.bits(), source.bits(), size);
        benchmark::DoNotOptimize(target.bits());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(size));
}

void Sizes(benchmark::internal::Benchmark* b)
{
    // Two sizes times three radii make six runs for each blur.
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}})
        for (int r : {4, 16, 64})
            b->Args({w, h, r});
    b->Unit(benchmark::kMillisecond)->UseRealTime();
}

} // namespace

BENCHMARK(BM_Copy)
    ->Args({1920, 1080, Bitmap32::Format24})
    ->Args({3840, 2160, Bitmap32::Format24})
    ->Args({1920, 1080, Bitmap32::Format32})
    ->Args({3840, 2160, Bitmap32::Format32})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(BM_Blur, Color, Color)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blur, Gray, Gray)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blur, Image, Image)->Apply(Sizes);
BENCHMARK_CAPTURE(BM_Blur, Alpha, Alpha)->Apply(Sizes);

BENCHMARK_MAIN();
