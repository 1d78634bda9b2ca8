/*
 * Runs the main window and ties together the commands, panes, tray icon, hot keys, timers and
 * capture scheduler. User actions end up as command ids in ExecuteCommand, which routes them along
 * a chain of view, document, frame and application targets and then refreshes the action states.
 * Captures go through the scheduler, which calls back into the frame to hide the window, show the
 * countdown and start the new snapshot. Settings are shared by reference with the host, so changes
 * are visible at once and saved separately. DestroyFrame sets m_destroyed, after which late
 * messages and requests are ignored.
 */
#include "frame/MainFrame.h"

#include "app/AppSettings.h"
#include "app/DesktopEntry.h"
#include "command/CommandIds.h"
#include "document/view/VellView.h"
#include "frame/AppIcon.h"
#include "frame/FrameHost.h"
#include "frame/HotKeyRegistration.h"
#include "frame/OsdWnd.h"
#include "frame/SiteLinks.h"
#include "frame/TrayIcon.h"
#include "frame/UpdateController.h"
#include "frame/panes/PaneHost.h"
#include "frame/panes/PaneSaving.h"
#include "frame/panes/PaneSnapshot.h"
#include "output/CustomTools.h"
#include "output/ui/CustomToolsDlg.h"
#include "output/ui/WidgetOutputHost.h"
#include "platform/HotKeys.h"
#include "settingsui/HkErrorDlg.h"
#include "settingsui/SettingsDlg.h"

#include <utility>

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QClipboard>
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
#include <QPointer>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace {

constexpr int kPaneWidth = 190; // the snapshot pane's own width
constexpr int kPaneHeight = 56; // the saving pane's fixed height

// The panes reach the document, the view and the settings through the frame's routing.
class FramePaneHost final : public PaneHost
{
public:
    FramePaneHost(CMainFrame& frame, FrameHost& host) : m_frame(frame), m_host(host) {}

    AppSettings& Settings() override { return m_host.Settings(); }
    bool ExecuteCommand(int id) override { return m_frame.ExecuteCommand(id); }
    CommandState CommandStatus(int id) const override { return m_frame.CommandStatus(id); }
    void StartTimer(int id, int milliseconds) override { m_frame.StartTimer(id, milliseconds); }
    void ApplyEffectChange() override
    {
        if (FrameDocument* doc = m_host.Document())
            doc->ApplyEffectChange();
    }
    bool HasSelection() const override
    {
        const CVellView* view = View();
        return view && !view->Selection().isEmpty();
    }
    // Without a view only the defaults for new objects change.
    void ApplyObjectColor(COLORREF color) override
    {
        if (CVellView* view = View())
            view->ApplyColor(color);
        else
            m_host.Settings().objectDefaults.ObjColor = color;
    }
    void ApplyObjectSize(int sizeIndex) override
    {
        if (CVellView* view = View())
            view->ApplySize(sizeIndex);
        else
            m_host.Settings().objectDefaults.ObjSize = DWORD(sizeIndex);
    }

private:
    // The cast gives null while the centre is still the plain placeholder widget from the
    // constructor. The callers rely on that to tell whether there is a view to act on.
    CVellView* View() const { return qobject_cast<CVellView*>(m_frame.centralWidget()); }

    CMainFrame& m_frame;
    FrameHost& m_host;
};

Rect VirtualScreen()
{
    // A default QRect is null, and uniting it with a rectangle gives that rectangle, so the first
    // screen needs no special case.
    QRect all;
    for (QScreen* screen : QGuiApplication::screens())
        all = all.united(screen->geometry());
    return Rect::fromQRect(all);
}

// The monitors' work areas, the primary's first.
std::vector<Rect> WorkAreas()
{
    std::vector<Rect> areas;
    QScreen* primary = QGuiApplication::primaryScreen();
    QList<QScreen*> screens = QGuiApplication::screens();
    // InitialFrameRect and FitFrameInWorkArea take the front entry as the primary monitor, so its
    // place in the list is part of the contract.
    if (primary)
        screens.move(screens.indexOf(primary), 0);
    for (QScreen* screen : screens) {
        const QRect work = screen->availableGeometry();
        // A platform that reports no work area gets the full screen instead, because an empty
        // rectangle would shrink the window to nothing when it is fitted.
        areas.push_back(Rect::fromQRect(work.isEmpty() ? screen->geometry() : work));
    }
    if (areas.empty())
        areas.push_back(Rect(0, 0, 1024, 768));
    return areas;
}

} // namespace

FrameMessageEvent::FrameMessageEvent(int message_, quint32 wParam_, qint32 lParam_)
    : QEvent(EventType()), message(message_), wParam(wParam_), lParam(lParam_)
{
}

QEvent::Type FrameMessageEvent::EventType()
{
    // registerEventType reserves a new number at each call, so the first result is kept; otherwise
    // the sender and the comparison in event() would use different types.
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

// The order of the steps matters. The commands are registered before CreateActions asks the chain
// for them, and CreateMenus builds the tray menu that CreateTray hands to the icon. ApplySettings
// is posted rather than called, so it runs from the event loop, once the frame is complete and the
// caller has had the chance to show it or leave it hidden.
CMainFrame::CMainFrame(FrameHost& host, QWidget* parent)
    : QMainWindow(parent), m_host(host), m_settings(host.Settings()),
      m_sizes(FrameSizesFor(DialogUnitsOf(QApplication::font()))),
      m_timers([this](int id) { OnTimer(id); }), m_scheduler(m_settings, *this, m_timers)
{
    setObjectName(QStringLiteral("_As12__Vellumo_OwnerWnd_"));
    setWindowIcon(AppIcon());
    setMinimumSize(m_sizes.minimum);

    CreateUpdateCheck();
    RegisterFrameCommands();
    CreateActions();
    CreateMenus();
    CreatePanes();
    // Until a view is hosted the centre stays empty.
    setCentralWidget(new QWidget(this));
    m_osd = new COsdWnd([this] { return CompositorRunning(); }, this);
    CreateTray();
    m_hotKeys = m_host.CreateHotKeys();
    if (m_hotKeys)
        m_hotKeys->SetHandler([this](int id) { OnHotKey(id); });

    // Paste as New Snapshot follows what the clipboard holds.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this,
            &CMainFrame::ScheduleCommandUpdate);

    ApplyInitialGeometry();
    setWindowTitle(QStringLiteral("Vellumo"));
    OnUpdateFrameTitle();
    PostMessage(msg::ApplySettings);
}

