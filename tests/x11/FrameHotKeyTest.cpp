// The main frame with the real hot keys and notification-area icon: a key press reaches
// the capture in its mode, the icon leaves the picture, a taken key is reported.
#include "app/AppSettings.h"
#include "frame/AppIcon.h"
#include "frame/FrameHost.h"
#include "frame/MainFrame.h"
#include "frame/TrayIcon.h"
#include "platform/HotKeys.h"

#include <QProcess>
#include <QSystemTrayIcon>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Plays both the host and its desktop. Hot keys and tray icon are the real ones; a capture is only
// recorded, and the remaining answers are fixed.
class X11Host : public FrameHost, public DesktopWindows
{
public:
    AppSettings& Settings() override { return settings; }
    void SaveSettings() override {}
    bool IsCaptureBusy() const override { return busy; }
    void SetCaptureBusy(bool b) override { busy = b; }
    // Notes the mode and the icon's state at the moment of capture, one entry in each vector per
    // call. It dereferences frame, which must be set by then.
    void RunNewCapture() override
    {
        modes.push_back(frame->CaptureMode());
        trayDuringCapture.push_back(frame->IsTrayIconShown());
    }
    FrameDocument* Document() override { return nullptr; }
    DesktopWindows& Desktop() override { return *this; }
    std::unique_ptr<HotKeys> CreateHotKeys() override { return CreateX11HotKeys(); }
    std::unique_ptr<TrayIcon> CreateTrayIcon() override
    {
        return CreateSystemTrayIcon(AppIcon(), QStringLiteral("Vellumo"));
    }
    const CommandTarget* Commands() const override { return nullptr; }
    void FrameDestroyed() override {}

    bool CompositorRunning() const override { return false; }
    bool ForegroundIsApplication() const override { return true; }
    bool ActivateOtherAppWindow() override { return false; }
    void BringToFront(QWidget*) override {}

    AppSettings settings;
    // Not owned. The frame needs the host in its constructor, so the test can set this only
    // afterwards.
    CMainFrame* frame = nullptr;
    bool busy = false;
    std::vector<int> modes;
    std::vector<bool> trayDuringCapture;
};

TEST(FrameHotKeys, PrintScreenKeysCaptureInTheirModesWithTheIconOutOfTheWay)
{
    // The panel may still be claiming the tray selection when the test starts.
    QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
    // Declared before the frame, so it outlives it: the frame works with this host until its own
    // destruction.
    X11Host host;
    host.settings.Delay = 0;
    host.settings.Flags |= FlagNoHotKeyWarning;
    CMainFrame frame(host);
    host.frame = &frame;
    QCoreApplication::processEvents();
    // A failed registration shows as a bit in the stored hot key itself. Stopping here gives the
    // real reason instead of a timeout at the first key press.
    ASSERT_EQ(host.settings.CurModeHK & HotKeyFailed, 0u) << "Print Screen is taken";
    // The icon has to be up first, or finding it hidden during a capture would prove nothing.
    QTRY_VERIFY(frame.IsTrayIconShown());

    const std::pair<const char*, int> presses[] = {
        {"ctrl+alt+Print", int(CaptureMode::Region)},
        {"Print", int(CaptureMode::Region)},
        {"shift+Print", int(CaptureMode::FullScreen)},
        {"alt+Print", int(CaptureMode::Window)},
    };
    for (const auto& [keys, mode] : presses) {
        SCOPED_TRACE(keys);
        // The first two presses expect the same mode, so only a growing count shows that the
        // second one was delivered.
        const std::size_t before = host.modes.size();
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("key"), QString::fromLatin1(keys)}),
                  0);
        // xdotool has already exited, but the press is handled only when this wait runs the event
        // loop. Exactly one capture may come of it.
        QTRY_COMPARE(host.modes.size(), before + 1);
        EXPECT_EQ(host.modes.back(), mode);
        // Looks at the state recorded during the capture, not at the icon now, which may be back
        // already.
        EXPECT_FALSE(host.trayDuringCapture.back());
    }
}

} // namespace
