/*
 * Drives the capture scheduler with a fake host and hand-fired timers, so no real window, clock or
 * screen grab is involved. A test sets what the desktop looks like, calls BeginCapture, and reads
 * from the fakes whether a capture ran at once, a wait was started or a countdown began. Timed
 * paths go on only when the test passes a timer id to OnTimer. Two tables cover the choice of path
 * and the length of the wait; the remaining tests follow sequences in which a second request or a
 * busy capture changes the outcome.
 */
#include "frame/CaptureScheduler.h"

#include "command/CommandIds.h"
#include "frame/FrameFakes.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// Stands in for the desktop: the flags are the state a test sets up, the counters and lists are
// what the scheduler did with it. Hiding really changes the state, so a second request sees the
// windows already gone.
class FakeCaptureHost : public CaptureHost
{
public:
    bool CompositorRunning() const override { return compositor; }
    bool HideMainWindowForCapture() override
    {
        // The old visibility is the answer: it tells the scheduler whether there was anything to
        // hide, and so whether a wait is needed. A second call returns false.
        const bool was = mainVisible;
        mainVisible = false;
        return was;
    }
    bool WaitUntilMainWindowHidden(int timeoutMs) override
    {
        // Returns at once with the preset answer instead of blocking. The time-out is kept only to
        // show that a wait took place, and the entry in calls shows when.
        waitedFor = timeoutMs;
        calls.push_back("wait until hidden");
        return withdrawn;
    }
    bool IsTrayIconShown() const override { return trayShown; }
    void RemoveTrayIcon() override { trayShown = false; }
    bool ForegroundIsApplication() const override
    {
        calls.push_back("foreground");
        return foregroundOk;
    }
    bool ActivateOtherAppWindow() override
    {
        // Counts the attempt even when there is no other window to activate, so a test can tell a
        // failed attempt from none.
        ++activations;
        return otherAppWindow;
    }
    void PrepareCapture() override { ++prepares; }
    void ShowCountdown(const QString& text) override { shown.push_back(text); }
    void HideCountdown() override { ++countdownHides; }
    void RunNewCapture() override
    {
        // The flag is copied while the capture runs, because the scheduler has cleared it again by
        // the time the test can look.
        busyDuringCapture = busy;
        ++captures;
    }
    bool IsCaptureBusy() const override { return busy; }
    void SetCaptureBusy(bool b) override { busy = b; }

    bool compositor = false;
    bool mainVisible = false;
    bool trayShown = false;
    bool foregroundOk = true;
    bool otherAppWindow = true;
    bool busy = false;
    bool busyDuringCapture = false;
    bool withdrawn = false;
    int waitedFor = -1; // the time-out of the last wait until hidden
    // Order of the wait and the foreground check; mutable because ForegroundIsApplication is const
    // and still has to record its call.
    mutable std::vector<std::string> calls;
    int activations = 0;
    int countdownHides = 0;
    int captures = 0;
    int prepares = 0;
    std::vector<QString> shown;
};

// The settings and fakes are declared before the scheduler so that they exist when it is
// constructed. Tests change them afterwards and expect the next BeginCapture to follow the new
// values.
class CaptureSchedulerTest : public ::testing::Test
{
protected:
    // Starts from an undelayed capture whatever the default flags are; tests that want a countdown
    // switch it on themselves.
    CaptureSchedulerTest() { settings.Flags &= ~DWORD(FlagDelayedCapture | FlagNoCountdown); }

    void Fire(int id)
    {
        // A failed assertion leaves only this helper, not the calling test, but it does keep
        // OnTimer from being called for a timer that was never started. The fake does not stop the
        // timer itself, so a test can check that the scheduler does.
        ASSERT_TRUE(timers.IsTimerRunning(id)) << id;
        scheduler.OnTimer(id);
    }

    AppSettings settings;
    FakeCaptureHost host;
    FakeTimers timers;
    CaptureScheduler scheduler{settings, host, timers};
};

