/*
 * Drives the main frame through a fake host that stands in for the settings, document, tray icon,
 * hot keys and capture. The tests change the host's state, send the frame a command, message, key
 * or timer, and read back what the host recorded. Creating the frame posts a message that applies
 * the settings, so the event loop has to run once before hot keys and tray icon are in place. Work
 * started by hot keys and timers arrives later through the event loop, hence the waiting
 * comparisons. Modal boxes block the caller, so their answers are arranged beforehand.
 */
#include "frame/MainFrame.h"

#include "command/CommandIds.h"
#include "frame/FrameFakes.h"
#include "settingsui/HkErrorDlg.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Runs f on the next modal window once it is up (a message box, the hot-key dialog).
void OnNextModal(std::function<void(QWidget*)> f)
{
    // Polling is needed because the caller is stuck inside the modal window's own event loop. Call
    // this before the step that opens the window, and keep whatever f captures by reference alive
    // until then.
    auto* poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, f] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            // The running lambda belongs to this timer's connection, so the timer must not be
            // deleted at once. It is stopped before f runs, as f may spin the event loop again and
            // would otherwise be called twice.
            poll->deleteLater();
            poll->stop();
            f(w);
        }
    });
    poll->start(5);
}

// Keeps the host and the frame that refers to it. The frame is declared last, so it is destroyed
// first, and tests that need special settings change them before Create().
class MainFrameTest : public ::testing::Test
{
protected:
    MainFrameTest()
    {
        host.settings.Delay = 0;
        // Without this flag a failed key would open a modal dialog that most tests have nobody to
        // close.
        host.settings.Flags |= FlagNoHotKeyWarning;
        // Reads the frame through the fixture at call time, because no frame exists yet; -1 stands
        // for that state.
        host.modeSource = [this] { return frame ? frame->CaptureMode() : -1; };
    }

    void Create()
    {
        frame = std::make_unique<CMainFrame>(host);
        QCoreApplication::processEvents(); // the posted MSG_APPLY_SETTINGS
    }

    FakeFrameHost host;
    std::unique_ptr<CMainFrame> frame;
};

TEST_F(MainFrameTest, ApplySettingsRegistersHotKeysAndShowsIconWhileHidden)
{
    Create();
    ASSERT_NE(host.hotKeys, nullptr);
    EXPECT_EQ(host.hotKeys->registered.size(), 6u);
    EXPECT_TRUE(host.trayShown);

    host.settings.Flags &= ~DWORD(FlagHotKeysEnabled | FlagAlwaysShowTrayIcon);
    // A hidden frame keeps its tray icon even with the flag off, so the window has to show before
    // the icon can go.
    frame->show();
    frame->SendMessage(msg::ApplySettings);
    EXPECT_TRUE(host.hotKeys->registered.empty());
    EXPECT_FALSE(host.trayShown);
    // The bare key code proves that the registered bit went away together with the registration.
    EXPECT_EQ(host.settings.CurModeHK, 0x002Cu);
}

TEST_F(MainFrameTest, FailedHotKeyIsReportedInTheDialogUnlessSwitchedOff)
{
    host.settings.Flags &= ~DWORD(FlagNoHotKeyWarning);
    host.takenKeys = {0x022C};
    int rows = -1;
    // Has to be in place before Create(), since the dialog opens while the posted settings message
    // is handled there.
    OnNextModal([&](QWidget* w) {
        if (auto* dialog = qobject_cast<CHkErrorDlg*>(w)) {
            rows = dialog->list()->topLevelItemCount();
            dialog->dontShowCheck()->setChecked(true);
            dialog->accept();
        }
    });
    Create();
    EXPECT_EQ(rows, 1);
    // One of the six keys is taken, and the other five are registered in spite of it.
    EXPECT_EQ(host.hotKeys->registered.size(), 5u);

    rows = -1;
    frame->SendMessage(msg::ApplySettings); // now quiet: the box was ticked
    EXPECT_EQ(rows, -1);
}

