/*
 * Checks screen colours read through the X11 window system, and the colour button's picking,
 * against windows painted in known colours. The fixture opens the test desktop, creates the window
 * system and registers it with SetEyedropperScreen before each test, then clears that registration
 * afterwards. One test asks the window system for pixels directly; the other moves the real
 * pointer and waits for the button to follow.
 */
#include "document/view/ColorButton.h"
#include "document/view/ScreenColor.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/X11TestDesktop.h"

#include <QApplication>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class EyedropperX11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.ok());
        ws = createX11WindowSystem();
        ASSERT_TRUE(ws);
        SetEyedropperScreen(ws.get());
    }
    // The registration is a raw pointer to what ws owns. TearDown runs before the fixture's
    // members are destroyed, so it is cleared while the object still exists, and also when SetUp
    // failed halfway.
    void TearDown() override { SetEyedropperScreen(nullptr); }

    X11TestDesktop desktop;
    std::unique_ptr<WindowSystem> ws;
};

TEST_F(EyedropperX11Test, OnePixelIsReadFromTheScreen)
{
    const xcb_window_t window = desktop.create({.rect = {300, 200, 120, 90}, .rgb = 0x2468AC});
    ASSERT_TRUE(window);
    // A single odd pixel catches a reading that is off by one: 10,10 must give the new colour
    // while its neighbour at 11,10 still gives the window's.
    desktop.fill(window, QRect(10, 10, 1, 1), 0xFEDCBA);
    desktop.sync();
    const QRect client = desktop.clientRect(window);
    EXPECT_EQ(ws->screenPixel(client.center()), qRgb(0x24, 0x68, 0xAC));
    EXPECT_EQ(ws->screenPixel(client.topLeft() + QPoint(10, 10)), qRgb(0xFE, 0xDC, 0xBA));
    EXPECT_EQ(ws->screenPixel(client.topLeft() + QPoint(11, 10)), qRgb(0x24, 0x68, 0xAC));
    const Rect screen = ws->virtualScreen();
    // The right edge is exclusive: on a screen 1920 wide starting at 0, right is 1920 and the last
    // column 1919. Outside the screen there is no value rather than black.
    EXPECT_EQ(ws->screenPixel(QPoint(screen.right, 0)), std::nullopt);
    EXPECT_EQ(ws->screenPixel(QPoint(-1, 0)), std::nullopt);
}

// The real pointer moves over windows of another client: the colour button, picking,
// follows it with each window's colour, and a click ends the picking.
TEST_F(EyedropperX11Test, PickingFollowsThePointerAcrossOtherWindows)
{
    const xcb_window_t blue = desktop.create({.rect = {500, 300, 100, 100}, .rgb = 0x1030F0});
    const xcb_window_t orange = desktop.create({.rect = {700, 300, 100, 100}, .rgb = 0xF08020});
    ASSERT_TRUE(blue && orange);

    CColorButton button;
    button.setColor(Qt::white);
    button.move(50, 50);
    button.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&button));
    QSignalSpy spy(&button, &CColorButton::colorChanged);
    button.StartPicking();

    const struct
    {
        xcb_window_t window;
        QColor expected;
    } stops[] = {{blue, QColor(0x10, 0x30, 0xF0)}, {orange, QColor(0xF0, 0x80, 0x20)}};
    for (const auto& stop : stops) {
        const QPoint at = desktop.clientRect(stop.window).center();
        desktop.fakeMotion(at.x(), at.y());
        EXPECT_TRUE(QTest::qWaitFor([&] { return button.color() == stop.expected; }, 3000))
            << "at " << at.x() << "," << at.y() << " shows " << qPrintable(button.color().name());
    }
    // White to blue and blue to orange make two changes; colours passed on the way may add more,
    // so the count is only a lower bound.
    EXPECT_GE(spy.size(), 2);
    // The click lands where the pointer already rests, so the final colour must be orange whether
    // or not the click reads the screen again.
    const QPoint end = desktop.clientRect(orange).center();
    desktop.fakeClick(end.x(), end.y());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !button.IsPicking(); }, 3000));
    EXPECT_EQ(button.color(), QColor(0xF0, 0x80, 0x20));
}

} // namespace
