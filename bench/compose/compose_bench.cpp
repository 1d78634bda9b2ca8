// Cost of composing the effects canvas, beside a plain copy of a canvas of the same size.
#include "imaging/Composition.h"

#include <cstring>
#include <malloc.h>
#include <vector>

#include <benchmark/benchmark.h>

namespace {

Bitmap32 Picture(int w, int h)
{
    Bitmap32 b;
    b.Create(w, h, Bitmap32::Format24);
    for (int y = 0; y < h; ++y) {
        std::uint8_t* row = b.scanLine(y);
        for (int x = 0; x < w * 3; ++x)
            row[x] = std::uint8_t((x * 7 + y * 13) & 0xFF);
    }
    return b;
}

void Compose(benchmark::State& state, DWORD effects)
{
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    EffectSettings settings;
    settings.Effects = effects;
    settings.ShSize = int(state.range(2));
    settings.ClrEffect = 0x281E0011; // darken with blur
    const Bitmap32 image = Picture(w, h);
    Bitmap32 cache;
    DWORD key = 0;
    ComposeSource source;
    source.image = &image;
    source.shapeBox = image.rect();
    source.effectCache = &cache;
    source.effectCacheKey = &key;
    for (auto _ : state) {
        key = 0; // a fresh snapshot: the colorized copy is made again
        Bitmap32 canvas = ComposeEffects(source, true, settings, nullptr, nullptr);
        benchmark::DoNotOptimize(canvas.bits());
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_ComposeDefault(benchmark::State& state)
{
    Compose(state, EffectShadow | EffectReflection | EffectReflectionPercent);
}

void BM_ComposeAll(benchmark::State& state)
{
    Compose(state, EffectShadow | EffectReflection | EffectReflectionPercent | EffectOutline |
                       EffectColorize);
}

// Reference: copying the bytes of the default canvas (shadow margins and 30 % band).
void BM_CopyCanvas(benchmark::State& state)
{
    EffectSettings settings;
    settings.Effects = EffectShadow | EffectReflection | EffectReflectionPercent;
    settings.ShSize = int(state.range(2));
    const int w = int(state.range(0));
    const int h = int(state.range(1));
    const CanvasGeometry g = ComputeCanvasGeometry(settings, w, h, Rect(0, 0, w, h), false);
    const std::size_t bytes = std::size_t(Bitmap32::StrideFor(g.W, Bitmap32::Format24)) * g.H;
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

void Sizes(benchmark::internal::Benchmark* b)
{
    for (int shSize : {4, 16, 64}) {
        b->Args({1920, 1080, shSize});
        b->Args({3840, 2160, shSize});
    }
    b->ArgNames({"w", "h", "ShSize"})->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(BM_CopyCanvas)->Apply(Sizes);
BENCHMARK(BM_ComposeDefault)->Apply(Sizes);
BENCHMARK(BM_ComposeAll)->Apply(Sizes);

int main(int argc, char** argv)
{
    // glibc caps its adaptive mmap threshold at 32 MiB: a 4K canvas just above it gets fresh
    // pages, and their first-touch faults, on every iteration while one just below reuses
    // the heap. Keep every canvas on an untrimmed heap so both measure the composition.
    mallopt(M_MMAP_THRESHOLD, 512 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
