#pragma once

#include "app/AppShell.h"
#include "command/Command.h"
#include "frame/FrameHost.h"

#include <memory>

#include <QPointer>

class CCapture;
class CMainFrame;
class CVellApp;
class CVellDoc;
class DocumentFrameAdapter;
class CToolFrameWnd;
class CVellView;
class FrameForwardTarget;
class SnapshotNotifier;
class SoundPlayer;
class SystemDesktopWindows;
class WindowSystem;

// The live program: capture engine, document, main frame with its view, and the output
// adapter between them.
// Owns everything it creates; the frame goes first when the shell is destroyed. Must be
// destroyed before the QApplication. UI thread only.
class CProgramShell final : public AppShell, public FrameHost
{
public:
    // app must outlive the shell.
    explicit CProgramShell(CVellApp& app);
    ~CProgramShell() override;
    CProgramShell(const CProgramShell&) = delete;
    CProgramShell& operator=(const CProgramShell&) = delete;

    // AppShell
    void CreateCaptureEngine() override;
    void CaptureAtStart(int mode, bool switchToOtherApp) override;
    ForwardTarget* CreateMainWindow(ShowCommand show, const QString& pathToOpen) override;
    void AttachDocument(bool saveAlpha) override;
    void SetPaneMode(int mode) override;
    void ShowMainWindow() override;
    void StartOutputTimer(int timerId, int intervalMs) override;
    void BuildToolsMenu() override;

    // FrameHost
    AppSettings& Settings() override;
    void SaveSettings() override;
    bool IsCaptureBusy() const override { return m_captureBusy; }
    void SetCaptureBusy(bool busy) override { m_captureBusy = busy; }
    void RunNewCapture() override;
    FrameDocument* Document() override;
    DesktopWindows& Desktop() override;
    std::unique_ptr<HotKeys> CreateHotKeys() override;
    std::unique_ptr<TrayIcon> CreateTrayIcon() override;
    const CommandTarget* Commands() const override { return &m_commands; }
    void FrameDestroyed() override;
    void AnnounceSnapshot(const QString& savedPath, bool copied) override;
    std::optional<QByteArray> ReadLastUpdate() const override;
    void WriteLastUpdate(const QByteArray& value) override;

    CMainFrame* frame() const { return m_frame.get(); }
    CVellDoc* document() const { return m_doc.get(); }
    CCapture* capture() const { return m_capture.get(); }

private:
    void ConnectPropertyWindow();
    void RegisterAppCommands();
    void OpenPicture();

    CVellApp& m_app;
    std::unique_ptr<WindowSystem> m_windowSystem;
    std::unique_ptr<CCapture> m_capture;
    std::unique_ptr<SystemDesktopWindows> m_desktop;
    std::unique_ptr<SoundPlayer> m_sound;
    CommandTarget m_commands;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<CVellDoc> m_doc;
    std::unique_ptr<DocumentFrameAdapter> m_frameDoc;
    QPointer<CVellView> m_view;           // owned by the frame
    QPointer<CToolFrameWnd> m_properties; // owned by the frame
    std::unique_ptr<FrameForwardTarget> m_forward;
    std::unique_ptr<SnapshotNotifier> m_notifier; // made at the first announcement
    bool m_captureBusy = false;
    bool m_maximized = false;
};
