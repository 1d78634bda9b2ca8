// The real program in a headless sway: full-screen pictures equal to grim's of the same
// output, regions chosen with the keyboard and with a virtual pointer, the overlay on a
// second output, and the switches of a later start handed to the running instance. Run
// through scripts/with-sway.sh.
#include "app/AppSettings.h"
#include "launch/InstanceWire.h"
#include "platform/wayland/SwayTree.h"
#include "support/PrivateBus.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <map>
#include <thread>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

constexpr int kTimeoutMs = 20000;

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = kTimeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return true;
}

int RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedChannels);
    process.start(program, arguments);
    if (!process.waitForFinished(kTimeoutMs)) {
        process.kill();
        process.waitForFinished();
        return -1;
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

bool Sway(const QStringList& command)
{
    return RunTool(QStringLiteral("swaymsg"), QStringList{QStringLiteral("-q")} + command) == 0;
}

// The program with auto-save into a folder of its own, no sound, no cursor, no effects.
class WaylandProgram
{
public:
    explicit WaylandProgram(DWORD moreFlags = 0)
    {
        QDir(m_dir.path()).mkpath(QStringLiteral("config/vellumo"));
        QDir(m_dir.path()).mkpath(QStringLiteral("shots"));
        QDir(m_dir.path()).mkdir(QStringLiteral("run"));
        QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const DWORD flags = (AppSettings{}.Flags | FlagAutoSave | FlagAutoSaveNoAsk |
                             FlagNoHotKeyWarning | moreFlags) &
                            ~DWORD(FlagPlaySound | FlagIncludeCursor | FlagCaptureAtStart);
        QFile file(m_dir.path() + QStringLiteral("/config/vellumo/settings.reg"));
        if (file.open(QIODevice::WriteOnly))
            file.write(QStringLiteral("[Software\\Orlenwick\\Vellumo\\4.0]\n"
                                      "\"Flags\"=dword:%1\n\"Effects\"=dword:00000000\n"
                                      "\"Defaults\"=dword:00000000\n\"AutoFormat\"=dword:00000003\n"
                                      "\"AutoDir\"=\"%2\"\n\"AutoName\"=\"shot-%NUM%\"\n")
                           .arg(flags, 8, 16, QLatin1Char('0'))
                           .arg(ShotsDir())
                           .toUtf8());
    }
    ~WaylandProgram()
    {
        if (m_main.state() != QProcess::NotRunning) {
            Start({QStringLiteral("/exit")}, m_second);
            m_second.waitForFinished(10000);
            if (!m_main.waitForFinished(10000))
                m_main.kill();
            m_main.waitForFinished();
        }
    }

    QString ShotsDir() const { return m_dir.path() + QStringLiteral("/shots"); }

    bool StartResident()
    {
        Start({QStringLiteral("/startup")}, m_main);
        const QString socket =
            m_dir.path() + QStringLiteral("/run/") + QLatin1String(kOwnerWindowName);
        return WaitUntil([&] {
                   return QFile::exists(socket) || m_main.state() == QProcess::NotRunning;
               }) &&
               m_main.state() == QProcess::Running;
    }
    // A later start, handing its switches to the running instance.
    int RunSecond(const QStringList& arguments)
    {
        Start(arguments, m_second);
        if (!m_second.waitForFinished(kTimeoutMs))
            return -1;
        return m_second.exitStatus() == QProcess::NormalExit ? m_second.exitCode() : -1;
    }
    bool Running() const { return m_main.state() == QProcess::Running; }
    void SetEnvironment(const QString& name, const QString& value) { m_env[name] = value; }
    // What the running program wrote to its error output so far.
    QString Errors()
    {
        m_main.waitForReadyRead(100);
        return QString::fromUtf8(m_main.readAllStandardError());
    }
    int PictureCount() const
    {
        return int(QDir(ShotsDir()).entryList({QStringLiteral("*.png")}, QDir::Files).size());
    }

    // The count-th picture saved, or a null image after the time-out.
    QImage WaitForPicture(int count)
    {
        QStringList names;
        WaitUntil([&] {
            names = QDir(ShotsDir()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
            return names.size() >= count;
        });
        return names.size() >= count ? QImage(ShotsDir() + QLatin1Char('/') + names[count - 1])
                                     : QImage();
    }

private:
    void Start(const QStringList& arguments, QProcess& process)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        for (const auto& [name, value] : m_env)
            env.insert(name, value);
        process.setProcessEnvironment(env);
        process.setProcessChannelMode(&process == &m_main ? QProcess::ForwardedOutputChannel
                                                          : QProcess::ForwardedChannels);
        process.start(QStringLiteral(VELLUMO_PROGRAM), arguments);
        process.waitForStarted();
    }

    QTemporaryDir m_dir;
    QProcess m_main;
    QProcess m_second;
    std::map<QString, QString> m_env;
};

// What grim sees of the output, as 32-bit pixels.
QImage GrimPicture(const QString& dir, const QStringList& where = {})
{
    const QString path = dir + QStringLiteral("/grim.png");
    if (RunTool(QStringLiteral("grim"), where + QStringList{path}) != 0)
        return {};
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// A background with detail everywhere, so that an offset or a scaled copy shows.
bool ShowPatternBackground(const QString& dir)
{
    QImage pattern(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < pattern.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(pattern.scanLine(y));
        for (int x = 0; x < pattern.width(); ++x)
            line[x] = qRgb(x * 7 % 256, y * 5 % 256, (x ^ y) % 256);
    }
    const QString path = dir + QStringLiteral("/pattern.png");
    return pattern.save(path) && QFile::setPermissions(path, QFile::ReadOther | QFile::ReadOwner) &&
           Sway({QStringLiteral("output"), QStringLiteral("HEADLESS-1"), QStringLiteral("bg"), path,
                 QStringLiteral("center")});
}

// Waits until the selection overlay has the focus, as sway tells it.
bool WaitForOverlay()
{
    return WaitUntil([] {
        QProcess tree;
        tree.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_tree")});
        if (!tree.waitForFinished(kTimeoutMs))
            return false;
        const std::optional<SwayLayout> layout = ParseSwayTree(tree.readAllStandardOutput());
        if (!layout)
            return false;
        for (const SwayWindow& w : layout->windows)
            if (w.focused && w.title == QStringLiteral("Vellumo"))
                return true;
        return false;
    });
}

::testing::AssertionResult SamePixels(const QImage& picture, const QImage& expected)
{
    if (picture.isNull() || expected.isNull())
        return ::testing::AssertionFailure() << "no picture";
    if (picture.size() != expected.size())
        return ::testing::AssertionFailure()
               << picture.width() << "x" << picture.height() << " instead of " << expected.width()
               << "x" << expected.height();
    const QImage a = picture.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != expected.pixel(x, y))
                return ::testing::AssertionFailure()
                       << "pixel " << x << "," << y << " is " << std::hex << a.pixel(x, y)
                       << " instead of " << expected.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// wtype arguments that choose a region with Ctrl+arrows (10 pixels a step): home to the
// top-left corner, out to the first corner, Enter, then the extent further, Enter. All in
// one go: the seat has no keyboard of its own, and the one that leaves with the typing
// program takes the overlay's focus with it.
QStringList RegionKeys(QPoint home, QPoint corner, QPoint extent)
{
    QStringList keys{QStringLiteral("-M"), QStringLiteral("ctrl")};
    const auto press = [&keys](int times, const char* key) {
        for (int i = 0; i < times; ++i)
            keys << QStringLiteral("-k") << QString::fromLatin1(key);
    };
    press(home.x(), "Left");
    press(home.y(), "Up");
    press(corner.x(), "Right");
    press(corner.y(), "Down");
    keys << QStringLiteral("-k") << QStringLiteral("Return");
    press(extent.x(), "Right");
    press(extent.y(), "Down");
    keys << QStringLiteral("-m") << QStringLiteral("ctrl") << QStringLiteral("-k")
         << QStringLiteral("Return");
    return keys;
}

// The mean difference of the colour channels, 0 to 255.
double MeanDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size() || a.isNull())
        return 255;
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row);
            const QRgb q = y.pixel(col, row);
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                   std::abs(qBlue(p) - qBlue(q));
        }
    return sum / (3.0 * x.width() * x.height());
}

