#pragma once

#include "app/AppSettings.h"
#include "capture/RegionSelector.h"

#include <functional>
#include <memory>

#include <QString>
#include <QTimer>

class ControlLocator;
class SelectionWindow;
class WindowSystem;

// The Region and Object selection: freezes the whole virtual screen, shows it in a window
// over the screen with the pointer and the keyboard grabbed, and fills the capture from
// the frozen copy when the user finishes. The window is kept hidden between selections that
// follow each other closely, and dropped once the program is idle.
//
// Owned by the capture engine; windowSystem and settings must outlive it. UI thread only.
class CRegionCapture final : public RegionSelector
{
public:
    // Shows a message to the user; a message box unless a test replaces it.
    using MessageHandler = std::function<void(const QString&)>;

    CRegionCapture(WindowSystem& windowSystem, AppSettings& settings);
    ~CRegionCapture() override;
    bool Select(CaptureMode mode, CCapture& target) override;
    void SetMessageHandler(MessageHandler handler) { m_message = std::move(handler); }

private:
    WindowSystem& m_ws;
    AppSettings& m_settings;
    MessageHandler m_message;
    std::unique_ptr<SelectionWindow> m_window;
    // Made at the first Object selection and kept: its bus connection serves the next.
    std::unique_ptr<ControlLocator> m_controls;
    QTimer m_dropWindow;
};