TEST_F(MainFrameTest, HotKeySelectsItsModeAndCapturesUnlessBusy)
{
    Create();
    host.hotKeys->handler(201);
    QTRY_COMPARE(host.captureModes.size(), 1u);
    EXPECT_EQ(host.captureModes[0], int(CaptureMode::Region));
    EXPECT_FALSE(host.trayShown) << "the icon stays out of the picture";

    // The current-mode key leaves the mode alone, so it repeats the region chosen by key 201.
    host.hotKeys->handler(196); // current mode
    QTRY_COMPARE(host.captureModes.size(), 2u);
    EXPECT_EQ(host.captureModes[1], int(CaptureMode::Region));

    host.busy = true;
    host.hotKeys->handler(197);
    // Nothing will happen to wait for, so a fixed pause gives a wrong capture time to appear.
    QTest::qWait(20);
    EXPECT_EQ(host.captureModes.size(), 2u);
    // The mode is unchanged too: a busy host refuses the key before its mode is selected.
    EXPECT_EQ(frame->CaptureMode(), int(CaptureMode::Region));
}

TEST_F(MainFrameTest, HotKeyUnderOneOfOurDialogsIsRefused)
{
    Create();
    QDialog dialog(frame.get());
    dialog.setModal(true);
    dialog.show();
    // Makes sure the dialog really counts as modal, or the refusal below would prove nothing.
    ASSERT_EQ(QApplication::activeModalWidget(), &dialog);
    host.hotKeys->handler(hotkey::First + 1);
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.captureModes.empty()) << "no capture under the dialog";
    EXPECT_TRUE(dialog.isVisible());

    dialog.hide();
    // The same key now works, so it was the open dialog that held it back and not a lasting state.
    host.hotKeys->handler(hotkey::First + 1);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.captureModes.empty(); }, 2000));
}

TEST_F(MainFrameTest, DestroyStoresWindowStateWithoutAsking)
{
    host.settings.Flags |= FlagAskSaveOnQuit;
    host.document.hasPicture = true; // unsaved, yet no question
    Create();
    frame->show();
    frame->setGeometry(100, 120, 900, 700);
    frame->DestroyFrame();
    // A second call must do nothing: the counters below stay at one, so the settings are not saved
    // twice.
    frame->DestroyFrame();

    EXPECT_EQ(host.destroyed, 1);
    EXPECT_EQ(host.settingsSaves, 1);
    // Geometry is set as position and size but stored as edges: 100 + 900 = 1000 and 120 + 700 =
    // 820.
    EXPECT_EQ(host.savedSettings.mainRect, Rect(100, 120, 1000, 820));
    EXPECT_FALSE(host.savedSettings.Flags & FlagWasMaximized);
    EXPECT_FALSE(host.trayShown);
    EXPECT_TRUE(host.hotKeys->registered.empty());
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameTest, CloseButtonHidesToTrayWhenAsked)
{
    host.settings.Flags |= FlagCloseToTray;
    host.settings.Flags &= ~DWORD(FlagAlwaysShowTrayIcon);
    Create();
    frame->show();
    // Applied while the window shows, which takes the icon away. Its return after close() is then
    // the work of hiding to the tray.
    frame->SendMessage(msg::ApplySettings);
    EXPECT_FALSE(host.trayShown);

    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(host.trayShown);
    EXPECT_EQ(host.destroyed, 0);

    // With the flag off the same button ends the program. The flag is read at the moment of
    // closing, so no settings message is needed in between.
    host.settings.Flags &= ~DWORD(FlagCloseToTray);
    frame->show();
    frame->close();
    EXPECT_EQ(host.destroyed, 1);
}

// GNOME without an extension, many tiling window managers: no notification area. Hiding
// there would leave the program unreachable.
TEST_F(MainFrameTest, WithoutANotificationAreaToTrayMeansMinimise)
{
    host.trayAvailable = false;
    host.settings.Flags |= FlagCloseToTray;
    Create(); // hidden, as "/startup" leaves it; the posted settings have been applied
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMinimized());

    frame->showNormal();
    frame->close();
    // Lets the minimising that follows the refused close take place before the state is read.
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(frame->isMinimized());
    EXPECT_EQ(host.destroyed, 0);

    host.trayAvailable = true; // a tray host appeared later
    frame->showNormal();
    // Whether a tray exists is asked again at this close, so the earlier answer does not stick.
    frame->close();
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(host.trayShown);
}

