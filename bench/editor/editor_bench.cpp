// The snapshot editor under load: a 3840 x 2160 snapshot carrying 200 objects, shown at
// the scale of a 1600 x 900 view. Measured, each from the input event to the painted back
// buffer: one mouse move while an object is dragged (budget 8 ms) and one character typed
// into a text (budget 4 ms), left-aligned as new texts are, and centred. Reference in the
// same run: painting every object once at the view's scale, which is what each event would
// cost if the view repainted everything.
// Wall time and the thread's CPU time are both given: on a loaded machine the wall time
// includes waiting for a core.
#include "capture/Capture.h"
#include "document/DrawObj.h"
#include "document/VellDoc.h"
#include "document/view/VellView.h"
#include "platform/null/NullWindowSystem.h"
#include "support/QuietDocumentHost.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kObjects = 200;
constexpr int kRounds = 300;

using Clock = std::chrono::steady_clock;

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double CpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Wall and CPU milliseconds of one call.
template <typename F> std::pair<double, double> Time(F&& f)
{
    const double cpu = CpuMs();
    const auto t0 = Clock::now();
    f();
    return {Ms(Clock::now() - t0), CpuMs() - cpu};
}

struct Samples
{
    std::vector<double> wall, cpu;
    void Add(std::pair<double, double> t)
    {
        wall.push_back(t.first);
        cpu.push_back(t.second);
    }
};

struct Editor
{
    Editor()
    {
        settings.Effects = 0;
        settings.Flags = 0;
        settings.objectDefaults.DrawTool = ToolSelect;
        doc.AttachCapture(capture);
        QImage picture(kWidth, kHeight, QImage::Format_RGB32);
        for (int y = 0; y < kHeight; ++y) {
            auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
            for (int x = 0; x < kWidth; ++x)
                row[x] = qRgb((x * 5) & 0xFF, (y * 11) & 0xFF, ((x ^ y) * 3) & 0xFF);
        }
        capture.LoadFromImage(picture);
        doc.RebuildSnapshot();
        // Texts, arrows and lines, outlines of each kind, spread over the whole picture.
        for (int i = 0; i < kObjects; ++i) {
            const int x = (i * 613) % (kWidth - 500);
            const int y = (i * 347) % (kHeight - 300);
            if (i % 3 == 0) {
                auto text = std::make_unique<CDrawText>(Rect(x, y, x, y));
                text->SetText(QStringLiteral("Step %1").arg(i));
                doc.AddObject(std::move(text));
            } else if (i % 3 == 1) {
                auto line = std::make_unique<CDrawLine>(Rect(x, y, x + 400, y + 150));
                line->SetArrow(true);
                doc.AddObject(std::move(line));
            } else {
                auto shape = std::make_unique<CDrawRect>(Rect(x, y, x + 350, y + 220));
                shape->m_shapeKind = (i / 3) % 3;
                doc.AddObject(std::move(shape));
            }
        }
        view.resize(1600, 900);
        view.show();
        view.RebuildScaledCopy();
        // The first paint stretches the canvas; it comes once the window is exposed.
        QElapsedTimer waited;
        waited.start();
        while (view.RenderCount() == 0 && waited.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
    }

    QPoint ViewPoint(QPoint docPoint) const
    {
        return (QPointF(docPoint) * view.Scale() + view.Origin()).toPoint();
    }

    void Mouse(QEvent::Type type, QPoint p, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, QPointF(p), view.mapToGlobal(QPointF(p)),
                          type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, {});
        QApplication::sendEvent(&view, &event);
    }

    std::unique_ptr<WindowSystem> windowSystem =
        createNullWindowSystem(Rect(0, 0, kWidth, kHeight), false);
    AppSettings settings;
    CCapture capture{*windowSystem, settings};
    QuietDocumentHost host;
    CVellDoc doc{settings, host};
    CVellView view{doc};
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Editor e;

    Samples full;
    QImage surface(e.view.size(), QImage::Format_RGB32);
    for (int i = 0; i < 10; ++i)
        full.Add(Time([&] {
            QPainter painter(&surface);
            painter.translate(e.view.Origin());
            painter.scale(qreal(e.view.Scale()), qreal(e.view.Scale()));
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                   QPainter::TextAntialiasing);
            for (const auto& object : e.doc.m_objects)
                object->Draw(painter);
        }));

    // Drag a rectangle in the middle of the picture, one view pixel per move.
    auto shape = std::make_unique<CDrawRect>(Rect(1800, 1000, 2100, 1200));
    CDrawObj* dragged = e.doc.AddObject(std::move(shape));
    e.view.SelectDrawObject(dragged, false);
    QApplication::processEvents();
    QPoint p = e.ViewPoint(QPoint(1950, 1000)); // on its top edge
    e.Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
    QApplication::processEvents();
    Samples moves;
    for (int i = 0; i < kRounds; ++i) {
        p += QPoint(i % 40 < 20 ? 1 : -1, 1 - 2 * ((i / 7) % 2));
        moves.Add(Time([&] {
            e.Mouse(QEvent::MouseMove, p, Qt::LeftButton);
            QApplication::processEvents(); // the paint of what the move invalidated
        }));
    }
    e.Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    QApplication::processEvents();

    // Type notes of two lines of 24 characters, each into a new text: left-aligned, where
    // every earlier glyph stays put, and centred, where every glyph of the line moves.
    e.view.SetCurrentTool(ToolText);
    const auto typeNotes = [&](int alignment, int row) {
        TheObjectDefaults().textAlignment = alignment;
        Samples keys;
        for (int i = 0; i < kRounds; ++i) {
            if (i % 50 == 0) {
                const QPoint at = e.ViewPoint(QPoint(300 + (i / 50) * 550, row));
                e.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
                e.Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
                QApplication::processEvents();
            }
            const bool newline = i % 50 == 24;
            QKeyEvent key(QEvent::KeyPress, newline ? Qt::Key_Return : Qt::Key_A, {},
                          newline ? QString() : QString(QChar(u'a' + i % 26)));
            keys.Add(Time([&] {
                QApplication::sendEvent(&e.view, &key);
                QApplication::processEvents();
            }));
        }
        return keys;
    };
    const Samples keys = typeNotes(0, 1500);
    const Samples centred = typeNotes(1, 1850);

    const double ref = Median(full.wall);
    const double refCpu = Median(full.cpu);
    std::printf("view %dx%d at scale %.3f, %d objects on a %dx%d snapshot; medians\n",
                e.view.width(), e.view.height(), double(e.view.Scale()),
                int(e.doc.m_objects.size()), kWidth, kHeight);
    std::printf("reference: every object painted once        %8.3f ms wall %8.3f ms cpu\n", ref,
                refCpu);
    const auto line = [&](const char* what, const Samples& s, double budget) {
        const double wall = Median(s.wall);
        const double cpu = Median(s.cpu);
        std::printf("%-44s %8.3f ms wall %8.3f ms cpu  ratio %.3f (cpu %.3f), budget %.0f ms\n",
                    what, wall, cpu, wall / ref, cpu / refCpu, budget);
    };
    line("drag: one mouse move to painted back buffer", moves, 8);
    line("typing: one character to painted back buffer", keys, 4);
    line("typing into centred texts", centred, 4);
    return 0;
}
