#pragma once

#include <QString>

// Names of the virtual-key codes (the stored hot-key format) as the hot-key control, its
// context menu and the hot-key error dialog show them. Codes outside 0..255 are "Unknown".
QString KeyName(int virtualKey);

// "Win + Ctrl + Alt + Shift + " prefixes for the modifier bits that are set (0x8 Win,
// 0x2 Ctrl, 0x1 Alt, 0x4 Shift, in that order), then the key's name when key is not 0.
// Empty when there is neither a key nor a modifier.
QString HotKeyText(int virtualKey, int modifiers);
