#pragma once

#include "app/AppSettings.h"
#include "command/Command.h"
#include "document/DocumentHost.h"
#include "frame/CaptureScheduler.h"
#include "frame/FrameGeometry.h"
#include "frame/Timers.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include <QEvent>
#include <QMainWindow>

class COsdWnd;
class CPaneSaving;
class CPaneSnapshot;
class PaneHost;
class FrameHost;
class HotKeys;
class QAction;
class QDockWidget;
class QLabel;
class QMenu;
class QTimer;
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

// The program's main window: command bars, the two panes, the view it hosts in the centre,
// the capture chain, hot keys and the notification-area icon. It is what the document asks
// of the window (DocumentHost). UI thread only.
class CMainFrame : public QMainWindow, public DocumentHost, private CaptureHost
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMainFrame)

public:
    // host must outlive the frame. The frame starts hidden; it posts MSG_APPLY_SETTINGS to
    // itself, as every later settings change does.
    explicit CMainFrame(FrameHost& host, QWidget* parent = nullptr);
    ~CMainFrame() override;

    void PostMessage(int message, quint32 wParam = 0, qint32 lParam = 0);
    // A message handled at once; the result the sender gets back.
    qint64 SendMessage(int message, quint32 wParam = 0, qint32 lParam = 0);

    // Hosts the document's view in the centre; its commands come first in the routing
    // chain. The frame owns view from now on; commands stay valid until the next call (null
    // for both: the view is about to go).
    void SetView(QWidget* view, const CommandTarget* commands);

    bool ExecuteCommand(int id);
    CommandState CommandStatus(int id) const;
    // Re-evaluates every update rule into the actions.
    void UpdateCommands();
    // The same, once, when the event loop is next idle.
    void ScheduleCommandUpdate();
    // The action of a command; created on first use, shown once an owner registers it.
    QAction* Action(int id);
    QAction* Action(int id) const;

    void OnUpdateFrameTitle();
    // Gives the Tools menu entries the icons of the tools' programs.
    void UpdateToolImages();
    void ShowTrayIcon(bool show);
    bool IsTrayIconShown() const override;

    // DocumentHost
    void ShowMessage(const QString& text) override;
    void RefreshTitle() override;
    // The picture's size in the saving pane; empty without a picture.
    void SetImageSizeText(const QString& text) override;
    // Starts one of the frame's numbered timers (434, 435 are started by the document).
    void StartTimer(int id, int milliseconds) override;
    void RefreshEffectCheckBoxes() override;
    void SetShadowMarker(bool visible) override;
    int CurrentCaptureMode() const override;
    void ShowTrayIcon() override;
    void ShowAfterCapture(AfterCapture how) override;
    bool IsCropToolActive() const override;
    void SelectRectangleTool() override;

    int CaptureMode() const { return m_captureMode; }
    // A mode outside 0 ... 4 becomes FullScreen.
    void SetCaptureMode(int mode);
    CPaneSnapshot* SnapshotPane() const { return m_snapshotPane; }
    CPaneSaving* SavingPane() const { return m_savingPane; }
    CaptureScheduler& Scheduler() { return m_scheduler; }
    COsdWnd* Osd() const { return m_osd; }
    QMenu* TrayMenu() const { return m_trayMenu; }
    const FrameSizes& Sizes() const { return m_sizes; }
    // The hot key with this id was pressed.
    void OnHotKey(int id);
    // The notification-area icon was clicked.
    void OnTrayClick(bool leftButton);
    // Closes as Exit does: saves or asks first; false when the user cancelled.
    bool Exit();
    // Closes without asking: stores the window state, gives up the hot keys and the icon and
    // tells the host. Does nothing the second time.
    void DestroyFrame();
    // Shows the window and brings it to the front of the desktop.
    void ShowAndRaise();
    // Runs a request from outside (another instance) now, or, while a capture or one of our
    // modal dialogs runs its own event loop, in order once it has ended.
    void RunWhenIdle(std::function<void()> request);

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // CaptureHost
    bool CompositorRunning() const override;
    bool HideMainWindowForCapture() override;
    bool WaitUntilMainWindowHidden(int timeoutMs) override;
    void RemoveTrayIcon() override;
    bool ForegroundIsApplication() const override;
    bool ActivateOtherAppWindow() override;
    void PrepareCapture() override;
    void ShowCountdown(const QString& text) override;
    void HideCountdown() override;
    void RunNewCapture() override;
    bool IsCaptureBusy() const override;
    void SetCaptureBusy(bool busy) override;

    void CreateUpdateCheck();
    void CreateActions();
    // Gives every action its owner's text, keys and check mark once the owner is known.
    void DescribeActions();
    void CreateMenus();
    void CreatePanes();
    void CreateTray();
    void RegisterFrameCommands();
    void RefreshPanes();
    void ApplyInitialGeometry();
    // Brings the title and borders into the work area once the window is first framed.
    void FitFrameOnce();

    // The chain view -> document -> frame -> application as it stands now.
    std::vector<const CommandTarget*> Chain() const;
    CommandRouter Router() const;
    qint64 OnMessage(int message, quint32 wParam, qint32 lParam);
    void ApplySettings();
    void UpdateToolsMenu();
    void CustomiseTools();
    void OpenSettings();
    // After the settings dialog's OK or Apply: the frame, the snapshot and the file.
    void SettingsApplied();
    void OnTimer(int id);
    void ShowFromTray();
    bool IsBusyElsewhere() const;
    void HideToTray();
    bool HasNotificationArea() const;
    void SetTopmost(bool on);
    void ToggleFlag(DWORD bit);
    bool SaveOrAskBeforeQuit();
    // After an auto-copy or auto-save of a snapshot that was kept out of sight.
    void AnnounceOutOfSight(const QString& savedPath, bool copied);
    void AnnounceSnapshot(bool outOfSight, const QString& savedPath, bool copied);

    FrameHost& m_host;
    AppSettings& m_settings;
    FrameSizes m_sizes;
    QtTimers m_timers;
    CaptureScheduler m_scheduler;
    CommandTarget m_commands;
    std::map<int, QAction*> m_actions;
    std::set<int> m_described;
    const CommandTarget* m_viewCommands = nullptr;
    std::unique_ptr<HotKeys> m_hotKeys;
    std::unique_ptr<TrayIcon> m_tray;
    QMenu* m_trayMenu = nullptr;
    QToolBar* m_optionsBar = nullptr;
    QDockWidget* m_leftPane = nullptr;
    QDockWidget* m_bottomPane = nullptr;
    std::unique_ptr<PaneHost> m_paneHost;
    CPaneSnapshot* m_snapshotPane = nullptr;
    CPaneSaving* m_savingPane = nullptr;
    COsdWnd* m_osd = nullptr;
    QAction* m_toolsSeparator = nullptr;
    std::unique_ptr<UpdateController> m_updates;
    int m_captureMode = 0;
    bool m_destroyed = false;
    bool m_updatePending = false;
    // The last snapshot left the window hidden; its copy is announced with its save.
    bool m_outOfSight = false;
    bool m_copiedOutOfSight = false;
    bool m_fitFrame = false;
    std::vector<std::function<void()>> m_deferred;
    QTimer* m_deferredRetry = nullptr;
};
