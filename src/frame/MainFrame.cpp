#include "frame/MainFrame.h"

#include "app/AppSettings.h"
#include "app/DesktopEntry.h"
#include "frame/AppIcon.h"
#include "frame/CanvasPreview.h"
#include "frame/FrameHost.h"
#include "frame/FrameIds.h"
#include "frame/HotKeyRegistration.h"
#include "frame/OsdWnd.h"
#include "frame/SiteLinks.h"
#include "frame/UpdateController.h"
#include "output/CustomTools.h"
#include "output/WidgetOutputHost.h"
#include "output/ui/CustomToolsDlg.h"
#include "platform/HotKeys.h"
#include "platform/TrayIcon.h"
#include "settingsui/HkErrorDlg.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QDockWidget>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QMimeData>
#include <QScreen>
#include <QStyle>
#include <QToolBar>
#include <QWheelEvent>

namespace {

constexpr int kPaneWidth = 190; // the snapshot pane's own width
constexpr int kPaneHeight = 56; // the saving pane's fixed height

struct CommandText
{
    int id;
    const char* text;
    const char* keys; // QKeySequence strings separated by ';'
};

constexpr CommandText kCommandTexts[] = {
    {cmd::NewSnapshot, "&New Snapshot", "Ctrl+N"},
    {cmd::Open, "&Open Picture...", "Ctrl+O"},
    {cmd::Save, "&Save", "Ctrl+S"},
    {cmd::SaveAs, "Save &As...", ""},
    {cmd::Exit, "E&xit", ""},
    {cmd::Undo, "&Undo", "Ctrl+Z;Alt+Backspace"},
    {cmd::Cut, "Cu&t", "Ctrl+X;Shift+Del"},
    {cmd::Copy, "&Copy", "Ctrl+C;Ctrl+Ins"},
    {cmd::Paste, "&Paste", "Ctrl+V;Shift+Ins"},
    {cmd::CopyImage, "Copy &Image", "Ctrl+Shift+C;Ctrl+Shift+Ins"},
    {cmd::PasteImage, "Paste as New &Snapshot", "Ctrl+Shift+V"},
    {cmd::ClearImage, "C&lear Image", "Ctrl+Shift+Del"},
    {cmd::EffectShadow, "&Shadow", ""},
    {cmd::EffectReflection, "&Reflection", ""},
    {cmd::EffectOutline, "&Outline", ""},
    {cmd::EffectWatermark, "&Watermark", ""},
    {cmd::EffectColorize, "&Colorize", ""},
    {cmd::CaptureFullScreen, "&Full Screen", "Ctrl+1"},
    {cmd::CaptureFullScreen + 1, "&Application", "Ctrl+2"},
    {cmd::CaptureFullScreen + 2, "&Window", "Ctrl+3"},
    {cmd::CaptureFullScreen + 3, "&Object", "Ctrl+4"},
    {cmd::CaptureRegion, "&Region", "Ctrl+5"},
    {cmd::ModeFullScreen, "&Full Screen", "1"},
    {cmd::ModeFullScreen + 1, "&Application", "2"},
    {cmd::ModeFullScreen + 2, "&Window", "3"},
    {cmd::ModeFullScreen + 3, "&Object", "4"},
    {cmd::ModeRegion, "&Region", "5"},
    {cmd::IncludeCursor, "Include Mouse &Cursor", ""},
    {cmd::ClearBackground, "Clear Window &Background", ""},
    {cmd::NativeShadow, "Capture Native &Shadow", ""},
    {cmd::DelayedCapture, "&Delayed Capture", ""},
    {cmd::ToolIncludeCursor, "Include Mouse Cursor", ""},
    {cmd::ToolClearBackground, "Clear Window Background", ""},
    {cmd::ToolNativeShadow, "Capture Native Shadow", ""},
    {cmd::ToolDelayedCapture, "Delayed Capture", ""},
    {cmd::AlwaysOnTop, "Always on &Top", ""},
    {cmd::ShowTrayIcon, "Show &Notification Area Icon", ""},
    {cmd::MinimizeToTray, "&Minimize to Notification Area", ""},
    {cmd::CloseToTray, "C&lose to Notification Area", ""},
    {cmd::AutoSave, "Auto-&Save", ""},
    {cmd::AutoCopy, "Auto-&Copy", ""},
    {cmd::Settings, "&Settings...", "F2"},
    {cmd::TrayShow, "&Show Vellumo", ""},
    {cmd::TrayHide, "&Hide Vellumo", ""},
    {cmd::TrayCaptureFullScreen, "&Full Screen", ""},
    {cmd::TrayCaptureFullScreen + 1, "&Application", ""},
    {cmd::TrayCaptureFullScreen + 2, "&Window", ""},
    {cmd::TrayCaptureFullScreen + 3, "&Object", ""},
    {cmd::TrayCaptureRegion, "&Region", ""},
    {cmd::CustomiseTools, "&Customize...", ""},
    {cmd::HelpTopics, "&Help Topics", "F1"},
    {cmd::HomePage, "Vellumo &Home Page", ""},
    {cmd::SupportForum, "Support &Forum", ""},
    {cmd::CheckUpdates, "Check for &Updates", ""},
    {cmd::About, "&About Vellumo", ""},
};

// Commands that carry a check mark.
constexpr int kCheckable[] = {
    cmd::EffectShadow,       cmd::EffectReflection,    cmd::EffectOutline,
    cmd::EffectWatermark,    cmd::EffectColorize,      cmd::IncludeCursor,
    cmd::ClearBackground,    cmd::NativeShadow,        cmd::DelayedCapture,
    cmd::ToolIncludeCursor,  cmd::ToolClearBackground, cmd::ToolNativeShadow,
    cmd::ToolDelayedCapture, cmd::AlwaysOnTop,         cmd::ShowTrayIcon,
    cmd::MinimizeToTray,     cmd::CloseToTray,         cmd::AutoSave,
    cmd::AutoCopy,
};

Rect VirtualScreen()
{
    QRect all;
    for (QScreen* screen : QGuiApplication::screens())
        all = all.united(screen->geometry());
    return Rect::fromQRect(all);
}

Rect PrimaryWorkArea()
{
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return Rect(0, 0, 1024, 768);
    const QRect work = screen->availableGeometry();
    return Rect::fromQRect(work.isEmpty() ? screen->geometry() : work);
}

} // namespace

