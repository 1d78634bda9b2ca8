#pragma once

#include <cstdint>

// Hot keys are stored as Windows virtual-key codes with modifier bits; the X server grabs
// keysyms (through keycodes) and modifier masks. This table translates both ways.

// The X keysym for a virtual-key code; 0 when the key has no X counterpart.
std::uint32_t KeysymForVirtualKey(int virtualKey);

// The virtual-key code for a keysym (letters in either case); 0 when none.
int VirtualKeyForKeysym(std::uint32_t keysym);

// X modifier mask for the hot-key modifier bits (0x1 Alt = Mod1, 0x2 Ctrl = Control,
// 0x4 Shift = Shift, 0x8 Win = Mod4).
std::uint16_t XModifiersForHotKey(int modifiers);
