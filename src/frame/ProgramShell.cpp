#include "frame/ProgramShell.h"

#include "app/VellApp.h"
#include "capture/Capture.h"
#include "capture/WindowGeometry.h"
#include "document/SoundPlayer.h"
#include "document/VellDoc.h"
#include "frame/AboutDlg.h"
#include "frame/AppIcon.h"
#include "frame/DesktopAdapter.h"
#include "frame/DocumentAdapter.h"
#include "frame/FrameForwardTarget.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"
#include "platform/HotKeys.h"
#include "platform/TrayIcon.h"
#include "platform/fake/FakeWindowSystem.h"
#include "platform/x11/X11WindowSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QThread>

namespace {

constexpr int kSwitchSettleMs = 250;

const QString kOpenFilter = QStringLiteral(
    "BMP (*.bmp *.dib);;JPEG (*.jpg *.jpeg *.jpe);;PNG (*.png);;GIF (*.gif);;"
    "TIFF (*.tif *.tiff);;All Supported Formats (*.bmp *.dib *.jpg *.jpeg *.jpe *.png *.gif "
    "*.tif *.tiff);;All Files (*)");
const QString kAllSupported = QStringLiteral(
    "All Supported Formats (*.bmp *.dib *.jpg *.jpeg *.jpe *.png *.gif *.tif *.tiff)");

// The X desktop, also when Qt itself draws elsewhere (an X server beside a Wayland
// compositor). The offscreen platform of the tests never touches a display: an empty
// desktop stands in. Without any X display the stand-in refuses every grab, so a capture
// reports nothing rather than a black picture.
std::unique_ptr<WindowSystem> CreateDesktop()
{
    const QString platform = QGuiApplication::platformName();
    if (platform != QLatin1String("offscreen") && platform != QLatin1String("minimal")) {
        if (auto ws = createX11WindowSystem())
            return ws;
        auto none = std::make_unique<FakeWindowSystem>();
        none->setGrabFails(true);
        return none;
    }
    return std::make_unique<FakeWindowSystem>();
}

} // namespace

// FrameDocumentHost

FrameDocumentHost::FrameDocumentHost(DesktopWindows& desktop) : m_desktop(desktop) {}

void FrameDocumentHost::ShowMessage(const QString& text)
{
    QMessageBox::critical(m_frame, QStringLiteral("Vellumo"), text);
}

void FrameDocumentHost::RefreshTitle()
{
    if (m_frame)
        m_frame->OnUpdateFrameTitle();
}

void FrameDocumentHost::SetImageSizeText(const QString& text)
{
    if (m_frame)
        m_frame->SetImageSizeText(text);
}

void FrameDocumentHost::StartTimer(int id, int milliseconds)
{
    if (m_frame)
        m_frame->StartTimer(id, milliseconds);
}

void FrameDocumentHost::RefreshEffectCheckBoxes()
{
    if (m_frame)
        m_frame->UpdateCommands();
}

int FrameDocumentHost::CurrentCaptureMode() const
{
    return m_frame ? m_frame->CaptureMode() : 0;
}

void FrameDocumentHost::ShowTrayIcon()
{
    if (m_frame)
        m_frame->ShowTrayIcon(true);
}

void FrameDocumentHost::ShowAfterCapture(AfterCapture how)
{
    if (!m_frame)
        return;
    if (how == AfterCapture::Show) {
        if (m_frame->isMinimized())
            m_frame->showNormal();
        else
            m_frame->show();
        m_desktop.BringToFront(m_frame);
    }
    // Kept out of sight: the window is left as it is and the icon comes back only when
    // Flags bit 2 asks for it (the document does that); a second start shows the window.
}

// FramePreviewView

void FramePreviewView::OnUpdate(DocumentView*, int, CDrawObj*, const QList<CDrawObj*>*)
{
    if (m_frame)
        m_frame->RefreshPreview();
}

// CProgramShell

CProgramShell::CProgramShell(CVellApp& app) : m_app(app)
{
    RegisterAppCommands();
}

CProgramShell::~CProgramShell()
{
    // Nothing may point at the frame once it is gone; it may still call back while it goes.
    m_forward.reset();
    if (m_docHost)
        m_docHost->SetFrame(nullptr);
    m_view.SetFrame(nullptr);
    m_frame.reset();
    if (m_doc)
        m_doc->RemoveView(&m_view);
}

void CProgramShell::RegisterAppCommands()
{
    m_commands.On(cmd::Open, [this](int) { OpenPicture(); });
    m_commands.On(cmd::About, [this](int) {
        CAboutDlg dialog(m_frame.get());
        dialog.exec();
    });
}