FrameMessageEvent::FrameMessageEvent(int message_, quint32 wParam_, qint32 lParam_)
    : QEvent(EventType()), message(message_), wParam(wParam_), lParam(lParam_)
{
}

QEvent::Type FrameMessageEvent::EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

CMainFrame::CMainFrame(FrameHost& host, QWidget* parent)
    : QMainWindow(parent), m_host(host), m_settings(host.Settings()),
      m_sizes(FrameSizesFor(DialogUnitsOf(QApplication::font()))),
      m_timers([this](int id) { OnTimer(id); }), m_scheduler(m_settings, *this, m_timers)
{
    setObjectName(QStringLiteral("_As12__Vellumo_OwnerWnd_"));
    setWindowIcon(AppIcon());
    setMinimumSize(m_sizes.minimum);
    setAcceptDrops(true);

    CreateUpdateCheck();
    CreateActions();
    RegisterFrameCommands();
    CreateMenus();
    CreatePanes();
    m_preview = new CanvasPreview(
        [this] {
            FrameDocument* doc = m_host.Document();
            return doc ? doc->Preview() : QImage();
        },
        this);
    setCentralWidget(m_preview);
    m_osd = new COsdWnd([this] { return CompositorRunning(); }, this);
    CreateTray();
    m_hotKeys = m_host.CreateHotKeys();
    if (m_hotKeys)
        m_hotKeys->SetHandler([this](int id) { OnHotKey(id); });

    ApplyInitialGeometry();
    setWindowTitle(QStringLiteral("Vellumo"));
    OnUpdateFrameTitle();
    PostMessage(msg::ApplySettings);
}

CMainFrame::~CMainFrame()
{
    if (!m_destroyed) {
        if (m_tray)
            m_tray->Remove();
        RegisterHotKeys(m_settings, m_hotKeys.get(), false);
    }
}

