#include "frame/DesktopAdapter.h"

#include "capture/WindowGeometry.h"
#include "platform/WindowSystem.h"

#include <QTimer>
#include <QWidget>

namespace {

constexpr int kMapDelayMs = 100;

} // namespace

SystemDesktopWindows::SystemDesktopWindows(WindowSystem& windowSystem) : m_ws(windowSystem) {}

bool SystemDesktopWindows::CompositorRunning() const
{
    return m_ws.compositorRunning();
}

bool SystemDesktopWindows::ForegroundIsApplication() const
{
    const WindowId active = m_ws.activeWindow();
    if (active == NoWindow)
        return false;
    const std::optional<WindowStyle> style = m_ws.style(active);
    if (!style || !style->visible || style->minimized)
        return false;
    const WindowType type = m_ws.windowType(active);
    return type != WindowType::Desktop && type != WindowType::Dock;
}

bool SystemDesktopWindows::ActivateOtherAppWindow()
{
    return ::ActivateOtherAppWindow(m_ws);
}

bool SystemDesktopWindows::WaitUntilHidden(QWidget* window, int timeoutMs)
{
    return window && m_ws.waitUntilHidden(WindowId(window->winId()), timeoutMs);
}

void SystemDesktopWindows::PrepareScreenGrab()
{
    m_ws.prepareScreenGrab();
}

void SystemDesktopWindows::BringToFront(QWidget* window)
{
    if (!window)
        return;
    window->raise();
    window->activateWindow();
    // Qt's own request may be refused by focus-stealing rules; the pager-style request
    // through the window system is not. It waits until the window manager has mapped a
    // window that was just shown.
    QTimer::singleShot(kMapDelayMs, window, [this, window] {
        if (window->isVisible())
            BringWindowToFront(m_ws, WindowId(window->winId()));
    });
}
