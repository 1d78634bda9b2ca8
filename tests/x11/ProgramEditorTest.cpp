// The editor in the running program: a window captured, a rectangle, an arrow and a text
// drawn over it with real input, the snapshot saved; the saved picture has them where
// they were drawn on the screen.
#include "support/ProgramHarness.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

constexpr QRect kTargetClient(700, 200, 360, 240);
constexpr std::uint32_t kTargetColour = 0x3366CC;
constexpr QRgb kRed = 0xFF0000; // the default object colour

// Near the object colour: antialiased edges blend into the picture.
bool Reddish(QRgb p)
{
    return qRed(p) > 200 && qGreen(p) < 90 && qBlue(p) < 90;
}

int ReddishIn(const QImage& image, const QRect& rect)
{
    int count = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            count += image.valid(x, y) && Reddish(image.pixel(x, y));
    return count;
}

TEST(ProgramEditor, WhatIsDrawnOnTheScreenIsInTheSavedPicture)
{
    ProgramHarness program;
    program.SetDword(QStringLiteral("DrawTool"), 6); // the arrow
    ASSERT_TRUE(program.Start({}));
    ASSERT_NE(program.WaitForMainWindow(), 0u);
    const xcb_window_t target = program.ShowAppWindow(kTargetClient, kTargetColour);
    ASSERT_NE(target, 0u);
    program.Desktop().activate(target);
    ASSERT_EQ(program.RunSecond({QStringLiteral("/window")}), 0);
    const QImage captured = program.WaitForPicture(1);
    ASSERT_FALSE(captured.isNull());
    const QRect pictureClient = BoxOf(captured, kTargetColour);
    ASSERT_EQ(pictureClient.size(), kTargetClient.size());

    // The snapshot shows in the main window at its own size: find its client area there.
    // Titled after the auto-saved file.
    const xcb_window_t main = program.WaitForWindow(QStringLiteral("shot-1.png"));
    ASSERT_NE(main, 0u);
    QRect shown;
    ASSERT_TRUE(WaitUntil(
        [&] {
            const QRect window = program.Desktop().clientRect(main);
            shown = BoxOf(program.Desktop().grabRoot(window), kTargetColour)
                        .translated(window.topLeft());
            return shown.size() == kTargetClient.size();
        },
        10000))
        << "shown: " << shown.width() << " x " << shown.height();
    X11TestDesktop& d = program.Desktop();
    const QPoint c = shown.topLeft();
    const auto drag = [&](QPoint from, QPoint to) {
        d.fakeMotion(c.x() + from.x(), c.y() + from.y());
        d.fakeButton(1, true);
        const QPoint mid = (from + to) / 2;
        d.fakeMotion(c.x() + mid.x(), c.y() + mid.y());
        d.fakeMotion(c.x() + to.x(), c.y() + to.y());
        d.fakeButton(1, false);
        d.sync();
        ASSERT_TRUE(program.Sync());
    };

    drag({40, 200}, {200, 110}); // an arrow up to the right
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+3")));
    drag({20, 20}, {120, 80}); // a rectangle
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+7")));
    d.fakeClick(c.x() + 230, c.y() + 150);
    ASSERT_TRUE(program.Sync());
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("type"), QStringLiteral("Hi!")}),
              0);
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("Escape")));
    ASSERT_TRUE(program.Sync());

    // Saved over the auto-saved file.
    const QString path = program.PicturesDir() + QLatin1Char('/') + program.Pictures().first();
    const QDateTime before = QFileInfo(path).lastModified();
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("ctrl+s")));
    QImage saved;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (QFileInfo(path).lastModified() == before)
                return false;
            return saved.load(path) && ReddishIn(saved, saved.rect()) > 0;
        },
        10000));
    ASSERT_EQ(saved.size(), captured.size());

    const QPoint o = pictureClient.topLeft();
    // The rectangle's edges (a 6-pixel pen on them), nothing inside.
    for (const QPoint p : {QPoint(70, 20), QPoint(20, 50), QPoint(120, 50), QPoint(70, 80)}) {
        SCOPED_TRACE(p.x() * 1000 + p.y());
        EXPECT_TRUE(Reddish(saved.pixel(o + p)));
    }
    EXPECT_EQ(ReddishIn(saved, QRect(o + QPoint(30, 30), QSize(80, 40))), 0);
    // The arrow: its shaft half-way, its head at the end of the drag.
    EXPECT_TRUE(Reddish(saved.pixel(o + QPoint(120, 155))));
    EXPECT_GT(ReddishIn(saved, QRect(o + QPoint(185, 105), QSize(20, 20))), 40);
    // The text to the right and below where it was clicked.
    EXPECT_GT(ReddishIn(saved, QRect(o + QPoint(230, 150), QSize(90, 60))), 100);
    EXPECT_EQ(ReddishIn(saved, QRect(o + QPoint(220, 20), QSize(120, 70))), 0);

    // The property window is made when first asked for: a double-click on a new shape. Two
    // clicks are a double-click only within the double-click time, which a test held up
    // between them on a loaded machine can miss: then the clicks are tried once more.
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+3")));
    drag({240, 20}, {330, 90});
    const auto doubleClick = [&] {
        d.fakeClick(c.x() + 285, c.y() + 20);
        d.fakeClick(c.x() + 285, c.y() + 20);
        d.sync();
    };
    doubleClick();
    if (program.WaitForWindow(QStringLiteral("Shape Properties"), 5000) == 0u)
        doubleClick();
    EXPECT_NE(program.WaitForWindow(QStringLiteral("Shape Properties"), 10000), 0u);
    EXPECT_TRUE(program.Stop());
}

} // namespace