CMainFrame::~CMainFrame()
{
    // DestroyFrame has already removed the icon and given back the hot keys. This covers a frame
    // deleted without having gone through it.
    if (!m_destroyed) {
        if (m_tray)
            m_tray->Remove();
        RegisterHotKeys(m_settings, m_hotKeys.get(), false);
    }
}

void CMainFrame::CreateActions()
{
    // An action group is exclusive by default, so one mode is checked at a time. The actions join
    // it before DescribeActions runs, because membership is one of the things that makes an action
    // checkable there.
    auto* modes = new QActionGroup(this);
    for (int id = cmd::ModeFullScreen; id <= cmd::ModeRegion; ++id)
        modes->addAction(Action(id));
    DescribeActions();
}

// Creates the action on first use and returns the same object afterwards. Menus, the tool bar and
// the tray menu therefore share one action per id, and a state set once shows in all of them. The
// frame is the parent and owns it.
QAction* CMainFrame::Action(int id)
{
    auto it = m_actions.find(id);
    if (it != m_actions.end())
        return it->second;
    auto* action = new QAction(this);
    connect(action, &QAction::triggered, this, [this, id] { ExecuteCommand(id); });
    addAction(action); // shortcuts work while the menu bar is hidden
    m_actions[id] = action;
    return action;
}

// Only looks the action up: an id that has not been asked for through the other overload gives
// null.
QAction* CMainFrame::Action(int id) const
{
    auto it = m_actions.find(id);
    return it == m_actions.end() ? nullptr : it->second;
}

// Works in two passes. The first makes an action for each id the chain owns, so its shortcut works
// even when no menu lists it; the second fills in text, shortcuts and checkability. m_described
// limits that to the first time a spec is found, while visibility is set again on each call. Code
// that hides an action for its own reasons must therefore do so after this has run.
void CMainFrame::DescribeActions()
{
    const CommandRouter router = Router();
    for (const CommandTarget* target : Chain())
        if (target)
            for (int id : target->Ids())
                Action(id);
    for (const auto& [id, action] : m_actions) {
        const CommandSpec* spec = router.Spec(id);
        // A command no owner has registered (yet) is left out of menus and tool bars.
        action->setVisible(spec != nullptr);
        if (!spec || m_described.count(id))
            continue;
        action->setText(tr(spec->text));
        QList<QKeySequence> keys;
        // One spec may carry several shortcuts separated by semicolons; empty parts are dropped,
        // so a command without keys gets an empty list.
        for (const QString& k : QString::fromLatin1(spec->keys).split(u';', Qt::SkipEmptyParts))
            keys << QKeySequence(k);
        action->setShortcuts(keys);
        action->setCheckable(spec->checkable || action->actionGroup());
        m_described.insert(id);
    }
}

void CMainFrame::SetView(QWidget* view, const CommandTarget* commands)
{
    // A null view leaves the present centre widget in place, but the command target is replaced in
    // either case. QMainWindow takes ownership of the new widget and deletes the one it replaces.
    if (view)
        setCentralWidget(view);
    m_viewCommands = commands;
    UpdateCommands();
}

