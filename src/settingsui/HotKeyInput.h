#pragma once

#include <cstdint>

// How key presses and releases build a hot key in the hot-key field. A combination is
// built by holding modifiers and pressing a key; once the key is let go, releasing the
// modifiers keeps the combination; pressing a modifier again starts a new one; a plain key
// pressed after the modifiers were let go stands alone.
class HotKeyInput
{
public:
    // Loads a stored word (key in bits 0-7, modifiers in bits 8-15) with every modifier
    // counted as already released.
    void SetHotKey(std::uint32_t value);

    // One key event by virtual-key code. True when the text should be shown again.
    bool OnKey(int virtualKey, bool up);

    // Context menu: a key entry sets the key; a modifier entry toggles its bit, only while
    // a key is set.
    void ChooseKey(int virtualKey);
    void ToggleModifier(int bit);

    int key() const { return m_key; }
    int modifiers() const { return m_modifiers; }
    // key + modifiers × 256, the stored form.
    std::uint32_t value() const { return std::uint32_t(m_modifiers << 8 | m_key); }

private:
    int m_key = 0;
    int m_modifiers = 0;
    int m_released = 0;
    bool m_keyHeld = false;
};

// The modifier bit (0x1 Alt, 0x2 Ctrl, 0x4 Shift, 0x8 Win) of a modifier key's code, else 0.
int ModifierBitOfKey(int virtualKey);
