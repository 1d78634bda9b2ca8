/*
 * Turns a stream of key events into one key plus modifier bits. OnKey sorts events into modifiers
 * and ordinary keys; m_keyHeld tells whether the key is still down, and m_released remembers which
 * modifiers of the combination have been let go. Together they decide whether the next press
 * extends the combination or starts a new one.
 */
#include "settingsui/HotKeyInput.h"

namespace {

constexpr int kDelete = 0x2E;
constexpr int kCtrlAlt = 0x3;

} // namespace

// Both the side-neutral codes and the left and right ones map to the same bit.
int ModifierBitOfKey(int v)
{
    switch (v) {
    case 0x10:
    case 0xA0:
    case 0xA1:
        return 0x4;
    case 0x11:
    case 0xA2:
    case 0xA3:
        return 0x2;
    case 0x12:
    case 0xA4:
    case 0xA5:
        return 0x1;
    case 0x5B:
    case 0x5C:
        return 0x8;
    default:
        return 0;
    }
}

void HotKeyInput::SetHotKey(std::uint32_t value)
{
    m_key = int(value & 0xFF);
    m_modifiers = int((value >> 8) & 0xFF);
    m_released = m_modifiers;
    m_keyHeld = false;
}

bool HotKeyInput::OnKey(int v, bool up)
{
    if (const int bit = ModifierBitOfKey(v)) {
        if (!up) {
            // A finished combination is on show, so this modifier begins a new one.
            if (!m_keyHeld && m_key != 0) {
                m_key = 0;
                m_modifiers = 0;
                m_released = 0;
            }
            m_released &= ~bit;
        } else if (m_modifiers & bit) {
            m_released |= bit;
        }
        // Only releases get here with a finished combination, and they must leave it intact.
        if (!m_keyHeld && m_key != 0)
            return false;
        if (!up) {
            // Auto-repeat of a held modifier changes nothing.
            if (m_modifiers & bit)
                return false;
            m_modifiers |= bit;
        } else {
            m_modifiers &= ~bit;
        }
        return true;
    }
    // Ctrl+Alt+Del empties the field, as far as the desktop lets it through.
    if (v == kDelete && m_modifiers == kCtrlAlt) {
        m_key = 0;
        m_modifiers = 0;
        m_released = 0;
        m_keyHeld = false;
        return true;
    }
    if (up) {
        if (v == m_key)
            m_keyHeld = false;
        return false;
    }
    if (!m_keyHeld) {
        // One released modifier drops them all: after Ctrl+A with both let go, B gives plain B;
        // with Ctrl still down it gives Ctrl+B.
        if (m_modifiers & m_released) {
            m_modifiers = 0;
            m_released = 0;
        }
        m_key = v;
        m_keyHeld = true;
    }
    return true;
}

void HotKeyInput::ChooseKey(int virtualKey)
{
    m_key = virtualKey & 0xFF;
    // No physical key is down, so the next key press may replace this one.
    m_keyHeld = false;
}

void HotKeyInput::ToggleModifier(int bit)
{
    if (m_key == 0)
        return;
    m_modifiers ^= bit;
    if (m_modifiers & bit)
        m_released |= bit;
}