// The share of the columns of band in which some pixel is about the inverse of the one in
// plain: where a frame line crosses the band.
double InvertedColumns(const QImage& shown, const QImage& plain, const QRect& band)
{
    int inverted = 0;
    for (int x = band.left(); x <= band.right(); ++x)
        for (int y = band.top(); y <= band.bottom(); ++y) {
            const QRgb p = shown.pixel(x, y);
            const QRgb q = plain.pixel(x, y) ^ 0x00FFFFFFu;
            if (std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) +
                    std::abs(qBlue(p) - qBlue(q)) <
                60) {
                ++inverted;
                break;
            }
        }
    return double(inverted) / band.width();
}

// HEADLESS-2 at 1280 x 720, scale 2, right of the first output, with the pattern. sway 1.7
// cannot take a headless output away again: the tests that use it come last and share it.
bool SecondOutput(const QString& pattern)
{
    QProcess outputs;
    outputs.start(QStringLiteral("swaymsg"), {QStringLiteral("-t"), QStringLiteral("get_outputs")});
    if (!outputs.waitForFinished(kTimeoutMs))
        return false;
    if (!outputs.readAllStandardOutput().contains("HEADLESS-2") &&
        !Sway({QStringLiteral("create_output")}))
        return false;
    return Sway({QStringLiteral("output HEADLESS-2 resolution 1280x720 scale 2 position "
                                "1920 0 bg %1 center")
                     .arg(pattern)}) &&
           Sway({QStringLiteral("focus output HEADLESS-1")});
}

