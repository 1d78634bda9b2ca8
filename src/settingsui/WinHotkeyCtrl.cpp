/*
 * Turns key presses and menu choices into a hot-key value held by m_input and shows that value as
 * text. Key events arrive in event, are translated to virtual-key codes and passed to m_input; the
 * context menu feeds the same object through OnMenuKey. Both paths compare the value before and
 * after and emit hotKeyChanged on a difference, whereas SetHotKey redraws without a signal. The
 * keyboard grab in m_grab is taken when focus arrives and dropped on focus loss or hiding.
 */
#include "settingsui/WinHotkeyCtrl.h"

#include "platform/KeyMap.h"
#include "platform/KeyboardGrab.h"
#include "settingsui/HotKeyText.h"

#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>

namespace {

struct QtKeyCode
{
    int qtKey;
    int virtualKey;
};

// Keys whose Qt code differs from the virtual-key code; letters and digits match.
constexpr QtKeyCode kQtKeys[] = {
    {Qt::Key_Backspace, 0x08},  {Qt::Key_Tab, 0x09},   {Qt::Key_Return, 0x0D},
    {Qt::Key_Enter, 0x0D},      {Qt::Key_Shift, 0x10}, {Qt::Key_Control, 0x11},
    {Qt::Key_Alt, 0x12},        {Qt::Key_Pause, 0x13}, {Qt::Key_CapsLock, 0x14},
    {Qt::Key_Escape, 0x1B},     {Qt::Key_Space, 0x20}, {Qt::Key_PageUp, 0x21},
    {Qt::Key_PageDown, 0x22},   {Qt::Key_End, 0x23},   {Qt::Key_Home, 0x24},
    {Qt::Key_Left, 0x25},       {Qt::Key_Up, 0x26},    {Qt::Key_Right, 0x27},
    {Qt::Key_Down, 0x28},       {Qt::Key_Print, 0x2C}, {Qt::Key_Insert, 0x2D},
    {Qt::Key_Delete, 0x2E},     {Qt::Key_Meta, 0x5B},  {Qt::Key_Super_L, 0x5B},
    {Qt::Key_Super_R, 0x5C},    {Qt::Key_Menu, 0x5D},  {Qt::Key_NumLock, 0x90},
    {Qt::Key_ScrollLock, 0x91},
};

constexpr int kWinKey = 0x5B;
constexpr int kControlKey = 0x11;
constexpr int kShiftKey = 0x10;
constexpr int kAltKey = 0x12;

} // namespace

int VirtualKeyOfEvent(const QKeyEvent& event)
{
    if (event.nativeVirtualKey() != 0) {
        // A keysym without a mapping does not end the search; the Qt key code below gets its turn.
        if (const int vk = VirtualKeyForKeysym(event.nativeVirtualKey()))
            return vk;
    }
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return key;
    // Function keys are consecutive in both numberings, so F5 becomes 0x70 + 4 = 0x74 and F24
    // becomes 0x87.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return 0x70 + (key - Qt::Key_F1);
    for (const QtKeyCode& k : kQtKeys) {
        if (k.qtKey == key)
            return k.virtualKey;
    }
    return 0;
}

CWinHotkeyCtrl::CWinHotkeyCtrl(QWidget* parent) : QLineEdit(parent)
{
    setReadOnly(true);
    // The field shows keys, not an editing position; an I-beam would invite typing.
    setCursor(Qt::ArrowCursor);
    // The default policy routes right clicks and the menu key to contextMenuEvent.
    setContextMenuPolicy(Qt::DefaultContextMenu);
    Refresh();
}

CWinHotkeyCtrl::~CWinHotkeyCtrl() = default;

void CWinHotkeyCtrl::SetHotKey(std::uint32_t value)
{
    m_input.SetHotKey(value);
    Refresh();
}

void CWinHotkeyCtrl::Refresh()
{
    const QString text = HotKeyText(m_input.key(), m_input.modifiers());
    setText(text.isEmpty() ? QStringLiteral("None") : text);
    // Puts the cursor behind the text without selecting it, so the end of a long combination stays
    // in view.
    end(false);
}

bool CWinHotkeyCtrl::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::ShortcutOverride:
        // Every key belongs to the field while it has the focus, shortcuts included.
        e->accept();
        // Once the override is accepted, Qt delivers the key as an ordinary KeyPress instead of
        // firing a matching shortcut.
        return true;
    // Caught here and not in keyPressEvent because QWidget::event would first use Tab and Backtab
    // to move the focus.
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        OnKeyEvent(static_cast<QKeyEvent*>(e));
        return true;
    default:
        return QLineEdit::event(e);
    }
}

