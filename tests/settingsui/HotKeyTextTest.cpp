/*
 * Checks the readable text for hotkeys and the dialog that lists the keys whose registration
 * failed. A text is made of modifier prefixes in a fixed order followed by the key's name,
 * whatever order the keys were pressed in. The error dialog picks out the settings fields marked
 * HotKeyFailed and shows each with its description and that same text.
 */
#include "settingsui/HotKeyText.h"

#include "app/AppSettings.h"
#include "settingsui/HkErrorDlg.h"
#include "settingsui/HotKeyFields.h"

#include <QCheckBox>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

struct HotKeyCase
{
    int key;
    int modifiers;
    const char* text;
};

TEST(HotKeyText, PrefixesInWinCtrlAltShiftOrderThenKeyName)
{
    // The modifier bits are 1 Alt, 2 Ctrl, 4 Shift and 8 Win, so 0x6 reads "Ctrl + Shift + ". The
    // order of the prefixes does not follow the order of the bits.
    const HotKeyCase cases[] = {
        {0x2C, 0x6, "Ctrl + Shift + Print Screen"},
        {0x42, 0x0, "B"},
        {0x53, 0x2, "Ctrl + S"},
        {0x45, 0x8, "Win + E"},
        {0x2C, 0xF, "Win + Ctrl + Alt + Shift + Print Screen"},
        {0x00, 0x3, "Ctrl + Alt + "}, // modifiers alone keep their prefixes
        {0x00, 0x0, ""},
        {0x70, 0x1, "Alt + F1"},
        {0x87, 0x0, "F24"},
        {0x69, 0x0, "Num 9"},
        {0x30, 0x4, "Shift + 0"},
        {0xDE, 0x0, "'\""},
        {0xE2, 0x0, "<> or \\|"},
    };
    for (const HotKeyCase& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HotKeyText(c.key, c.modifiers), QString::fromUtf8(c.text));
    }
}

// Codes outside 0 to 255 must get "Unknown" as well, so 256 and -1 may not index past the table.
TEST(HotKeyText, KeyNameTableEdges)
{
    const std::pair<int, const char*> cases[] = {
        {0x00, "Unused"},  {0x0A, "Unknown"}, {0x3A, "Unknown"},         {0x40, "Unknown"},
        {0x5A, "Z"},       {0x5E, "Unknown"}, {0x88, "Unknown"},         {0x92, "OEM"},
        {0x96, "OEM"},     {0x97, "Unknown"}, {0xB7, "Start App 2"},     {0xB8, "Unknown"},
        {0xDF, "OEM"},     {0xE0, "Unknown"}, {0xE5, "IME Process key"}, {0xE8, "Unknown"},
        {0xE9, "OEM"},     {0xF5, "OEM"},     {0xFC, "Unknown"},         {0xFE, "Clear"},
        {0xFF, "Unknown"}, {256, "Unknown"},  {-1, "Unknown"},
    };
    for (const auto& [code, name] : cases) {
        SCOPED_TRACE(code);
        EXPECT_EQ(KeyName(code), QString::fromUtf8(name));
    }
}

TEST(HkErrorDlg, ListsOnlyFailedKeysInFieldOrder)
{
    AppSettings settings;
    // The status bit shares the word with the combination and must not leak into the text: 0x022C
    // still reads "Ctrl + Print Screen".
    settings.ApplicationHK = 0x022C | HotKeyFailed;
    settings.RegionHK = 0x032C | HotKeyFailed;
    settings.CurModeHK = 0x002C | HotKeyRegistered;
    CHkErrorDlg dialog(settings);

    QTreeWidget* list = dialog.list();
    // An assertion that stops the test, because the lines below use both items without checking
    // them.
    ASSERT_EQ(list->topLevelItemCount(), 2);
    // Descriptions go by field number: 2 belongs to ApplicationHK and 5 to RegionHK.
    EXPECT_EQ(list->topLevelItem(0)->text(0), HotKeyDescription(2));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Ctrl + Print Screen"));
    EXPECT_EQ(list->topLevelItem(1)->text(0), HotKeyDescription(5));
    EXPECT_EQ(list->topLevelItem(1)->text(1), QStringLiteral("Ctrl + Alt + Print Screen"));
}

TEST(HkErrorDlg, CheckBoxChangesWarningFlagAtOnceAndKeepsOtherBits)
{
    AppSettings settings;
    settings.Flags = 0x026411C4;
    CHkErrorDlg dialog(settings);
    dialog.dontShowCheck()->setChecked(true);
    // The flag is written on the toggle itself, without accept(), and the other bits must stay as
    // they were.
    EXPECT_EQ(settings.Flags, 0x026411C4u | FlagNoHotKeyWarning);
    dialog.dontShowCheck()->setChecked(false);
    EXPECT_EQ(settings.Flags, 0x026411C4u);
}

} // namespace