// A region from (1800, 100) to (2100, 300), across both outputs, against grim's picture of
// the layout at scale 1: the first output's part exact, the second's scaled down by grim and
// by us alike.
::testing::AssertionResult IsAreaAcrossOutputs(const QImage& region, const QImage& layout)
{
    if (region.size() != QSize(301, 201))
        return ::testing::AssertionFailure() << region.width() << "x" << region.height();
    if (::testing::AssertionResult first =
            SamePixels(region.copy(0, 0, 120, 201), layout.copy(1800, 100, 120, 201));
        !first)
        return first;
    const double second =
        MeanDifference(region.copy(120, 0, 181, 201), layout.copy(1920, 100, 181, 201));
    if (second >= 24.0)
        return ::testing::AssertionFailure() << "second output's part differs by " << second;
    return ::testing::AssertionSuccess();
}

class WaylandProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (qEnvironmentVariableIsEmpty("SWAYSOCK"))
            GTEST_SKIP() << "needs a sway session (scripts/with-sway.sh)";
        ASSERT_TRUE(m_scratch.isValid());
        QFile::setPermissions(m_scratch.path(), QFile::ReadOwner | QFile::WriteOwner |
                                                    QFile::ExeOwner | QFile::ReadOther |
                                                    QFile::ExeOther);
        ASSERT_TRUE(ShowPatternBackground(m_scratch.path()));
        // swaybg draws in its own time: on a loaded machine well after the command returns.
        ASSERT_TRUE(WaitUntil([this] {
            const QImage shown =
                GrimPicture(m_scratch.path(), {QStringLiteral("-o"), QStringLiteral("HEADLESS-1")});
            return !shown.isNull() &&
                   shown.pixel(100, 50) == qRgb(100 * 7 % 256, 50 * 5 % 256, (100 ^ 50) % 256);
        }));
    }

    // The second output beside the first; grim's pictures of the first and of the layout at
    // scale 1.
    void TwoOutputs(QImage& first, QImage& all)
    {
        ASSERT_TRUE(SecondOutput(m_scratch.path() + QStringLiteral("/pattern.png")));
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        first = GrimPicture(m_scratch.path(), {QStringLiteral("-o"), QStringLiteral("HEADLESS-1")});
        all = GrimPicture(m_scratch.path(), {QStringLiteral("-s"), QStringLiteral("1")});
        ASSERT_EQ(all.size(), QSize(2560, 1080));
    }

    QTemporaryDir m_scratch;
};

TEST_F(WaylandProgramTest, FullScreenOfTheRunningInstanceEqualsGrimsPicture)
{
    // Taken first: without a tray the program's window shows between captures.
    const QImage screen = GrimPicture(m_scratch.path());
    WaylandProgram program;
    ASSERT_TRUE(program.StartResident());
    EXPECT_EQ(program.RunSecond({QStringLiteral("/fullscreen")}), 0);
    const QImage picture = program.WaitForPicture(1);
    EXPECT_TRUE(SamePixels(picture, screen));
    EXPECT_TRUE(program.Running()) << "only the later start ends";

    // The next capture reuses the buffer of the first: it must show the screen as it is now
    // (the program's own window, shown now, hides while it captures).
    // (The program's window covers the output now, so grim cannot tell when swaybg drew.)
    ASSERT_TRUE(Sway({QStringLiteral("output HEADLESS-1 bg #a03070 solid_color")}));
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(program.RunSecond({QStringLiteral("/fullscreen")}), 0);
    QImage plain(screen.size(), QImage::Format_RGB32);
    plain.fill(qRgb(0xa0, 0x30, 0x70));
    EXPECT_TRUE(SamePixels(program.WaitForPicture(2), plain));
}