// One row of desktop state and settings, with the outcome expected directly after a single
// BeginCapture, before any timer fires.
struct BeginCase
{
    const char* name;
    bool mainVisible;
    bool trayShown;
    bool foregroundOk;
    bool compositor;
    bool switchBefore;
    DWORD delayFlags;
    int timerOsd;
    // expected
    int captureTimer; // -1: not started
    bool countdownTimer;
    int capturesAtOnce;
    int activations;
    int prepares; // the grab is prepared during a wait long enough for it
};

// The wait is the default 500 ms, halved to 250 under a compositor, plus whole seconds when a
// delay runs without a countdown: 3 * 1000 + 500 = 3500. A wait of 3500 is too long to prepare the
// grab at its start, while 1500 is not. A countdown from 1 is already in its last second, so it
// prepares at once. A delay of zero seconds shows no countdown but still waits, even with nothing
// to hide.
TEST_F(CaptureSchedulerTest, BeginCaptureChoosesBetweenNowWaitAndCountdown)
{
    const DWORD delayed = FlagDelayedCapture;
    const DWORD silent = FlagDelayedCapture | FlagNoCountdown;
    const BeginCase cases[] = {
        {"nothing to hide: at once", false, false, true, false, false, 0, 5, -1, false, 1, 0, 0},
        {"main window visible", true, false, true, false, false, 0, 5, 500, false, 0, 0, 1},
        {"wait halved under a compositor", true, false, true, true, false, 0, 5, 250, false, 0, 0,
         1},
        {"tray icon had to go", false, true, true, false, false, 0, 5, 500, false, 0, 0, 1},
        {"panel in front", false, false, false, false, false, 0, 5, 500, false, 0, 1, 1},
        {"switch requested", false, false, true, false, true, 0, 5, 500, false, 0, 1, 1},
        {"countdown", false, false, true, false, false, delayed, 3, -1, true, 0, 0, 0},
        {"countdown of one second", false, false, true, false, false, delayed, 1, -1, true, 0, 0,
         1},
        {"delay without window", true, false, true, false, false, silent, 3, 3500, false, 0, 0, 0},
        {"short delay without window", true, false, true, false, false, silent, 1, 1500, false, 0,
         0, 1},
        {"delay of zero seconds", false, false, true, true, false, delayed, 0, 250, false, 0, 0, 1},
    };
    for (const BeginCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCaptureHost h;
        h.mainVisible = c.mainVisible;
        h.trayShown = c.trayShown;
        h.foregroundOk = c.foregroundOk;
        h.compositor = c.compositor;
        FakeTimers t;
        AppSettings s;
        // The silent mask holds both delay bits, so the row decides both of them and the other
        // default flags stay as they are.
        s.Flags = (s.Flags & ~silent) | c.delayFlags;
        s.TimerOsd = c.timerOsd;
        CaptureScheduler sched(s, h, t);
        sched.setSwitchBeforeCapture(c.switchBefore);

        sched.BeginCapture();

        EXPECT_EQ(t.IsTimerRunning(timer::Capture), c.captureTimer >= 0);
        // Indexing the map would insert a missing timer and make it look as if it were running, so
        // the interval is read only where one is expected.
        if (c.captureTimer >= 0) {
            EXPECT_EQ(t.running[timer::Capture], c.captureTimer);
        }
        EXPECT_EQ(t.IsTimerRunning(timer::Countdown), c.countdownTimer);
        EXPECT_EQ(h.captures, c.capturesAtOnce);
        EXPECT_EQ(h.activations, c.activations);
        EXPECT_EQ(h.prepares, c.prepares);
        // The request to switch windows is good for one capture: it is reset whichever path was
        // taken. The main window and tray icon are likewise gone in every row, even when the
        // capture itself comes later.
        EXPECT_FALSE(sched.switchBeforeCapture());
        EXPECT_FALSE(h.mainVisible);
        EXPECT_FALSE(h.trayShown);
    }
}

