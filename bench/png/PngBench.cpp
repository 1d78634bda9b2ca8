// Saving a 4K screenshot as PNG: our writer against Qt's own PNG writer on the same picture.
#include "imaging/Bitmap32.h"
#include "output/PngWriter.h"

#include <cstdlib>
#include <random>

#include <QBuffer>
#include <QGuiApplication>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>

#include <benchmark/benchmark.h>

namespace {

// A desktop-like picture: flat window backgrounds, title bars, lines of text, a gradient
// panel and a noisy "photo".
const Bitmap32& Screenshot()
{
    static Bitmap32 picture = [] {
        QImage canvas(3840, 2160, QImage::Format_RGB32);
        canvas.fill(QColor(0x2d, 0x4a, 0x6e));
        {
            QPainter p(&canvas);
            QLinearGradient gradient(0, 0, 1900, 0);
            gradient.setColorAt(0, QColor(30, 60, 120));
            gradient.setColorAt(1, QColor(220, 120, 40));
            p.fillRect(0, 1400, 1900, 760, gradient);
            for (int w = 0; w < 3; ++w) {
                const QRect frame(80 + w * 1250, 60 + w * 90, 1200, 1250);
                p.fillRect(frame, QColor(245, 245, 245));
                p.fillRect(frame.left(), frame.top(), frame.width(), 40, QColor(60, 60, 70));
                p.setPen(Qt::white);
                p.drawText(frame.left() + 12, frame.top() + 27,
                           QStringLiteral("Document %1").arg(w));
                p.setPen(QColor(20, 20, 20));
                p.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
                for (int line = 0; line < 55; ++line)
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
        for (int y = 1450; y < 2100; ++y) {
            QRgb* row = reinterpret_cast<QRgb*>(canvas.scanLine(y));
            for (int x = 2000; x < 3700; ++x) {
                const int r = 128 + (x - 2000) / 14 + noise(rng);
                const int g = 90 + (y - 1450) / 6 + noise(rng);
                const int b = 60 + ((x + y) % 200) / 3 + noise(rng);
                row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
            }
        }
        Bitmap32 b;
        b.FromBitmapHandle(canvas);
        return b;
    }();
    return picture;
}

void BM_OurPng(benchmark::State& state)
{
    const Bitmap32& picture = Screenshot();
    qsizetype size = 0;
    for (auto _ : state) {
        const QByteArray png = EncodePng(picture, int(state.range(0)));
        size = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_OurPng)
    ->Arg(1)
    ->Arg(3)
    ->Arg(kPngDefaultLevel)
    ->Arg(6)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

void BM_QtPng(benchmark::State& state)
{
    const Bitmap32& picture = Screenshot();
    qsizetype size = 0;
    for (auto _ : state) {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(picture.handle()))
            state.SkipWithError("Qt could not write the picture");
        size = png.size();
        benchmark::DoNotOptimize(png.constData());
    }
    state.counters["bytes"] = double(size);
}
BENCHMARK(BM_QtPng)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime()->UseRealTime();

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