// The check's answers reach the frame as MSG_UPDATE_RESULT, like every frame message.
void CMainFrame::CreateUpdateCheck()
{
    UpdateController::Hooks updateHooks;
    updateHooks.readLastUpdate = [this] { return m_host.ReadLastUpdate(); };
    updateHooks.writeLastUpdate = [this](const QByteArray& value) {
        m_host.WriteLastUpdate(value);
    };
    updateHooks.postResult = [this](bool newer, quint32 packed) {
        PostMessage(msg::UpdateResult, newer ? 1 : 0, qint32(packed));
    };
    updateHooks.ask = [this](const QString& text, bool question) {
        if (!question) {
            QMessageBox::information(this, QStringLiteral("Vellumo"), text);
            return false;
        }
        return QMessageBox::information(this, QStringLiteral("Vellumo"), text,
                                        QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
    };
    updateHooks.openUrl = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    m_updates = std::make_unique<UpdateController>(std::move(updateHooks), UpdateFileUrl());
}

void CMainFrame::CreateActions()
{
    for (const CommandText& c : kCommandTexts) {
        auto* action = new QAction(tr(c.text), this);
        QList<QKeySequence> keys;
        for (const QString& k : QString::fromLatin1(c.keys).split(u';', Qt::SkipEmptyParts))
            keys << QKeySequence(k);
        action->setShortcuts(keys);
        const int id = c.id;
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        m_actions[id] = action;
        addAction(action); // shortcuts work while the menu bar is hidden
    }
    // The custom tools' slots: their texts and images come from the tools.
    for (int id = cmd::CustomToolFirst; id <= cmd::CustomToolLast; ++id) {
        auto* action = new QAction(this);
        connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
        m_actions[id] = action;
    }
    for (int id : kCheckable)
        m_actions[id]->setCheckable(true);
    auto* modes = new QActionGroup(this);
    for (int id = cmd::ModeFullScreen; id <= cmd::ModeRegion; ++id) {
        m_actions[id]->setCheckable(true);
        modes->addAction(m_actions[id]);
    }
}

QAction* CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

void CMainFrame::CreateMenus()
{
    auto addMenu = [this](QMenu* parent, const QString& title, std::initializer_list<int> ids) {
        QMenu* menu = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
        for (int id : ids) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(m_actions.at(id));
        }
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
        return menu;
    };
    addMenu(nullptr, tr("&File"),
            {cmd::NewSnapshot, cmd::Open, 0, cmd::Save, cmd::SaveAs, 0, cmd::Exit});
    QMenu* edit = addMenu(nullptr, tr("&Edit"),
                          {cmd::Undo, 0, cmd::Cut, cmd::Copy, cmd::Paste, 0, cmd::CopyImage,
                           cmd::PasteImage, 0, cmd::ClearImage, 0});
    addMenu(edit, tr("E&ffects"),
            {cmd::EffectShadow, cmd::EffectReflection, cmd::EffectOutline, cmd::EffectWatermark,
             cmd::EffectColorize});
    QMenu* capture =
        addMenu(nullptr, tr("&Capture"),
                {cmd::NewSnapshot, 0, cmd::CaptureFullScreen, cmd::CaptureFullScreen + 1,
                 cmd::CaptureFullScreen + 2, cmd::CaptureFullScreen + 3, cmd::CaptureRegion, 0});
    addMenu(capture, tr("&Mode"),
            {cmd::ModeFullScreen, cmd::ModeFullScreen + 1, cmd::ModeFullScreen + 2,
             cmd::ModeFullScreen + 3, cmd::ModeRegion});
    capture->addSeparator();
    for (int id :
         {cmd::IncludeCursor, cmd::ClearBackground, cmd::NativeShadow, cmd::DelayedCapture})
        capture->addAction(m_actions.at(id));
    addMenu(nullptr, tr("&Options"),
            {cmd::AutoSave, cmd::AutoCopy, 0, cmd::AlwaysOnTop, cmd::ShowTrayIcon,
             cmd::MinimizeToTray, cmd::CloseToTray, 0, cmd::Settings});
    QMenu* tools = addMenu(nullptr, tr("&Tools"), {});
    for (int id = cmd::CustomToolFirst; id <= cmd::CustomToolLast; ++id)
        tools->addAction(m_actions.at(id));
    m_toolsSeparator = tools->addSeparator();
    tools->addAction(m_actions.at(cmd::CustomiseTools));
    connect(tools, &QMenu::aboutToShow, this, &CMainFrame::UpdateToolsMenu);
    UpdateToolsMenu();
    addMenu(
        nullptr, tr("&Help"),
        {cmd::HelpTopics, cmd::HomePage, cmd::SupportForum, 0, cmd::CheckUpdates, 0, cmd::About});

    m_optionsBar = new QToolBar(tr("Options Toolbar"), this);
    m_optionsBar->setObjectName(QStringLiteral("Options Toolbar"));
    m_optionsBar->setIconSize(QSize(18, 18));
    for (int id : {cmd::ToolIncludeCursor, cmd::ToolClearBackground, cmd::ToolNativeShadow,
                   cmd::ToolDelayedCapture})
        m_optionsBar->addAction(m_actions.at(id));
    // Its own row: with text buttons beside the menu bar it pushed menus out of sight.
    m_optionsBar->setMovable(false);
    addToolBar(Qt::TopToolBarArea, m_optionsBar);

    m_trayMenu = new QMenu(this);
    for (int id :
         std::initializer_list<int>{cmd::TrayShow, cmd::TrayHide, 0, cmd::TrayCaptureFullScreen,
                                    cmd::TrayCaptureFullScreen + 1, cmd::TrayCaptureFullScreen + 2,
                                    cmd::TrayCaptureFullScreen + 3, cmd::TrayCaptureRegion, 0,
                                    cmd::Settings, 0, cmd::Exit}) {
        if (id == 0)
            m_trayMenu->addSeparator();
        else
            m_trayMenu->addAction(m_actions.at(id));
    }
    // Show or hide, whichever applies, is the default item.
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] {
        UpdateCommands();
        const bool visible = isVisible();
        m_actions.at(cmd::TrayShow)->setVisible(!visible);
        m_actions.at(cmd::TrayHide)->setVisible(visible);
        m_trayMenu->setDefaultAction(m_actions.at(visible ? cmd::TrayHide : cmd::TrayShow));
    });
}