// Keys typed through a virtual keyboard.
TEST_F(WaylandProgramTest, RegionChosenWithTheKeyboardIsThatAreaOfTheFrozenScreen)
{
    const QImage screen = GrimPicture(m_scratch.path());
    ASSERT_FALSE(screen.isNull());
    WaylandProgram program;
    ASSERT_TRUE(program.StartResident());
    EXPECT_EQ(program.RunSecond({QStringLiteral("/region")}), 0);
    ASSERT_TRUE(WaitForOverlay());

    // To (300, 200), then 400 x 250 further. Both corners are inside the area.
    ASSERT_EQ(RunTool(QStringLiteral("wtype"), RegionKeys({200, 120}, {30, 20}, {40, 25})), 0);

    const QImage picture = program.WaitForPicture(1);
    EXPECT_TRUE(SamePixels(picture, screen.copy(QRect(300, 200, 401, 251))));
}

// The seat has no keyboard, so no window of the program ever has the focus: the picture
// reaches the clipboard through sway's clipboard control all the same, as wl-paste reads it.
TEST_F(WaylandProgramTest, AutoCopyWithoutFocusReachesTheClipboard)
{
    const QImage screen = GrimPicture(m_scratch.path());
    WaylandProgram program(FlagAutoCopy);
    ASSERT_TRUE(program.StartResident());
    EXPECT_EQ(program.RunSecond({QStringLiteral("/fullscreen")}), 0);
    ASSERT_TRUE(SamePixels(program.WaitForPicture(1), screen));

    QByteArray png;
    EXPECT_TRUE(WaitUntil([&] {
        QProcess paste;
        paste.start(QStringLiteral("wl-paste"),
                    {QStringLiteral("--no-newline"), QStringLiteral("--type"),
                     QStringLiteral("image/png")});
        if (!paste.waitForFinished(kTimeoutMs) || paste.exitCode() != 0)
            return false;
        png = paste.readAllStandardOutput();
        return !png.isEmpty();
    }));
    EXPECT_TRUE(SamePixels(QImage::fromData(png, "PNG"), screen));

    // A reader that stops after one byte: the program neither dies of the broken pipe nor
    // stops serving the next reader.
    EXPECT_EQ(RunTool(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("wl-paste --type image/png | head -c 1 >/dev/null")}),
              0);
    QProcess again;
    again.start(QStringLiteral("wl-paste"),
                {QStringLiteral("--type"), QStringLiteral("image/png")});
    ASSERT_TRUE(again.waitForFinished(kTimeoutMs));
    EXPECT_EQ(again.readAllStandardOutput(), png);
    EXPECT_TRUE(program.Running());
}

// The portal route forced on a compositor that offers screen copy too: the desktop portal
// (its wlroots backend) gives the same picture.
TEST_F(WaylandProgramTest, FullScreenThroughThePortalEqualsGrimsPicture)
{
    const QImage screen = GrimPicture(m_scratch.path());
    WaylandProgram program;
    program.SetEnvironment(QStringLiteral("VELLUMO_SCREEN_SOURCE"), QStringLiteral("portal"));
    ASSERT_TRUE(program.StartResident());
    EXPECT_EQ(program.RunSecond({QStringLiteral("/fullscreen")}), 0);
    EXPECT_TRUE(SamePixels(program.WaitForPicture(1), screen));
}

// The portal route forced in a session whose bus has no portal: the user hears why, and no
// picture is saved.
TEST_F(WaylandProgramTest, ScreenThatCannotBeReadIsReportedAndNothingSaved)
{
    PrivateBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.why().toStdString();
    WaylandProgram program;
    program.SetEnvironment(QStringLiteral("VELLUMO_SCREEN_SOURCE"), QStringLiteral("portal"));
    program.SetEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
    ASSERT_TRUE(program.StartResident());
    EXPECT_EQ(program.RunSecond({QStringLiteral("/fullscreen")}), 0);
    QString errors;
    EXPECT_TRUE(WaitUntil(
        [&] {
            errors += program.Errors();
            return errors.contains(QStringLiteral("did not let Vellumo read the screen"));
        },
        40000))
        << errors.toStdString();
    // Time enough for an auto-save that should not come.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(program.PictureCount(), 0);
    EXPECT_TRUE(program.Running());
}

