/*
 * Checks how CVellApp::InitInstance turns switches and stored settings into an ordered series of
 * start-up steps, and when it stops early. The fixture keeps the settings under a scoped home,
 * StoreFlags writes the file there, and a RecordingShell given to InitInstance notes each request
 * as text. That shell also returns itself as the main window, so messages forwarded by a second
 * start reach the same object. A started app has to end before the next independent start, or the
 * later one hands over its switches and returns false.
 */
#include "app/VellApp.h"

#include "app/AppShell.h"
#include "app/ForwardTarget.h"
#include "app/RegStore.h"
#include "launch/InstanceClient.h"
#include "support/TestUtil.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Records the start-up steps in the order the application asks for them.
class RecordingShell : public AppShell, public ForwardTarget
{
public:
    void CreateCaptureEngine() override { calls << QStringLiteral("engine"); }
    void CaptureAtStart(int mode, bool switchToOtherApp) override
    {
        calls << QStringLiteral("capture %1%2").arg(mode).arg(switchToOtherApp ? " tb" : "");
    }
    ForwardTarget* CreateMainWindow(ShowCommand show, const QString& pathToOpen) override
    {
        // Indexed by the value of ShowCommand, so the order must match that enum: 0 is normal, 1
        // hidden, 2 maximized.
        const char* names[] = {"normal", "hidden", "maximized"};
        // Without a path the text would end in a space, which trimmed() drops. The two-argument
        // arg() substitutes in one pass, so a percent sign in the path is left alone.
        calls << QStringLiteral("window %1 %2").arg(names[int(show)], pathToOpen).trimmed();
        return failWindow ? nullptr : this;
    }
    void AttachDocument(bool saveAlpha) override
    {
        calls << QStringLiteral("attach%1").arg(saveAlpha ? " alpha" : "");
    }
    void SetPaneMode(int mode) override { calls << QStringLiteral("pane %1").arg(mode); }
    void ShowMainWindow() override { calls << QStringLiteral("show"); }
    void StartOutputTimer(int timerId, int intervalMs) override
    {
        calls << QStringLiteral("timer %1 %2").arg(timerId).arg(intervalMs);
    }
    void BuildToolsMenu() override { calls << QStringLiteral("tools"); }

    void ExitRequested() override { forwarded << QStringLiteral("exit"); }
    void PostCaptureCommand(int commandId, bool switchBefore) override
    {
        forwarded << QStringLiteral("command %1 %2").arg(commandId).arg(int(switchBefore));
    }
    void ShowAndRaise() override { forwarded << QStringLiteral("show"); }
    void OpenPicture(const QString& path) override { forwarded << QStringLiteral("open ") + path; }

    QStringList calls;
    // Kept apart from calls, so messages from later starts can be cleared and compared without the
    // start-up steps.
    QStringList forwarded;
    bool failWindow = false;
};

class VellAppStart : public ::testing::Test
{
protected:
    SettingsEnvironment Environment() const
    {
        SettingsEnvironment env;
        env.programPath = QStringLiteral("/opt/vellumo/vellumo");
        env.autostartFile = home.configHome() + QStringLiteral("/autostart/vellumo.desktop");
        return env;
    }
    // Replaces the whole settings file with one section that holds the given lines, each of which
    // brings its own line break. The file closes when f goes out of scope, so the text is written
    // out before the caller starts an app. A failed ASSERT here leaves only this helper, not the
    // calling test.
    void StoreFlags(const QByteArray& values)
    {
        QDir().mkpath(home.configHome() + QStringLiteral("/vellumo"));
        QFile f(RegStore::DefaultPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("[Software\\Orlenwick\\Vellumo\\4.0]\n" + values);
    }

    // Declared before store because members are built in this order, and the initializer of store
    // already asks for DefaultPath().
    ScopedXdgHome home;
    RegStore store{RegStore::DefaultPath()};
};

// Skipping empty parts makes an empty text give an empty list rather than a list with one empty
// string.
QStringList Split(const char* steps)
{
    return QString::fromLatin1(steps).split(QLatin1Char('|'), Qt::SkipEmptyParts);
}

} // namespace

