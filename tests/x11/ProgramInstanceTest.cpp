// The running program and later starts of it: switches handed over to the running
// instance, "/exit" with the window's state kept, and the close button with the
// close-to-tray option.
#include "app/AppSettings.h"
#include "support/ProgramHarness.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr QRect kTargetClient(500, 300, 360, 240);
constexpr std::uint32_t kTargetColour = 0xCC6633;

TEST(ProgramInstance, CaptureSwitchOfASecondStartReachesTheRunningInstance)
{
    ProgramHarness program;
    ASSERT_TRUE(program.Start());
    const xcb_window_t target = program.ShowAppWindow(kTargetClient, kTargetColour);
    ASSERT_NE(target, 0u);
    const struct
    {
        const char* switchText;
        ExpectedPicture picture;
    } starts[] = {
        {"/window", ExpectedPicture::WindowMode(program.Desktop(), target)},
        {"-FullScreen", ExpectedPicture::FullScreen(program.Desktop(), target)},
    };
    int count = 0;
    for (const auto& start : starts) {
        SCOPED_TRACE(start.switchText);
        program.Desktop().activate(target);
        EXPECT_EQ(program.RunSecond({QString::fromLatin1(start.switchText)}), 0);
        EXPECT_TRUE(IsPicture(program.WaitForPicture(++count), start.picture, kTargetColour));
    }
    EXPECT_TRUE(program.IsRunning()) << "only the later starts end";
}

TEST(ProgramInstance, ExitStoresTheWindowStateThatTheNextStartRestores)
{
    ProgramHarness program;
    ASSERT_TRUE(program.Start({}));
    xcb_window_t main = program.WaitForMainWindow();
    ASSERT_NE(main, 0u);

    // Somewhere the window would never be put by itself.
    const QSize size(720, 530);
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                {QStringLiteral("windowsize"), QString::number(main),
                                 QString::number(size.width()), QString::number(size.height()),
                                 QStringLiteral("windowmove"), QString::number(main),
                                 QStringLiteral("230"), QStringLiteral("170")}),
              0);
    QRect placed;
    ASSERT_TRUE(WaitUntil(
        [&] {
            placed = program.Desktop().clientRect(main);
            return placed.size() == size && placed.topLeft() != QPoint(0, 0);
        },
        10000));
    ASSERT_TRUE(program.Sync()) << "the program has seen its new place";

    ASSERT_TRUE(program.Stop()) << "/exit ends the program cleanly";
    EXPECT_EQ(program.StoredDword(QStringLiteral("MainPosX")), std::uint32_t(placed.x()));
    EXPECT_EQ(program.StoredDword(QStringLiteral("MainPosY")), std::uint32_t(placed.y()));
    EXPECT_EQ(program.StoredDword(QStringLiteral("MainWidth")), std::uint32_t(placed.width()));
    EXPECT_EQ(program.StoredDword(QStringLiteral("MainHeight")), std::uint32_t(placed.height()));
    const auto flags = program.StoredDword(QStringLiteral("Flags"));
    ASSERT_TRUE(flags);
    EXPECT_EQ(*flags & FlagWasMaximized, 0u);

    // Start again from the stored rectangle.
    for (const char* name : {"MainPosX", "MainPosY", "MainWidth", "MainHeight"})
        program.SetDword(QString::fromLatin1(name),
                         *program.StoredDword(QString::fromLatin1(name)));
    ASSERT_TRUE(program.Start({}));
    main = program.WaitForMainWindow();
    ASSERT_NE(main, 0u);
    EXPECT_TRUE(WaitUntil([&] { return program.Desktop().clientRect(main) == placed; }, 5000))
        << "restored at " << program.Desktop().clientRect(main).x() << ", "
        << program.Desktop().clientRect(main).y();
}

TEST(ProgramInstance, CloseButtonWithCloseToTrayOnlyHidesTheWindow)
{
    ProgramHarness program;
    // Without "always show the icon", the icon appears only because the window went there.
    program.SetFlags(FlagCloseToTray, FlagAlwaysShowTrayIcon);
    ASSERT_TRUE(program.Start({}));
    xcb_window_t main = program.WaitForMainWindow();
    ASSERT_NE(main, 0u);
    ASSERT_TRUE(program.Sync());
    EXPECT_FALSE(program.TrayIconShown());

    program.RequestClose(main);
    EXPECT_TRUE(WaitUntil([&] { return !program.IsViewable(main); }, 10000));
    EXPECT_TRUE(WaitUntil([&] { return program.TrayIconShown(); }, 10000));
    EXPECT_TRUE(program.Sync()) << "the program still serves";
    EXPECT_TRUE(program.IsRunning());
    EXPECT_TRUE(program.Stop());
}

} // namespace
