#include "app/VellApp.h"

#include "app/AppShell.h"
#include "app/ForwardTarget.h"
#include "app/InstanceClient.h"
#include "app/InstanceServer.h"
#include "app/RegStore.h"
#include "app/Settings.h"

#include <QThread>

namespace {

constexpr int kDelaySwitchMs = 800;
constexpr int kForwardTimeoutMs = 5000;
constexpr int kFirstTimerMs = 100;
constexpr int kTimerAfterCopyMs = 200;

} // namespace

CVellApp::CVellApp(RegStore& store, SettingsEnvironment env)
    : m_store(store), m_env(std::move(env)),
      m_sleep([](int ms) { QThread::msleep(static_cast<unsigned long>(ms)); })
{
    InitConstructionDefaults(m_settings, m_env);
}

CVellApp::~CVellApp() = default;

bool CVellApp::InitInstance(const QStringList& arguments, AppShell& shell)
{
    ParseCommandLine(m_cmdInfo, arguments);
    // The platform check always passes on a current desktop.

    if (HandOverToRunningInstance())
        return false;
    if (m_cmdInfo.Has(CmdExit))
        return false;
    if (m_cmdInfo.Has(CmdDelay))
        m_sleep(kDelaySwitchMs);

    m_storeLoaded = m_store.Load();
    LoadSettings(m_settings, m_store, m_env);
    if (!(m_settings.Defaults & DefaultsRememberLast))
        m_settings.Effects =
            (m_settings.Effects & ~EffectMask) | (m_settings.Defaults & EffectMask);

    shell.CreateCaptureEngine();

    const int mode =
        m_cmdInfo.ModeNumber() != 0 ? m_cmdInfo.ModeNumber() - 1 : m_settings.StartMode;
    const bool hidden = m_cmdInfo.Has(CmdStartup);
    ShowCommand show = hidden ? ShowCommand::Hidden : ShowCommand::Normal;
    if (!hidden && ((m_settings.Flags & FlagCaptureAtStart) || m_cmdInfo.ModeNumber() != 0)) {
        shell.CaptureAtStart(mode, m_cmdInfo.Has(CmdTbSwitch));
        if ((m_settings.Flags & FlagRememberWindow) && (m_settings.Flags & FlagWasMaximized))
            show = ShowCommand::Maximized;
    }

    const QString path = m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen
                             ? m_cmdInfo.m_strFileName
                             : QString();
    m_target = shell.CreateMainWindow(show, path);
    if (!m_target)
        return false;
    if (m_server) {
        m_server->SetHandler([this](const InstanceMessage& message) {
            return m_target ? HandleInstanceMessage(message, m_settings, *m_target) : 0;
        });
    }

    shell.AttachDocument((m_settings.AutoFlags & SaveOptionKeepAlpha) != 0);
    shell.SetPaneMode(mode);
    if (!hidden)
        shell.ShowMainWindow();

    int interval = kFirstTimerMs;
    if (m_settings.Flags & FlagAutoCopy) {
        shell.StartOutputTimer(timer::AutoCopy, kFirstTimerMs);
        interval = kTimerAfterCopyMs;
    }
    if (m_settings.Flags & FlagAutoSave)
        shell.StartOutputTimer(timer::AutoSave, interval);

    shell.BuildToolsMenu();
    return true;
}

bool CVellApp::HandOverToRunningInstance()
{
    const QString socketPath = InstanceSocketPath();
    InstanceLock lock(socketPath);
    if (!m_cmdInfo.Has(CmdNoCheckRun)) {
        const InstanceMessage message{MSG_FORWARD_COMMANDLINE, m_cmdInfo.CommandLineFlags, 0};
        const ForwardOutcome outcome =
            ForwardToInstance(socketPath, message, m_cmdInfo.Has(CmdWait), kForwardTimeoutMs);
        // Whatever became of the message, a second instance ends here.
        if (outcome.result != ForwardResult::NoInstance)
            return true;
    }
    if (m_cmdInfo.Has(CmdExit))
        return false;
    // Serve later starts from now on; they wait for the main window if they come early.
    // With "nocheckrun" a live instance keeps its socket and this one serves nobody.
    m_server = std::make_unique<InstanceServer>();
    if (!m_server->Listen(socketPath))
        m_server.reset();
    return false;
}

int CVellApp::ExitInstance()
{
    m_target = nullptr;
    m_server.reset();
    return 0;
}

void CVellApp::DetachMainWindow()
{
    m_target = nullptr;
    if (m_server)
        m_server->SetHandler({});
}

bool CVellApp::SaveSettings()
{
    // A settings file that exists but could not be read is never replaced by defaults.
    if (!m_storeLoaded)
        return false;
    return ::SaveSettings(m_settings, m_store, m_env);
}

std::optional<QByteArray> CVellApp::ReadLastUpdate() const
{
    return m_store.ReadBinary(QString::fromUtf16(kSettingsKey), QStringLiteral("LastUpdate"));
}

void CVellApp::WriteLastUpdate(const QByteArray& value)
{
    m_store.WriteBinary(QString::fromUtf16(kSettingsKey), QStringLiteral("LastUpdate"), value);
    m_store.Save();
}
