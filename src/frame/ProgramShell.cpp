#include "frame/ProgramShell.h"

#include "app/VellApp.h"
#include "capture/Capture.h"
#include "capture/WindowGeometry.h"
#include "capture/ui/RegionCapture.h"
#include "command/CommandIds.h"
#include "document/SoundPlayer.h"
#include "document/VellDoc.h"
#include "document/view/PropertyWindow.h"
#include "document/view/ScreenColor.h"
#include "document/view/VellView.h"
#include "document/view/ViewPrint.h"
#include "frame/AboutDlg.h"
#include "frame/AppIcon.h"
#include "frame/DesktopAdapter.h"
#include "frame/DocumentAdapter.h"
#include "frame/FrameForwardTarget.h"
#include "frame/IdleRelease.h"
#include "frame/MainFrame.h"
#include "frame/TrayIcon.h"
#include "output/SnapshotNotifier.h"
#include "platform/HotKeys.h"
#include "platform/null/NullWindowSystem.h"
#include "platform/wayland/WaylandWindowSystem.h"
#include "platform/x11/X11WindowSystem.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QMessageBox>
#include <QProcessEnvironment>
#include <QThread>

namespace {

constexpr int kSwitchSettleMs = 250;
// Long enough for an auto-save or a paste right after a capture to reuse the buffers.
constexpr int kIdleReleaseMs = 3000;

const QString kOpenFilter = QStringLiteral(
    "BMP (*.bmp *.dib);;JPEG (*.jpg *.jpeg *.jpe);;PNG (*.png);;GIF (*.gif);;"
    "TIFF (*.tif *.tiff);;All Supported Formats (*.bmp *.dib *.jpg *.jpeg *.jpe *.png *.gif "
    "*.tif *.tiff);;All Files (*)");
const QString kAllSupported = QStringLiteral(
    "All Supported Formats (*.bmp *.dib *.jpg *.jpeg *.jpe *.png *.gif *.tif *.tiff)");

// Says what the session does not allow without holding up the capture that found it.
void ReportProblem(const QString& text)
{
    qWarning("%s", qPrintable(text));
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Vellumo"), text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

// The compositor in a Wayland session (an X server beside it sees none of the other
// programs), else the X desktop. The offscreen platform of the tests never touches a
// display: an empty desktop stands in. Without any display every grab fails, so a capture
// reports nothing rather than a black picture.
std::unique_ptr<WindowSystem> CreateDesktop()
{
    const QString platform = QGuiApplication::platformName();
    const bool drawsNowhere =
        platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
    if (IsWaylandSession(platform, QProcessEnvironment::systemEnvironment()))
        if (auto ws = createWaylandWindowSystem(ReportProblem))
            return ws;
    if (!drawsNowhere)
        if (auto ws = createX11WindowSystem())
            return ws;
    return createNullWindowSystem(Rect(0, 0, 1920, 1080), drawsNowhere);
}

} // namespace

// CProgramShell

CProgramShell::CProgramShell(CVellApp& app) : m_app(app)
{
    RegisterAppCommands();
}

CProgramShell::~CProgramShell()
{
    // The frame's view detaches from the document as it goes; the document, which calls the
    // frame, goes next, and the frame last.
    m_forward.reset();
    // The property window lets go of its object while the view and the document exist.
    if (m_properties)
        m_properties->HidePropertyPage();
    if (m_frame)
        m_frame->SetView(nullptr, nullptr);
    delete m_view.data();
    m_print.reset();
    m_frameDoc.reset();
    m_doc.reset();
    m_frame.reset();
    SetEyedropperScreen(nullptr);
}

void CProgramShell::RegisterAppCommands()
{
    m_commands.On({cmd::Open, "&Open Picture...", "Ctrl+O"}, [this](int) { OpenPicture(); });
    m_commands.On({cmd::About, "&About Vellumo"}, [this](int) {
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
    m_capture->SetSelector(std::make_unique<CRegionCapture>(*m_windowSystem, m_app.settings()));
    m_desktop = std::make_unique<SystemDesktopWindows>(*m_windowSystem);
    SetEyedropperScreen(m_windowSystem.get());
    m_idleRelease = std::make_unique<IdleRelease>(*m_windowSystem, kIdleReleaseMs);
}

void CProgramShell::ConnectPropertyWindow()
{
    // Owned by the frame; it edits the object the view asks about and hides whenever the
    // selection changes. Built on the first request: its pages (the font box lists every
    // font) cost about 0.9 MB that a program sitting in the notification area never uses.
    CVellView* view = m_view;
    QObject::connect(
        view, &CVellView::PropertiesRequested, m_frame.get(), [this, view](CDrawObj* object) {
            if (!m_properties) {
                m_properties = new CToolFrameWnd(m_frame.get());
                QObject::connect(m_properties, &CToolFrameWnd::closedByUser, m_frame.get(),
                                 [frame = m_frame.get()] { frame->activateWindow(); });
            }
            m_properties->ShowPropertyPage(object, view, [view](const Rect& rect) {
                const QRect r = view->DocRectToView(rect).toQRect();
                return QRect(view->mapToGlobal(r.topLeft()), r.size());
            });
        });
    QObject::connect(view, &CVellView::SelectionChanged, m_frame.get(), [this] {
        if (m_properties)
            m_properties->HidePropertyPage();
    });
}

void CProgramShell::CaptureAtStart(int mode, bool switchToOtherApp)
{
    if (switchToOtherApp && ::ActivateOtherAppWindow(*m_windowSystem))
        QThread::msleep(kSwitchSettleMs);
    m_capture->Capture(CaptureMode(mode));
    m_idleRelease->touch();
}

ForwardTarget* CProgramShell::CreateMainWindow(ShowCommand show, const QString& pathToOpen)
{
    AppSettings& settings = m_app.settings();
    m_sound = CreateProcessSoundPlayer();
    m_frame = std::make_unique<CMainFrame>(*this);
    m_doc = std::make_unique<CVellDoc>(settings, *m_frame, m_sound.get());
    m_doc->AttachCapture(*m_capture);
    m_frameDoc = std::make_unique<DocumentFrameAdapter>(
        *m_doc, settings, *QGuiApplication::clipboard(), m_frame.get());
    m_doc->SetSaveHandler(
        [this](CVellDoc&, const QString& path) { return m_frameDoc->SaveTo(path); });
    m_view = new CVellView(*m_doc);
    m_frame->SetView(m_view, &m_view->Commands());
    // Shortcuts of disabled actions do not fire: Ctrl+Z follows the history at once.
    QObject::connect(m_view, &CVellView::CommandStatesChanged, m_frame.get(),
                     &CMainFrame::ScheduleCommandUpdate);
    ConnectPropertyWindow();
    m_print = std::make_unique<CViewPrint>(*m_doc, m_frame.get());
    m_print->RegisterCommands(m_commands);
    m_forward = std::make_unique<FrameForwardTarget>(*m_frame, *m_frameDoc);
    m_maximized = show == ShowCommand::Maximized;

    // Realised at once, hidden or not: the clipboard serves others only once Qt has a server
    // timestamp, which the events of our own windows bring before a start-up copy runs.
    m_frame->winId();
    // What the start leaves free in the heap goes back once the program sits idle.
    m_idleRelease->touch();

    if (pathToOpen.isEmpty()) {
        // The frame was titled before it had a document; opening a file retitles it.
        m_frame->OnUpdateFrameTitle();
        return m_forward.get();
    }
    return m_doc->OpenImageFile(pathToOpen) ? m_forward.get() : nullptr;
}

void CProgramShell::AttachDocument(bool saveAlpha)
{
    m_doc->ClearKeepingCapture();
    m_doc->m_bSaveAlpha = saveAlpha;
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
    if (m_idleRelease)
        m_idleRelease->touch();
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
    // X key grabs beside a Wayland compositor fire only while an X window has the focus.
    if (IsWaylandSession(QGuiApplication::platformName(), QProcessEnvironment::systemEnvironment()))
        return CreateDesktopBoundHotKeys();
    return CreateX11HotKeys();
}

std::unique_ptr<TrayIcon> CProgramShell::CreateTrayIcon()
{
    return CreateSystemTrayIcon(AppIcon(), QStringLiteral("Vellumo"));
}

void CProgramShell::AnnounceSnapshot(const QString& savedPath, bool copied)
{
    if (!m_doc)
        return;
    // The session bus is reached only once something is to be told.
    if (!m_notifier)
        m_notifier = std::make_unique<SnapshotNotifier>(QDBusConnection::sessionBus());
    // A full-size rendering only to be shrunk to a thumbnail costs a picture's worth of
    // memory and time on the interface thread: the canvas serves when it is the picture.
    if (!m_notifier->CanNotify())
        return;
    Bitmap32 rendered;
    const Bitmap32* picture = m_doc->OpaqueFinalImageInPlace();
    if (!picture) {
        rendered = m_doc->RenderFinalImage(true);
        picture = &rendered;
    }
    if (savedPath.isEmpty())
        m_notifier->NotifyCopied(picture->handle());
    else
        m_notifier->NotifySaved(savedPath, picture->handle(), copied);
}

void CProgramShell::FrameDestroyed()
{
    // Forwarded messages wait from now on; the settings were saved by the frame.
    m_app.DetachMainWindow();
    QCoreApplication::quit();
}
