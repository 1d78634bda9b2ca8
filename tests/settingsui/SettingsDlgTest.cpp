/*
 * Operates the whole settings dialog through its widgets and compares the settings record before
 * and after. The dialog edits copies: Apply and OK check the input and write all pages to the
 * record, while Cancel discards what was changed since the last Apply. Steps name a control by its
 * number, and Perform turns each into clicks, typing or key events on one page. The hooks given to
 * the dialog count Apply calls and collect warnings. The later tests cover the stored page number,
 * the folder check, input limits and hotkey status bits.
 */
#include "settingsui/SettingsDlg.h"

#include "app/Settings.h"
#include "settingsui/PageHotkeys.h"
#include "settingsui/SettingsPage.h"
#include "settingsui/WinHotkeyCtrl.h"
#include "support/SettingsRecordCompare.h"
#include "support/TestUtil.h"

#include <functional>
#include <vector>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// How a step operates its control. The act has to fit the kind of widget behind the step's number,
// since Perform casts to that kind.
enum class Act
{
    Click,   // the button's click
    Type,    // replace the field's text by typing
    Choose,  // pick a list entry
    Press,   // key down (a Qt key)
    Release, // key up
};

// One user action. The number is looked up within a single page and is not unique in the dialog:
// 1064 is a box on the General page and a hotkey field on the Hotkeys page. Type uses the text;
// Choose, Press and Release use the value.
struct Step
{
    int id;
    Act act;
    const char* text = "";
    int value = 0;
};

struct PageCase
{
    const char* name;
    int page;
    std::vector<Step> steps;
    // Makes the expected changes on a freshly loaded record, which is then compared with the one
    // the dialog wrote.
    std::function<void(AppSettings&)> expect;
};

// A record as a loaded program holds it, with folders that exist.
AppSettings LoadedRecord(const QString& folder)
{
    AppSettings s;
    s.AutoDir = folder;
    // Fills in the capture template's values beforehand, so that they do not show up as a
    // difference made by the dialog.
    ApplyCaptureTemplate(s);
    return s;
}

// Carries out one step as a user would. The ASSERT checks leave only this helper when they fail;
// the calling test goes on and is marked as failed.
void Perform(const CSettingsPage& page, const Step& step)
{
    auto* widget = page.Control<QWidget>(step.id);
    ASSERT_NE(widget, nullptr) << "control " << step.id;
    // A disabled control fails the step, so steps that disable other controls have to come after
    // those controls were used.
    ASSERT_TRUE(widget->isEnabled()) << "control " << step.id;
    const QString text = QString::fromUtf8(step.text);
    switch (step.act) {
    case Act::Click:
        qobject_cast<QAbstractButton*>(widget)->click();
        break;
    case Act::Type:
        // The kinds are tried in turn: editable lists get their text in one go, while spin boxes
        // and plain edit fields receive real key events.
        if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            combo->setEditText(text);
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(widget)) {
            spin->selectAll();
            // Typing nothing would leave the selected old number in place; Delete makes the field
            // really empty.
            if (text.isEmpty())
                QTest::keyClick(spin, Qt::Key_Delete);
            QTest::keyClicks(spin, text);
        } else {
            auto* edit = qobject_cast<QLineEdit*>(widget);
            edit->selectAll();
            QTest::keyClicks(edit, text);
        }
        break;
    case Act::Choose: {
        auto* combo = qobject_cast<QComboBox*>(widget);
        combo->setCurrentIndex(step.value);
        // setCurrentIndex does not emit activated, the signal of a user's choice, so it is sent
        // here.
        emit combo->activated(step.value);
        break;
    }
    case Act::Press:
        QTest::keyPress(widget, Qt::Key(step.value));
        break;
    case Act::Release:
        QTest::keyRelease(widget, Qt::Key(step.value));
        break;
    }
}

class SettingsDlgTest : public ::testing::Test
{
protected:
    QTemporaryDir folder;
    // Declared after folder because its initial value needs the folder's path; members are
    // initialised in the order of declaration.
    AppSettings settings = LoadedRecord(folder.path());
    int appliedCalls = 0;
    QStringList warnings;