void CWinHotkeyCtrl::OnKeyEvent(QKeyEvent* e)
{
    e->accept();
    const int vk = VirtualKeyOfEvent(*e);
    if (vk == 0)
        return;
    // The result of OnKey decides about redrawing, the comparison about the signal, so a key event
    // that leaves the value as it was stays silent to listeners.
    const std::uint32_t before = m_input.value();
    if (m_input.OnKey(vk, e->type() == QEvent::KeyRelease))
        Refresh();
    if (m_input.value() != before)
        emit hotKeyChanged();
}

void CWinHotkeyCtrl::focusInEvent(QFocusEvent* e)
{
    // The old grab has to go first: assigning directly would request the new one while the old one
    // still held the keyboard.
    m_grab.reset();
    // winId would force a native window into being, so the grab is tried only when the top-level
    // window already has one.
    if (QWidget* top = window(); top && top->windowHandle())
        m_grab = grabKeyboardOnQtConnection(WindowId(top->winId()));
    QLineEdit::focusInEvent(e);
}

void CWinHotkeyCtrl::focusOutEvent(QFocusEvent* e)
{
    m_grab.reset();
    QLineEdit::focusOutEvent(e);
}

void CWinHotkeyCtrl::hideEvent(QHideEvent* e)
{
    // The grab holds the keyboard away from other programs, so its release on hiding does not wait
    // for a focus-out event.
    m_grab.reset();
    QLineEdit::hideEvent(e);
}

QMenu* CWinHotkeyCtrl::CreateKeyMenu()
{
    auto* menu = new QMenu(this);
    // Ranges include both ends: {0x2D, 0x2E} adds two entries. Single keys are given as ranges of
    // one, which lets the list set its own order.
    const auto addKeys = [this](QMenu* keys, std::initializer_list<std::pair<int, int>> ranges) {
        for (auto [first, last] : ranges) {
            for (int vk = first; vk <= last; ++vk) {
                // vk is captured by value because the loop variable is gone by the time the entry
                // is chosen.
                connect(keys->addAction(KeyName(vk)), &QAction::triggered, this,
                        [this, vk] { OnMenuKey(vk); });
            }
        }
    };
    addKeys(menu->addMenu(tr("Multimedia")), {{0xA6, 0xB7}});
    addKeys(menu->addMenu(tr("Standard")), {{0x0D, 0x0D},
                                            {0x1B, 0x1B},
                                            {0x09, 0x09},
                                            {0x14, 0x14},
                                            {0x08, 0x08},
                                            {0x2D, 0x2E},
                                            {0x20, 0x28}});
    // 0x70 to 0x87 gives 24 entries, the same span VirtualKeyOfEvent uses for F1 to F24.
    addKeys(menu->addMenu(tr("Functionality")), {{0x70, 0x87}});
    menu->addSeparator();
    const std::pair<const char*, int> modifiers[] = {{"Win-key", kWinKey},
                                                     {"Control-key", kControlKey},
                                                     {"Shift-key", kShiftKey},
                                                     {"Alt-key", kAltKey}};
    for (const auto& modifier : modifiers) {
        const int vk = modifier.second;
        QAction* action = menu->addAction(QString::fromLatin1(modifier.first));
        action->setCheckable(true);
        // The check marks are a snapshot of the modifiers at this moment, which is why the menu is
        // built again for each opening.
        action->setChecked(m_input.modifiers() & ModifierBitOfKey(vk));
        connect(action, &QAction::triggered, this, [this, vk] { OnMenuKey(vk); });
    }
    return menu;
}

void CWinHotkeyCtrl::OnMenuKey(int vk)
{
    const std::uint32_t before = m_input.value();
    // A modifier key has a nonzero bit and is switched on or off; another key goes to ChooseKey.
    if (const int bit = ModifierBitOfKey(vk))
        m_input.ToggleModifier(bit);
    else
        m_input.ChooseKey(vk);
    Refresh();
    // Leaves the field ready for key presses after a menu choice; focus arriving also takes the
    // grab through focusInEvent.
    setFocus(Qt::OtherFocusReason);
    if (m_input.value() != before)
        emit hotKeyChanged();
}

void CWinHotkeyCtrl::contextMenuEvent(QContextMenuEvent* e)
{
    QMenu* menu = CreateKeyMenu();
    // The menu is a child of the field, so without this a closed menu would stay in memory until
    // the field itself is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Right-aligned at the click, as the field's own menu.
    QPoint at = e->globalPos();
    at.rx() -= menu->sizeHint().width();
    menu->popup(at);
}
