// The running program and later starts of it: switches and pictures handed over to the
// running instance, "/exit" with the window's state kept, the close button with the
// close-to-tray option, a flood of idle connections, and settings kept over ends that
// bypass the window.
#include "app/AppSettings.h"
#include "support/ProgramHarness.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QImage>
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

// Pixels of colour rgb (0xRRGGBB) in the window's client area on the screen.
int CountColour(ProgramHarness& program, xcb_window_t window, QRgb rgb)
{
    const QImage shown = program.Desktop().grabRoot(program.Desktop().clientRect(window));
    int count = 0;
    for (int y = 0; y < shown.height(); ++y)
        for (int x = 0; x < shown.width(); ++x)
            count += (shown.pixel(x, y) & 0xFFFFFF) == rgb ? 1 : 0;
    return count;
}

TEST(ProgramInstance, PictureOfASecondStartOpensInTheRunningInstance)
{
    constexpr QRgb kPictureColour = 0x3366CC;
    ProgramHarness program;
    ASSERT_TRUE(program.Start());
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(kPictureColour);
    // A relative name, as a file manager in the picture's folder gives it.
    ASSERT_TRUE(picture.save(program.PicturesDir() + QStringLiteral("/given picture.png")));

    EXPECT_EQ(program.RunSecond({QStringLiteral("given picture.png")}, program.PicturesDir()), 0);
    // The hidden instance shows a window of its own with the picture in it.
    const bool shown = WaitUntil(
        [&] {
            for (xcb_window_t w : program.Windows())
                if (program.IsViewable(w) && CountColour(program, w, kPictureColour) >= 64 * 48)
                    return true;
            return false;
        },
        20000);
    QStringList titles;
    for (xcb_window_t w : program.Windows())
        titles << program.Title(w) + (program.IsViewable(w) ? " (shown)" : "");
    EXPECT_TRUE(shown) << "windows: " << titles.join(QStringLiteral(", ")).toStdString();
    EXPECT_TRUE(program.Stop());
}

// A same-user client that opens more connections than the program may have files open
// must not make the socket go away: a later start still reaches the running instance.
TEST(ProgramInstance, ManyIdleConnectionsUnderTheFileLimitStillLetLaterStartsThrough)
{
    constexpr rlim_t kIdle = 1100;
    constexpr rlim_t kProgramLimit = 1024;
    rlimit own{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &own), 0);
    if (own.rlim_max != RLIM_INFINITY && own.rlim_max < kIdle + 100)
        GTEST_SKIP() << "the hard file limit leaves no room for the connections";
    const rlimit raised{std::max<rlim_t>(own.rlim_cur, kIdle + 100), own.rlim_max};
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &raised), 0);

    ProgramHarness program;
    ASSERT_TRUE(program.Start());
    const rlimit limit{kProgramLimit, kProgramLimit};
    ASSERT_EQ(::prlimit(pid_t(program.Pid()), RLIMIT_NOFILE, &limit, nullptr), 0);

    const std::string path = program.SocketPath().toStdString();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
    std::vector<int> idle;
    for (rlim_t i = 0; i < kIdle; ++i) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const timeval timeout{2, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0)
            idle.push_back(fd);
        else
            ::close(fd);
    }
    EXPECT_GT(idle.size(), std::size_t(kProgramLimit)) << "the connections were taken";

    // With every one of them still open:
    EXPECT_TRUE(program.Sync()) << "the running instance still answers";
    EXPECT_EQ(program.RunSecond({QStringLiteral("/wait"), QStringLiteral("/startup")}), 0)
        << "a later start hands over instead of becoming a second instance";
    for (int fd : idle)
        ::close(fd);
    EXPECT_TRUE(program.Sync());
    EXPECT_TRUE(program.IsRunning());
    EXPECT_TRUE(program.Stop());
    ::setrlimit(RLIMIT_NOFILE, &own);
}

// A setting changed from a menu lives in memory until the window closes; ends that never
// close it keep the change too.
TEST(ProgramInstance, MenuToggleSurvivesEndsThatBypassTheWindow)
{
    const struct
    {
        const char* name;
        std::function<void(ProgramHarness&, xcb_window_t)> end;
    } ends[] = {
        {"SIGTERM", [](ProgramHarness& p, xcb_window_t) { p.SendSignal(SIGTERM); }},
        {"SIGHUP", [](ProgramHarness& p, xcb_window_t) { p.SendSignal(SIGHUP); }},
        {"X connection lost", [](ProgramHarness& p, xcb_window_t w) { p.KillClientOf(w); }},
    };
    for (const auto& e : ends) {
        SCOPED_TRACE(e.name);
        ProgramHarness program;
        program.SetFlags(0, FlagAlwaysShowTrayIcon | FlagCloseToTray);
        ASSERT_TRUE(program.Start({}));
        const xcb_window_t main = program.WaitForMainWindow();
        ASSERT_NE(main, 0u);
        ASSERT_TRUE(program.Sync());
        ASSERT_FALSE(program.TrayIconShown());

        // Options > Show Notification Area Icon, from the keyboard.
        program.Desktop().activate(main);
        ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("alt+o")));
        ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("n")));
        ASSERT_TRUE(WaitUntil([&] { return program.TrayIconShown(); }, 10000));

        e.end(program, main);
        program.WaitForExit();
        const auto flags = program.StoredDword(QStringLiteral("Flags"));
        ASSERT_TRUE(flags) << "the settings were saved";
        EXPECT_NE(*flags & FlagAlwaysShowTrayIcon, 0u);
    }
}

} // namespace