void CMainFrame::CreatePanes()
{
    auto makePane = [this](int id, const QString& title, Qt::DockWidgetArea area) {
        auto* pane = new QDockWidget(title, this);
        pane->setObjectName(QString::number(id));
        pane->setFeatures(QDockWidget::NoDockWidgetFeatures);
        pane->setTitleBarWidget(new QWidget(pane));
        pane->setWidget(new QWidget(pane));
        addDockWidget(area, pane);
        return pane;
    };
    m_bottomPane = makePane(kBottomPaneId, tr("Saving"), Qt::BottomDockWidgetArea);
    m_bottomPane->widget()->setFixedHeight(kPaneHeight);
    m_sizeLabel = new QLabel(m_bottomPane->widget());
    m_sizeLabel->setObjectName(QStringLiteral("sizeLabel"));
    auto* savingLayout = new QHBoxLayout(m_bottomPane->widget());
    savingLayout->addStretch();
    savingLayout->addWidget(m_sizeLabel);
    m_leftPane = makePane(kLeftPaneId, tr("Snapshot"), Qt::LeftDockWidgetArea);
    m_leftPane->widget()->setMinimumWidth(kPaneWidth - 16);
    m_leftPane->widget()->setMaximumWidth(kPaneWidth + 94);
    int width = kPaneWidth;
    if ((m_settings.Flags & FlagRememberWindow) && m_settings.PaneWidth >= kPaneWidth - 16 &&
        m_settings.PaneWidth <= kPaneWidth + 94)
        width = m_settings.PaneWidth;
    resizeDocks({m_leftPane}, {width}, Qt::Horizontal);
    // Left pane spans the full height; the bottom pane sits under the centre only.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
}

void CMainFrame::CreateTray()
{
    m_tray = m_host.CreateTrayIcon();
    if (!m_tray)
        return;
    m_tray->SetMenu(m_trayMenu);
    m_tray->SetClickHandler([this](TrayIcon::Click click) {
        if (click == TrayIcon::Click::Left)
            OnTrayClick(true);
    });
}