void CMainFrame::CreateMenus()
{
    // Builds one menu from a list of ids, where 0 stands for a separator. The menu goes under the
    // given parent, or on the menu bar when the parent is null.
    auto addMenu = [this](QMenu* parent, const QString& title, std::initializer_list<int> ids) {
        QMenu* menu = parent ? parent->addMenu(title) : menuBar()->addMenu(title);
        for (int id : ids) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(Action(id));
        }
        // States are refreshed just before the menu opens. Slots run in the order they were
        // connected, which lets the Tools menu add its own step after this one.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommands);
        return menu;
    };
    addMenu(nullptr, tr("&File"),
            {cmd::NewSnapshot, cmd::Open, 0, cmd::Save, cmd::SaveAs, 0, cmd::Print,
             cmd::PrintPreview, cmd::PrintSetup, 0, cmd::Exit});
    QMenu* edit =
        addMenu(nullptr, tr("&Edit"),
                {cmd::Undo, cmd::Redo, 0, cmd::Cut, cmd::Copy, cmd::Paste, cmd::DeleteObjects, 0,
                 cmd::SelectAll, cmd::SelectShapes, cmd::SelectTexts, cmd::SelectPictures, 0,
                 cmd::CopyImage, cmd::PasteImage, 0, cmd::ClearImage, 0});
    addMenu(edit, tr("&Drawing Tools"),
            {cmd::DrawToolFirst, cmd::DrawToolFirst + 1, cmd::DrawToolFirst + 2,
             cmd::DrawToolFirst + 3, cmd::DrawToolFirst + 4, cmd::DrawToolFirst + 5,
             cmd::DrawToolFirst + 6, cmd::DrawToolLast, 0, cmd::ExtraToolFirst,
             cmd::ExtraToolFirst + 1, cmd::ExtraToolLast});
    addMenu(edit, tr("&Arrange"),
            {cmd::BringToFront, cmd::SendToBack, cmd::BringForward, cmd::SendBackward});
    edit->addAction(Action(cmd::ObjectProperties));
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
        capture->addAction(Action(id));
    addMenu(nullptr, tr("&Options"),
            {cmd::AutoSave, cmd::AutoCopy, 0, cmd::AlwaysOnTop, cmd::ShowTrayIcon,
             cmd::MinimizeToTray, cmd::CloseToTray, 0, cmd::Settings});
    QMenu* tools = addMenu(nullptr, tr("&Tools"), {});
    // An action is made for each possible tool up front. UpdateToolsMenu then shows as many as the
    // settings hold, so adding or removing a tool does not rebuild the menu.
    for (int id = cmd::CustomToolFirst; id <= cmd::CustomToolLast; ++id)
        tools->addAction(Action(id));
    m_toolsSeparator = tools->addSeparator();
    tools->addAction(Action(cmd::CustomiseTools));
    // After UpdateCommands, which shows every registered command.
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
        m_optionsBar->addAction(Action(id));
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
            m_trayMenu->addAction(Action(id));
    }
    // Show or hide, whichever applies, is the default item.
    connect(m_trayMenu, &QMenu::aboutToShow, this, [this] {
        // This must come first: DescribeActions makes both actions visible again because both are
        // registered, and only then can the one that does not apply be hidden.
        UpdateCommands();
        const bool visible = isVisible();
        Action(cmd::TrayShow)->setVisible(!visible);
        Action(cmd::TrayHide)->setVisible(visible);
        m_trayMenu->setDefaultAction(Action(visible ? cmd::TrayHide : cmd::TrayShow));
    });
}

void CMainFrame::CreatePanes()
{
    auto makePane = [this](int id, const QString& title, Qt::DockWidgetArea area) {
        auto* pane = new QDockWidget(title, this);
        pane->setObjectName(QString::number(id));
        pane->setFeatures(QDockWidget::NoDockWidgetFeatures);
        // An empty widget in place of the title bar removes the caption, which would otherwise
        // stay even with the dock features switched off.
        pane->setTitleBarWidget(new QWidget(pane));
        addDockWidget(area, pane);
        return pane;
    };
    // The panes are given a reference to this host, so it is created before them and has to stay
    // alive as long as they do.
    m_paneHost = std::make_unique<FramePaneHost>(*this, m_host);
    m_bottomPane = makePane(ctrl::BottomPane, tr("Saving"), Qt::BottomDockWidgetArea);
    m_savingPane = new CPaneSaving(*m_paneHost, m_bottomPane);
    m_bottomPane->setWidget(m_savingPane);
    m_savingPane->setFixedHeight(kPaneHeight);
    m_leftPane = makePane(ctrl::LeftPane, tr("Snapshot"), Qt::LeftDockWidgetArea);
    m_snapshotPane = new CPaneSnapshot(*m_paneHost, m_leftPane);
    m_leftPane->setWidget(m_snapshotPane);
    m_leftPane->widget()->setMinimumWidth(kPaneWidth - 16);
    m_leftPane->widget()->setMaximumWidth(kPaneWidth + 94);
    int width = kPaneWidth;
    // A remembered width counts only inside the limits set on the widget, 174 to 284. A stored 300
    // is ignored and the pane starts at 190.
    if ((m_settings.Flags & FlagRememberWindow) && m_settings.PaneWidth >= kPaneWidth - 16 &&
        m_settings.PaneWidth <= kPaneWidth + 94)
        width = m_settings.PaneWidth;
    resizeDocks({m_leftPane}, {width}, Qt::Horizontal);
    // Left pane spans the full height; the bottom pane sits under the centre only.
    setCorner(Qt::BottomLeftCorner, Qt::LeftDockWidgetArea);
}

void CMainFrame::CreateTray()
{
    // The host may have no tray icon to offer; the other methods test m_tray for that reason. The
    // icon is not shown here: that is decided in ApplySettings, when it is known whether the
    // window is visible.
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
                                    m_settings.mainRect, VirtualScreen(), WorkAreas());
    setGeometry(r.toQRect());
    // Arms FitFrameOnce. The rectangle chosen above knows nothing of the title bar and borders, so
    // the window is checked once more when they exist.
    m_fitFrame = true;
    SetTopmost(m_settings.Flags & FlagTopmost);
}