// A panel has the foreground and activation fails, so nothing on the screen changes and there is
// nothing to wait for. A wait follows from a window actually brought forward, not from the
// attempt.
TEST_F(CaptureSchedulerTest, NoOtherWindowToBringForwardIsNoReasonToWait)
{
    host.foregroundOk = false;
    host.otherAppWindow = false;
    scheduler.BeginCapture();
    EXPECT_EQ(host.activations, 1);
    EXPECT_EQ(host.captures, 1);
    EXPECT_FALSE(timers.IsTimerRunning(timer::Capture));

    // Something else hidden still waits.
    host.mainVisible = true;
    scheduler.BeginCapture();
    EXPECT_EQ(host.captures, 1);
    EXPECT_EQ(timers.running[timer::Capture], 500);
}

// One row for a visible main window with a short configured delay, where the wait alone may not
// outlast the window's withdrawal.
struct ShortWaitCase
{
    const char* name;
    bool withdrawn; // the window manager takes the window away in time
    bool trayShown;
    bool foregroundOk;
    DWORD delay;
    bool compositor;
    // expected
    bool waited;
    int captureTimer; // -1: not started
    int capturesAtOnce;
};

// Without a wait long enough to cover it, the window manager's withdrawal of the main
// window is waited for; a capture that was to follow at once then needs no timer.
TEST_F(CaptureSchedulerTest, AShortWaitWaitsForTheMainWindowToGoFirst)
{
    // The limit lies at 100 ms after halving: 198 / 2 = 99 still waits for the window, 100 does
    // not. With a delay of 0 the timer is dropped only if the window was seen to go and nothing
    // else changed; a removed tray icon or an activated window still gets a timer of 0 ms.
    const ShortWaitCase cases[] = {
        {"withdrawn: at once", true, false, true, 0, false, true, -1, 1},
        {"not seen to go: the zero timer", false, false, true, 0, false, true, 0, 0},
        {"the tray icon went too", true, true, true, 0, false, true, 0, 0},
        {"a window was brought forward", true, false, false, 0, false, true, 0, 0},
        {"a short delay still runs", true, false, true, 60, false, true, 60, 0},
        {"halved under a compositor", true, false, true, 198, true, true, 99, 0},
        {"a delay that covers it", true, false, true, 100, false, false, 100, 0},
    };
    for (const ShortWaitCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeCaptureHost h;
        h.mainVisible = true;
        h.withdrawn = c.withdrawn;
        h.trayShown = c.trayShown;
        h.foregroundOk = c.foregroundOk;
        h.compositor = c.compositor;
        FakeTimers t;
        AppSettings s;
        s.Flags &= ~DWORD(FlagDelayedCapture | FlagNoCountdown);
        s.Delay = c.delay;
        CaptureScheduler sched(s, h, t);

        sched.BeginCapture();

        // The recorded time-out stays at -1 unless the wait was called, so zero or more means that
        // it was.
        EXPECT_EQ(h.waitedFor >= 0, c.waited);
        EXPECT_EQ(t.IsTimerRunning(timer::Capture), c.captureTimer >= 0);
        // Zero is a real interval here: the capture then comes from the timer instead of inside
        // BeginCapture. Only -1 stands for no timer.
        if (c.captureTimer >= 0) {
            EXPECT_EQ(t.running[timer::Capture], c.captureTimer);
        }
        EXPECT_EQ(h.captures, c.capturesAtOnce);
        EXPECT_EQ(h.prepares, 0) << "no wait long enough to prepare the grab in";
        if (c.waited) {
            // The foreground is judged after our window has left it.
            ASSERT_GE(h.calls.size(), 2u);
            EXPECT_EQ(h.calls[0], "wait until hidden");
            EXPECT_EQ(h.calls[1], "foreground");
        }
    }
}