TEST_F(MainFrameTest, ExitAutoSavesAnEditedSavedSnapshotAndStaysWhenTheSaveFails)
{
    host.settings.Flags |= FlagAutoSave | FlagAskSaveOnQuit;
    host.document.hasPicture = true;
    host.document.path = QStringLiteral("/tmp/shot.png");
    // A path together with this flag means edits to a file that already has a name. Such a
    // snapshot is saved without a question, although the question flag is set as well.
    host.document.modified = true;
    Create();

    host.document.saveFails = true;
    EXPECT_FALSE(frame->Exit());
    // Failed attempts are counted too, which is why the successful one below brings the total to
    // 2.
    EXPECT_EQ(host.document.saves, 1);
    EXPECT_EQ(host.destroyed, 0) << "the edits are still only in the window";

    host.document.saveFails = false;
    // The Exit command takes the same route as a direct call to Exit().
    EXPECT_TRUE(frame->ExecuteCommand(cmd::Exit));
    EXPECT_EQ(host.document.saves, 2);
    EXPECT_EQ(host.destroyed, 1);
}

TEST_F(MainFrameTest, UnsavedSnapshotQuestion)
{
    host.settings.Flags |= FlagAskSaveOnQuit;
    host.document.hasPicture = true;
    host.document.title = QStringLiteral("shot.png");
    Create();

    QString text;
    OnNextModal([&](QWidget* w) {
        auto* box = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(box, nullptr);
        text = box->text();
        box->button(QMessageBox::Cancel)->click();
    });
    // Cancel keeps the program running, and Exit() reports that by returning false.
    EXPECT_FALSE(frame->Exit());
    EXPECT_EQ(text, QStringLiteral("Do you want to save changes to 'shot.png'?"));
    EXPECT_EQ(host.destroyed, 0);

    // Yes, but the save command finds no handler: the snapshot stays unsaved, so stay.
    OnNextModal(
        [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    EXPECT_FALSE(frame->Exit());

    // This handler gives the document a path, which is what makes the snapshot count as saved. The
    // same answer, Yes, now lets the frame go.
    host.document.commands.On({cmd::Save, "&Save"},
                              [&](int) { host.document.path = QStringLiteral("/tmp/shot.png"); });
    OnNextModal(
        [](QWidget* w) { static_cast<QMessageBox*>(w)->button(QMessageBox::Yes)->click(); });
    EXPECT_TRUE(frame->Exit());
    EXPECT_EQ(host.destroyed, 1);
}

TEST_F(MainFrameTest, ExitWithoutPictureOrQuestionFlagDoesNotAsk)
{
    host.document.hasPicture = true; // bit 23 is clear by default
    Create();
    // No answer is arranged here, so a question would leave the test hanging.
    EXPECT_TRUE(frame->Exit());
    EXPECT_EQ(host.destroyed, 1);
}

TEST_F(MainFrameTest, Title)
{
    Create();
    struct Case
    {
        bool picture;
        const char* path;
        bool modified;
        const char* title;
    };
    // The star needs a path as well as a change: a new snapshot is modified too, but its title
    // already says that it has no file. The program's name is added when there is no picture.
    const Case cases[] = {
        {false, "", false, "Untitled Snapshot - Vellumo"},
        {true, "", true, "Untitled Snapshot"},
        {true, "/p/shot.png", false, "shot.png"},
        {true, "/p/shot.png", true, "shot.png *"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        host.document.hasPicture = c.picture;
        host.document.path = QString::fromUtf8(c.path);
        host.document.modified = c.modified;
        host.document.title =
            c.path[0] ? QStringLiteral("shot.png") : QStringLiteral("Untitled Snapshot");
        frame->OnUpdateFrameTitle();
        EXPECT_EQ(frame->windowTitle(), QString::fromUtf8(c.title));
    }
    // Without a document there is no title to show, and the program's name stands alone.
    host.withDocument = false;
    frame->OnUpdateFrameTitle();
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Vellumo"));
}

TEST_F(MainFrameTest, OptionCommandsToggleTheirBitsAndShowChecks)
{
    Create();
    const std::pair<int, DWORD> toggles[] = {
        {cmd::ShowTrayIcon, FlagAlwaysShowTrayIcon},
        {cmd::MinimizeToTray, FlagMinimizeToTray},
        {cmd::CloseToTray, FlagCloseToTray},
        {cmd::AutoCopy, FlagAutoCopy},
    };
    for (const auto& [id, bit] : toggles) {
        SCOPED_TRACE(id);
        const DWORD before = host.settings.Flags;
        EXPECT_TRUE(frame->ExecuteCommand(id));
        // Compared with the flags from before, so a command that also disturbed another bit would
        // fail here.
        EXPECT_EQ(host.settings.Flags, before ^ bit);
        EXPECT_EQ(frame->Action(id)->isChecked(), bool(host.settings.Flags & bit));
    }
    EXPECT_EQ(host.trayShown, bool(host.settings.Flags & FlagAlwaysShowTrayIcon));
    QTRY_COMPARE(host.document.copies, 1); // auto-copy switched on copies at once

    EXPECT_FALSE(frame->CommandStatus(cmd::Undo).enabled);
    EXPECT_FALSE(frame->CommandStatus(cmd::Cut).enabled);
    EXPECT_TRUE(frame->CommandStatus(cmd::NewSnapshot).enabled);

    // The mode commands are numbered in the order of the modes, so the first one plus 3 is Object.
    frame->ExecuteCommand(cmd::ModeFullScreen + 3);
    EXPECT_EQ(frame->CaptureMode(), int(CaptureMode::Object));
    EXPECT_TRUE(frame->Action(cmd::ModeFullScreen + 3)->isChecked());
    EXPECT_TRUE(host.captureModes.empty()) << "choosing a mode never captures";
}

TEST_F(MainFrameTest, AutoSaveTimerSkipsASnapshotSavedUnderAName)
{
    Create();
    frame->StartTimer(timer::AutoSave, 0);
    // With no path yet the timer does save. The second start differs in the path alone.
    QTRY_COMPARE(host.document.autoSaves, 1);
    host.document.path = QStringLiteral("/tmp/a.png");
    frame->StartTimer(timer::AutoSave, 0);
    QTest::qWait(20);
    EXPECT_EQ(host.document.autoSaves, 1);
}

TEST_F(MainFrameTest, MouseWheelMovesTheModeWithinItsRange)
{
    Create();
    auto wheel = [&](int delta) {
        // The third and fourth points are the pixel and the angle delta. One notch of a usual
        // wheel is an angle of 120, positive away from the user.
        QWheelEvent e(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, delta), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(frame.get(), &e);
    };
    frame->SetCaptureMode(int(CaptureMode::Region));
    // Region is the last mode, so a step down stays there. A step up lowers the mode by one, and
    // at Full Screen, the first mode, it has no effect either.
    wheel(-120); // towards the user
    EXPECT_EQ(frame->CaptureMode(), int(CaptureMode::Region));
    wheel(120);
    EXPECT_EQ(frame->CaptureMode(), int(CaptureMode::Object));
    frame->SetCaptureMode(int(CaptureMode::FullScreen));
    wheel(120);
    EXPECT_EQ(frame->CaptureMode(), int(CaptureMode::FullScreen));
}

TEST_F(MainFrameTest, TrayMenuOffersShowOrHide)
{
    Create();
    QMenu* menu = frame->TrayMenu();
    for (bool visible : {false, true}) {
        SCOPED_TRACE(visible);
        frame->setVisible(visible);
        // The entries are brought up to date when the menu is about to open. Emitting the signal
        // does that without showing a popup.
        emit menu->aboutToShow();
        EXPECT_EQ(frame->Action(cmd::TrayShow)->isVisible(), !visible);
        EXPECT_EQ(frame->Action(cmd::TrayHide)->isVisible(), visible);
        EXPECT_EQ(menu->defaultAction(), frame->Action(visible ? cmd::TrayHide : cmd::TrayShow));
    }
}

TEST_F(MainFrameTest, TrayLeftClickTogglesAndShowRemovesTheIconUnlessAlwaysShown)
{
    host.settings.Flags &= ~DWORD(FlagAlwaysShowTrayIcon);
    Create();
    EXPECT_TRUE(host.trayShown);
    frame->OnTrayClick(true);
    EXPECT_TRUE(frame->isVisible());
    EXPECT_FALSE(host.trayShown);
    // Showing the window took the icon away, so it is put back by hand for the click that hides
    // the window again.
    frame->ShowTrayIcon(true);
    frame->OnTrayClick(true);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_TRUE(host.trayShown) << "hiding keeps the icon";
}

// After a capture from the tray, a hot key or "/startup" no menu has been opened: the
// shortcut of Save must work all the same.
TEST_F(MainFrameTest, ShortcutStatesFollowTheDocumentWithoutAMenuOpened)
{
    int saves = 0;
    host.document.commands.On(
        {cmd::Save, "&Save", "Ctrl+S"}, [&](int) { ++saves; },
        [this](int) {
            return CommandState{host.document.hasPicture, false};
        });
    Create();
    frame->show();
    // Qt delivers shortcuts to the active window, so the key press below would be lost without
    // this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(frame.get()));
    // Qt ignores the shortcut of a disabled action. A state that was refreshed only on opening a
    // menu would therefore leave Ctrl+S dead.
    ASSERT_FALSE(frame->Action(cmd::Save)->isEnabled());

    host.document.hasPicture = true; // a new snapshot arrived
    // The size text is the one sign of the new picture that reaches the frame here; the refresh it
    // leads to may wait for the event loop.
    frame->SetImageSizeText(QStringLiteral("640 x 480"));
    QCoreApplication::processEvents();
    QTest::keyClick(frame.get(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}

TEST_F(MainFrameTest, MenuMnemonicsAreUniqueWithinEachMenu)
{
    Create();
    for (QMenu* menu : frame->findChildren<QMenu*>()) {
        SCOPED_TRACE(menu->title().toStdString());
        QSet<QChar> seen;
        for (QAction* action : menu->actions()) {
            // A submenu's entry is judged by the title of its menu.
            const QString text = action->menu() ? action->menu()->title() : action->text();
            const qsizetype amp = text.indexOf(u'&');
            // Hidden entries cannot clash, and an ampersand at the very end marks no letter, so
            // at(amp + 1) stays inside the text.
            if (!action->isVisible() || amp < 0 || amp + 1 >= text.size())
                continue;
            const QChar key = text.at(amp + 1).toLower();
            EXPECT_FALSE(seen.contains(key)) << text.toStdString();
            seen.insert(key);
        }
    }
    EXPECT_EQ(frame->Action(cmd::Exit)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));
}

} // namespace

TEST_F(MainFrameTest, ToolsMenuShowsOneEntryPerToolAndTheSeparatorOnlyWithTools)
{
    Create();
    QMenu* tools = nullptr;
    // The menu is found through an action it contains, so the test does not depend on the menu's
    // title or place.
    for (QObject* o : frame->Action(cmd::CustomiseTools)->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            tools = menu;
    ASSERT_NE(tools, nullptr);
    const QList<QAction*> items = tools->actions();
    const qsizetype customise = items.indexOf(frame->Action(cmd::CustomiseTools));
    ASSERT_GT(customise, 0);
    QAction* separator = items[customise - 1];
    ASSERT_TRUE(separator->isSeparator());

    // None, some and all ten slots in use. The slots exist from the start and are shown or hidden
    // by the number of tools.
    for (int count : {0, 2, 10}) {
        SCOPED_TRACE(count);
        host.settings.tools.clear();
        for (int i = 0; i < count; ++i) {
            CUSTOMTOOL_DATA tool;
            tool.title = QStringLiteral("Tool %1").arg(i);
            host.settings.tools << tool;
        }
        // Changing the list alone does not touch the menu; this call carries titles and visibility
        // over to the slots.
        frame->UpdateToolImages();
        for (int i = 0; i < 10; ++i) {
            QAction* slot = frame->Action(cmd::CustomToolFirst + i);
            EXPECT_EQ(slot->isVisible(), i < count) << i;
            if (i < count) {
                EXPECT_EQ(slot->text(), QStringLiteral("Tool %1").arg(i));
            }
        }
        EXPECT_EQ(separator->isVisible(), count > 0);
    }
}

// A snapshot saved or copied while the window stays away is announced once, with the file
// when there is one; never when the window shows, the output failed or the user said no.
TEST_F(MainFrameTest, OutputOfASnapshotKeptOutOfSightIsAnnounced)
{
    using After = DocumentHost::AfterCapture;
    const QString file = QStringLiteral("/home/ann/Pictures/sshot-1.png");
    struct Case
    {
        const char* name;
        DWORD flags;
        After how;
        QString savedTo; // empty: the save fails
        bool picture;
        DWORD notifications;
        // Each pair holds the file, empty for a copy without a save, and whether the picture was
        // also copied.
        std::vector<std::pair<QString, bool>> announced;
    };
    // Copy and save together give one pair, {file, true}, so the copy does not announce itself
    // while a save is still due. When that save fails nothing is announced, although the copy was
    // made.
    const Case cases[] = {
        {"auto-save, hidden", FlagAutoSave, After::KeepHidden, file, true, 1, {{file, false}}},
        {"copy and save, minimised",
         FlagAutoSave | FlagAutoCopy,
         After::KeepMinimized,
         file,
         true,
         1,
         {{file, true}}},
        {"auto-copy only", FlagAutoCopy, After::KeepHidden, {}, true, 1, {{QString(), true}}},
        {"window shown", FlagAutoSave | FlagAutoCopy, After::Show, file, true, 1, {}},
        {"switched off", FlagAutoSave | FlagAutoCopy, After::KeepHidden, file, true, 0, {}},
        {"save failed", FlagAutoSave | FlagAutoCopy, After::KeepHidden, {}, true, 1, {}},
        {"nothing to copy", FlagAutoCopy, After::KeepHidden, {}, false, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host.announced.clear();
        host.document.copies = 0;
        host.document.autoSaves = 0;
        // A path left from the case before would make the auto-save timer skip this one.
        host.document.path.clear();
        host.document.hasPicture = c.picture;
        host.document.autoSavePath = c.savedTo;
        host.settings.Flags |= c.flags;
        host.settings.Notifications = c.notifications;
        Create();

        // Has to come before the outputs, as it tells the frame whether the window stays out of
        // sight.
        frame->ShowAfterCapture(c.how);
        if (c.flags & FlagAutoCopy) {
            frame->StartTimer(timer::AutoCopy, 0);
            QTRY_COMPARE(host.document.copies, 1);
        }
        if (c.flags & FlagAutoSave) {
            frame->StartTimer(timer::AutoSave, 0);
            QTRY_COMPARE(host.document.autoSaves, 1);
        }
        EXPECT_EQ(host.announced, c.announced);

        // The next output of the same snapshot (Auto-Save switched on later) is no news.
        const int saves = host.document.autoSaves;
        // The path goes again so that the timer really saves a second time; the unchanged list
        // then shows that the announcement was used up.
        host.document.path.clear();
        frame->StartTimer(timer::AutoSave, 0);
        QTRY_COMPARE(host.document.autoSaves, saves + 1);
        EXPECT_EQ(host.announced, c.announced);

        frame.reset();
        // The host outlives each frame, so the flags of this case are taken back before the next
        // one adds its own.
        host.settings.Flags &= ~c.flags;
    }
}