void CMainFrame::RegisterFrameCommands()
{
    // These two helpers return the handlers for a plain settings bit: one reports the command as
    // enabled and checked when the bit is set, the other flips the bit. The bit is captured by
    // value, so the handlers outlive this method.
    auto flagRule = [this](DWORD bit) {
        return [this, bit](int) { return CommandState{true, bool(m_settings.Flags & bit)}; };
    };
    auto flagToggle = [this](DWORD bit) { return [this, bit](int) { ToggleFlag(bit); }; };

    m_commands.On({cmd::NewSnapshot, "&New Snapshot", "Ctrl+N"},
                  [this](int) { m_scheduler.BeginCapture(); });
    m_commands.OnEach({{cmd::CaptureFullScreen, "&Full Screen", "Ctrl+1"},
                       {cmd::CaptureFullScreen + 1, "&Application", "Ctrl+2"},
                       {cmd::CaptureFullScreen + 2, "&Window", "Ctrl+3"},
                       {cmd::CaptureFullScreen + 3, "&Object", "Ctrl+4"},
                       {cmd::CaptureRegion, "&Region", "Ctrl+5"}},
                      [this](int id) {
                          // The ids of a block follow the order of the modes, so the distance from
                          // the first id is the mode: CaptureFullScreen + 2 gives 2. The other two
                          // blocks below work the same way, and a new mode has to be added to all
                          // three.
                          SetCaptureMode(id - cmd::CaptureFullScreen);
                          m_scheduler.BeginCapture();
                      });
    m_commands.OnEach(
        {{cmd::ModeFullScreen, "&Full Screen", "1", true},
         {cmd::ModeFullScreen + 1, "&Application", "2", true},
         {cmd::ModeFullScreen + 2, "&Window", "3", true},
         {cmd::ModeFullScreen + 3, "&Object", "4", true},
         {cmd::ModeRegion, "&Region", "5", true}},
        [this](int id) { SetCaptureMode(id - cmd::ModeFullScreen); },
        [this](int id) {
            return CommandState{true, m_captureMode == id - cmd::ModeFullScreen};
        });
    m_commands.OnEach({{cmd::TrayCaptureFullScreen, "&Full Screen"},
                       {cmd::TrayCaptureFullScreen + 1, "&Application"},
                       {cmd::TrayCaptureFullScreen + 2, "&Window"},
                       {cmd::TrayCaptureFullScreen + 3, "&Object"},
                       {cmd::TrayCaptureRegion, "&Region"}},
                      [this](int id) {
                          SetCaptureMode(id - cmd::TrayCaptureFullScreen);
                          // Set before BeginCapture, so that the scheduler already knows about the
                          // switch when the capture starts.
                          m_scheduler.setSwitchBeforeCapture(true);
                          m_scheduler.BeginCapture();
                      });
    m_commands.On({cmd::TrayShow, "Show &Vellumo"}, [this](int) { ShowFromTray(); });
    m_commands.On({cmd::TrayHide, "&Hide Vellumo"}, [this](int) { hide(); });
    m_commands.On({cmd::Exit, "E&xit", "Ctrl+Q"}, [this](int) { Exit(); });
    m_commands.On(
        {cmd::AlwaysOnTop, "Always on &Top", "", true},
        [this](int) {
            // The new state is derived from the window itself, not from the settings bit, and the
            // bit is then made to match. The check mark reads the same window flag.
            const bool on = !(windowFlags() & Qt::WindowStaysOnTopHint);
            SetTopmost(on);
            m_settings.Flags =
                on ? m_settings.Flags | FlagTopmost : m_settings.Flags & ~DWORD(FlagTopmost);
        },
        [this](int) {
            return CommandState{true, bool(windowFlags() & Qt::WindowStaysOnTopHint)};
        });
    m_commands.On(
        {cmd::ShowTrayIcon, "Show &Notification Area Icon", "", true},
        [this](int) {
            ToggleFlag(FlagAlwaysShowTrayIcon);
            ShowTrayIcon(m_settings.Flags & FlagAlwaysShowTrayIcon);
        },
        flagRule(FlagAlwaysShowTrayIcon));
    m_commands.On({cmd::MinimizeToTray, "&Minimize to Notification Area", "", true},
                  flagToggle(FlagMinimizeToTray), flagRule(FlagMinimizeToTray));
    m_commands.On({cmd::CloseToTray, "C&lose to Notification Area", "", true},
                  flagToggle(FlagCloseToTray), flagRule(FlagCloseToTray));
    m_commands.On(
        {cmd::AutoSave, "Auto-Sa&ve", "", true},
        [this](int) {
            ToggleFlag(FlagAutoSave);
            // Switching the option on also acts on the snapshot already open, after 10 ms. Going
            // through StartTimer lets the document prepare in that time. Auto-Copy below does the
            // same.
            if (m_settings.Flags & FlagAutoSave)
                StartTimer(timer::AutoSave, 10);
        },
        flagRule(FlagAutoSave));
    m_commands.On(
        {cmd::AutoCopy, "Auto-&Copy", "", true},
        [this](int) {
            ToggleFlag(FlagAutoCopy);
            if (m_settings.Flags & FlagAutoCopy)
                StartTimer(timer::AutoCopy, 10);
        },
        flagRule(FlagAutoCopy));
    // Declared here, handled by the settings dialog once it exists.
    m_commands.On({cmd::Settings, "&Settings...", "F2"}, [this](int) { OpenSettings(); });
    m_commands.On({cmd::CustomiseTools, "&Customize..."}, [this](int) { CustomiseTools(); });
    m_commands.On({cmd::HelpTopics, "&Help Topics", "F1"},
                  [](int) { QDesktopServices::openUrl(HelpTopicsUrl()); });
    m_commands.On({cmd::HomePage, "Vellumo Home &Page"},
                  [](int) { QDesktopServices::openUrl(HomePageUrl()); });
    m_commands.On({cmd::SupportForum, "Support &Forum"},
                  [](int) { QDesktopServices::openUrl(SupportForumUrl()); });
    m_commands.On({cmd::CheckUpdates, "Check for &Updates"},
                  [this](int) { m_updates->CheckNow(); });
}

// Lists the command owners from the most specific to the most general: view, document, frame,
// application. The first and last entries may be null and are passed on as they are, so a caller
// that walks the list has to test each entry.
std::vector<const CommandTarget*> CMainFrame::Chain() const
{
    std::vector<const CommandTarget*> chain{m_viewCommands};
    if (FrameDocument* doc = m_host.Document())
        for (const CommandTarget* target : doc->Commands())
            chain.push_back(target);
    chain.push_back(&m_commands);
    chain.push_back(m_host.Commands());
    return chain;
}

