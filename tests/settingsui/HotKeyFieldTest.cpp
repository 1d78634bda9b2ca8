/*
 * Checks how key presses, key releases and menu choices build a hotkey, first in the plain
 * HotKeyInput state and then in the CWinHotkeyCtrl field. A stored word has the key code in its
 * low byte and the modifiers in the next one: 1 Alt, 2 Ctrl, 4 Shift, 8 Win, so 0x0241 is Ctrl +
 * A. The state also tracks which modifiers are physically held, because those decide whether the
 * next key extends the combination or starts a new one.
 */
#include "settingsui/HotKeyInput.h"
#include "settingsui/HotKeyText.h"
#include "settingsui/WinHotkeyCtrl.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr int kShift = 0x10;
constexpr int kCtrl = 0x11;
constexpr int kAlt = 0x12;
constexpr int kWin = 0x5B;
// Sequences also use side-specific codes, which have to count as the same modifier as the generic
// ones.
constexpr int kLeftCtrl = 0xA2;
constexpr int kDel = 0x2E;
constexpr int kPrint = 0x2C;

struct KeyEvent
{
    int key;
    bool up;
};

struct SequenceCase
{
    const char* name;
    // The stored word loaded before the events; its modifiers do not count as held.
    std::uint32_t start;
    std::vector<KeyEvent> events;
    const char* text;
};

// HotKeyText gives an empty string for no key and no modifiers; the word for that case is added
// here so that results compare with what the field shows.
QString TextOf(const HotKeyInput& input)
{
    const QString text = HotKeyText(input.key(), input.modifiers());
    return text.isEmpty() ? QStringLiteral("None") : text;
}

TEST(HotKeyInput, KeySequencesBuildTheCombination)
{
    const SequenceCase cases[] = {
        {"Ctrl and Shift held, then Print",
         0,
         {{kCtrl, false}, {kShift, false}, {kPrint, false}},
         "Ctrl + Shift + Print Screen"},
        {"a plain key after the whole combination was let go",
         0,
         {{kCtrl, false},
          {kShift, false},
          {kPrint, false},
          {kPrint, true},
          {kShift, true},
          {kCtrl, true},
          {'B', false},
          {'B', true}},
         "B"},
        {"a second key while the modifier stays held",
         0,
         {{kCtrl, false}, {'A', false}, {'A', true}, {'S', false}},
         "Ctrl + S"},
        {"Win and E", 0, {{kWin, false}, {'E', false}, {'E', true}, {kWin, true}}, "Win + E"},
        {"Ctrl+Alt+Del empties the field",
         0x0341,
         {{kLeftCtrl, false}, {0xA4, false}, {kDel, false}, {kDel, true}},
         "None"},
        {"a modifier pressed and let go alone shows nothing",
         0,
         {{kCtrl, false}, {kCtrl, true}},
         "None"},
        {"a modifier pressed after a complete key starts over",
         0x0241,
         {{kShift, false}},
         "Shift + "},
        {"releasing modifiers after the key keeps the combination",
         0,
         {{kAlt, false}, {'K', false}, {'K', true}, {kAlt, true}},
         "Alt + K"},
        {"a modifier let go while the key is held drops out",
         0,
         {{kAlt, false}, {'K', false}, {kAlt, true}, {'K', true}},
         "K"},
        {"a loaded key with its modifiers counts them as released", 0x0641, {{'Z', false}}, "Z"},
        {"Delete with only Ctrl is a key", 0, {{kCtrl, false}, {kDel, false}}, "Ctrl + Del"},
    };
    // The rule across the cases: a modifier released while the key is down leaves the combination,
    // but one released after the key stays in it. Loading 0x0641 and pressing Z gives plain "Z",
    // since nobody is holding the loaded Ctrl and Shift.
    for (const SequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        HotKeyInput input;
        input.SetHotKey(c.start);
        for (const KeyEvent& e : c.events)
            input.OnKey(e.key, e.up);
        EXPECT_EQ(TextOf(input), QString::fromUtf8(c.text));
    }
}

// OnKey returns true when the shown text has to be refreshed. A repeated modifier press or the
// release of the main key changes nothing in the combination, so both return false.
TEST(HotKeyInput, RepeatedModifierDownAndForeignKeyUpAskForNoRefresh)
{
    HotKeyInput input;
    EXPECT_TRUE(input.OnKey(kCtrl, false));
    EXPECT_FALSE(input.OnKey(kCtrl, false)); // auto-repeat
    EXPECT_TRUE(input.OnKey('A', false));
    EXPECT_FALSE(input.OnKey('A', true));
    EXPECT_EQ(input.value(), 0x0241u);
}