void CMainFrame::ApplyInitialGeometry()
{
    const Rect r = InitialFrameRect(m_sizes, m_settings.Flags & FlagRememberWindow,
                                    m_settings.mainRect, VirtualScreen(), PrimaryWorkArea());
    setGeometry(r.toQRect());
    SetTopmost(m_settings.Flags & FlagTopmost);
}

void CMainFrame::RegisterFrameCommands()
{
    auto flagRule = [this](DWORD bit) {
        return [this, bit](int) { return CommandState{true, bool(m_settings.Flags & bit)}; };
    };
    auto flagToggle = [this](DWORD bit) { return [this, bit](int) { ToggleFlag(bit); }; };

    m_commands.On(cmd::NewSnapshot, [this](int) { m_scheduler.BeginCapture(); });
    m_commands.OnRange(cmd::CaptureFullScreen, cmd::CaptureRegion, [this](int id) {
        SetCaptureMode(id - cmd::CaptureFullScreen);
        m_scheduler.BeginCapture();
    });
    m_commands.OnRange(
        cmd::ModeFullScreen, cmd::ModeRegion,
        [this](int id) { SetCaptureMode(id - cmd::ModeFullScreen); },
        [this](int id) {
            return CommandState{true, m_captureMode == id - cmd::ModeFullScreen};
        });
    m_commands.OnRange(cmd::TrayCaptureFullScreen, cmd::TrayCaptureRegion, [this](int id) {
        SetCaptureMode(id - cmd::TrayCaptureFullScreen);
        m_scheduler.setSwitchBeforeCapture(true);
        m_scheduler.BeginCapture();
    });
    m_commands.On(cmd::TrayShow, [this](int) { ShowFromTray(); });
    m_commands.On(cmd::TrayHide, [this](int) { hide(); });
    m_commands.On(cmd::Exit, [this](int) { Exit(); });
    m_commands.On(cmd::CustomiseTools, [this](int) { CustomiseTools(); });
    m_commands.On(cmd::HelpTopics, [](int) { QDesktopServices::openUrl(HelpTopicsUrl()); });
    m_commands.On(cmd::HomePage, [](int) { QDesktopServices::openUrl(HomePageUrl()); });
    m_commands.On(cmd::SupportForum, [](int) { QDesktopServices::openUrl(SupportForumUrl()); });
    m_commands.On(cmd::CheckUpdates, [this](int) { m_updates->CheckNow(); });
    m_commands.On(
        cmd::AlwaysOnTop,
        [this](int) {
            const bool on = !(windowFlags() & Qt::WindowStaysOnTopHint);
            SetTopmost(on);
            m_settings.Flags =
                on ? m_settings.Flags | FlagTopmost : m_settings.Flags & ~DWORD(FlagTopmost);
        },
        [this](int) {
            return CommandState{true, bool(windowFlags() & Qt::WindowStaysOnTopHint)};
        });
    m_commands.On(
        cmd::ShowTrayIcon,
        [this](int) {
            ToggleFlag(FlagAlwaysShowTrayIcon);
            ShowTrayIcon(m_settings.Flags & FlagAlwaysShowTrayIcon);
        },
        flagRule(FlagAlwaysShowTrayIcon));
    m_commands.On(cmd::MinimizeToTray, flagToggle(FlagMinimizeToTray),
                  flagRule(FlagMinimizeToTray));
    m_commands.On(cmd::CloseToTray, flagToggle(FlagCloseToTray), flagRule(FlagCloseToTray));
    m_commands.On(
        cmd::AutoSave,
        [this](int) {
            ToggleFlag(FlagAutoSave);
            if (m_settings.Flags & FlagAutoSave)
                StartTimer(timer::AutoSave, 10);
        },
        flagRule(FlagAutoSave));
    m_commands.On(
        cmd::AutoCopy,
        [this](int) {
            ToggleFlag(FlagAutoCopy);
            if (m_settings.Flags & FlagAutoCopy)
                StartTimer(timer::AutoCopy, 10);
        },
        flagRule(FlagAutoCopy));
    m_commands.OnRange(cmd::DrawToolFirst, cmd::DrawToolLast, [this](int id) {
        m_settings.objectDefaults.DrawTool = DWORD(id - cmd::DrawToolFirst);
    });
    m_commands.OnRange(cmd::ObjSizeFirst, cmd::ObjSizeLast, [this](int id) {
        m_settings.objectDefaults.ObjSize = DWORD(id - cmd::ObjSizeFirst);
    });
    // Cut and undo have no handler anywhere: they stay disabled.
}