    // The returned functions refer to this fixture, so a dialog that holds them must not outlive
    // the test.
    SettingsDlgHooks Hooks()
    {
        SettingsDlgHooks hooks;
        hooks.applied = [this] { ++appliedCalls; };
        // Collects the message instead of showing a box that would wait for an answer.
        hooks.warn = [this](QWidget*, const QString& message) { warnings << message; };
        return hooks;
    }
};

// Each page gets a new dialog and record, its steps, and one Apply. The full record is compared
// afterwards, so a page that fails to store a control is noticed, and so is a page that alters a
// field it should leave alone.
TEST_F(SettingsDlgTest, EveryControlOfEveryPageReachesItsFieldOnApply)
{
    const DWORD generalBits = FlagRunAtLogOn | FlagCheckUpdates | FlagTopmost | FlagRememberWindow |
                              FlagAlwaysShowTrayIcon | FlagMinimizeToTray | FlagCloseToTray |
                              FlagAskSaveOnQuit;
    const DWORD captureBits = FlagPlaySound | FlagCaptureAtStart | FlagIncludeCursor |
                              FlagClearBehindTranslucent | FlagNativeShadow | FlagDelayedCapture |
                              FlagNoCountdown;
    const DWORD savingBits =
        FlagAutoSave | FlagAutoCopy | FlagCopyWithAlpha | FlagKeepHiddenOnAuto | FlagAutoSaveNoAsk;
    const PageCase cases[] = {
        {"General",
         CSettingsDlg::PageGeneral,
         {{1063, Act::Click},
          {1064, Act::Click},
          {1065, Act::Click},
          {1066, Act::Click},
          {1067, Act::Click},
          {1068, Act::Click},
          {1070, Act::Click},
          {1069, Act::Click},
          {1319, Act::Choose, "", 0}},
         [&](AppSettings& s) { s.Flags ^= generalBits; }},
        {"Capture",
         CSettingsDlg::PageCapture,
         {{1078, Act::Click},
          {1079, Act::Click},
          {1081, Act::Click},
          {1082, Act::Click},
          {1083, Act::Click},
          {1084, Act::Click},
          {1087, Act::Click},
          {1080, Act::Choose, "", 4},
          {1086, Act::Type, "42"},
          {1089, Act::Click}},
         [&](AppSettings& s) {
             // Each box is clicked once, so flipping the same bits gives the expected result
             // whatever the loaded record had in them.
             s.Flags ^= captureBits;
             s.Flags |= FlagUseStoredAdvanced;
             s.StartMode = 4;
             s.TimerOsd = 42;
         }},
        {"Effects",
         CSettingsDlg::PageEffects,
         {{1093, Act::Click},
          {1094, Act::Click},
          {1095, Act::Click},
          {1096, Act::Click},
          {1097, Act::Click},
          {1322, Act::Click},
          {1092, Act::Click},
          {1192, Act::Type, "102030"}},
         [](AppSettings& s) {
             // 1092 is clicked after the boxes because it disables them, and a step on a disabled
             // control fails.
             s.Defaults = 0x3Au | DefaultsResetEachSnapshot | DefaultsRememberLast;
             // The text 102030 is red, green, blue, while the record keeps blue in the highest of
             // the three bytes.
             s.BgColor = 0x302010;
         }},
        {"Shadow",
         CSettingsDlg::PageShadow,
         {{1112, Act::Type, "-405"},
          {1114, Act::Type, "7"},
          {1116, Act::Type, "250"},
          {1118, Act::Type, "33"},
          {1120, Act::Type, "FF0000"}},
         [](AppSettings& s) {
             // The typed -405 loses a whole turn: -405 + 360 = -45.
             s.ShAngle = -45;
             s.ShDistance = 7;
             // The typed 250 is limited to 100.
             s.ShSize = 100;
             s.ShOpacity = 33;
             s.ShColor = 0x0000FF;
         }},
        {"Reflection",
         CSettingsDlg::PageReflection,
         {{1134, Act::Type, "55"},
          {1124, Act::Click},
          {1136, Act::Type, "1234"},
          {1138, Act::Type, "9"},
          {1140, Act::Type, "12"}},
         [](AppSettings& s) {
             // The click on 1124 switches from percent to pixels. The percentage typed before it
             // is stored all the same, so both values are kept whichever one is in force.
             s.Effects &= ~DWORD(EffectReflectionPercent);
             s.ReflPercent = 55;
             // The typed 1234 is limited to 1000.
             s.ReflPixels = 1000;
             s.ReflOpacity = 9;
             s.ReflOffset = 12;
         }},
        {"Outline",
         CSettingsDlg::PageOutline,
         {{1147, Act::Type, "20"}, {1149, Act::Type, "1a"}},
         [](AppSettings& s) {
             s.Outline = 20;
             // "1a" is read as 00001A, which is blue and thus the high colour byte.
             s.OutColor = 0x1A0000;
         }},
        {"Watermark",
         CSettingsDlg::PageWatermark,
         {{1163, Act::Type, "/nonexistent/mark.png"},
          {1153, Act::Click},
          {1164, Act::Type, "Hello"},
          {1167, Act::Choose, "", 0},
          {1166, Act::Type, "50"},
          {1169, Act::Type, "3"},
          {1171, Act::Type, "4"}},
         [](AppSettings& s) {
             // 0x01 marks the text choice and 0x50 is placement 0. The file name typed earlier
             // stays stored, although the text is in use and no such file exists.
             s.StFlags = 0x51;
             s.StFile = QStringLiteral("/nonexistent/mark.png");
             s.StText = QStringLiteral("Hello");
             s.StOpacity = 50;
             s.StOffsetX = 3;
             s.StOffsetY = 4;
         }},
        {"Colorize",
         CSettingsDlg::PageColorize,
         {{1317, Act::Choose, "", 4},
          {1318, Act::Click},
          {1312, Act::Type, "5"},
          {1316, Act::Type, "100"}},
         [](AppSettings& s) { s.ClrEffect = 0x64050004; }},
        {"Saving",
         CSettingsDlg::PageSaving,
         {{1173, Act::Click},
          {1172, Act::Click},
          {1322, Act::Click},
          {1175, Act::Click},
          {1174, Act::Click},
          {1183, Act::Type, "/"},
          {1184, Act::Type, "shot-%DATE%"},
          {1185, Act::Choose, "", 1}},
         [&](AppSettings& s) {
             s.Flags ^= savingBits;
             // The root folder is used because it exists; Apply refuses a missing folder.
             s.AutoDir = QStringLiteral("/");
             s.AutoName = QStringLiteral("shot-%DATE%");
             // The value is not the list position: entry 1 is stored as 2.
             s.AutoFormat = 2;
         }},
        {"Hotkeys",
         CSettingsDlg::PageHotkeys,
         {{1064, Act::Press, "", Qt::Key_Control},
          {1064, Act::Press, "", Qt::Key_Alt},
          {1064, Act::Press, "", Qt::Key_A},
          {1064, Act::Release, "", Qt::Key_A},
          {1064, Act::Release, "", Qt::Key_Alt},
          {1064, Act::Release, "", Qt::Key_Control},
          {1065, Act::Press, "", Qt::Key_F5},
          {1065, Act::Release, "", Qt::Key_F5},
          {1070, Act::Click},
          {1071, Act::Click}},
         [](AppSettings& s) {
             // Ctrl and Alt give 0x03 in the upper byte, and A is 0x41.
             s.CurModeHK = 0x0341;
             s.FullScreenHK = 0x0074;
             // The box and the flag have opposite senses: clearing the warning box sets the "no
             // warning" bit.
             s.Flags |= FlagNoHotKeyWarning;
             // 1071 is the last click because switching the hotkeys off disables the fields and
             // the warning box.
             s.Flags &= ~DWORD(FlagHotKeysEnabled);
         }},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Built anew for each page, so the changes of one case cannot hide or cause a difference
        // in the next.
        AppSettings record = LoadedRecord(folder.path());
        CSettingsDlg dialog(record, Hooks());
        dialog.show();
        dialog.SelectPage(c.page);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.id);
            Perform(*dialog.page(c.page), step);
        }
        EXPECT_TRUE(dialog.applyButton()->isEnabled());
        dialog.applyButton()->click();

        AppSettings expected = LoadedRecord(folder.path());
        c.expect(expected);
        // Apply also stores which page is open, so this field differs from the loaded record too.
        expected.SettPage = c.page;
        ExpectSameRecord(expected, record);
        // Once everything is written there is nothing left to apply.
        EXPECT_FALSE(dialog.applyButton()->isEnabled());
    }
}