TEST_F(VellAppStart, StepsFollowSwitchesAndStoredFlags)
{
    const struct
    {
        const char* name;
        QStringList args;
        // Empty means that no settings file exists and the defaults apply. Default Flags are
        // 0x026411C4, which include bit 21 (0x00200000), so such a row captures. 0x01600000 has
        // that bit as well and opens maximized; 0x01400000 lacks only that bit and does neither.
        QByteArray stored;
        // Bit 16 of Flags starts timer 435 for the copy, bit 17 timer 434 for the save. Either
        // alone waits 100 ms; with 0x00030000 both are set and the save moves to 200 ms.
        const char* steps;
    } cases[] = {
        {"defaults take a snapshot in StartMode",
         {},
         {},
         "engine|capture 0|window normal|attach|pane 0|show|tools"},
        {"no start-up snapshot without bit 21 or a mode",
         {},
         "\"Flags\"=dword:00000000\n",
         "engine|window normal|attach|pane 0|show|tools"},
        {"a mode switch captures even without bit 21",
         {"/application", "/window"},
         "\"Flags\"=dword:00000000\n",
         "engine|capture 2|window normal|attach|pane 2|show|tools"},
        {"the jump list's switches",
         {"/tbswitch", "/region"},
         {},
         "engine|capture 4 tb|window normal|attach|pane 4|show|tools"},
        {"StartMode is the default mode",
         {},
         "\"StartMode\"=dword:00000003\n",
         "engine|capture 3|window normal|attach|pane 3|show|tools"},
        {"startup: hidden, no snapshot, even with a mode",
         {"/startup", "/region"},
         {},
         "engine|window hidden|attach|pane 4|tools"},
        {"maximised when it was and is remembered",
         {},
         "\"Flags\"=dword:01600000\n",
         "engine|capture 0|window maximized|attach|pane 0|show|tools"},
        {"not maximised without a start-up snapshot",
         {},
         "\"Flags\"=dword:01400000\n",
         "engine|window normal|attach|pane 0|show|tools"},
        {"a picture to open",
         {"/home/ann/a.png"},
         "\"Flags\"=dword:00000000\n",
         "engine|window normal /home/ann/a.png|attach|pane 0|show|tools"},
        {"keep transparency reaches the document",
         {},
         "\"AutoFlags\"=dword:01000055\n",
         "engine|capture 0|window normal|attach alpha|pane 0|show|tools"},
        {"auto-copy and auto-save: save waits for the copy",
         {},
         "\"Flags\"=dword:00030000\n",
         "engine|window normal|attach|pane 0|show|timer 435 100|timer 434 200|tools"},
        {"auto-save alone",
         {},
         "\"Flags\"=dword:00020000\n",
         "engine|window normal|attach|pane 0|show|timer 434 100|tools"},
        {"auto-copy alone",
         {},
         "\"Flags\"=dword:00010000\n",
         "engine|window normal|attach|pane 0|show|timer 435 100|tools"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Removes what the previous row stored, since a row without stored values must find no
        // file.
        QFile::remove(RegStore::DefaultPath());
        if (!c.stored.isEmpty())
            StoreFlags(c.stored);
        CVellApp app(store, Environment());
        RecordingShell shell;
        EXPECT_TRUE(app.InitInstance(c.args, shell));
        EXPECT_EQ(shell.calls, Split(c.steps));
        // The next row needs a first start again; with this app still serving, its InitInstance
        // would return false.
        app.ExitInstance();
    }
}

// The rows show bits 0x3B of Effects being replaced by Defaults while 0xC4 stay. 0x04 with
// defaults 0x2A gives 0x04 | 0x2A = 0x2E, and 0xFF with defaults 0 gives 0xC4. The top bit of
// Defaults means remembered: 0x8000002A leaves the stored 0x04 as it is.
TEST_F(VellAppStart, DefaultEffectsReplaceTheStoredOnesUnlessRemembered)
{
    const struct
    {
        QByteArray stored;
        DWORD effects;
    } cases[] = {
        {"\"Effects\"=dword:00000004\n\"Defaults\"=dword:0000002a\n", 0x2E},
        {"\"Effects\"=dword:000000ff\n\"Defaults\"=dword:00000000\n", 0xC4},
        {"\"Effects\"=dword:00000004\n\"Defaults\"=dword:8000002a\n", 0x04},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toStdString());
        StoreFlags(c.stored);
        CVellApp app(store, Environment());
        RecordingShell shell;
        ASSERT_TRUE(app.InitInstance({}, shell));
        EXPECT_EQ(app.settings().Effects, c.effects);
        app.ExitInstance();
    }
}

// The snapshot comes before the window, so it is already recorded when creation fails. Nothing
// after the window step may run, as there is no window to attach to or show.
TEST_F(VellAppStart, FailedMainWindowEndsTheStart)
{
    CVellApp app(store, Environment());
    RecordingShell shell;
    shell.failWindow = true;
    EXPECT_FALSE(app.InitInstance({}, shell));
    EXPECT_EQ(shell.calls, Split("engine|capture 0|window normal"));
}

