#pragma once

#include "app/AppSettings.h"
#include "frame/CaptureScheduler.h"
#include "frame/CommandRouter.h"
#include "frame/FrameGeometry.h"
#include "frame/Timers.h"

#include <map>
#include <memory>

#include <QEvent>
#include <QMainWindow>

class CanvasPreview;
class COsdWnd;
class FrameHost;
class HotKeys;
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QToolBar;
class TrayIcon;
class UpdateController;

// A message posted to the frame with its fixed number (0x5A0 ...).
class FrameMessageEvent : public QEvent
{
public:
    FrameMessageEvent(int message, quint32 wParam, qint32 lParam);
    static QEvent::Type EventType();

    int message;
    quint32 wParam;
    qint32 lParam;
};

// The program's main window: command bars, the two panes, the snapshot in the centre, the
// capture chain, hot keys and the notification-area icon. UI thread only.
class CMainFrame : public QMainWindow, private CaptureHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMainFrame)

public:
    static constexpr int kBottomPaneId = 4000;
    static constexpr int kLeftPaneId = 4001;

    // host must outlive the frame. The frame starts hidden; it posts MSG_APPLY_SETTINGS to
    // itself, as every later settings change does.
    explicit CMainFrame(FrameHost& host, QWidget* parent = nullptr);
    ~CMainFrame() override;

    void PostMessage(int message, quint32 wParam = 0, qint32 lParam = 0);
    // A message handled at once; the result the sender gets back.
    qint64 SendMessage(int message, quint32 wParam = 0, qint32 lParam = 0);

    bool ExecuteCommand(int id);
    CommandState CommandStatus(int id) const;
    // Re-evaluates every update rule into the actions.
    void UpdateCommands();
    QAction* Action(int id) const;

    void OnUpdateFrameTitle();
    // Gives the Tools menu entries the icons of the tools' programs.
    void UpdateToolImages();
    // The document's picture changed: show it.
    void RefreshPreview();
    // The picture's size in the saving pane; empty without a picture.
    void SetImageSizeText(const QString& text);
    void ShowTrayIcon(bool show);
    bool IsTrayIconShown() const override;
    // Starts one of the frame's numbered timers (434, 435 are started by the document).
    void StartTimer(int id, int milliseconds);

    int CaptureMode() const { return m_captureMode; }
    void SetCaptureMode(int mode);
    CaptureScheduler& Scheduler() { return m_scheduler; }
    COsdWnd* Osd() const { return m_osd; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    const FrameSizes& Sizes() const { return m_sizes; }
    // The hot key with this id was pressed.
    void OnHotKey(int id);
    // The notification-area icon was clicked.
    void OnTrayClick(bool leftButton);
    // Files dropped at a point of the frame, Ctrl held or not.
    void OnDroppedFiles(const QStringList& files, QPoint at, bool ctrl);
    // Closes as Exit does: saves or asks first; false when the user cancelled.
    bool Exit();
    // Closes without asking: stores the window state, gives up the hot keys and the icon and
    // tells the host. Does nothing the second time.
    void DestroyFrame();
    // Shows the window and brings it to the front of the desktop.
    void ShowAndRaise();

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // CaptureHost
    bool CompositorRunning() const override;
    bool HideMainWindowForCapture() override;
    void RemoveTrayIcon() override;
    bool ForegroundIsApplication() const override;
    void ActivateOtherAppWindow() override;
    void ShowCountdown(const QString& text) override;
    void HideCountdown() override;
    void RunNewCapture() override;
    bool IsCaptureBusy() const override;
    void SetCaptureBusy(bool busy) override;

    void CreateUpdateCheck();
    void CreateActions();
    void CreateMenus();
    void CreatePanes();
    void CreateTray();
    void RegisterFrameCommands();
    void ApplyInitialGeometry();

    // The chain document -> frame -> application as it stands now.
    CommandRouter Router() const;
    qint64 OnMessage(int message, quint32 wParam, qint32 lParam);
    void ApplySettings();
    void UpdateToolsMenu();
    void CustomiseTools();
    void OnTimer(int id);
    void ShowFromTray();
    void HideToTray();
    void SetTopmost(bool on);
    void ToggleFlag(DWORD bit);
    bool SaveOrAskBeforeQuit();

    FrameHost& m_host;
    AppSettings& m_settings;
    FrameSizes m_sizes;
    QtTimers m_timers;
    CaptureScheduler m_scheduler;
    CommandTarget m_commands;
    std::map<int, QAction*> m_actions;
    std::unique_ptr<HotKeys> m_hotKeys;
    std::unique_ptr<TrayIcon> m_tray;
    QMenu* m_trayMenu = nullptr;
    QToolBar* m_optionsBar = nullptr;
    QDockWidget* m_leftPane = nullptr;
    QDockWidget* m_bottomPane = nullptr;
    CanvasPreview* m_preview = nullptr;
    QLabel* m_sizeLabel = nullptr;
    COsdWnd* m_osd = nullptr;
    QAction* m_toolsSeparator = nullptr;
    std::unique_ptr<UpdateController> m_updates;
    int m_captureMode = 0;
    bool m_destroyed = false;
};