// BeginCapture itself shows the 3, and the next two ticks show 2 and 1. The third tick hides the
// display and starts the ordinary 500 ms wait, so the countdown's last picture has time to leave
// the screen before the grab.
TEST_F(CaptureSchedulerTest, CountdownShowsEachNumberThenCapturesAfterTheWait)
{
    settings.Flags |= FlagDelayedCapture;
    settings.TimerOsd = 3;
    scheduler.BeginCapture();
    EXPECT_EQ(timers.running[timer::Countdown], 1000);

    Fire(timer::Countdown);
    EXPECT_EQ(host.prepares, 0) << "prepared too early: released as idle before the capture";
    Fire(timer::Countdown);
    EXPECT_EQ(host.shown, (std::vector<QString>{"3", "2", "1"}));
    EXPECT_EQ(host.prepares, 1) << "the last second prepares the grab";
    EXPECT_EQ(host.countdownHides, 0);

    Fire(timer::Countdown);
    EXPECT_EQ(host.countdownHides, 1);
    EXPECT_EQ(scheduler.countdown(), -1);
    EXPECT_FALSE(timers.IsTimerRunning(timer::Countdown));
    EXPECT_EQ(timers.running[timer::Capture], 500);
    EXPECT_EQ(host.captures, 0);

    Fire(timer::Capture);
    EXPECT_EQ(host.captures, 1);
    EXPECT_FALSE(timers.IsTimerRunning(timer::Capture));
}

// The first request shows 5 and one tick shows 4; the second request then goes straight to the
// halved wait of 250 ms. The grab had not been prepared at 4, so this wait has to do it.
TEST_F(CaptureSchedulerTest, SecondRequestDuringCountdownCutsItShort)
{
    settings.Flags |= FlagDelayedCapture;
    settings.TimerOsd = 5;
    host.compositor = true;
    scheduler.BeginCapture();
    Fire(timer::Countdown);

    scheduler.BeginCapture();
    EXPECT_EQ(scheduler.countdown(), -1);
    EXPECT_EQ(host.countdownHides, 1);
    EXPECT_FALSE(timers.IsTimerRunning(timer::Countdown));
    EXPECT_EQ(timers.running[timer::Capture], 250);
    EXPECT_EQ(host.shown.size(), 2u); // no new countdown starts
    EXPECT_EQ(host.prepares, 1) << "the wait that is left prepares the grab";

    Fire(timer::Capture);
    EXPECT_EQ(host.captures, 1);
}

TEST_F(CaptureSchedulerTest, RequestWhileWaitingStartsOverFromTheTop)
{
    host.mainVisible = true;
    scheduler.BeginCapture();
    EXPECT_EQ(timers.running[timer::Capture], 500);

    // Our windows are gone by now, so the second request captures at once and the pending
    // wait must not capture a second time.
    scheduler.BeginCapture();
    EXPECT_EQ(host.captures, 1);
    EXPECT_FALSE(timers.IsTimerRunning(timer::Capture));
}

// The flag is tested when the capture is due, not when it is requested: the last BeginCapture
// still starts its wait while busy, and the request is dropped when the timer fires. Only a
// capture that set the flag may clear it, or a dropped request would unlock the one still running.
TEST_F(CaptureSchedulerTest, BusyFlagGuardsTheCaptureAndIsClearedAfterIt)
{
    scheduler.BeginCapture();
    EXPECT_EQ(host.captures, 1);
    EXPECT_TRUE(host.busyDuringCapture);
    EXPECT_FALSE(host.busy);

    host.busy = true;
    scheduler.BeginCapture();
    host.mainVisible = true;
    scheduler.BeginCapture();
    Fire(timer::Capture);
    EXPECT_EQ(host.captures, 1); // both dropped silently
    EXPECT_TRUE(host.busy);      // and the running capture keeps its flag
}

} // namespace
