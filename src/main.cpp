#include "app/AppShell.h"
#include "app/ForwardTarget.h"
#include "app/RegStore.h"
#include "app/VellApp.h"
#include "frame/ProgramShell.h"

#include <malloc.h>

#include <QApplication>
#include <QFile>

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

// Every snapshot allocates a few picture-sized buffers (capture, canvas, final image,
// encoder bands) and frees them again. Served by fresh mappings each time, every page is
// faulted in and zeroed anew, which cost a hot key about 50 ms at 1920 x 1080; kept in the
// heap, the next snapshot reuses them. A 4K canvas (33 MB) stays below the threshold.
void KeepPictureBuffersForReuse()
{
#ifdef __GLIBC__
    mallopt(M_MMAP_THRESHOLD, 64 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 128 * 1024 * 1024);
#endif
}

} // namespace

int main(int argc, char** argv)
{
    KeepPictureBuffersForReuse();
    QApplication qapp(argc, argv);
    // The program lives on in the notification area when its window is hidden or closed.
    QApplication::setQuitOnLastWindowClosed(false);

    RegStore store(RegStore::DefaultPath());
    CVellApp app(store, SettingsEnvironment::FromSystem());
    CProgramShell shell(app);
    TracingShell tracing(shell);
    AppShell& steps = qEnvironmentVariableIsSet("VELLUMO_TRACE_FILE")
                          ? static_cast<AppShell&>(tracing)
                          : static_cast<AppShell&>(shell);
    if (!app.InitInstance(QApplication::arguments().mid(1), steps))
        return app.ExitInstance();
    Trace(QStringLiteral("ready"));
    QApplication::exec();
    return app.ExitInstance();
}
