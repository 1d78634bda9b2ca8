// The snapshot editor under load: a 3840 x 2160 snapshot carrying 200 objects, shown at
// the scale of a 1600 x 900 view. Measured, each from the input event to the painted back
// buffer: one mouse move while an object is dragged (budget 8 ms) and one character typed
// into a text (budget 4 ms). Reference in the same run: one full repaint of the view.
#include "capture/Capture.h"
#include "document/DocumentHost.h"
#include "document/DrawObj.h"
#include "document/VellDoc.h"
#include "document/view/VellView.h"
#include "platform/null/NullWindowSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kObjects = 200;
constexpr int kRounds = 300;

class QuietHost : public DocumentHost
{
public:
    void ShowMessage(const QString&) override {}
    void RefreshTitle() override {}
    void SetImageSizeText(const QString&) override {}
    void StartTimer(int, int) override {}
    void RefreshEffectCheckBoxes() override {}
    void SetShadowMarker(bool) override {}
    int CurrentCaptureMode() const override { return 0; }
    void ShowTrayIcon() override {}
    void ShowAfterCapture(AfterCapture) override {}
    bool IsCropToolActive() const override { return false; }
    void SelectRectangleTool() override {}
};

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
    QuietHost host;
    CVellDoc doc{settings, host};
    CVellView view{doc};
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    Editor e;

    std::vector<double> full;
    for (int i = 0; i < 30; ++i) {
        const auto t0 = Clock::now();
        e.view.repaint();
        full.push_back(Ms(Clock::now() - t0));
    }

    // Drag a rectangle in the middle of the picture, one view pixel per move.
    auto shape = std::make_unique<CDrawRect>(Rect(1800, 1000, 2100, 1200));
    CDrawObj* dragged = e.doc.AddObject(std::move(shape));
    e.view.SelectDrawObject(dragged, false);
    QApplication::processEvents();
    QPoint p = e.ViewPoint(QPoint(1950, 1000)); // on its top edge
    e.Mouse(QEvent::MouseButtonPress, p, Qt::LeftButton);
    QApplication::processEvents();
    std::vector<double> moves;
    for (int i = 0; i < kRounds; ++i) {
        p += QPoint(i % 40 < 20 ? 1 : -1, 1 - 2 * ((i / 7) % 2));
        const auto t0 = Clock::now();
        e.Mouse(QEvent::MouseMove, p, Qt::LeftButton);
        QApplication::processEvents(); // the paint of what the move invalidated
        moves.push_back(Ms(Clock::now() - t0));
    }
    e.Mouse(QEvent::MouseButtonRelease, p, Qt::NoButton);
    QApplication::processEvents();

    // Type notes of two lines of 24 characters, each into a new text.
    e.view.SetCurrentTool(ToolText);
    std::vector<double> keys;
    for (int i = 0; i < kRounds; ++i) {
        if (i % 50 == 0) {
            const QPoint at = e.ViewPoint(QPoint(300 + (i / 50) * 550, 1500));
            e.Mouse(QEvent::MouseButtonPress, at, Qt::LeftButton);
            e.Mouse(QEvent::MouseButtonRelease, at, Qt::NoButton);
            QApplication::processEvents();
        }
        const bool newline = i % 50 == 24;
        QKeyEvent key(QEvent::KeyPress, newline ? Qt::Key_Return : Qt::Key_A, {},
                      newline ? QString() : QString(QChar(u'a' + i % 26)));
        const auto t0 = Clock::now();
        QApplication::sendEvent(&e.view, &key);
        QApplication::processEvents();
        keys.push_back(Ms(Clock::now() - t0));
    }

    const double ref = Median(full);
    const double move = Median(moves);
    const double key = Median(keys);
    std::printf("view %dx%d at scale %.3f, %d objects on a %dx%d snapshot\n", e.view.width(),
                e.view.height(), double(e.view.Scale()), int(e.doc.m_objects.size()), kWidth,
                kHeight);
    std::printf("reference: full repaint of the view          %8.3f ms\n", ref);
    std::printf("drag, one mouse move to painted back buffer  %8.3f ms (max %.3f)  "
                "ratio %.3f of the reference, budget 8 ms\n",
                move, *std::max_element(moves.begin(), moves.end()), move / ref);
    std::printf("typing, one character to painted back buffer %8.3f ms (max %.3f)  "
                "ratio %.3f of the reference, budget 4 ms\n",
                key, *std::max_element(keys.begin(), keys.end()), key / ref);
    return 0;
}
