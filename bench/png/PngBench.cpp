// Saving a 4K and a 1080p screenshot as PNG: our writer against Qt's own PNG writer on the
// same picture. compare.sh measures it against another build of this benchmark in one run.
#include "imaging/Bitmap32.h"
#include "output/PngWriter.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// A desktop-like picture of the given size: flat window backgrounds, title bars, lines of
// text, a gradient panel and a noisy "photo", laid out on a 3840 x 2160 plan and scaled.
Bitmap32 MakeScreenshot(int width, int height)
{
    const double sx = width / 3840.0;
    const double sy = height / 2160.0;
    const auto x = [sx](int v) { return int(v * sx); };
    const auto y = [sy](int v) { return int(v * sy); };
    QImage canvas(width, height, QImage::Format_RGB32);
    canvas.fill(QColor(0x2d, 0x4a, 0x6e));
    {
        QPainter p(&canvas);
        QLinearGradient gradient(0, 0, x(1900), 0);
        gradient.setColorAt(0, QColor(30, 60, 120));
        gradient.setColorAt(1, QColor(220, 120, 40));
        p.fillRect(0, y(1400), x(1900), y(760), gradient);
        for (int w = 0; w < 3; ++w) {
            const QRect frame(x(80 + w * 1250), y(60 + w * 90), x(1200), y(1250));
            p.fillRect(frame, QColor(245, 245, 245));
            p.fillRect(frame.left(), frame.top(), frame.width(), 40, QColor(60, 60, 70));
            p.setPen(Qt::white);
            p.drawText(frame.left() + 12, frame.top() + 27, QStringLiteral("Document %1").arg(w));
            p.setPen(QColor(20, 20, 20));
            p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
            for (int line = 0; 70 + line * 21 < frame.height() - 30; ++line)
                p.drawText(frame.left() + 20, frame.top() + 70 + line * 21,
                           QStringLiteral("Line %1: the quick brown fox jumps over the lazy "
                                          "dog, 0123456789 (%2)")
                               .arg(line)
                               .arg(line * 37 + w));
        }
    }
    // The photo: smooth shapes plus sensor noise.
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int row = y(1450); row < y(2100); ++row) {
        QRgb* line = reinterpret_cast<QRgb*>(canvas.scanLine(row));
        for (int col = x(2000); col < x(3700); ++col) {
            const int r = 128 + (col - x(2000)) / 14 + noise(rng);
            const int g = 90 + (row - y(1450)) / 6 + noise(rng);
            const int b = 60 + ((col + row) % 200) / 3 + noise(rng);
            line[col] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    Bitmap32 b;
    b.FromBitmapHandle(canvas);
    return b;
}

// The picture for a benchmark argument: 2160 is the 4K screen, 1080 the 1080p one.
const Bitmap32& Screenshot(std::int64_t height)
{
    static const Bitmap32 uhd = MakeScreenshot(3840, 2160);
    static const Bitmap32 fhd = MakeScreenshot(1920, 1080);
    return height == 1080 ? fhd : uhd;
}

// Times one encoder; the size of the file it makes goes beside.
template <class Encode> void Measure(benchmark::State& state, Encode encode)
{
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray png = encode();
        size = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["bytes"] = double(size);
}

void WallAndCpu(benchmark::internal::Benchmark* b)
{
    b->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();
}

void BM_OurPng(benchmark::State& state)
{
    const Bitmap32& picture = Screenshot(state.range(1));
    Measure(state, [&] { return EncodePng(picture, int(state.range(0))); });
}
BENCHMARK(BM_OurPng)
    ->ArgNames({"level", "height"})
    ->ArgsProduct({{1, 3, 5, 6, 9}, {2160, 1080}})
    ->Apply(WallAndCpu);

// The level every caller gets, which compare.sh measures against another build.
void BM_OurPngDefault(benchmark::State& state)
{
    const Bitmap32& picture = Screenshot(state.range(0));
    Measure(state, [&] { return EncodePng(picture); });
}
BENCHMARK(BM_OurPngDefault)->ArgName("height")->Arg(2160)->Arg(1080)->Apply(WallAndCpu);

void BM_QtPng(benchmark::State& state)
{
    const Bitmap32& picture = Screenshot(state.range(0));
    Measure(state, [&] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(picture.handle()))
            state.SkipWithError("Qt could not write the picture");
        return png;
    });
}
BENCHMARK(BM_QtPng)->ArgName("height")->Arg(2160)->Arg(1080)->Apply(WallAndCpu);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