CommandRouter CMainFrame::Router() const
{
    FrameDocument* doc = m_host.Document();
    CommandRouter router;
    router.SetChain({doc ? doc->Commands() : nullptr, &m_commands, m_host.Commands()});
    return router;
}

bool CMainFrame::ExecuteCommand(int id)
{
    if (m_destroyed) // a queued command arriving after exit
        return false;
    const bool handled = Router().Execute(id);
    if (handled && !m_destroyed)
        UpdateCommands();
    return handled;
}

CommandState CMainFrame::CommandStatus(int id) const
{
    return Router().State(id);
}

void CMainFrame::UpdateCommands()
{
    const CommandRouter router = Router();
    for (const auto& [id, action] : m_actions) {
        const CommandState state = router.State(id);
        action->setEnabled(state.enabled);
        if (action->isCheckable())
            action->setChecked(state.checked);
    }
}

void CMainFrame::SetCaptureMode(int mode)
{
    m_captureMode = std::clamp(mode, int(FullScreen), int(Region));
    UpdateCommands();
}

void CMainFrame::PostMessage(int message, quint32 wParam, qint32 lParam)
{
    QCoreApplication::postEvent(this, new FrameMessageEvent(message, wParam, lParam));
}

qint64 CMainFrame::SendMessage(int message, quint32 wParam, qint32 lParam)
{
    return OnMessage(message, wParam, lParam);
}

bool CMainFrame::event(QEvent* e)
{
    if (e->type() == FrameMessageEvent::EventType()) {
        const auto* m = static_cast<FrameMessageEvent*>(e);
        OnMessage(m->message, m->wParam, m->lParam);
        return true;
    }
    return QMainWindow::event(e);
}

qint64 CMainFrame::OnMessage(int message, quint32 wParam, qint32 lParam)
{
    if (m_destroyed)
        return 0;
    switch (message) {
    case msg::RefreshPanes:
        UpdateCommands();
        return 0;
    case msg::ApplySettings:
        ApplySettings();
        return 0;
    case msg::UpdateResult:
        m_updates->OnResult(wParam != 0, quint32(lParam));
        return 0;
    default:
        return 0;
    }
}

void CMainFrame::ApplySettings()
{
    UpdateCommands();
    ShowTrayIcon((m_settings.Flags & FlagAlwaysShowTrayIcon) || !isVisible());

    const bool failed =
        RegisterHotKeys(m_settings, m_hotKeys.get(), m_settings.Flags & FlagHotKeysEnabled);
    if (failed && !(m_settings.Flags & FlagNoHotKeyWarning)) {
        CHkErrorDlg dialog(m_settings, this);
        dialog.exec();
    }

    const bool topmost = windowFlags() & Qt::WindowStaysOnTopHint;
    if (topmost != bool(m_settings.Flags & FlagTopmost))
        SetTopmost(!topmost);

    if (m_settings.Flags & FlagCheckUpdates) {
        m_timers.StartTimer(timer::UpdateCheck, kUpdateTimerMs);
    } else {
        m_timers.KillTimer(timer::UpdateCheck);
    }
}

void CMainFrame::UpdateToolsMenu()
{
    const QList<CUSTOMTOOL_DATA>& tools = m_settings.tools;
    for (int i = 0; i < kMaxCustomTools; ++i) {
        QAction* action = m_actions.at(cmd::CustomToolFirst + i);
        action->setVisible(i < tools.size());
        if (i < tools.size())
            action->setText(tools[i].title);
    }
    m_toolsSeparator->setVisible(!tools.isEmpty());
}

void CMainFrame::UpdateToolImages()
{
    const std::vector<DesktopEntry> entries = LoadApplicationEntries();
    const GenericToolIcons generic{style()->standardIcon(QStyle::SP_DirIcon),
                                   style()->standardIcon(QStyle::SP_FileIcon)};
    const QList<CUSTOMTOOL_DATA>& tools = m_settings.tools;
    for (int i = 0; i < kMaxCustomTools; ++i) {
        m_actions.at(cmd::CustomToolFirst + i)
            ->setIcon(i < tools.size() ? ToolIcon(tools[i], entries, generic) : QIcon());
    }
    UpdateToolsMenu();
}

