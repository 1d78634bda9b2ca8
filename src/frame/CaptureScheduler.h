#pragma once

#include <QString>

struct AppSettings;
class TimerHost;

// What the capture chain needs from the frame and the desktop.
class CaptureHost
{
public:
    virtual ~CaptureHost() = default;
    virtual bool CompositorRunning() const = 0;
    // Hides the main window and the property window when visible; true when it did.
    virtual bool HideMainWindowForCapture() = 0;
    // Waits until the main window just hidden is off the screen, at most timeoutMs; false
    // after the time-out or where that cannot be told.
    virtual bool WaitUntilMainWindowHidden(int timeoutMs) = 0;
    virtual bool IsTrayIconShown() const = 0;
    virtual void RemoveTrayIcon() = 0;
    // True when the foreground is fit to be captured: some visible, not minimised window
    // that is neither the desktop nor a panel.
    virtual bool ForegroundIsApplication() const = 0;
    // False when no other program has a window to bring forward.
    virtual bool ActivateOtherAppWindow() = 0;
    // A capture follows after a wait: what makes it faster can be made meanwhile.
    virtual void PrepareCapture() = 0;
    virtual void ShowCountdown(const QString& text) = 0;
    virtual void HideCountdown() = 0;
    // The application's new-document path (the document's StartNewCapture).
    virtual void RunNewCapture() = 0;
    virtual bool IsCaptureBusy() const = 0;
    virtual void SetCaptureBusy(bool busy) = 0;
};

// BeginCapture and its timers 432 (capture after the wait) and 433 (countdown tick).
// UI thread only.
class CaptureScheduler
{
public:
    CaptureScheduler(const AppSettings& settings, CaptureHost& host, TimerHost& timers);

    void BeginCapture();
    // Timer 432 or 433 fired; other ids are ignored.
    void OnTimer(int id);

    // The wait between hiding our windows and capturing: Delay, halved under a compositor.
    int Wait() const;

    int countdown() const { return m_countdown; }
    bool switchBeforeCapture() const { return m_switchBeforeCapture; }
    void setSwitchBeforeCapture(bool on) { m_switchBeforeCapture = on; }

private:
    // How long the window manager may take to withdraw the main window.
    static constexpr int kHiddenTimeoutMs = 100;
    // A wait at least this long leaves time to prepare the grab; in a longer one what was
    // prepared would be released as idle before the capture, so the last second of a
    // countdown prepares it.
    static constexpr int kPrepareFromMs = 200;
    static constexpr int kPrepareUntilMs = 2000;

    void PrepareIfWaitFits(int waitMs);
    void RunCaptureNow();

    const AppSettings& m_settings;
    CaptureHost& m_host;
    TimerHost& m_timers;
    int m_countdown = -1;
    bool m_switchBeforeCapture = false;
};
