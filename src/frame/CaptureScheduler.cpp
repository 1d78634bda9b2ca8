#include "frame/CaptureScheduler.h"

#include "app/AppSettings.h"
#include "command/CommandIds.h"
#include "frame/Timers.h"

CaptureScheduler::CaptureScheduler(const AppSettings& settings, CaptureHost& host,
                                   TimerHost& timers)
    : m_settings(settings), m_host(host), m_timers(timers)
{
}

int CaptureScheduler::Wait() const
{
    const DWORD delay = m_settings.Delay;
    return int(m_host.CompositorRunning() ? delay / 2 : delay);
}

void CaptureScheduler::BeginCapture()
{
    m_timers.KillTimer(timer::Capture);
    m_timers.KillTimer(timer::Countdown);

    // A second request during a countdown cuts it short.
    if (m_countdown != -1) {
        const bool prepared = m_countdown == 1;
        m_countdown = -1;
        m_host.HideCountdown();
        if (!prepared)
            PrepareIfWaitFits(Wait());
        m_timers.StartTimer(timer::Capture, Wait());
        return;
    }

    const bool mainHidden = m_host.HideMainWindowForCapture();
    const bool trayRemoved = m_host.IsTrayIconShown();
    if (trayRemoved)
        m_host.RemoveTrayIcon();
    bool hidden = mainHidden || trayRemoved;
    const int wait = Wait();
    // A wait too short to cover the window manager taking the frame away waits for that
    // itself: the foreground is judged once our window has left it, and when the window
    // was all that changed and no wait was asked for, the capture needs no timer.
    bool atOnce = false;
    if (mainHidden && wait < kHiddenTimeoutMs)
        atOnce = m_host.WaitUntilMainWindowHidden(kHiddenTimeoutMs) && !trayRemoved && wait == 0;

    if (m_switchBeforeCapture || !m_host.ForegroundIsApplication()) {
        // With no window brought forward the screen did not change: nothing to wait for.
        if (m_host.ActivateOtherAppWindow()) {
            hidden = true;
            atOnce = false;
        }
        m_switchBeforeCapture = false;
    }

    if (m_settings.Flags & FlagDelayedCapture) {
        if (!(m_settings.Flags & FlagNoCountdown) && m_settings.TimerOsd > 0) {
            m_countdown = m_settings.TimerOsd;
            m_host.ShowCountdown(QString::number(m_countdown));
            m_timers.StartTimer(timer::Countdown, 1000);
            if (m_countdown == 1)
                m_host.PrepareCapture();
        } else {
            m_countdown = -1;
            const int total = wait + std::max(m_settings.TimerOsd, 0) * 1000;
            PrepareIfWaitFits(total);
            m_timers.StartTimer(timer::Capture, total);
        }
        return;
    }
    if (hidden && !atOnce) {
        PrepareIfWaitFits(wait);
        m_timers.StartTimer(timer::Capture, wait);
    } else {
        RunCaptureNow();
    }
}

void CaptureScheduler::OnTimer(int id)
{
    if (id == timer::Capture) {
        m_timers.KillTimer(timer::Capture);
        RunCaptureNow();
    } else if (id == timer::Countdown) {
        if (m_countdown < 2) {
            m_countdown = -1;
            m_host.HideCountdown();
            m_timers.KillTimer(timer::Countdown);
            m_timers.StartTimer(timer::Capture, Wait());
        } else {
            --m_countdown;
            m_host.ShowCountdown(QString::number(m_countdown));
            if (m_countdown == 1)
                m_host.PrepareCapture();
        }
    }
}

void CaptureScheduler::PrepareIfWaitFits(int waitMs)
{
    if (waitMs >= kPrepareFromMs && waitMs <= kPrepareUntilMs)
        m_host.PrepareCapture();
}

void CaptureScheduler::RunCaptureNow()
{
    // Dropped silently while a capture runs (a nested loop of a modal selection).
    if (m_host.IsCaptureBusy())
        return;
    m_host.SetCaptureBusy(true);
    m_host.RunNewCapture();
    m_host.SetCaptureBusy(false);
}
