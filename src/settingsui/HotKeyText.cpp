/*
 * Turns virtual-key codes and modifier bits into display text. A 256-entry table is built on the
 * first KeyName call from the single names, the OEM ranges and the computed runs, and later calls
 * only index it. HotKeyText puts the modifier prefixes in front of that name.
 */
#include "settingsui/HotKeyText.h"

#include "app/AppSettings.h"

#include <array>

namespace {

// Both ends are included, so a single code has first equal to last.
struct CodeRange
{
    int first;
    int last;
};

// Single names; the numbered runs (digits, letters, Num and F keys) come from BuildTable.
struct NamedKey
{
    int code;
    const char* name;
};

// The codes index the table without a check, so they must stay within 0 to 255. Names need not be
// unique: 0x0C and 0xFE are both "Clear", so a name cannot be mapped back to a code.
constexpr NamedKey kNames[] = {
    {0x00, "Unused"},
    {0x01, "Left mouse button"},
    {0x02, "Right mouse button"},
    {0x03, "Control-break"},
    {0x04, "Middle mouse button"},
    {0x05, "X1 mouse button"},
    {0x06, "X2 mouse button"},
    {0x07, "Undefined"},
    {0x08, "Backspace"},
    {0x09, "Tab"},
    {0x0C, "Clear"},
    {0x0D, "Enter"},
    {0x10, "Shift"},
    {0x11, "Control"},
    {0x12, "Alt"},
    {0x13, "Pause"},
    {0x14, "Caps Lock"},
    {0x15, "IME Kana mode"},
    {0x17, "IME Junja mode"},
    {0x18, "IME final mode"},
    {0x19, "IME Hanja mode"},
    {0x1B, "Esc"},
    {0x1C, "IME convert"},
    {0x1D, "IME nonconvert"},
    {0x1E, "IME accept"},
    {0x1F, "IME mode change"},
    {0x20, "Space"},
    {0x21, "Page Up"},
    {0x22, "Page Down"},
    {0x23, "End"},
    {0x24, "Home"},
    {0x25, "Left Arrow"},
    {0x26, "Up Arrow"},
    {0x27, "Right Arrow"},
    {0x28, "Down Arrow"},
    {0x29, "Select"},
    {0x2A, "Print"},
    {0x2B, "Execute"},
    {0x2C, "Print Screen"},
    {0x2D, "Ins"},
    {0x2E, "Del"},
    {0x2F, "Help"},
    {0x5B, "Left Win"},
    {0x5C, "Right Win"},
    {0x5D, "App"},
    {0x5F, "Sleep"},
    {0x6A, "Mul"},
    {0x6B, "Add"},
    {0x6C, "Separator"},
    {0x6D, "Sub"},
    {0x6E, "Decimal"},
    {0x6F, "Div"},
    {0x90, "Num Lock"},
    {0x91, "Scroll Lock"},
    {0xA0, "Left Shift"},
    {0xA1, "Right Shift"},
    {0xA2, "Left Control"},
    {0xA3, "Right Control"},
    {0xA4, "Left Alt"},
    {0xA5, "Right Alt"},
    {0xA6, "Browser Back"},
    {0xA7, "Browser Forward"},
    {0xA8, "Browser Refresh"},
    {0xA9, "Browser Stop"},
    {0xAA, "Browser Search"},
    {0xAB, "Browser Favorites"},
    {0xAC, "Browser Home"},
    {0xAD, "Volume Mute"},
    {0xAE, "Volume Down"},
    {0xAF, "Volume Up"},
    {0xB0, "Next Track"},
    {0xB1, "Previous Track"},
    {0xB2, "Stop Media"},
    {0xB3, "Play/Pause Media"},
    {0xB4, "Start Mail"},
    {0xB5, "Select Media"},
    {0xB6, "Start App 1"},
    {0xB7, "Start App 2"},
    {0xBA, ";:"},
    {0xBB, "=+"},
    {0xBC, "),<"},
    {0xBD, "-_"},
    {0xBE, ".>"},
    {0xBF, "/?"},
    {0xC0, "`~"},
    {0xDB, "[{"},
    {0xDC, "\\|"},
    {0xDD, "]}"},
    {0xDE, "'\""},
    {0xE2, "<> or \\|"},
    {0xE5, "IME Process key"},
    {0xE7, "VK_PACKET"},
    {0xF6, "Attn"},
    {0xF7, "CrSel"},
    {0xF8, "ExSel"},
    {0xF9, "Erase EOF"},
    {0xFA, "Play"},
    {0xFB, "Zoom"},
    {0xFD, "PA1"},
    {0xFE, "Clear"},
};

// These codes share the label "OEM" and do not overlap kNames; an overlap would replace the
// specific name, because the ranges are written later.
constexpr CodeRange kOemRanges[] = {
    {0x92, 0x96}, {0xDF, 0xDF}, {0xE1, 0xE1}, {0xE3, 0xE4}, {0xE6, 0xE6}, {0xE9, 0xF5},
};

// Fills the table with "Unknown" first, so codes that no later pass covers keep that text. The
// passes after it touch separate codes, but the fill has to stay in front.
std::array<QString, 256> BuildTable()
{
    std::array<QString, 256> table;
    table.fill(QStringLiteral("Unknown"));
    for (const NamedKey& k : kNames)
        table[std::size_t(k.code)] = QString::fromUtf8(k.name);
    for (const CodeRange& r : kOemRanges)
        for (int c = r.first; c <= r.last; ++c)
            table[std::size_t(c)] = QStringLiteral("OEM");
    // Digits and number-pad digits run in parallel: i = 5 sets 0x35 to "5" and 0x65 to "Num 5".
    for (int i = 0; i <= 9; ++i) {
        table[std::size_t(0x30 + i)] = QString::number(i);
        table[std::size_t(0x60 + i)] = QStringLiteral("Num %1").arg(i);
    }
    for (int i = 0; i < 26; ++i)
        table[std::size_t(0x41 + i)] = QString(QChar(u'A' + i));
    // F keys count from 1 while the codes start at 0x70, so 0x74 becomes "F5" and the last one,
    // 0x87, "F24".
    for (int i = 0; i < 24; ++i)
        table[std::size_t(0x70 + i)] = QStringLiteral("F%1").arg(i + 1);
    return table;
}

} // namespace

QString KeyName(int virtualKey)
{
    // Built once; initialization of a function-local static is thread-safe in C++.
    static const std::array<QString, 256> table = BuildTable();
    if (virtualKey < 0 || virtualKey > 255)
        return QStringLiteral("Unknown");
    return table[std::size_t(virtualKey)];
}

// Key 0x41 with modifiers 0x3 gives "Ctrl + Alt + A". With key 0 the trailing " + " stays, so a
// combination still being typed reads "Ctrl + ".
QString HotKeyText(int virtualKey, int modifiers)
{
    QString text;
    if (modifiers & HotKeyModWin)
        text += QStringLiteral("Win + ");
    if (modifiers & HotKeyModCtrl)
        text += QStringLiteral("Ctrl + ");
    if (modifiers & HotKeyModAlt)
        text += QStringLiteral("Alt + ");
    if (modifiers & HotKeyModShift)
        text += QStringLiteral("Shift + ");
    // Code 0 means no key here, so its table name "Unused" does not appear in the text.
    if (virtualKey != 0)
        text += KeyName(virtualKey);
    return text;
}
