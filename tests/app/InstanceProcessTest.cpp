/*
 * Starts the built program several times over and checks how a later start and a running one work
 * together. Control passes from the arguments of a later start to the first instance, and the
 * tests observe it through exit codes, printed text, the settings file and the lines in the trace
 * files. Most checks need the first instance to have traced "ready" before the next start. Where
 * the later start does not wait for the handling, a test has to poll the trace, wait for the
 * process to end or call Sync before it checks.
 */
#include "app/RegStore.h"
#include "app/Settings.h"
#include "launch/InstanceClient.h"
#include "support/TestUtil.h"

#include <csignal>
#include <functional>
#include <memory>
#include <vector>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// Runs the real program as first and later instances, each with its own trace file, in
// a private runtime and configuration folder.
class TwoInstances : public ::testing::Test
{
protected:
    // Tests may end with instances still running. They are stopped here, before the members are
    // destroyed, so none of them outlives home.
    ~TwoInstances() override
    {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    using EnvironmentChange = std::function<void(QProcessEnvironment&)>;

    QProcess& Start(const QString& name, const QStringList& args,
                    const EnvironmentChange& change = {},
                    QProcess::ProcessChannelMode channels = QProcess::ForwardedErrorChannel)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELLUMO_TRACE_FILE"), TracePath(name));
        // Applied after the defaults, so a test can replace them, as the one that selects xcb
        // does.
        if (change)
            change(env);
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(channels);
        process->start(QStringLiteral(VELLUMO_PROGRAM), args);
        // ASSERT_TRUE cannot be used here, because it returns without a value. A failed start is
        // reported and the test goes on.
        EXPECT_TRUE(process->waitForStarted(10000));
        processes.push_back(std::move(process));
        // The vector holds pointers, so this reference stays valid when later starts make the
        // vector grow.
        return *processes.back();
    }

    // Starts the first instance and waits until it serves.
    QProcess& StartFirst(const QStringList& args = {QStringLiteral("/startup")})
    {
        QProcess& p = Start(QStringLiteral("first"), args);
        EXPECT_TRUE(WaitForTrace(QStringLiteral("first"), QStringLiteral("ready")));
        return p;
    }

    // Runs a later start to its end and returns its exit code.
    int RunSecond(const QStringList& args, const QString& name = QStringLiteral("second"))
    {
        QProcess& p = Start(name, args);
        EXPECT_TRUE(p.waitForFinished(20000)) << "a second start must end by itself";
        // A crashed process gives -1, so it cannot pass a comparison with exit code 0.
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    struct Outcome
    {
        int code = -1;
        QString out;
        QString err;
    };
    // A later start run to its end, with what it printed.
    Outcome RunCaptured(const QStringList& args, const EnvironmentChange& change = {})
    {
        // Separate channels are needed to read the error text; the default of Start passes it
        // through to the test's own error output.
        QProcess& p = Start(QStringLiteral("second"), args, change, QProcess::SeparateChannels);
        EXPECT_TRUE(p.waitForFinished(20000)) << "a second start must end by itself";
        return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
                QString::fromUtf8(p.readAllStandardOutput()),
                QString::fromUtf8(p.readAllStandardError())};
    }

    // Every message sent before this has been handled by the running instance when it
    // returns; the message itself changes nothing the trace shows.
    static bool Sync(std::int32_t sizeX = 320, std::int32_t sizeY = 240)
    {
        // The width travels in the unsigned wParam and the height in the signed lParam.
        const InstanceMessage message{MSG_SET_REGION_SIZE, std::uint32_t(sizeX), sizeY, {}};
        // The last argument asks for a reply, which is what makes this a barrier: without it the
        // call could return before the message was handled.
        return ForwardToInstance(InstanceSocketPath(), message, true).result ==
               ForwardResult::Replied;
    }

