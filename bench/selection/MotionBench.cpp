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

// Controls in a grid of 40 x 30 pixel cells, known at once, as the accessibility bus's
// answers are once kept.
class GridControls final : public ControlLocator
{
public:
    Result controlAt(const ControlWindow& window, QPoint p) override
    {
        const int x = p.x() - p.x() % 40;
        const int y = p.y() - p.y() % 30;
        return {Answer::Control, Rect{x, y, x + 36, y + 26}.intersected(window.client)};
    }
    void setAnswerHandler(std::function<void()>) override {}
    void Reset() override {}
};

struct Scene
{
    explicit Scene(bool helper, bool objects = false)
    {
        ws.setVirtualScreen({0, 0, 3840, 2160});
        ws.setMonitors({{{0, 0, 3840, 2160}, true}});
        ws.add({.id = 1, .rect = {400, 300, 2400, 1500}, .color = QColor(40, 120, 200)});
        settings.RcFlags = helper ? 0u : DWORD(RcHelperHidden);
        ws.grabScreenImage({0, 0, 3840, 2160}, frozen);
        if (objects) {
            ws.window(1).pid = 42;
            settings.RcFlags |= RcPickControls;
        }
        selection =
            std::make_unique<RegionSelection>(ws, settings, objects, Rect{0, 0, 3840, 2160});
        if (objects)
            selection->SetControlLocator(&controls);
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
    GridControls controls;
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

// Object mode over a window full of controls: every move goes to another control, whose
// highlight replaces the last one. range(0): 1 repaint everything.
void BM_ObjectMotionToRepaint(benchmark::State& state)
{
    Scene scene(true, true);
    const bool whole = state.range(0) == 1;
    scene.Motion({1210, 910});
    if (scene.selection->Overlay().hover.boundingRect() != QRect(1200, 900, 36, 26)) {
        state.SkipWithError("the control under the pointer is not highlighted");
        return;
    }
    int i = 0;
    for (auto _ : state) {
        const QPoint p(1200 + 40 * (i % 20), 900 + 30 * (i % 15));
        ++i;
        scene.Motion(p);
        if (whole)
            scene.window->update();
        QApplication::processEvents();
    }
}
BENCHMARK(BM_ObjectMotionToRepaint)
    ->Args({0})
    ->Args({1})
    ->ArgNames({"wholeWindow"})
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