TEST_F(VellAppStart, ExitWithoutARunningInstanceEndsBeforeLoading)
{
    // Differs from the default on purpose: had the file been loaded, Flags would read 1 below.
    StoreFlags("\"Flags\"=dword:00000001\n");
    CVellApp app(store, Environment());
    RecordingShell shell;
    EXPECT_FALSE(app.InitInstance({QStringLiteral("/exit")}, shell));
    EXPECT_TRUE(shell.calls.isEmpty());
    EXPECT_EQ(app.settings().Flags, 0x026411C4u) << "the settings were not loaded";
    EXPECT_FALSE(IsInstanceRunning(InstanceSocketPath())) << "and nobody is served";
}

TEST_F(VellAppStart, DelaySleepsBeforeLoading)
{
    CVellApp app(store, Environment());
    QList<int> sleeps;
    // Stands in for the real sleep, so the test doesn't wait; it has to be set before
    // InitInstance, which does the sleeping.
    app.SetSleepFunction([&](int ms) { sleeps << ms; });
    RecordingShell shell;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("/delay"), QStringLiteral("/startup")}, shell));
    EXPECT_EQ(sleeps, QList<int>{800});
}

TEST_F(VellAppStart, SecondStartHandsItsSwitchesToTheFirstAndEnds)
{
    CVellApp first(store, Environment());
    RecordingShell firstShell;
    ASSERT_TRUE(first.InitInstance({QStringLiteral("/startup")}, firstShell));

    const struct
    {
        QStringList args;
        // The command text holds the command id and then whether to switch to the other
        // application first, as 0 or 1. Switches that ask for no capture and no picture just bring
        // the window up.
        const char* forwarded;
    } cases[] = {
        {{"/region"}, "command 32778 0"},
        {{"/tbswitch", "/fullscreen"}, "command 32774 1"},
        {{"/startup"}, "show"},
        {{"/nocheckver"}, "show"},
        {{"/srv/shot.png"}, "open /srv/shot.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        firstShell.forwarded.clear();
        // Each later start gets its own store on the same file, as a separate process would.
        RegStore secondStore(RegStore::DefaultPath());
        CVellApp second(secondStore, Environment());
        RecordingShell secondShell;
        EXPECT_FALSE(second.InitInstance(c.args, secondShell));
        EXPECT_TRUE(secondShell.calls.isEmpty());
        // The message arrives through the event loop of this thread, where the first app lives
        // too. The loop pumps events until something is recorded and gives up after ten seconds,
        // so a lost message fails the comparison instead of hanging the test.
        const QDeadlineTimer deadline(10000);
        while (firstShell.forwarded.isEmpty() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(firstShell.forwarded, QStringList{QString::fromLatin1(c.forwarded)});
    }

    // After the main window is gone, forwarded messages reach nobody.
    first.DetachMainWindow();
    // Drops the last row's message, so the final check sees only what arrives after the detach.
    firstShell.forwarded.clear();
    RegStore lateStore(RegStore::DefaultPath());
    CVellApp late(lateStore, Environment());
    RecordingShell lateShell;
    // Still false: the first app keeps serving without its window, so a late start ends rather
    // than becoming a new first instance.
    EXPECT_FALSE(late.InitInstance({QStringLiteral("/region")}, lateShell));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 100);
    EXPECT_TRUE(firstShell.forwarded.isEmpty());
    first.ExitInstance();
}

// A settings file that exists but cannot be read must survive the run: saving defaults
// over it would lose every stored value and tool.
TEST_F(VellAppStart, UnreadableSettingsFileIsNeverOverwritten)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads any file";
    StoreFlags("\"Flags\"=dword:00000000\n\"Kept\"=\"x\"\n");
    const QString path = RegStore::DefaultPath();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    // With no permissions left the file still exists but can't be opened, which must be told apart
    // from a missing file.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::Permissions()));

    CVellApp app(store, Environment());
    RecordingShell shell;
    ASSERT_TRUE(app.InitInstance({QStringLiteral("/startup")}, shell));
    // The start succeeds on defaults, but saving is refused and reports it.
    EXPECT_FALSE(app.SaveSettings());

    // Reading the file back needs the permissions again; the comparison covers every byte,
    // including the value Kept.
    ASSERT_TRUE(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), before);
}
