#include "app/RegStore.h"
#include "support/TestUtil.h"

#include <memory>
#include <vector>

#include <QDeadlineTimer>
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
    ~TwoInstances() override
    {
        for (auto& p : processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    }

    QProcess& Start(const QString& name, const QStringList& args)
    {
        auto process = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("VELLUMO_TRACE_FILE"), TracePath(name));
        process->setProcessEnvironment(env);
        process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process->start(QStringLiteral(VELLUMO_PROGRAM), args);
        EXPECT_TRUE(process->waitForStarted(10000));
        processes.push_back(std::move(process));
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
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    QString TracePath(const QString& name) const
    {
        return home.path() + QLatin1Char('/') + name + QStringLiteral(".trace");
    }
    QStringList Trace(const QString& name) const
    {
        QFile f(TracePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool WaitForTrace(const QString& name, const QString& line, int timeoutMs = 20000) const
    {
        const QDeadlineTimer deadline(timeoutMs);
        while (!Trace(name).contains(line)) {
            if (deadline.hasExpired())
                return false;
            QThread::msleep(20);
        }
        return true;
    }

    ScopedXdgHome home;
    std::vector<std::unique_ptr<QProcess>> processes;
};

} // namespace

TEST_F(TwoInstances, ForwardedModeReachesTheRunningInstance)
{
    StartFirst();
    EXPECT_EQ(RunSecond({QStringLiteral("/region")}), 0);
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
        QFile::remove(TracePath(QStringLiteral("first")));
        EXPECT_EQ(RunSecond(c.args), 0);
        // No polling here: with "wait" the handling is done when the sender ends.
        EXPECT_EQ(Trace(QStringLiteral("first")), QStringList{QString::fromLatin1(c.handled)});
    }
}

TEST_F(TwoInstances, ExitEndsTheRunningInstanceWhichSavesItsSettings)
{
    QProcess& first = StartFirst();
    EXPECT_FALSE(QFile::exists(RegStore::DefaultPath()));
    EXPECT_EQ(RunSecond({QStringLiteral("/exit")}), 0);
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
    EXPECT_TRUE(Trace(QStringLiteral("first")).contains(QStringLiteral("command 32777 switch=0")));
}
