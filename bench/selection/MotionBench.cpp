// Pointer motion to a repainted overlay and magnifier at 4K, in-process on the offscreen
// platform: one motion event, then the repaint it causes. The reference is the same step
// repainting the whole window, as an overlay that does not track its changed areas would.
#include "capture/RegionSelection.h"
#include "capture/ui/SelectionWindow.h"
#include "support/FakeWindowSystem.h"

#include <QApplication>
#include <QMouseEvent>

#include <benchmark/benchmark.h>

namespace {

struct Scene
{
    explicit Scene(bool helper)
    {
        ws.setVirtualScreen({0, 0, 3840, 2160});
        ws.setMonitors({{{0, 0, 3840, 2160}, true}});
        ws.add({.id = 1, .rect = {400, 300, 2400, 1500}, .color = QColor(40, 120, 200)});
        settings.RcFlags = helper ? 0u : DWORD(RcHelperHidden);
        ws.grabScreenImage({0, 0, 3840, 2160}, frozen);
        selection = std::make_unique<RegionSelection>(ws, settings, false, Rect{0, 0, 3840, 2160});
        selection->Begin({1000, 800});
        window = std::make_unique<SelectionWindow>(ws);
        window->Prepare(*selection, frozen, nullptr);
        window->setGeometry(0, 0, 3840, 2160);
        window->show();
        QApplication::processEvents();
    }
    void Motion(QPoint p)
    {
        QMouseEvent move(QEvent::MouseMove, p, window->mapToGlobal(p), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QApplication::sendEvent(window.get(), &move);
    }
    void Press(QPoint p)
    {
        QMouseEvent press(QEvent::MouseButtonPress, p, window->mapToGlobal(p), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &press);
    }
    FakeWindowSystem ws;
    AppSettings settings;
    QImage frozen;
    std::unique_ptr<RegionSelection> selection;
    std::unique_ptr<SelectionWindow> window;
};

// state.range(0): 0 crosshair, 1 a shape being dragged; range(1): 1 repaint everything.
void BM_MotionToRepaint(benchmark::State& state)
{
    Scene scene(true);
    const bool drawing = state.range(0) == 1;
    const bool whole = state.range(1) == 1;
    if (drawing) {
        scene.Motion({500, 400});
        scene.Press({500, 400});
    }
    int i = 0;
    for (auto _ : state) {
        const QPoint p(1200 + (i % 400), 900 + (i % 300));
        ++i;
        scene.Motion(p);
        if (whole)
            scene.window->update();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_MotionToRepaint)
    ->Args({0, 0})
    ->Args({0, 1})
    ->Args({1, 0})
    ->Args({1, 1})
    ->ArgNames({"drawing", "wholeWindow"})
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
