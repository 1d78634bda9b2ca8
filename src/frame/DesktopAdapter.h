#pragma once

#include "frame/FrameHost.h"

class WindowSystem;

// The frame's view of the desktop, over the window system the capture engine uses.
// windowSystem must outlive the object. UI thread only.
class SystemDesktopWindows final : public DesktopWindows
{
public:
    explicit SystemDesktopWindows(WindowSystem& windowSystem);

    bool CompositorRunning() const override;
    bool ForegroundIsApplication() const override;
    bool ActivateOtherAppWindow() override;
    void BringToFront(QWidget* window) override;
    void PrepareScreenGrab() override;
    bool WaitUntilHidden(QWidget* window, int timeoutMs) override;

private:
    WindowSystem& m_ws;
};
