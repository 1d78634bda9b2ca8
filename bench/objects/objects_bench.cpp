// Cost of painting 200 drawing objects of mixed kinds into the final image of a 4K
// snapshot, beside the same snapshot without objects and a plain copy of its canvas.
// The objects must cost less than one canvas copy plus 5 ms.
#include "capture/Capture.h"
#include "document/DrawObj.h"
#include "document/VellDoc.h"
#include "platform/null/NullWindowSystem.h"
#include "support/QuietDocumentHost.h"

#include <chrono>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kObjects = 200;

QImage Snapshot()
{
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    for (int y = 0; y < kHeight; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < kWidth; ++x)
            row[x] = qRgb((x * 7) & 0xFF, (y * 13) & 0xFF, ((x + y) * 3) & 0xFF);
    }
    return image;
}

// A 4K snapshot without effects, and optionally 200 objects spread over it: a quarter
// each of texts, arrows and lines, shapes of the three kinds, and 96 x 96 pictures.
struct Fixture
{
    explicit Fixture(bool withObjects)
    {
        settings.Effects = 0;
        settings.Flags = 0;
        doc.m_pCapture = &capture;
        capture.LoadFromImage(Snapshot());
        doc.RebuildSnapshot();
        if (!withObjects)
            return;
        QImage picture(96, 96, QImage::Format_ARGB32);
        picture.fill(0x80FF8000u);
        for (int i = 0; i < kObjects; ++i) {
            const int x = (i * 379) % (kWidth - 400);
            const int y = (i * 211) % (kHeight - 300);
            switch (i % 4) {
            case 0: {
                auto text = std::make_unique<CDrawText>(Rect(x, y, x, y));
                text->SetText(QStringLiteral("Note %1").arg(i));
                doc.AddObject(std::move(text));
                break;
            }
            case 1: {
                auto line = std::make_unique<CDrawLine>(Rect(x, y, x + 300, y + 120));
                line->SetArrow(i % 8 == 1);
                doc.AddObject(std::move(line));
                break;
            }
            case 2: {
                auto shape = std::make_unique<CDrawRect>(Rect(x, y, x + 320, y + 200));
                shape->m_shapeKind = (i / 4) % 3;
                doc.AddObject(std::move(shape));
                break;
            }
            default:
                doc.AddObject(std::make_unique<CDrawImage>(Rect(x, y, x, y), picture, 100));
                break;
            }
        }
    }

    std::unique_ptr<WindowSystem> windowSystem =
        createNullWindowSystem(Rect(0, 0, kWidth, kHeight), false);
    AppSettings settings;
    CCapture capture{*windowSystem, settings};
    QuietDocumentHost host;
    CVellDoc doc{settings, host};
};

void Render(benchmark::State& state, bool withObjects)
{
    Fixture f(withObjects);
    // Sprites are rendered once per appearance and kept: the first render pays for them
    // alone, the loop measures the renders that follow (copy, save, print).
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(f.doc.RenderFinalImage(false).bits());
    state.counters["first_ms"] =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    for (auto _ : state) {
        Bitmap32 image = f.doc.RenderFinalImage(false);
        benchmark::DoNotOptimize(image.bits());
    }
    // Pixels blended from the objects' sprites per render.
    std::size_t pixels = 0;
    for (const auto& object : f.doc.m_objects)
        if (const ObjectSprite* sprite = object->Sprite())
            pixels += sprite->pixels.size();
    state.counters["sprite_px"] = double(pixels);
}

void BM_RenderFinalNoObjects(benchmark::State& state)
{
    Render(state, false);
}

void BM_RenderFinal200Objects(benchmark::State& state)
{
    Render(state, true);
}

// Diagnosis: painting one kind of object only (0 texts, 1 lines, 2 shapes, 3 pictures),
// 50 of each, onto a 4K RGB32 image.
void BM_PaintKind(benchmark::State& state)
{
    Fixture f(true);
    QImage image(kWidth, kHeight, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        for (std::size_t i = std::size_t(state.range(0)); i < f.doc.m_objects.size(); i += 4)
            f.doc.m_objects[i]->Draw(painter);
    }
}
BENCHMARK(BM_PaintKind)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Reference: one copy of the bytes of the opaque 4K canvas.
void BM_CopyCanvas(benchmark::State& state)
{
    const std::size_t bytes =
        std::size_t(Bitmap32::StrideFor(kWidth, Bitmap32::Format24)) * kHeight;
    std::vector<std::uint8_t> from(bytes, 0x5A), to(bytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_CopyCanvas)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFinalNoObjects)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RenderFinal200Objects)->Unit(benchmark::kMillisecond);

// Prints, after the table, what the objects add and its ratio to one canvas copy.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
    RatioReporter() : ConsoleReporter(OO_Tabular) {} // no colour codes in logs
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration && !run.error_occurred)
                m_cpuMs[run.benchmark_name()] = run.GetAdjustedCPUTime();
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        const auto at = [this](const char* name) {
            const auto it = m_cpuMs.find(name);
            return it == m_cpuMs.end() ? -1.0 : it->second;
        };
        const double copy = at("BM_CopyCanvas"), none = at("BM_RenderFinalNoObjects"),
                     with = at("BM_RenderFinal200Objects");
        if (copy <= 0 || none < 0 || with < 0)
            return;
        const double objects = with - none;
        std::printf("objects add %.3f ms cpu; ratio to one canvas copy (%.3f ms) %.2f; budget "
                    "%.3f ms (copy + 5 ms): %s\n",
                    objects, copy, objects / copy, copy + 5.0,
                    objects < copy + 5.0 ? "met" : "missed");
    }

private:
    std::map<std::string, double> m_cpuMs;
};

} // namespace

int main(int argc, char** argv)
{
    // Texts need fonts, fonts need a GUI application; no display is wanted.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