// A second output at scale 2 to the right of the first: the full screen is the output that
// has the focus, and a region across both takes the second at its size in the layout. This and
// the tests after it use the second output: sway 1.7 cannot disable a headless output again,
// so any test after them would see two.
TEST_F(WaylandProgramTest, SecondOutputOfAnotherScale)
{
    QImage first;
    QImage all;
    ASSERT_NO_FATAL_FAILURE(TwoOutputs(first, all));

    WaylandProgram program;
    ASSERT_TRUE(program.StartResident());
    EXPECT_EQ(program.RunSecond({QStringLiteral("/fullscreen")}), 0);
    EXPECT_TRUE(SamePixels(program.WaitForPicture(1), first));

    EXPECT_EQ(program.RunSecond({QStringLiteral("/region")}), 0);
    ASSERT_TRUE(WaitForOverlay());
    // From the top-left corner to (1800, 100), then to (2100, 300).
    ASSERT_EQ(RunTool(QStringLiteral("wtype"), RegionKeys({300, 120}, {180, 10}, {30, 20})), 0);
    EXPECT_TRUE(IsAreaAcrossOutputs(program.WaitForPicture(2), all));
}

// Dragged with a pointer from the first output onto the second: the window pressed on keeps
// the pointer, and the area is the one between the two points.
TEST_F(WaylandProgramTest, RegionDraggedAcrossOutputsIsThatAreaOfTheScreen)
{
    QImage first;
    QImage all;
    ASSERT_NO_FATAL_FAILURE(TwoOutputs(first, all));
    WaylandProgram program;
    ASSERT_TRUE(program.StartResident());
    EXPECT_EQ(program.RunSecond({QStringLiteral("/region")}), 0);
    ASSERT_TRUE(WaitForOverlay());
    EXPECT_EQ(RunTool(QStringLiteral(VIRTUAL_POINTER),
                      {QStringLiteral("2560x1080"), QStringLiteral("move"), QStringLiteral("1800"),
                       QStringLiteral("100"), QStringLiteral("press"), QStringLiteral("move"),
                       QStringLiteral("1950"), QStringLiteral("200"), QStringLiteral("move"),
                       QStringLiteral("2100"), QStringLiteral("300"), QStringLiteral("release")}),
              0);
    EXPECT_TRUE(IsAreaAcrossOutputs(program.WaitForPicture(1), all));
}

// While a drag from the second output onto the first is held, each output shows its part of
// the frozen screen with the frame on it, not the desktop as it is now; a press on the second
// output's window starts the drag as on the first.
TEST_F(WaylandProgramTest, EachOutputShowsItsPartOfTheOverlay)
{
    QImage firstBefore;
    QImage all;
    ASSERT_NO_FATAL_FAILURE(TwoOutputs(firstBefore, all));
    const QStringList first{QStringLiteral("-o"), QStringLiteral("HEADLESS-1")};
    const QStringList second{QStringLiteral("-o"), QStringLiteral("HEADLESS-2")};
    const QImage secondBefore = GrimPicture(m_scratch.path(), second);
    ASSERT_EQ(secondBefore.size(), QSize(1280, 720));
    WaylandProgram program;
    ASSERT_TRUE(program.StartResident());
    EXPECT_EQ(program.RunSecond({QStringLiteral("/region")}), 0);
    ASSERT_TRUE(WaitForOverlay());
    // The desktop behind the overlay changes: the overlay must not show it.
    ASSERT_TRUE(Sway({QStringLiteral("output HEADLESS-2 bg #ff0000 solid_color")}));

    QProcess pointer;
    pointer.setProcessChannelMode(QProcess::ForwardedChannels);
    pointer.start(QStringLiteral(VIRTUAL_POINTER),
                  {QStringLiteral("2560x1080"), QStringLiteral("move"), QStringLiteral("2100"),
                   QStringLiteral("300"), QStringLiteral("press"), QStringLiteral("move"),
                   QStringLiteral("1950"), QStringLiteral("200"), QStringLiteral("move"),
                   QStringLiteral("1800"), QStringLiteral("100"), QStringLiteral("hold"),
                   QStringLiteral("release")});
    ASSERT_TRUE(pointer.waitForStarted());
    // The frame's top line at y = 100 runs from x = 1800 over the outputs' seam to 2100: on
    // the second output (scale 2) through rows 200 and columns 0 to 360 of its picture.
    QImage shown;
    const bool framed = WaitUntil([&] {
        shown = GrimPicture(m_scratch.path(), second);
        return !shown.isNull() &&
               InvertedColumns(shown, secondBefore, QRect(8, 192, 344, 16)) > 0.9;
    });
    EXPECT_TRUE(framed) << "no frame on the second output";
    // Away from the frame: the frozen picture (drawn from the layout's size, so not exact).
    EXPECT_LT(MeanDifference(shown.copy(400, 320, 800, 380), secondBefore.copy(400, 320, 800, 380)),
              24.0);
    const QImage shownFirst = GrimPicture(m_scratch.path(), first);
    EXPECT_GT(InvertedColumns(shownFirst, firstBefore, QRect(1804, 96, 112, 8)), 0.9)
        << "no frame on the first output";
    EXPECT_TRUE(
        SamePixels(shownFirst.copy(400, 300, 1000, 600), firstBefore.copy(400, 300, 1000, 600)));

    pointer.write("\n");
    pointer.closeWriteChannel();
    EXPECT_TRUE(pointer.waitForFinished(kTimeoutMs));
    EXPECT_TRUE(IsAreaAcrossOutputs(program.WaitForPicture(1), all));
}