void CProgramShell::BuildToolsMenu()
{
    if (m_frame)
        m_frame->UpdateToolImages();
}

std::optional<QByteArray> CProgramShell::ReadLastUpdate() const
{
    return m_app.ReadLastUpdate();
}

void CProgramShell::WriteLastUpdate(const QByteArray& value)
{
    m_app.WriteLastUpdate(value);
}

void CProgramShell::OpenPicture()
{
    QString filter = kAllSupported;
    const QString path =
        QFileDialog::getOpenFileName(m_frame.get(), QString(), QString(), kOpenFilter, &filter);
    if (path.isEmpty() || !m_doc)
        return;
    m_doc->OpenImageFile(path);
}

void CProgramShell::CreateCaptureEngine()
{
    m_windowSystem = CreateDesktop();
    m_capture = std::make_unique<CCapture>(*m_windowSystem, m_app.settings());
    m_desktop = std::make_unique<SystemDesktopWindows>(*m_windowSystem);
}

void CProgramShell::CaptureAtStart(int mode, bool switchToOtherApp)
{
    if (switchToOtherApp) {
        ::ActivateOtherAppWindow(*m_windowSystem);
        QThread::msleep(kSwitchSettleMs);
    }
    m_capture->Capture(mode);
}

ForwardTarget* CProgramShell::CreateMainWindow(ShowCommand show, const QString& pathToOpen)
{
    AppSettings& settings = m_app.settings();
    m_sound = CreateProcessSoundPlayer();
    m_docHost = std::make_unique<FrameDocumentHost>(*m_desktop);
    m_doc = std::make_unique<CVellDoc>(settings, *m_docHost, m_sound.get());
    m_doc->AddView(&m_view);

    m_frame = std::make_unique<CMainFrame>(*this);
    m_docHost->SetFrame(m_frame.get());
    m_view.SetFrame(m_frame.get());
    m_frameDoc = std::make_unique<DocumentFrameAdapter>(
        *m_doc, settings, *QGuiApplication::clipboard(), m_frame.get());
    m_doc->SetSaveHandler(
        [this](CVellDoc&, const QString& path) { return m_frameDoc->SaveTo(path); });
    m_forward = std::make_unique<FrameForwardTarget>(*m_frame);
    m_maximized = show == ShowCommand::Maximized;

    // Realised at once, hidden or not: the clipboard serves others only once Qt has a server
    // timestamp, which the events of our own windows bring before a start-up copy runs.
    m_frame->winId();

    if (pathToOpen.isEmpty()) {
        // The frame was titled before it had a document; opening a file retitles it.
        m_frame->OnUpdateFrameTitle();
        return m_forward.get();
    }
    // Opening needs the capture record; AttachDocument attaches it for good.
    m_doc->m_pCapture = m_capture.get();
    const bool opened = m_doc->OpenImageFile(pathToOpen);
    m_doc->m_pCapture = nullptr;
    return opened ? m_forward.get() : nullptr;
}

void CProgramShell::AttachDocument(bool saveAlpha)
{
    // Cleared while detached, so a fresh start-up capture is kept.
    m_doc->m_pCapture = nullptr;
    m_doc->ClearContents();
    m_doc->m_bSaveAlpha = saveAlpha;
    m_doc->m_pCapture = m_capture.get();
    m_doc->RebuildSnapshot();
}

void CProgramShell::SetPaneMode(int mode)
{
    m_frame->SetCaptureMode(mode);
}

void CProgramShell::ShowMainWindow()
{
    if (m_maximized)
        m_frame->showMaximized();
    else
        m_frame->show();
    m_desktop->BringToFront(m_frame.get());
}

void CProgramShell::StartOutputTimer(int timerId, int intervalMs)
{
    m_frame->StartTimer(timerId, intervalMs);
}

AppSettings& CProgramShell::Settings()
{
    return m_app.settings();
}

void CProgramShell::SaveSettings()
{
    m_app.SaveSettings();
}

void CProgramShell::RunNewCapture()
{
    if (m_doc)
        m_doc->StartNewCapture();
}

FrameDocument* CProgramShell::Document()
{
    return m_frameDoc.get();
}

DesktopWindows& CProgramShell::Desktop()
{
    return *m_desktop;
}

std::unique_ptr<HotKeys> CProgramShell::CreateHotKeys()
{
    return CreateX11HotKeys();
}

std::unique_ptr<TrayIcon> CProgramShell::CreateTrayIcon()
{
    return CreateSystemTrayIcon(AppIcon(), QStringLiteral("Vellumo"));
}

void CProgramShell::FrameDestroyed()
{
    // Forwarded messages wait from now on; the settings were saved by the frame.
    m_app.DetachMainWindow();
    QCoreApplication::quit();
}