TEST(HotKeyInput, MenuModifiersNeedAKeyAndCountAsReleased)
{
    HotKeyInput input;
    // With no key set, the toggle is ignored; the menu cannot build a combination of modifiers
    // alone.
    input.ToggleModifier(0x2);
    EXPECT_EQ(input.value(), 0u);

    input.ChooseKey(0xAD);
    input.ToggleModifier(0x2);
    input.ToggleModifier(0x8);
    // Modifiers 0x2 and 0x8 make 0x0A in the upper byte, above key 0xAD.
    EXPECT_EQ(input.value(), 0x0AADu);
    // Both menu modifiers count as let go: a plain key replaces the combination.
    input.OnKey('Q', false);
    EXPECT_EQ(input.value(), 0x0051u);
    input.OnKey('Q', true);
    // Toggling Shift on and off again must end at the same word.
    input.ToggleModifier(0x4);
    input.ToggleModifier(0x4);
    EXPECT_EQ(input.value(), 0x0051u);
}

TEST(WinHotkeyCtrl, QtKeysBuildTheStoredWordAndText)
{
    CWinHotkeyCtrl field;
    field.SetHotKey(0);
    EXPECT_EQ(field.text(), QStringLiteral("None"));
    int changes = 0;
    // Connected after the loading call, so only the key events are counted.
    QObject::connect(&field, &CWinHotkeyCtrl::hotKeyChanged, [&] { ++changes; });
    QTest::keyPress(&field, Qt::Key_Control);
    QTest::keyPress(&field, Qt::Key_Alt);
    QTest::keyPress(&field, Qt::Key_K);
    QTest::keyRelease(&field, Qt::Key_K);
    EXPECT_EQ(field.hotKey(), 0x034Bu);
    EXPECT_EQ(field.text(), QStringLiteral("Ctrl + Alt + K"));
    // One change each for Ctrl, Alt and K going down; releasing K alters nothing.
    EXPECT_EQ(changes, 3);

    field.SetHotKey(0);
    QTest::keyPress(&field, Qt::Key_Print);
    EXPECT_EQ(field.text(), QStringLiteral("Print Screen"));
    // Tab is a key like any other while the field has the focus.
    field.SetHotKey(0);
    QTest::keyPress(&field, Qt::Key_Tab);
    EXPECT_EQ(field.hotKey(), 0x09u);
}

// The menu's modifier entries act only on a key that is already set, so Control-key is triggered
// once before and once after F12 is chosen. The positions are fixed: three submenus, a separator
// at 3, then Win-key at 4 and Control-key at 5.
TEST(WinHotkeyCtrl, ContextMenuSetsKeysAndTogglesModifiersOfASetKey)
{
    CWinHotkeyCtrl field;
    field.SetHotKey(0);
    QMenu* menu = field.CreateKeyMenu();
    const QList<QAction*> top = menu->actions();
    ASSERT_EQ(top.size(), 8);
    // One entry for each code from 0xA6 to 0xB7, both ends included, which makes 18.
    EXPECT_EQ(top[0]->menu()->actions().size(), 0xB7 - 0xA6 + 1);
    EXPECT_EQ(top[1]->menu()->actions().size(), 7 + 9);
    EXPECT_EQ(top[2]->menu()->actions().size(), 24);
    EXPECT_TRUE(top[3]->isSeparator());

    QAction* control = top[5];
    EXPECT_EQ(control->text(), QStringLiteral("Control-key"));
    control->trigger();
    EXPECT_EQ(field.text(), QStringLiteral("None"));

    QAction* f12 = top[2]->menu()->actions()[11];
    EXPECT_EQ(f12->text(), QStringLiteral("F12"));
    f12->trigger();
    control->trigger();
    top[4]->trigger(); // Win-key
    EXPECT_EQ(field.text(), QStringLiteral("Win + Ctrl + F12"));
    // F12 is 0x70 + 11 = 0x7B, and Win with Ctrl is 0x8 | 0x2 = 0xA.
    EXPECT_EQ(field.hotKey(), 0x0A7Bu);

    // A newly built menu takes its check marks from the field's present hotkey.
    QMenu* again = field.CreateKeyMenu();
    EXPECT_TRUE(again->actions()[4]->isChecked());
    EXPECT_TRUE(again->actions()[5]->isChecked());
    EXPECT_FALSE(again->actions()[6]->isChecked());
}

} // namespace