void CMainFrame::CustomiseTools()
{
    WidgetOutputHost host(this);
    CCustomToolsDlg dialog(this, m_settings, host);
    dialog.exec();
    UpdateToolImages();
    m_host.SaveSettings();
}

void CMainFrame::ShowAndRaise()
{
    if (m_destroyed)
        return;
    show();
    m_host.Desktop().BringToFront(this);
}

void CMainFrame::StartTimer(int id, int milliseconds)
{
    m_timers.StartTimer(id, milliseconds);
}

void CMainFrame::OnTimer(int id)
{
    switch (id) {
    case timer::Capture:
    case timer::Countdown:
        m_scheduler.OnTimer(id);
        break;
    case timer::AutoSave:
        m_timers.KillTimer(id);
        // A snapshot already saved under a name is not saved again by the timer.
        if (FrameDocument* doc = m_host.Document(); doc && doc->PathName().isEmpty())
            doc->AutoSave();
        break;
    case timer::AutoCopy:
        m_timers.KillTimer(id);
        if (FrameDocument* doc = m_host.Document())
            doc->CopyImage();
        break;
    case timer::UpdateCheck:
        m_updates->OnTimer();
        break;
    default:
        // The pane refresh and the retired ids only stop themselves here.
        m_timers.KillTimer(id);
        break;
    }
}

void CMainFrame::OnHotKey(int id)
{
    if (m_host.IsCaptureBusy() || id < kFirstHotKeyId || id >= kFirstHotKeyId + kHotKeyCount)
        return;
    if (id > kFirstHotKeyId)
        SetCaptureMode(id - kFirstHotKeyId - 1);
    m_scheduler.BeginCapture();
}

void CMainFrame::OnTrayClick(bool leftButton)
{
    if (!leftButton)
        return;
    if (isVisible())
        hide();
    else
        ShowFromTray();
}

void CMainFrame::ShowTrayIcon(bool show)
{
    if (!m_tray)
        return;
    if (show)
        m_tray->Show();
    else
        m_tray->Remove();
}

bool CMainFrame::IsTrayIconShown() const
{
    return m_tray && m_tray->IsShown();
}

void CMainFrame::ShowFromTray()
{
    if (isMinimized())
        showNormal();
    else
        show();
    m_host.Desktop().BringToFront(this);
    if (!(m_settings.Flags & FlagAlwaysShowTrayIcon))
        ShowTrayIcon(false);
}

void CMainFrame::HideToTray()
{
    ShowTrayIcon(true);
    hide();
}

void CMainFrame::SetTopmost(bool on)
{
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        show();
}

void CMainFrame::ToggleFlag(DWORD bit)
{
    m_settings.Flags ^= bit;
}

void CMainFrame::OnUpdateFrameTitle()
{
    FrameDocument* doc = m_host.Document();
    if (doc && doc->HasPicture()) {
        QString title = doc->Title();
        if (!doc->PathName().isEmpty() && doc->IsModified())
            title += QStringLiteral(" *");
        setWindowTitle(title);
    } else if (doc) {
        setWindowTitle(doc->Title() + QStringLiteral(" - Vellumo"));
    } else {
        setWindowTitle(QStringLiteral("Vellumo"));
    }
}

void CMainFrame::RefreshPreview()
{
    // Rendered at the next paint: a hidden window (a hot key with auto-save) never pays.
    m_preview->Invalidate();
}

void CMainFrame::SetImageSizeText(const QString& text)
{
    m_sizeLabel->setText(text);
}

