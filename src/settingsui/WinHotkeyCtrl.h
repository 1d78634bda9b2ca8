#pragma once

#include "settingsui/HotKeyInput.h"

#include <memory>

#include <QLineEdit>

class KeyboardGrab;
class QKeyEvent;
class QMenu;

// The field in which the user presses a global hot key. While it has the focus it holds
// the whole keyboard, so Print, Super combinations and keys the desktop binds reach it
// instead of the desktop; the grab goes with the focus. Without a grab (another program
// holds the keyboard, or no X display) it takes the keys Qt hands it. The context menu
// offers keys that are awkward to press.
class CWinHotkeyCtrl : public QLineEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CWinHotkeyCtrl)

public:
    explicit CWinHotkeyCtrl(QWidget* parent = nullptr);
    ~CWinHotkeyCtrl() override;

    void SetHotKey(std::uint32_t value);
    std::uint32_t hotKey() const { return m_input.value(); }
    bool hasKeyboardGrab() const { return m_grab != nullptr; }
    // Shows the key text, or "None".
    void Refresh();
    // The menu of the context-menu key, built afresh (tests open it without a mouse).
    QMenu* CreateKeyMenu();

signals:
    void hotKeyChanged();

protected:
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnKeyEvent(QKeyEvent* event);
    void OnMenuKey(int virtualKey);

    HotKeyInput m_input;
    std::unique_ptr<KeyboardGrab> m_grab;
};

// The virtual-key code of a key event: from the X keysym when there is one, else from Qt's
// key code. 0 when the key has none.
int VirtualKeyOfEvent(const QKeyEvent& event);