// The first dialog is cancelled without any Apply and must leave no trace. The second applies 11,
// then edits to 12 and is cancelled: the 11 and the page number stored by Apply remain, and only
// the later edit is lost.
TEST_F(SettingsDlgTest, CancelLeavesTheRecordAsTheLastApplyLeftIt)
{
    const AppSettings before = settings;
    {
        CSettingsDlg dialog(settings, Hooks());
        dialog.SelectPage(CSettingsDlg::PageShadow);
        Perform(*dialog.page(CSettingsDlg::PageShadow), {1114, Act::Type, "9"});
        dialog.reject();
    }
    ExpectSameRecord(before, settings);
    EXPECT_EQ(appliedCalls, 0);

    CSettingsDlg dialog(settings, Hooks());
    dialog.SelectPage(CSettingsDlg::PageOutline);
    Perform(*dialog.page(CSettingsDlg::PageOutline), {1147, Act::Type, "11"});
    dialog.applyButton()->click();
    EXPECT_EQ(appliedCalls, 1);
    Perform(*dialog.page(CSettingsDlg::PageOutline), {1147, Act::Type, "12"});
    dialog.reject();
    EXPECT_EQ(settings.Outline, 11);
    EXPECT_EQ(settings.SettPage, CSettingsDlg::PageOutline);
}