bool CMainFrame::SaveOrAskBeforeQuit()
{
    FrameDocument* doc = m_host.Document();
    if (!doc)
        return true;
    const auto saved = [doc] { return !doc->PathName().isEmpty() && !doc->IsModified(); };
    if (m_settings.Flags & FlagAutoSave) {
        // A failed save keeps the window open: quitting would lose the edits.
        if (!doc->PathName().isEmpty() && doc->IsModified())
            return doc->SaveToPath();
        return true;
    }
    if (!(m_settings.Flags & FlagAskSaveOnQuit) || !doc->HasPicture() || saved())
        return true;
    const auto answer =
        QMessageBox::warning(this, QStringLiteral("Vellumo"),
                             tr("Do you want to save changes to '%1'?").arg(doc->Title()),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    if (answer == QMessageBox::Cancel)
        return false;
    if (answer == QMessageBox::Yes) {
        ExecuteCommand(cmd::Save);
        return saved();
    }
    return true;
}

bool CMainFrame::Exit()
{
    if (!SaveOrAskBeforeQuit())
        return false;
    DestroyFrame();
    return true;
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    if (m_destroyed) {
        event->accept();
        return;
    }
    event->ignore();
    if (m_settings.Flags & FlagCloseToTray) {
        HideToTray();
        return;
    }
    Exit();
}

void CMainFrame::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized() &&
        (m_settings.Flags & FlagMinimizeToTray)) {
        // Hide after the window manager has finished minimising.
        QMetaObject::invokeMethod(
            this, [this] { HideToTray(); }, Qt::QueuedConnection);
    }
}

void CMainFrame::DestroyFrame()
{
    if (m_destroyed)
        return;
    const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    m_settings.mainRect = Rect::fromQRect(normal);
    m_settings.PaneWidth = m_leftPane->width();
    m_settings.Flags = isMaximized() ? m_settings.Flags | FlagWasMaximized
                                     : m_settings.Flags & ~DWORD(FlagWasMaximized);
    m_settings.Flags = (windowFlags() & Qt::WindowStaysOnTopHint)
                           ? m_settings.Flags | FlagTopmost
                           : m_settings.Flags & ~DWORD(FlagTopmost);
    m_host.SaveSettings();
    ShowTrayIcon(false);
    RegisterHotKeys(m_settings, m_hotKeys.get(), false);
    m_timers.KillTimer(timer::Capture);
    m_timers.KillTimer(timer::Countdown);
    m_osd->HideOsd();
    m_destroyed = true;
    hide();
    m_host.FrameDestroyed();
}

void CMainFrame::wheelEvent(QWheelEvent* event)
{
    const int delta = event->angleDelta().y();
    if (delta < 0)
        SetCaptureMode(std::min(m_captureMode + 1, int(Region)));
    else if (delta > 0)
        SetCaptureMode(std::max(m_captureMode - 1, int(FullScreen)));
    event->accept();
}

void CMainFrame::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CMainFrame::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    OnDroppedFiles(files, event->position().toPoint(), event->modifiers() & Qt::ControlModifier);
}

void CMainFrame::OnDroppedFiles(const QStringList& files, QPoint at, bool ctrl)
{
    activateWindow();
    FrameDocument* doc = m_host.Document();
    if (!doc || files.isEmpty())
        return;
    if (doc->HasPicture() && !ctrl) {
        QPoint point = m_preview->ToPicture(m_preview->mapFrom(this, at));
        bool first = true;
        for (const QString& file : files) {
            if (!doc->AddImageObject(file, point, first))
                continue; // not a picture: ignored
            first = false;
            point += QPoint(20, 20);
        }
        return;
    }
    doc->OpenImageFile(files.first());
}

// CaptureHost

bool CMainFrame::CompositorRunning() const
{
    return m_host.Desktop().CompositorRunning();
}

bool CMainFrame::HideMainWindowForCapture()
{
    if (!isVisible())
        return false;
    hide();
    return true;
}

void CMainFrame::RemoveTrayIcon()
{
    ShowTrayIcon(false);
}

bool CMainFrame::ForegroundIsApplication() const
{
    return m_host.Desktop().ForegroundIsApplication();
}

void CMainFrame::ActivateOtherAppWindow()
{
    m_host.Desktop().ActivateOtherAppWindow();
}

void CMainFrame::ShowCountdown(const QString& text)
{
    m_osd->ShowOsdText(text);
}

void CMainFrame::HideCountdown()
{
    m_osd->HideOsd();
}

void CMainFrame::RunNewCapture()
{
    m_host.RunNewCapture();
}

bool CMainFrame::IsCaptureBusy() const
{
    return m_host.IsCaptureBusy();
}

void CMainFrame::SetCaptureBusy(bool busy)
{
    m_host.SetCaptureBusy(busy);
}
