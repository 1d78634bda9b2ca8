#pragma once

#include "app/AppSettings.h"
#include "app/SettingsEnvironment.h"
#include "launch/CommandLine.h"

#include <functional>
#include <memory>
#include <optional>

#include <QByteArray>
#include <QStringList>

class AppShell;
class ForwardTarget;
class InstanceServer;
class RegStore;

// The application object: start-up, single instance, the settings record for the whole
// run, and the orderly end. UI thread only.
class CVellApp
{
public:
    // store must outlive the object.
    CVellApp(RegStore& store, SettingsEnvironment env);
    ~CVellApp();
    CVellApp(const CVellApp&) = delete;
    CVellApp& operator=(const CVellApp&) = delete;

    // arguments exclude the program name. True to run the event loop, false to end now.
    bool InitInstance(const QStringList& arguments, AppShell& shell);
    int ExitInstance();

    // The main frame calls this as it is destroyed; forwarded messages then wait.
    void DetachMainWindow();
    bool SaveSettings();
    // An end that does not pass through the main window (a signal, the session's end):
    // saves the settings at once, then closes the main window as "exit" does.
    void RequestExit();
    // The time of the last successful update check, as stored (8 bytes), and its update,
    // written to the settings file at once.
    std::optional<QByteArray> ReadLastUpdate() const;
    void WriteLastUpdate(const QByteArray& value);

    AppSettings& settings() { return m_settings; }
    const AppSettings& settings() const { return m_settings; }
    const CCustomCommandLineInfo& commandLine() const { return m_cmdInfo; }
    const SettingsEnvironment& environment() const { return m_env; }

    // Replaces the sleeps of the start (tests).
    void SetSleepFunction(std::function<void(int)> sleep) { m_sleep = std::move(sleep); }

private:
    bool HandOverToRunningInstance();

    RegStore& m_store;
    bool m_storeLoaded = false;
    SettingsEnvironment m_env;
    AppSettings m_settings;
    CCustomCommandLineInfo m_cmdInfo;
    std::unique_ptr<InstanceServer> m_server;
    ForwardTarget* m_target = nullptr;
    std::function<void(int)> m_sleep;
};