CommandRouter CMainFrame::Router() const
{
    // A router is built for each use instead of being kept, so a change of view or document takes
    // effect without telling anyone.
    CommandRouter router;
    router.SetChain(Chain());
    return router;
}

bool CMainFrame::ExecuteCommand(int id)
{
    if (m_destroyed) // a queued command arriving after exit
        return false;
    // The command may be Exit, which destroys the frame inside this call. That is why m_destroyed
    // is tested a second time before the actions are touched.
    const bool handled = Router().Execute(id);
    if (handled && !m_destroyed)
        UpdateCommands();
    return handled;
}

CommandState CMainFrame::CommandStatus(int id) const
{
    return Router().State(id);
}

// Carries the state of each command over to its action, then to the panes. The actions are
// described first, because a checked state can only be set on an action already marked checkable.
// setChecked does not emit triggered, so refreshing the check marks does not run the commands.
void CMainFrame::UpdateCommands()
{
    DescribeActions();
    const CommandRouter router = Router();
    for (const auto& [id, action] : m_actions) {
        const CommandState state = router.State(id);
        action->setEnabled(state.enabled);
        if (action->isCheckable())
            action->setChecked(state.checked);
    }
    RefreshPanes();
}

void CMainFrame::SetCaptureMode(int mode)
{
    // The mode may come from a command id, a hot key or the wheel; a value outside the range falls
    // back to the full screen.
    m_captureMode = mode >= int(CaptureMode::FullScreen) && mode <= int(CaptureMode::Region)
                        ? mode
                        : int(CaptureMode::FullScreen);
    // On the hot-key path, before the grab: the menus catch up when the loop is idle.
    ScheduleCommandUpdate();
}

void CMainFrame::RefreshPanes()
{
    if (m_snapshotPane) {
        // The pane is told the mode before it refreshes, so that it draws the present one.
        m_snapshotPane->SetCaptureMode(m_captureMode);
        m_snapshotPane->Refresh();
    }
    if (m_savingPane)
        m_savingPane->Refresh();
}

void CMainFrame::PostMessage(int message, quint32 wParam, qint32 lParam)
{
    // The event queue takes ownership of the event and deletes it after delivery. It arrives in
    // event() on a later turn of the loop, whereas SendMessage handles the message before it
    // returns.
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
    // The base class goes first, so that the geometry read by FitFrameOnce already reflects this
    // event.
    const bool result = QMainWindow::event(e);
    if (m_fitFrame && (e->type() == QEvent::Show || e->type() == QEvent::Move ||
                       e->type() == QEvent::Resize || e->type() == QEvent::WindowActivate))
        FitFrameOnce();
    return result;
}

void CMainFrame::FitFrameOnce()
{
    // The decorations are known only once the window manager has framed the window.
    const QRect frame = frameGeometry();
    // A frame equal to the client rectangle means there are no decorations yet. The method then
    // returns with m_fitFrame still set, and a later show, move, resize or activation tries again.
    if (!isVisible() || isMinimized() || isMaximized() || frame == geometry())
        return;
    // Cleared before setGeometry, whose own move and resize events would otherwise lead straight
    // back here.
    m_fitFrame = false;
    const QRect fitted =
        FitFrameInWorkArea(Rect::fromQRect(geometry()), Rect::fromQRect(frame), WorkAreas())
            .toQRect();
    if (fitted != geometry())
        setGeometry(fitted);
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
        // The packed value travelled as a signed number; the cast back restores the same 32 bits.
        m_updates->OnResult(wParam != 0, quint32(lParam));
        return 0;
    default:
        return 0;
    }
}

// Brings the running program in line with the settings. It runs once after construction and again
// whenever the settings dialog applies its changes, so each step has to cope with being repeated:
// the hot keys are given back and registered anew, and the topmost flag is touched only when it
// differs.
void CMainFrame::ApplySettings()
{
    UpdateCommands();
    // A hidden window gets an icon even when the option is off, since the icon is then the way
    // back to it.
    ShowTrayIcon((m_settings.Flags & FlagAlwaysShowTrayIcon) || !isVisible());
    // Started to the notification area ("/startup") where there is none: a minimised
    // window instead of an invisible program.
    if (!isVisible() && !HasNotificationArea() && !IsBusyElsewhere())
        showMinimized();

    // The result also lands in the status bits of the words in m_settings, which the dialog below
    // is given.
    const bool failed =
        RegisterHotKeys(m_settings, m_hotKeys.get(), m_settings.Flags & FlagHotKeysEnabled);
    if (failed && !(m_settings.Flags & FlagNoHotKeyWarning)) {
        CHkErrorDlg dialog(m_settings, this);
        dialog.exec();
    }

    const bool topmost = windowFlags() & Qt::WindowStaysOnTopHint;
    // The two values are known to differ here, so the opposite of the window's present state is
    // the one the settings ask for.
    if (topmost != bool(m_settings.Flags & FlagTopmost))
        SetTopmost(!topmost);

    if (m_settings.Flags & FlagCheckUpdates)
        m_timers.StartTimer(timer::UpdateCheck, kUpdateTimerMs);
    else
        m_timers.KillTimer(timer::UpdateCheck);
}

