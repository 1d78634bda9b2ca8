#pragma once

#include "app/AppShell.h"
#include "document/DocumentHost.h"
#include "document/DocumentView.h"
#include "frame/CommandRouter.h"
#include "frame/FrameHost.h"

#include <memory>

class CCapture;
class CMainFrame;
class CVellApp;
class CVellDoc;
class DocumentFrameAdapter;
class FrameForwardTarget;
class SoundPlayer;
class SystemDesktopWindows;
class WindowSystem;

// What the document asks of the main window, passed on to the frame once it exists.
class FrameDocumentHost final : public DocumentHost
{
public:
    // desktop must outlive the object.
    explicit FrameDocumentHost(DesktopWindows& desktop);
    void SetFrame(CMainFrame* frame) { m_frame = frame; }

    void ShowMessage(const QString& text) override;
    void RefreshTitle() override;
    void SetImageSizeText(const QString& text) override;
    void StartTimer(int id, int milliseconds) override;
    void RefreshEffectCheckBoxes() override;
    int CurrentCaptureMode() const override;
    void ShowTrayIcon() override;
    void ShowAfterCapture(AfterCapture how) override;

private:
    DesktopWindows& m_desktop;
    CMainFrame* m_frame = nullptr;
};

// The picture in the middle of the main window, as a view of the document.
class FramePreviewView final : public DocumentView
{
public:
    void SetFrame(CMainFrame* frame) { m_frame = frame; }
    void OnUpdate(DocumentView* sender, int hint, CDrawObj* object,
                  const QList<CDrawObj*>* objects) override;

private:
    CMainFrame* m_frame = nullptr;
};

// The live program: capture engine, document, main frame and the adapters between them.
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
    std::optional<QByteArray> ReadLastUpdate() const override;
    void WriteLastUpdate(const QByteArray& value) override;

    CMainFrame* frame() const { return m_frame.get(); }
    CVellDoc* document() const { return m_doc.get(); }
    CCapture* capture() const { return m_capture.get(); }

private:
    void RegisterAppCommands();
    void OpenPicture();

    CVellApp& m_app;
    std::unique_ptr<WindowSystem> m_windowSystem;
    std::unique_ptr<CCapture> m_capture;
    std::unique_ptr<SystemDesktopWindows> m_desktop;
    std::unique_ptr<SoundPlayer> m_sound;
    std::unique_ptr<FrameDocumentHost> m_docHost;
    std::unique_ptr<CVellDoc> m_doc;
    FramePreviewView m_view;
    CommandTarget m_commands;
    std::unique_ptr<DocumentFrameAdapter> m_frameDoc;
    std::unique_ptr<CMainFrame> m_frame;
    std::unique_ptr<FrameForwardTarget> m_forward;
    bool m_captureBusy = false;
    bool m_maximized = false;
};
