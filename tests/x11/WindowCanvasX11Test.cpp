/*
 * Draws through a WindowCanvas into a window that Qt leaves alone, then reads the pixels back from
 * the root window and compares them with an image worked out in memory. The fixture ties the
 * canvas to the window's id before the window is shown and gathers reported damage in a region.
 * Both tests begin with Show(), which maps the window, marks it drawn and waits for its exposure.
 */
#include "platform/x11/X11WindowSystem.h"
#include "support/X11TestDesktop.h"

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// A window that Qt never paints: what shows is what the canvas drew.
class BareWindow final : public QWidget
{
public:
    BareWindow()
        : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                               Qt::WindowStaysOnTopHint)
    {
        // WA_PaintOnScreen together with the null paintEngine() keeps Qt from painting here, and
        // the other two attributes keep it from filling a background over the canvas's pixels.
        setAttribute(Qt::WA_PaintOnScreen);
        setAttribute(Qt::WA_OpaquePaintEvent);
        setAttribute(Qt::WA_NoSystemBackground);
    }
    QPaintEngine* paintEngine() const override { return nullptr; }

protected:
    void paintEvent(QPaintEvent*) override {}
};

QImage Pattern(QSize size, std::uint32_t seed)
{
    QImage picture(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const std::uint32_t mixed =
                (std::uint32_t(x) * 2654435761u + seed) ^ (std::uint32_t(y) * 40503u);
            picture.setPixel(x, y, 0xFF000000u | (mixed & 0xFFFFFFu));
        }
    return picture;
}

class WindowCanvasX11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.ok());
        ws = createX11WindowSystem();
        ASSERT_TRUE(ws);
        window.setGeometry(kArea);
        // Before the window is shown, as the selection does it.
        canvas = ws->windowCanvas(WindowId(window.winId()));
        ASSERT_TRUE(canvas);
        canvas->SetDamageHandler([this](const QRegion& lost) { damage += lost; });
    }
    void Show()
    {
        window.show();
        // MarkDrawn() has to come before the wait: the wait runs the event loop, and the first
        // exposure could otherwise reach the damage handler.
        canvas->MarkDrawn();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        desktop.sync();
        QTest::qWait(50);
    }
    QImage Shown()
    {
        desktop.sync();
        return desktop.grabRoot(kArea);
    }

    static constexpr QRect kArea{120, 90, 240, 160};
    X11TestDesktop desktop;
    std::unique_ptr<WindowSystem> ws;
    BareWindow window;
    std::unique_ptr<WindowCanvas> canvas;
    QRegion damage;
};

// Whole rows go out straight from the picture, parts of rows through a copy; inverted
// areas that overlap invert each other back, as the selection's overlay parts do.
TEST_F(WindowCanvasX11Test, PutAndInvertGiveExactPixels)
{
    Show();
    const QImage first = Pattern(kArea.size(), 7);
    const QImage second = Pattern(kArea.size(), 99);
    struct Step
    {
        const QImage* picture;
        QRegion put;
        std::vector<QRect> inverted;
    };
    // Step one covers all 240 by 160 pixels, which also gives expected its first defined content.
    // In step three the rectangles share x 60 to 89 and y 50 to 69, so those 30 by 20 pixels are
    // inverted twice and end unchanged; in step four only pixel (239, 0) is shared.
    const Step steps[] = {
        {&first, QRegion(first.rect()), {}},
        {&second, QRegion(10, 20, 3, 120) + QRegion(50, 5, 100, 2), {}},
        {&first, QRegion(), {QRect(30, 30, 60, 40), QRect(60, 50, 50, 50)}},
        {&second, QRegion(0, 100, 240, 60), {QRect(0, 0, 240, 1), QRect(239, 0, 1, 160)}},
    };
    QImage expected(kArea.size(), QImage::Format_RGB32);
    for (const Step& step : steps) {
        canvas->Put(*step.picture, step.put);
        for (const QRect& r : step.put)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    expected.setPixel(x, y, step.picture->pixel(x, y));
        for (const QRect& r : step.inverted) {
            // One call for each rectangle matters, as a single region holding both would merge the
            // overlap and invert it once.
            canvas->Invert(QRegion(r));
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    expected.setPixel(x, y, expected.pixel(x, y) ^ 0x00FFFFFFu);
        }
        canvas->Flush();
        const QImage shown = Shown();
        ASSERT_EQ(shown.size(), expected.size());
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x)
                ASSERT_EQ(shown.pixel(x, y) & 0xFFFFFFu, expected.pixel(x, y) & 0xFFFFFFu)
                    << "at " << x << "," << y;
    }
}

// The exposure of the window just mapped came before the mark and is not reported; a
// window of another client that goes away afterwards leaves a hole that is.
TEST_F(WindowCanvasX11Test, OnlyDamageAfterTheMarkIsReported)
{
    Show();
    EXPECT_TRUE(damage.isEmpty()) << "the first exposure was reported";
    // cover is in root coordinates, at (140, 120); taking off the canvas origin (120, 90) gives
    // the (20, 30) expected in the report.
    const QRect cover(kArea.left() + 20, kArea.top() + 30, 50, 40);
    const xcb_window_t popup =
        desktop.create({.rect = cover, .rgb = 0xFF0000, .overrideRedirect = true});
    ASSERT_TRUE(popup);
    desktop.destroy(popup);
    desktop.sync();
    // qWait() runs the event loop that brings the report in; the loop gives up after about 500 ms.
    for (int i = 0; i < 50 && damage.isEmpty(); ++i)
        QTest::qWait(10);
    EXPECT_EQ(damage, QRegion(cover.translated(-kArea.topLeft())));
}

} // namespace
