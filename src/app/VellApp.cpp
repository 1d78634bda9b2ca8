/*
 * Runs the start of the program in a fixed order, holds the settings record during the run and
 * handles the end. InitInstance first offers its command line to a running instance; only when
 * none takes it are the settings loaded, the start capture taken and the window built through
 * AppShell. m_target is what forwarded messages act on, from the window's creation until
 * DetachMainWindow or ExitInstance clears it.
 */
#include "app/VellApp.h"

#include "app/AppShell.h"
#include "app/ForwardTarget.h"
#include "app/InstanceServer.h"
#include "app/RegStore.h"
#include "app/Settings.h"
#include "launch/InstanceClient.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

namespace {

constexpr int kDelaySwitchMs = 800;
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
    std::vector<std::string> args;
    for (const QString& argument : arguments)
        args.push_back(QFile::encodeName(argument).toStdString());
    ParseCommandLine(m_cmdInfo, args);
    // The platform check always passes on a current desktop.

    if (HandOverToRunningInstance())
        return false;
    // No other instance took the command, so "exit" has nothing to close here and the process ends
    // before it loads any settings.
    if (m_cmdInfo.Has(CmdExit))
        return false;
    if (m_cmdInfo.Has(CmdDelay))
        m_sleep(kDelaySwitchMs);

    m_storeLoaded = m_store.Load();
    LoadSettings(m_settings, m_store, m_env);
    // Without "remember last" the bits inside EffectMask start from Defaults and the other bits of
    // Effects stay as loaded. If the mask were 0x0F, Effects 0x35 and Defaults 0x0A would give
    // 0x3A.
    if (!(m_settings.Defaults & DefaultsRememberLast))
        m_settings.Effects =
            (m_settings.Effects & ~EffectMask) | (m_settings.Defaults & EffectMask);

    shell.CreateCaptureEngine();

    // ModeNumber counts from 1 and 0 means none given, so a number of 3 starts in mode 2.
    const int mode =
        m_cmdInfo.ModeNumber() != 0 ? m_cmdInfo.ModeNumber() - 1 : m_settings.StartMode;
    const bool hidden = m_cmdInfo.Has(CmdStartup);
    ShowCommand show = hidden ? ShowCommand::Hidden : ShowCommand::Normal;
    if (!hidden && ((m_settings.Flags & FlagCaptureAtStart) || m_cmdInfo.ModeNumber() != 0)) {
        // Comes before CreateMainWindow, so that the main window is not in the picture.
        shell.CaptureAtStart(mode, m_cmdInfo.Has(CmdTbSwitch));
        if ((m_settings.Flags & FlagRememberWindow) && (m_settings.Flags & FlagWasMaximized))
            show = ShowCommand::Maximized;
    }

    const QString path = m_cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen
                             ? QFile::decodeName(QByteArray::fromStdString(m_cmdInfo.m_strFileName))
                             : QString();
    m_target = shell.CreateMainWindow(show, path);
    if (!m_target)
        return false;
    // There is a server only when this process got the lock. The handler checks m_target at each
    // message because the window can go while the server still listens.
    if (m_server) {
        m_server->SetHandler([this](const InstanceMessage& message) {
            return m_target ? HandleInstanceMessage(message, m_settings, *m_target) : 0;
        });
    }

    shell.AttachDocument((m_settings.AutoFlags & SaveOptionKeepAlpha) != 0);
    shell.SetPaneMode(mode);
    if (!hidden)
        shell.ShowMainWindow();

    // The save follows the copy: with both on, the copy timer gets 100 ms and the save timer 200
    // ms; a save alone gets 100 ms.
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

// True means the command went to another instance and this one must end. False means go on, with
// m_server set if the lock was free and listening worked, otherwise without a server.
bool CVellApp::HandOverToRunningInstance()
{
    const std::string socketPath = InstanceSocketPath();
    // An instance that ends between our look at its lock and the hand-over leaves the lock
    // free for us on the next look.
    constexpr int kAttempts = 3;
    for (int attempt = 0; attempt < kAttempts; ++attempt) {
        InstanceLock lock(socketPath);
        if (lock.Held()) {
            // A start that is about to end must not become the instance that others talk to.
            if (m_cmdInfo.Has(CmdExit))
                return false;
            // Serve later starts from now on; they wait for the main window if they come
            // early.
            m_server = std::make_unique<InstanceServer>();
            if (!m_server->Listen(QFile::decodeName(QByteArray::fromStdString(socketPath)),
                                  std::move(lock)))
                m_server.reset();
            return false;
        }
        // With "nocheckrun" a live instance keeps its socket and this one serves nobody.
        if (!lock.HeldElsewhere() || m_cmdInfo.Has(CmdNoCheckRun))
            return false;
        // Whatever became of the message, a second instance ends here.
        if (HandOverCommandLine(m_cmdInfo, socketPath) != HandOverResult::NoInstance)
            return true;
    }
    // At each look the lock was held, yet nobody took the message; start without a server rather
    // than not at all.
    return false;
}

int CVellApp::ExitInstance()
{
    // Cleared before the server goes, so that a message arriving during its end finds no window to
    // act on.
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

void CVellApp::RequestExit()
{
    // Saved first, so the settings are on disk even if closing the window is cut short.
    SaveSettings();
    if (m_target)
        m_target->ExitRequested();
    else
        QCoreApplication::quit();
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