// The overlay's own window on the scaled output, whose pointer positions are layout units,
// and keys typed into the window of the other output, which took the focus from it.
TEST_F(WaylandProgramTest, PointerAndKeysWorkOnEitherOutputsWindow)
{
    QImage first;
    QImage all;
    ASSERT_NO_FATAL_FAILURE(TwoOutputs(first, all));
    WaylandProgram program;
    ASSERT_TRUE(program.StartResident());

    // Dragged on the second output, where the overlay goes when that output has the focus.
    ASSERT_TRUE(Sway({QStringLiteral("focus output HEADLESS-2")}));
    EXPECT_EQ(program.RunSecond({QStringLiteral("/region")}), 0);
    ASSERT_TRUE(WaitForOverlay());
    EXPECT_EQ(RunTool(QStringLiteral(VIRTUAL_POINTER),
                      {QStringLiteral("2560x1080"), QStringLiteral("move"), QStringLiteral("2000"),
                       QStringLiteral("50"), QStringLiteral("press"), QStringLiteral("move"),
                       QStringLiteral("2200"), QStringLiteral("250"), QStringLiteral("release")}),
              0);
    EXPECT_LT(MeanDifference(program.WaitForPicture(1), all.copy(2000, 50, 201, 201)), 24.0);

    // The pointer rests on the first output (entering a window is not a move: it moves once
    // more): its window has the focus and the point.
    ASSERT_TRUE(Sway({QStringLiteral("focus output HEADLESS-2")}));
    EXPECT_EQ(program.RunSecond({QStringLiteral("/region")}), 0);
    ASSERT_TRUE(WaitForOverlay());
    QProcess pointer;
    pointer.setProcessChannelMode(QProcess::ForwardedChannels);
    pointer.start(QStringLiteral(VIRTUAL_POINTER),
                  {QStringLiteral("2560x1080"), QStringLiteral("move"), QStringLiteral("310"),
                   QStringLiteral("210"), QStringLiteral("move"), QStringLiteral("300"),
                   QStringLiteral("200"), QStringLiteral("hold")});
    ASSERT_TRUE(pointer.waitForStarted());
    ASSERT_TRUE(WaitUntil([] {
        QProcess workspaces;
        workspaces.start(QStringLiteral("swaymsg"),
                         {QStringLiteral("-t"), QStringLiteral("get_workspaces")});
        workspaces.waitForFinished(kTimeoutMs);
        const QJsonArray list = QJsonDocument::fromJson(workspaces.readAllStandardOutput()).array();
        return std::any_of(list.begin(), list.end(), [](const QJsonValue& w) {
            return w[QStringLiteral("focused")].toBool() &&
                   w[QStringLiteral("output")].toString() == QStringLiteral("HEADLESS-1");
        });
    })) << "the pointer did not take the focus to the first output";
    // From (300, 200), where the pointer put the point, home to the corner: keys lost before
    // the program knows the new keyboard shorten only that. Then the region as before.
    const QStringList keys = RegionKeys({60, 40}, {30, 20}, {40, 25});
    ASSERT_EQ(RunTool(QStringLiteral("wtype"), keys), 0);
    EXPECT_TRUE(SamePixels(program.WaitForPicture(2), first.copy(300, 200, 401, 251)));
    pointer.closeWriteChannel();
    EXPECT_TRUE(pointer.waitForFinished(kTimeoutMs));
}

} // namespace
