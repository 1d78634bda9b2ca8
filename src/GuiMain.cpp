#include "app/AppShell.h"
#include "app/ForwardTarget.h"
#include "app/RegStore.h"
#include "app/TerminationWatch.h"
#include "app/VellApp.h"
#include "frame/IdleRelease.h"
#include "frame/ProgramShell.h"
#include "launch/CommandLine.h"
#include "launch/InstanceWire.h"
#include "launch/Launcher.h"

#include <algorithm>
#include <cstdlib>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSessionManager>
#include <QTimer>

namespace {

// With VELLUMO_TRACE_FILE set, the program notes the start-up steps and what other
// instances asked of it, so both can be followed from outside.
void Trace(const QString& line)
{
    const QString path = qEnvironmentVariable("VELLUMO_TRACE_FILE");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

class TracingTarget final : public ForwardTarget
{
public:
    explicit TracingTarget(ForwardTarget& inner) : m_inner(inner) {}

    void ExitRequested() override
    {
        Trace(QStringLiteral("exit"));
        m_inner.ExitRequested();
    }
    void PostCaptureCommand(int commandId, bool switchBeforeCapture) override
    {
        Trace(QStringLiteral("command %1 switch=%2").arg(commandId).arg(int(switchBeforeCapture)));
        m_inner.PostCaptureCommand(commandId, switchBeforeCapture);
    }
    void ShowAndRaise() override
    {
        Trace(QStringLiteral("show"));
        m_inner.ShowAndRaise();
    }
    void OpenPicture(const QString& path) override
    {
        Trace(QStringLiteral("open %1").arg(path));
        m_inner.OpenPicture(path);
    }

private:
    ForwardTarget& m_inner;
};

class TracingShell final : public AppShell
{
public:
    explicit TracingShell(AppShell& inner) : m_inner(inner) {}

    void CreateCaptureEngine() override { m_inner.CreateCaptureEngine(); }
    void CaptureAtStart(int mode, bool switchToOtherApp) override
    {
        Trace(QStringLiteral("capture %1 switch=%2").arg(mode).arg(int(switchToOtherApp)));
        m_inner.CaptureAtStart(mode, switchToOtherApp);
    }
    ForwardTarget* CreateMainWindow(ShowCommand show, const QString& pathToOpen) override
    {
        Trace(QStringLiteral("window show=%1 path=%2").arg(int(show)).arg(pathToOpen));
        ForwardTarget* target = m_inner.CreateMainWindow(show, pathToOpen);
        if (!target)
            return nullptr;
        m_target = std::make_unique<TracingTarget>(*target);
        return m_target.get();
    }
    void AttachDocument(bool saveAlpha) override { m_inner.AttachDocument(saveAlpha); }
    void SetPaneMode(int mode) override { m_inner.SetPaneMode(mode); }
    void ShowMainWindow() override { m_inner.ShowMainWindow(); }
    void StartOutputTimer(int timerId, int intervalMs) override
    {
        Trace(QStringLiteral("timer %1 %2").arg(timerId).arg(intervalMs));
        m_inner.StartOutputTimer(timerId, intervalMs);
    }
    void BuildToolsMenu() override { m_inner.BuildToolsMenu(); }

private:
    AppShell& m_inner;
    std::unique_ptr<TracingTarget> m_target;
};

// With VELLUMO_STALL_FILE set, a timer ticking every few milliseconds measures the longest
// time the event loop could not run it, written to the file at the end: what a user waits
// for with a frozen window.
class StallProbe
{
public:
    StallProbe() : m_path(qEnvironmentVariable("VELLUMO_STALL_FILE"))
    {
        if (m_path.isEmpty())
            return;
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            // Begun at seconds of the monotonic clock, so a benchmark can tell which
            // gaps fell while it measured.
            if (m_last >= 0 && now - m_last > kNotedNs)
                m_noted += QByteArray::number(double(m_clock.msecsSinceReference()) / 1e3 +
                                                  double(m_last) / 1e9,
                                              'f', 3) +
                           " s: " + QByteArray::number(double(now - m_last) / 1e6, 'f', 1) +
                           " ms\n";
            if (m_last >= 0)
                m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_clock.start();
        m_timer.start();
    }
    ~StallProbe()
    {
        if (m_path.isEmpty())
            return;
        QFile file(m_path);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QByteArray::number(double(m_longest) / 1e6 - kTickMs, 'f', 1) + '\n' +
                       m_noted);
    }
    StallProbe(const StallProbe&) = delete;
    StallProbe& operator=(const StallProbe&) = delete;

private:
    static constexpr int kTickMs = 5;
    // Gaps longer than a frame are listed with the time they began.
    static constexpr qint64 kNotedNs = 16'000'000;
    QString m_path;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = -1;
    qint64 m_longest = 0;
    QByteArray m_noted;
};

// The application while its event loop runs. An end that never returns from the loop (Qt
// ends the process when the X connection drops) still saves the settings on the way out.
CVellApp* g_running = nullptr;

void SaveOnUnexpectedExit()
{
    if (g_running)
        g_running->SaveSettings();
}

// The log-on entry starts the program the way the user does, through the launcher beside it.
SettingsEnvironment ProgramEnvironment()
{
    SettingsEnvironment env = SettingsEnvironment::FromSystem();
    const QFileInfo launcher(QDir(QCoreApplication::applicationDirPath()),
                             QStringLiteral("vellumo"));
    if (launcher.isFile() && launcher.isExecutable())
        env.programPath = launcher.absoluteFilePath();
    return env;
}

} // namespace

int main(int argc, char** argv)
{
    {
        // Started by itself too, the program answers and hands over before it connects to
        // the window system.
        CCustomCommandLineInfo info;
        ParseCommandLine(info, std::vector<std::string>(argv + 1, argv + argc));
        if (AnswerInformationRequest(info, stdout))
            return 0;
        if (const std::optional<int> code = HandOverOrContinue(info, InstanceSocketPath(), stderr))
            return *code;
    }
    IdleRelease::shareOneHeap();
    QApplication qapp(argc, argv);
    // Qt's own dialogs and the window class take these, not the file name "vellumo-gui".
    QApplication::setApplicationName(QStringLiteral("Vellumo"));
    QGuiApplication::setDesktopFileName(QStringLiteral("vellumo"));
    // The program lives on in the notification area when its window is hidden or closed.
    QApplication::setQuitOnLastWindowClosed(false);

    RegStore store(RegStore::DefaultPath());
    CVellApp app(store, ProgramEnvironment());
    CProgramShell shell(app);
    TracingShell tracing(shell);
    AppShell& steps = qEnvironmentVariableIsSet("VELLUMO_TRACE_FILE")
                          ? static_cast<AppShell&>(tracing)
                          : static_cast<AppShell&>(shell);
    if (!app.InitInstance(QApplication::arguments().mid(1), steps))
        return app.ExitInstance();

    // Settings changed from the menus live in memory until the window closes; every other
    // end saves them too.
    TerminationWatch terminations([&app](int) { app.RequestExit(); });
    QObject::connect(&qapp, &QGuiApplication::commitDataRequest,
                     [&app](QSessionManager&) { app.SaveSettings(); });
    g_running = &app;
    std::atexit(SaveOnUnexpectedExit);

    Trace(QStringLiteral("ready"));
    StallProbe stalls;
    QApplication::exec();
    g_running = nullptr;
    return app.ExitInstance();
}