TEST_F(SettingsDlgTest, ApplyEnablesOnAnyPageChangeAndOkWritesWithoutTheApplyHook)
{
    CSettingsDlg dialog(settings, Hooks());
    EXPECT_FALSE(dialog.applyButton()->isEnabled());
    // The Colorize page is edited without being selected, so the Apply button has to listen to all
    // pages, not just the visible one.
    Perform(*dialog.page(CSettingsDlg::PageColorize), {1318, Act::Click});
    EXPECT_TRUE(dialog.applyButton()->isEnabled());

    dialog.SelectPage(CSettingsDlg::PageShadow);
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    // Box 1318 stands for bit 0x10, which the single click has cleared.
    EXPECT_EQ(settings.ClrEffect & 0x10, 0u);
    EXPECT_EQ(settings.SettPage, 3);
    // After OK the program refreshes and saves itself; the Apply hook is for Apply alone.
    EXPECT_EQ(appliedCalls, 0);
}

// Valid page numbers run from 0 to 9, and anything else opens page 0. The substitute is for
// display only: after Cancel the record still holds the stored number, even 12 or -1.
TEST_F(SettingsDlgTest, StoredPageOutsideTheTreeOpensGeneralAndCancelDoesNotStoreThePage)
{
    const struct
    {
        int stored;
        int shown;
    } cases[] = {{12, 0}, {-1, 0}, {3, 3}, {9, 9}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        settings.SettPage = c.stored;
        CSettingsDlg dialog(settings, Hooks());
        EXPECT_EQ(dialog.currentPage(), c.shown);
        dialog.SelectPage(CSettingsDlg::PageSaving);
        dialog.reject();
        EXPECT_EQ(settings.SettPage, c.stored);
    }
}