// The check's answers reach the frame as MSG_UPDATE_RESULT, like every frame message.
void CMainFrame::CreateUpdateCheck()
{
    UpdateController::Hooks updateHooks;
    updateHooks.readLastUpdate = [this] { return m_host.ReadLastUpdate(); };
    updateHooks.writeLastUpdate = [this](const QByteArray& value) {
        m_host.WriteLastUpdate(value);
    };
    // The answer is posted, so the controller's call returns before the frame reacts to it in
    // OnMessage. A frame destroyed meanwhile ignores it there.
    updateHooks.postResult = [this](bool newer, quint32 packed) {
        PostMessage(msg::UpdateResult, newer ? 1 : 0, qint32(packed));
    };
    // A plain notice returns false, as there is nothing to agree to. For a question only the Yes
    // button gives true.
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

// Shows as many tool actions as the settings hold and hides the rest: with three tools, positions
// 0 to 2 are visible. It has to follow UpdateCommands, which sets the visibility of the same
// actions by whether a command is registered.
void CMainFrame::UpdateToolsMenu()
{
    const QList<CUSTOMTOOL_DATA>& tools = m_settings.tools;
    for (int i = 0; i < kMaxCustomTools; ++i) {
        QAction* action = Action(cmd::CustomToolFirst + i);
        action->setVisible(i < tools.size());
        if (i < tools.size())
            action->setText(tools[i].title);
    }
    m_toolsSeparator->setVisible(!tools.isEmpty());
}

void CMainFrame::UpdateToolImages()
{
    // The desktop entries are loaded once and used for all the tools, rather than once per tool.
    const std::vector<DesktopEntry> entries = LoadApplicationEntries();
    const GenericToolIcons generic{style()->standardIcon(QStyle::SP_DirIcon),
                                   style()->standardIcon(QStyle::SP_FileIcon)};
    const QList<CUSTOMTOOL_DATA>& tools = m_settings.tools;
    for (int i = 0; i < kMaxCustomTools; ++i) {
        // Positions past the end of the list get an empty icon, so a removed tool does not leave
        // its image to the next one added there.
        Action(cmd::CustomToolFirst + i)
            ->setIcon(i < tools.size() ? ToolIcon(tools[i], entries, generic) : QIcon());
    }
    UpdateToolsMenu();
}

void CMainFrame::CustomiseTools()
{
    WidgetOutputHost host(this);
    CCustomToolsDlg dialog(this, m_settings, host);
    // The result is not looked at: the images are rebuilt and the settings saved whichever way the
    // dialog ends.
    dialog.exec();
    UpdateToolImages();
    m_host.SaveSettings();
}

void CMainFrame::OpenSettings()
{
    SettingsDlgHooks hooks;
    // Lets the dialog apply its changes while it stays open. Closing it with OK runs the same
    // method from below, so SettingsApplied has to bear being called more than once.
    hooks.applied = [this] { SettingsApplied(); };
    hooks.saveAlphaChanged = [this](bool alpha) {
        if (FrameDocument* doc = m_host.Document())
            doc->SetSaveAlpha(alpha);
    };
    hooks.updateCommands = [this] { UpdateCommands(); };
    CSettingsDlg dialog(m_settings, std::move(hooks), this);
    if (dialog.exec() == QDialog::Accepted)
        SettingsApplied();
}

void CMainFrame::SettingsApplied()
{
    // The pane's filter and effect boxes follow the new ClrEffect and Effects.
    RefreshPanes();
    ApplySettings();
    if (FrameDocument* doc = m_host.Document())
        doc->SettingsChanged();
    // Saved last, so that the stored settings include what the steps above changed in them, such
    // as the status bits of the hot keys.
    m_host.SaveSettings();
}

void CMainFrame::ShowAndRaise()
{
    if (m_destroyed)
        return;
    show();
    m_host.Desktop().BringToFront(this);
}

bool CMainFrame::IsBusyElsewhere() const
{
    // A capture that is waiting for its delay or counting down counts as running.
    return m_host.IsCaptureBusy() || m_timers.IsTimerRunning(timer::Capture) ||
           m_timers.IsTimerRunning(timer::Countdown) ||
           QApplication::activeModalWidget() != nullptr;
}

// Runs the request at once when nothing is in the way, otherwise queues it and polls every 50 ms.
// A request also queues when others are already waiting, even if the frame has just become idle,
// so that requests run in the order they came. Those still queued when the frame is destroyed are
// not run.
void CMainFrame::RunWhenIdle(std::function<void()> request)
{
    if (m_destroyed)
        return;
    if (m_deferred.empty() && !IsBusyElsewhere()) {
        request();
        return;
    }
    m_deferred.push_back(std::move(request));
    if (!m_deferredRetry) {
        m_deferredRetry = new QTimer(this);
        m_deferredRetry->setInterval(50);
        connect(m_deferredRetry, &QTimer::timeout, this, [this] {
            if (IsBusyElsewhere())
                return;
            // The timer rests while requests run: one that opens a dialog starts an event loop of
            // its own, and further ticks there would come back into this handler. It is started
            // again below if something is left over.
            m_deferredRetry->stop();
            // A request may start a capture: the rest waits for it to end.
            while (!m_deferred.empty() && !m_destroyed && !IsBusyElsewhere()) {
                // Taken off the queue before it runs, because the request may itself call
                // RunWhenIdle and so change the vector.
                auto next = std::move(m_deferred.front());
                m_deferred.erase(m_deferred.begin());
                next();
            }
            if (!m_deferred.empty() && !m_destroyed)
                m_deferredRetry->start();
        });
    }
    m_deferredRetry->start();
}

void CMainFrame::StartTimer(int id, int milliseconds)
{
    // The timer is running before the document is told, so the preparation uses up part of the
    // wait instead of adding to it.
    m_timers.StartTimer(id, milliseconds);
    if (FrameDocument* doc = m_host.Document(); doc && id == timer::AutoSave)
        doc->PrepareAutoSave();
    else if (doc && id == timer::AutoCopy)
        doc->PrepareAutoCopy();
}

void CMainFrame::OnTimer(int id)
{
    switch (id) {
    case timer::Capture:
    case timer::Countdown:
        m_scheduler.OnTimer(id);
        break;
    case timer::AutoSave:
        // The timers repeat, so a one-time action stops its own first. The update check is the
        // exception and keeps running.
        m_timers.KillTimer(id);
        // A snapshot already saved under a name is not saved again by the timer.
        if (FrameDocument* doc = m_host.Document(); doc && doc->PathName().isEmpty()) {
            // The file may be written after this returns: the announcement waits for it. A
            // failed save has told the user already.
            const bool outOfSight = std::exchange(m_outOfSight, false);
            // Both marks are taken out now and travel with the callback. By the time the file is
            // on disk, another capture may have set them for its own snapshot.
            const bool copied = std::exchange(m_copiedOutOfSight, false);
            doc->AutoSaveThen(
                [frame = QPointer<CMainFrame>(this), outOfSight, copied](const QString& path) {
                    // The pointer becomes null when the frame is deleted, in which case a save
                    // that finishes late announces nothing.
                    if (frame)
                        frame->AnnounceSnapshot(outOfSight, path, copied);
                });
        }
        // Also cleared when there was nothing to save, so that the mark does not pass to a later
        // snapshot.
        m_outOfSight = false;
        break;
    case timer::AutoCopy:
        m_timers.KillTimer(id);
        if (FrameDocument* doc = m_host.Document()) {
            // With Auto-Save on as well, the copy is not announced by itself. It leaves a note in
            // m_copiedOutOfSight, which a later auto-save includes in its own notice, so the user
            // gets one message and not two.
            doc->CopyImage();
            if (!doc->HasPicture())
                m_outOfSight = false;
            else if (m_settings.Flags & FlagAutoSave)
                m_copiedOutOfSight = m_outOfSight;
            else
                AnnounceOutOfSight(QString(), true);
        }
        break;
    case timer::UpdateCheck:
        m_updates->OnTimer();
        break;
    case timer::PaneEffects:
        m_timers.KillTimer(id);
        if (m_snapshotPane)
            m_snapshotPane->OnEffectTimer();
        break;
    default:
        // The pane refresh and the retired ids only stop themselves here.
        m_timers.KillTimer(id);
        break;
    }
}

void CMainFrame::OnHotKey(int id)
{
    // Ids outside the registered range and keys pressed during a capture are dropped without a
    // sign.
    if (m_host.IsCaptureBusy() || id < hotkey::First || id >= hotkey::First + hotkey::Count)
        return;
    // A snapshot taken under one of our dialogs would replace the picture the dialog works
    // on (Save As would write the new one) and show the dialog: refused, with a sign.
    if (QWidget* modal = QApplication::activeModalWidget()) {
        QApplication::beep();
        modal->raise();
        modal->activateWindow();
        return;
    }
    // The first id captures in the mode already chosen; the others name a mode by position, so
    // First + 3 selects mode 2.
    if (id > hotkey::First)
        SetCaptureMode(id - hotkey::First - 1);
    m_scheduler.BeginCapture();
}

void CMainFrame::OnTrayClick(bool leftButton)
{
    if (!leftButton)
        return;
    // The left click is a toggle: it hides a visible window and brings back a hidden one.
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
    // show() alone would leave a minimised window minimised.
    if (isMinimized())
        showNormal();
    else
        show();
    m_host.Desktop().BringToFront(this);
    // The icon was only needed as the way back to a hidden window, so it goes unless the option
    // keeps it.
    if (!(m_settings.Flags & FlagAlwaysShowTrayIcon))
        ShowTrayIcon(false);
}

bool CMainFrame::HasNotificationArea() const
{
    return m_tray && m_tray->IsAvailable();
}

void CMainFrame::HideToTray()
{
    // Without a notification area a hidden window could never be found again: minimise.
    if (!HasNotificationArea()) {
        // changeEvent calls this for a window that has just been minimised; it is then left alone.
        if (!isMinimized())
            showMinimized();
        return;
    }
    // The icon comes before hiding, so there is no moment in which neither can be reached.
    ShowTrayIcon(true);
    hide();
}

void CMainFrame::SetTopmost(bool on)
{
    // Changing a window flag makes Qt hide the window, so nothing is done when the state is
    // already right.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    // Read before the flag changes, because the window counts as hidden afterwards. A window that
    // was hidden stays so.
    const bool visible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    if (visible)
        show();
}

void CMainFrame::ToggleFlag(DWORD bit)
{
    m_settings.Flags ^= bit;
}

// Chooses between three titles: the document's own when it holds a picture, its title with the
// program name when it is empty, and the program name alone without a document. The star marks
// unsaved changes only for a snapshot that has a path; one not yet saved under a name goes without
// it.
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

void CMainFrame::SetImageSizeText(const QString& text)
{
    if (m_savingPane)
        m_savingPane->SetImageSize(text);
    ScheduleCommandUpdate();
}

// Returns true when quitting may go on. With Auto-Save on there is no question: changes to a named
// snapshot are written to its path. Otherwise the user is asked, provided the option is set and
// there is an unsaved picture.
bool CMainFrame::SaveOrAskBeforeQuit()
{
    FrameDocument* doc = m_host.Document();
    if (!doc)
        return true;
    // Evaluated at each call and not stored, because the same test is made before the question and
    // again after the save.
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
        // The command's return value only tells that a target handled it. Asking the document
        // afterwards is what shows whether the picture was stored; a cancelled or failed save
        // therefore stops the exit.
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
    // Refused first, so that Qt does not close the window by itself. Hiding and ending the run are
    // left to HideToTray and DestroyFrame, and a Cancel in the save question simply leaves the
    // window open.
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

// Stores the window's state, releases what the frame holds on the desktop and reports to the host.
// It asks nothing; Exit puts the save question before it. A second call returns at once.
void CMainFrame::DestroyFrame()
{
    if (m_destroyed)
        return;
    // The normal geometry is the size the window returns to from a maximised or minimised state.
    // Storing the current one would make the next start open with the maximised rectangle.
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
    // A capture still waiting for its delay or counting down is called off, so it does not start
    // without a window.
    m_timers.KillTimer(timer::Capture);
    m_timers.KillTimer(timer::Countdown);
    m_osd->HideOsd();
    // Set before hide() and the report to the host, so that whatever these set off finds the frame
    // already closed.
    m_destroyed = true;
    hide();
    m_host.FrameDestroyed();
}

void CMainFrame::wheelEvent(QWheelEvent* event)
{
    // Turning the wheel down moves to the next mode and up to the previous one, stopping at both
    // ends without wrapping round. A purely horizontal turn has a delta of 0 and changes nothing.
    const int delta = event->angleDelta().y();
    if (delta < 0)
        SetCaptureMode(std::min(m_captureMode + 1, int(CaptureMode::Region)));
    else if (delta > 0)
        SetCaptureMode(std::max(m_captureMode - 1, int(CaptureMode::FullScreen)));
    event->accept();
}

// CaptureHost

bool CMainFrame::CompositorRunning() const
{
    return m_host.Desktop().CompositorRunning();
}

// The result tells the caller whether a window was really hidden by this call; false means it was
// out of sight already.
bool CMainFrame::HideMainWindowForCapture()
{
    if (!isVisible())
        return false;
    hide();
    return true;
}

bool CMainFrame::WaitUntilMainWindowHidden(int timeoutMs)
{
    return m_host.Desktop().WaitUntilHidden(this, timeoutMs);
}

void CMainFrame::RemoveTrayIcon()
{
    ShowTrayIcon(false);
}

bool CMainFrame::ForegroundIsApplication() const
{
    return m_host.Desktop().ForegroundIsApplication();
}

bool CMainFrame::ActivateOtherAppWindow()
{
    return m_host.Desktop().ActivateOtherAppWindow();
}

void CMainFrame::PrepareCapture()
{
    // The other modes read a window or a region, whose size is not known yet.
    if (CurrentCaptureMode() == int(CaptureMode::FullScreen))
        m_host.Desktop().PrepareScreenGrab();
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

// DocumentHost

void CMainFrame::ShowMessage(const QString& text)
{
    QMessageBox::critical(this, QStringLiteral("Vellumo"), text);
}

void CMainFrame::RefreshTitle()
{
    OnUpdateFrameTitle();
    ScheduleCommandUpdate();
}

void CMainFrame::ScheduleCommandUpdate()
{
    // Shortcuts of disabled actions do not fire: states follow every change of the
    // document at once, not only when a menu opens. Coalesced, and run when the event loop
    // is idle, so a capture never waits for it.
    if (m_updatePending)
        return;
    m_updatePending = true;
    // Bound to the frame, so the call is dropped if the frame is deleted first. The mark is
    // cleared before the update, which lets a change made during it schedule another.
    QTimer::singleShot(0, this, [this] {
        m_updatePending = false;
        if (!m_destroyed)
            UpdateCommands();
    });
}

void CMainFrame::RefreshEffectCheckBoxes()
{
    UpdateCommands();
}

void CMainFrame::SetShadowMarker(bool visible)
{
    if (m_snapshotPane)
        m_snapshotPane->SetShadowMarker(visible);
}

int CMainFrame::CurrentCaptureMode() const
{
    return m_captureMode;
}

void CMainFrame::ShowTrayIcon()
{
    ShowTrayIcon(true);
}

void CMainFrame::AnnounceOutOfSight(const QString& savedPath, bool copied)
{
    // Both marks are cleared after use, so one snapshot is not announced twice.
    AnnounceSnapshot(m_outOfSight, savedPath, copied);
    m_outOfSight = false;
    m_copiedOutOfSight = false;
}

void CMainFrame::AnnounceSnapshot(bool outOfSight, const QString& savedPath, bool copied)
{
    // The visibility is tested again at this point, because the user may have opened the window
    // since the capture and then sees the result without a notice.
    if (outOfSight && m_settings.Notifications && (!isVisible() || isMinimized()))
        m_host.AnnounceSnapshot(savedPath, copied);
}

void CMainFrame::ShowAfterCapture(AfterCapture how)
{
    // Remembers for the timers that run later whether this snapshot was kept out of sight. The
    // copy mark still belongs to the previous snapshot and is reset with it.
    m_outOfSight = how != AfterCapture::Show;
    m_copiedOutOfSight = false;
    if (m_destroyed || how != AfterCapture::Show)
        // Kept out of sight: the window is left as it is and the icon comes back only when
        // Flags bit 2 asks for it (the document does that); a second start shows the window.
        return;
    if (isMinimized())
        showNormal();
    else
        show();
    m_host.Desktop().BringToFront(this);
}

bool CMainFrame::IsCropToolActive() const
{
    // The current tool lives in the object defaults of the settings, the same value that
    // SelectRectangleTool overwrites.
    return m_settings.objectDefaults.DrawTool == 1;
}

void CMainFrame::SelectRectangleTool()
{
    // The view reads the current tool from the settings at each press.
    m_settings.objectDefaults.DrawTool = 2;
    ScheduleCommandUpdate();
}
