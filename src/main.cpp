#include "app/AppShell.h"
#include "app/ForwardTarget.h"
#include "app/RegStore.h"
#include "app/VellApp.h"

#include <functional>

#include <QApplication>
#include <QFile>
#include <QPointer>
#include <QWidget>

namespace {

// With VELLUMO_TRACE_FILE set, the stand-in frame notes what it was asked to do, so the
// start and the hand-over between instances can be followed from outside.
void Trace(const QString& line)
{
    const QString path = qEnvironmentVariable("VELLUMO_TRACE_FILE");
    if (path.isEmpty())
        return;
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(line.toUtf8() + '\n');
}

// Stand-in for the main frame until the real one exists: a plain window that answers
// forwarded command lines and saves the settings when it is destroyed.
class PlaceholderWindow : public QWidget, public ForwardTarget
{
public:
    explicit PlaceholderWindow(std::function<void(const QRect&)> onDestroyed)
        : m_onDestroyed(std::move(onDestroyed))
    {
        setWindowTitle(QStringLiteral("Vellumo"));
        setAttribute(Qt::WA_DeleteOnClose);
        resize(640, 480);
    }
    ~PlaceholderWindow() override { m_onDestroyed(isMaximized() ? normalGeometry() : geometry()); }

    void ExitRequested() override
    {
        Trace(QStringLiteral("exit"));
        deleteLater();
    }
    void PostCaptureCommand(int commandId, bool switchBeforeCapture) override
    {
        Trace(QStringLiteral("command %1 switch=%2").arg(commandId).arg(int(switchBeforeCapture)));
    }
    void ShowAndRaise() override
    {
        Trace(QStringLiteral("show"));
        show();
        raise();
        activateWindow();
    }

private:
    std::function<void(const QRect&)> m_onDestroyed;
};

class PlaceholderShell : public AppShell
{
public:
    explicit PlaceholderShell(CVellApp& app) : m_app(app) {}

    void CreateCaptureEngine() override {}
    void CaptureAtStart(int mode, bool switchToOtherApp) override
    {
        Trace(QStringLiteral("capture %1 switch=%2").arg(mode).arg(int(switchToOtherApp)));
    }
    ForwardTarget* CreateMainWindow(ShowCommand show, const QString& pathToOpen) override
    {
        Trace(QStringLiteral("window show=%1 path=%2").arg(int(show)).arg(pathToOpen));
        m_window = new PlaceholderWindow([this](const QRect& geometry) {
            m_app.DetachMainWindow();
            m_app.settings().mainRect = Rect::fromQRect(geometry);
            m_app.SaveSettings();
            QApplication::quit();
        });
        if (show == ShowCommand::Maximized)
            m_window->setWindowState(Qt::WindowMaximized);
        return m_window;
    }
    void AttachDocument(bool) override {}
    void SetPaneMode(int) override {}
    void ShowMainWindow() override { m_window->show(); }
    void StartOutputTimer(int timerId, int intervalMs) override
    {
        Trace(QStringLiteral("timer %1 %2").arg(timerId).arg(intervalMs));
    }
    void BuildToolsMenu() override {}

private:
    CVellApp& m_app;
    QPointer<PlaceholderWindow> m_window;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication qapp(argc, argv);
    // Closing the hidden-start window must not end a program that lives in the tray.
    QApplication::setQuitOnLastWindowClosed(false);

    RegStore store(RegStore::DefaultPath());
    CVellApp app(store, SettingsEnvironment::FromSystem());
    PlaceholderShell shell(app);
    if (!app.InitInstance(QApplication::arguments().mid(1), shell))
        return app.ExitInstance();
    Trace(QStringLiteral("ready"));
    QApplication::exec();
    return app.ExitInstance();
}