TEST_F(SettingsDlgTest, TreeListsTenPagesWithTheEffectsExpanded)
{
    CSettingsDlg dialog(settings, Hooks());
    QTreeWidget* tree = dialog.tree();
    ASSERT_EQ(tree->topLevelItemCount(), 5);
    // Pages 3 to 7 are missing here because they hang below the Effects entry, page 2.
    const int topPages[] = {0, 1, 2, 8, 9};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(tree->topLevelItem(i)->data(0, Qt::UserRole).toInt(), topPages[i]);
    QTreeWidgetItem* effects = tree->topLevelItem(2);
    EXPECT_TRUE(effects->isExpanded());
    ASSERT_EQ(effects->childCount(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(effects->child(i)->data(0, Qt::UserRole).toInt(), 3 + i);
}

// The default folder is made by the first auto-save; a home without it must not make
// every later change of the settings impossible.
TEST_F(SettingsDlgTest, TheMissingPicturesFolderIsAccepted)
{
    const ScopedHome fresh;
    settings.AutoDir = fresh.pictures();
    CSettingsDlg dialog(settings, Hooks());
    Perform(*dialog.page(CSettingsDlg::PageOutline), {1147, Act::Type, "31"});
    dialog.applyButton()->click();
    // The list of warnings is printed on failure to show which check refused the folder.
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join("|").toStdString();
    EXPECT_EQ(appliedCalls, 1);
    EXPECT_EQ(settings.AutoDir, fresh.pictures());
}

// One bad page blocks the whole dialog: the valid Outline edit must not reach the record either,
// so the check has to run before anything is written.
TEST_F(SettingsDlgTest, MissingFolderIsReportedAndNothingIsApplied)
{
    const AppSettings before = settings;
    CSettingsDlg dialog(settings, Hooks());
    dialog.SelectPage(CSettingsDlg::PageOutline);
    Perform(*dialog.page(CSettingsDlg::PageOutline), {1147, Act::Type, "31"});
    Perform(*dialog.page(CSettingsDlg::PageSaving),
            {1183, Act::Type, "/nonexistent/vellumo-folder"});
    dialog.applyButton()->click();
    ASSERT_EQ(warnings.size(), 1);
    EXPECT_TRUE(warnings[0].contains(QStringLiteral("/nonexistent/vellumo-folder")));
    // The dialog moves from Outline to the page with the bad value, where the user can correct it.
    EXPECT_EQ(dialog.currentPage(), CSettingsDlg::PageSaving);
    // The edits are still pending after the refusal, so Apply must stay available.
    EXPECT_TRUE(dialog.applyButton()->isEnabled());
    EXPECT_EQ(appliedCalls, 0);
    ExpectSameRecord(before, settings);

    // OK goes through the same check, and a refusal must keep the dialog from closing as accepted.
    dialog.accept();
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    ExpectSameRecord(before, settings);
}

// A start mode outside the list becomes 0. A countdown that is no number falls back to 5, not to
// the earlier 9, while numbers are limited to 1 through 100: 250 gives 100 and 0 gives 1.
TEST_F(SettingsDlgTest, CapturePageInputRules)
{
    struct Case
    {
        const char* name;
        int storedMode;
        // Null means that nothing is typed, in contrast to "", which empties the field.
        const char* countdown;
        int shownMode;
        int storedTimer;
    };
    const Case cases[] = {
        {"mode outside the list", 7, nullptr, 0, 9},
        {"negative mode", -2, nullptr, 0, 9},
        {"letters in the countdown", 2, "ab", 2, 5},
        {"empty countdown", 3, "", 3, 5},
        {"countdown at its top", 1, "100", 1, 100},
        {"countdown beyond its top", 1, "250", 1, 100},
        {"countdown below its bottom", 1, "0", 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings record = settings;
        record.StartMode = c.storedMode;
        record.TimerOsd = 9;
        CSettingsDlg dialog(record, Hooks());
        CSettingsPage& page = *dialog.page(CSettingsDlg::PageCapture);
        EXPECT_EQ(page.Control<QComboBox>(1080)->currentIndex(), c.shownMode);
        if (c.countdown)
            Perform(page, {1086, Act::Type, c.countdown});
        dialog.accept();
        // The corrected mode is written even when the user touched nothing, since OK stores all
        // pages: 7 becomes 0.
        EXPECT_EQ(record.StartMode, c.shownMode);
        EXPECT_EQ(record.TimerOsd, c.storedTimer);
    }
}

// Going back to the automatic shape has to discard the custom numbers on Apply. Clearing the flag
// alone would leave 9 and 40 in the record, next to a template number that does not match them.
TEST_F(SettingsDlgTest, AutomaticShapeReplacesCustomValuesWithTheRunningSystemsTemplate)
{
    settings.Flags |= FlagUseStoredAdvanced;
    // Marks the values as custom, so no template is named at the start.
    settings.AdvTemplate = -1;
    settings.FlagsCap = 0x17;
    settings.FixLeft = 9;
    settings.FixRoundY = 40;
    CSettingsDlg dialog(settings, Hooks());
    CSettingsPage& page = *dialog.page(CSettingsDlg::PageCapture);
    EXPECT_TRUE(page.Control<QPushButton>(1090)->isEnabled());
    Perform(page, {1088, Act::Click});
    EXPECT_FALSE(page.Control<QPushButton>(1090)->isEnabled());
    dialog.applyButton()->click();

    EXPECT_FALSE(settings.Flags & FlagUseStoredAdvanced);
    // The automatic choice resolves to template 3 here, and its numbers replace the stored ones.
    const CaptureTemplate& t = kCaptureTemplates[3];
    EXPECT_EQ(settings.AdvTemplate, 3);
    EXPECT_EQ(settings.FlagsCap, t.flagsCap);
    EXPECT_EQ(settings.FixLeft, 0);
    EXPECT_EQ(settings.FixRoundX, t.roundX);
    EXPECT_EQ(settings.FixRoundY, t.roundY);
}

// The hotkey word also carries the outcome of the last registration. The page shows just the
// combination, but must put the status bit back when it stores the word, even while the hotkeys
// are being switched off.
TEST_F(SettingsDlgTest, HotkeysPageKeepsStatusBitsAndDisablesFieldsWithTheKeysOff)
{
    settings.RegionHK = 0x032C | HotKeyFailed;
    CSettingsDlg dialog(settings, Hooks());
    // Field numbers follow the order of the hotkey descriptions, so 5 is RegionHK.
    auto& page = *static_cast<CPageHotkeys*>(dialog.page(CSettingsDlg::PageHotkeys));
    EXPECT_EQ(page.field(5)->text(), QStringLiteral("Ctrl + Alt + Print Screen"));
    Perform(page, {1071, Act::Click});
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(page.field(i)->isEnabled());
    EXPECT_FALSE(page.Control<QWidget>(1070)->isEnabled());
    dialog.accept();
    EXPECT_EQ(settings.RegionHK, 0x032Cu | HotKeyFailed);
    EXPECT_FALSE(settings.Flags & FlagHotKeysEnabled);
}

// The hook changes the record after the dialog has written it. The page has to read the flag
// again, or its box would show the old state and the next Apply would overwrite the new one.
TEST_F(SettingsDlgTest, ApplyReloadsTheWarningBoxThatTheErrorDialogMayHaveChanged)
{
    SettingsDlgHooks hooks = Hooks();
    hooks.applied = [this] { settings.Flags |= FlagNoHotKeyWarning; };
    CSettingsDlg dialog(settings, hooks);
    CSettingsPage& page = *dialog.page(CSettingsDlg::PageHotkeys);
    auto* warn = page.Control<QAbstractButton>(1070);
    EXPECT_TRUE(warn->isChecked());
    // Some change is needed first, since a disabled Apply button ignores click().
    Perform(page, {1064, Act::Press, "", Qt::Key_F2});
    dialog.applyButton()->click();
    EXPECT_FALSE(warn->isChecked());
}

} // namespace