    QString TracePath(const QString& name) const
    {
        return home.path() + QLatin1Char('/') + name + QStringLiteral(".trace");
    }
    QStringList Trace(const QString& name) const
    {
        QFile f(TracePath(name));
        // A file that is not there reads as an empty trace, so tests can remove it to start afresh
        // and can check that a process traced nothing.
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool WaitForTrace(const QString& name, const QString& line, int timeoutMs = 20000) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        // The line must match as a whole, not as a part of a longer one. The trace is read before
        // the deadline is looked at, so a line that is already there counts even with a timeout of
        // 0.
        while (!Trace(name).contains(line)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    // Declared before processes and therefore destroyed after them.
    ScopedXdgHome home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(TwoInstances, ForwardedModeReachesTheRunningInstance)
{
    StartFirst();
    EXPECT_EQ(RunSecond({QStringLiteral("/region")}), 0);
    // Without "/wait" the second start may end before the first has handled the message, so the
    // trace is polled.
    EXPECT_TRUE(WaitForTrace(QStringLiteral("first"), QStringLiteral("command 32778 switch=0")));
    EXPECT_FALSE(Trace(QStringLiteral("second")).contains(QStringLiteral("ready")));
}

TEST_F(TwoInstances, WaitReturnsOnlyAfterTheRunningInstanceHandledIt)
{
    StartFirst();
    const struct
    {
        QStringList args;
        const char* handled;
    } cases[] = {
        {{"/wait", "/window"}, "command 32776 switch=0"},
        {{"-w", "/tbswitch", "/fullscreen"}, "command 32774 switch=1"},
        {{"/wait", "/startup"}, "show"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.handled);
        // Drops the start-up lines and those of the previous case, so that the exact comparison
        // below sees this case alone.
        QFile::remove(TracePath(QStringLiteral("first")));
        EXPECT_EQ(RunSecond(c.args), 0);
        // No polling here: with "wait" the handling is done when the sender ends.
        EXPECT_EQ(Trace(QStringLiteral("first")), QStringList{QString::fromLatin1(c.handled)});
    }
}

TEST_F(TwoInstances, ExitEndsTheRunningInstanceWhichSavesItsSettings)
{
    QProcess& first = StartFirst();
    // No settings file exists while the instance runs, so the one found after its end must have
    // been written on the way out.
    EXPECT_FALSE(QFile::exists(RegStore::DefaultPath()));
    EXPECT_EQ(RunSecond({QStringLiteral("/exit")}), 0);
    // The sender did not wait, so its end does not yet mean that the first instance has ended.
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(QFile::exists(RegStore::DefaultPath()));
    EXPECT_TRUE(Trace(QStringLiteral("first")).contains(QStringLiteral("exit")));
}

TEST_F(TwoInstances, ExitWithNoInstanceEndsAtOnceWithoutSettings)
{
    EXPECT_EQ(RunSecond({QStringLiteral("/exit")}), 0);
    EXPECT_TRUE(Trace(QStringLiteral("second")).isEmpty()) << "no window, no start-up step";
    EXPECT_FALSE(QFile::exists(RegStore::DefaultPath()));
}

TEST_F(TwoInstances, NoCheckRunStartsASecondInstanceBesideTheFirst)
{
    StartFirst();
    QProcess& second = Start(QStringLiteral("second"),
                             {QStringLiteral("/nocheckrun"), QStringLiteral("/startup")});
    EXPECT_TRUE(WaitForTrace(QStringLiteral("second"), QStringLiteral("ready")));
    EXPECT_EQ(second.state(), QProcess::Running);

    // The first instance still owns the hand-over.
    EXPECT_EQ(
        RunSecond({QStringLiteral("/wait"), QStringLiteral("/object")}, QStringLiteral("third")),
        0);
    // Read without polling, because the third start used "/wait".
    EXPECT_TRUE(Trace(QStringLiteral("first")).contains(QStringLiteral("command 32777 switch=0")));
}

TEST_F(TwoInstances, ExitReachesTheRunningInstanceWithoutADisplay)
{
    QProcess& first = StartFirst();
    const Outcome second = RunCaptured({QStringLiteral("/exit")}, [](QProcessEnvironment& env) {
        env.remove(QStringLiteral("DISPLAY"));
        env.remove(QStringLiteral("WAYLAND_DISPLAY"));
        // A start that built its GUI first would fail here.
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    });
    EXPECT_EQ(second.code, 0) << second.err.toStdString();
    ASSERT_TRUE(first.waitForFinished(20000));
    EXPECT_EQ(first.exitCode(), 0);
    EXPECT_TRUE(Trace(QStringLiteral("first")).contains(QStringLiteral("exit")));
}

TEST_F(TwoInstances, UsageAndVersionNeitherStartNorHandOver)
{
    // The third case adds a real switch after "/?": usage must win, and the region command must
    // not be sent.
    const struct
    {
        QStringList args;
        const char* printed;
    } cases[] = {
        {{"--help"}, "/delay"},
        {{"-h"}, "/wait"},
        {{"/?", "/region"}, "/region"},
        {{"--version"}, "Vellumo " VELLUMO_VERSION_STRING},
    };
    // Run once with no instance and once beside one, since these switches must act the same in
    // both situations.
    const auto run = [&](const char* when) {
        for (const auto& c : cases) {
            SCOPED_TRACE(when + c.args.join(QLatin1Char(' ')).toStdString());
            QFile::remove(TracePath(QStringLiteral("first")));
            const Outcome second = RunCaptured(c.args);
            EXPECT_EQ(second.code, 0);
            EXPECT_TRUE(second.out.contains(QLatin1String(c.printed))) << second.out.toStdString();
            EXPECT_TRUE(Trace(QStringLiteral("second")).isEmpty()) << "nothing was started";
        }
    };
    run("alone: ");
    StartFirst();
    run("beside a running one: ");
    // These starts do not wait, so a message sent by mistake could still be on its way. A replied
    // message sent after it settles the trace before it is read.
    ASSERT_TRUE(Sync());
    EXPECT_TRUE(Trace(QStringLiteral("first")).isEmpty()) << "nothing was handed over";
}

TEST_F(TwoInstances, UnknownSwitchIsNamedAndTheRestHandedOver)
{
    StartFirst();
    const Outcome second =
        RunCaptured({QStringLiteral("/wait"), QStringLiteral("/bogus"), QStringLiteral("/window")});
    EXPECT_EQ(second.code, 0);
    // The name is reported on the error channel, in quotes and without its slash, and the start
    // still succeeds.
    EXPECT_TRUE(second.err.contains(QStringLiteral("\"bogus\""))) << second.err.toStdString();
    EXPECT_TRUE(Trace(QStringLiteral("first")).contains(QStringLiteral("command 32776 switch=0")));
}

TEST_F(TwoInstances, PictureOfALaterStartIsHandedOverWithItsFullPath)
{
    StartFirst();
    // The child inherits the working folder of the test, which is why the expected path is built
    // from QDir::currentPath(). The test creates no picture; it is the path that is checked.
    QProcess& second =
        Start(QStringLiteral("second"), {QStringLiteral("/w"), QStringLiteral("a.png")});
    ASSERT_TRUE(second.waitForFinished(20000));
    EXPECT_EQ(second.exitCode(), 0);
    EXPECT_TRUE(
        Trace(QStringLiteral("first"))
            .contains(QStringLiteral("open ") + QDir::currentPath() + QStringLiteral("/a.png")));
}

TEST_F(TwoInstances, SignalsEndTheInstanceWithSettingsChangedInMemorySaved)
{
    for (const int signal : {SIGTERM, SIGHUP, SIGINT}) {
        SCOPED_TRACE(signal);
        QFile::remove(RegStore::DefaultPath());
        // A "ready" line left from the previous signal would let StartFirst return before the new
        // instance serves.
        QFile::remove(TracePath(QStringLiteral("first")));
        QProcess& first = StartFirst();
        // Kept in memory only, until the program ends.
        ASSERT_TRUE(Sync(123, 45));
        ASSERT_FALSE(QFile::exists(RegStore::DefaultPath()));

        ::kill(pid_t(first.processId()), signal);
        ASSERT_TRUE(first.waitForFinished(20000));
        // By default these signals would kill the process, which QProcess reports as CrashExit.
        // NormalExit shows that the program caught the signal and left by itself.
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        RegStore stored(RegStore::DefaultPath());
        // Read back from disk: 123 and 45 can only have come through the message, as the file was
        // removed at the start of the round.
        ASSERT_TRUE(stored.Load());
        EXPECT_EQ(stored.ReadDword(QString::fromUtf16(kSettingsKey), QStringLiteral("RcSizeX")),
                  123u);
        EXPECT_EQ(stored.ReadDword(QString::fromUtf16(kSettingsKey), QStringLiteral("RcSizeY")),
                  45u);
    }
}
