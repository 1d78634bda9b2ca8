/*
 * Converts key codes between the stored Windows numbering and X keysyms, and hot-key modifier bits
 * into an X modifier mask. Both key lookups first handle the runs that are contiguous in both
 * numberings (digits, letters, keypad digits, function keys) by offset arithmetic, then scan one
 * shared constant table for the rest. The two directions are not exact inverses, because several
 * codes can share a keysym. Nothing here keeps state or talks to the X server.
 */
#include "platform/KeyMap.h"

#include <X11/XF86keysym.h>
#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace {

struct KeyPair
{
    int vk;
    std::uint32_t keysym;
};

// The first pair of a keysym wins in the reverse direction, so the specific left/right
// modifier codes come before the generic ones.
constexpr KeyPair kPairs[] = {
    {0x08, XK_BackSpace},
    {0x09, XK_Tab},
    {0x0C, XK_Clear},
    {0x0D, XK_Return},
    {0xA0, XK_Shift_L},
    {0xA1, XK_Shift_R},
    {0xA2, XK_Control_L},
    {0xA3, XK_Control_R},
    {0xA4, XK_Alt_L},
    {0xA5, XK_Alt_R},
    {0x10, XK_Shift_L},
    {0x11, XK_Control_L},
    {0x12, XK_Alt_L},
    {0x13, XK_Pause},
    {0x14, XK_Caps_Lock},
    {0x1B, XK_Escape},
    {0x20, XK_space},
    {0x21, XK_Prior},
    {0x22, XK_Next},
    {0x23, XK_End},
    {0x24, XK_Home},
    {0x25, XK_Left},
    {0x26, XK_Up},
    {0x27, XK_Right},
    {0x28, XK_Down},
    {0x29, XK_Select},
    {0x2B, XK_Execute},
    {0x2C, XK_Print},
    {0x2D, XK_Insert},
    {0x2E, XK_Delete},
    {0x2F, XK_Help},
    {0x5B, XK_Super_L},
    {0x5C, XK_Super_R},
    {0x5D, XK_Menu},
    {0x5F, XF86XK_Sleep},
    {0x6A, XK_KP_Multiply},
    {0x6B, XK_KP_Add},
    {0x6C, XK_KP_Separator},
    {0x6D, XK_KP_Subtract},
    {0x6E, XK_KP_Decimal},
    {0x6F, XK_KP_Divide},
    {0x90, XK_Num_Lock},
    {0x91, XK_Scroll_Lock},
    {0xA6, XF86XK_Back},
    {0xA7, XF86XK_Forward},
    {0xA8, XF86XK_Refresh},
    {0xA9, XF86XK_Stop},
    {0xAA, XF86XK_Search},
    {0xAB, XF86XK_Favorites},
    {0xAC, XF86XK_HomePage},
    {0xAD, XF86XK_AudioMute},
    {0xAE, XF86XK_AudioLowerVolume},
    {0xAF, XF86XK_AudioRaiseVolume},
    {0xB0, XF86XK_AudioNext},
    {0xB1, XF86XK_AudioPrev},
    {0xB2, XF86XK_AudioStop},
    {0xB3, XF86XK_AudioPlay},
    {0xB4, XF86XK_Mail},
    {0xB5, XF86XK_AudioMedia},
    {0xB6, XF86XK_MyComputer},
    {0xB7, XF86XK_Calculator},
    {0xBA, XK_semicolon},
    {0xBB, XK_equal},
    {0xBC, XK_comma},
    {0xBD, XK_minus},
    {0xBE, XK_period},
    {0xBF, XK_slash},
    {0xC0, XK_grave},
    {0xDB, XK_bracketleft},
    {0xDC, XK_backslash},
    {0xDD, XK_bracketright},
    {0xDE, XK_apostrophe},
    {0xE2, XK_less},
};

} // namespace

// The ranges and the table hold disjoint codes, so the order of the tests does not affect the
// result. A negative or unlisted code falls through to 0.
std::uint32_t KeysymForVirtualKey(int vk)
{
    if (vk >= 0x30 && vk <= 0x39)
        return XK_0 + std::uint32_t(vk - 0x30);
    if (vk >= 0x41 && vk <= 0x5A)
        return XK_a + std::uint32_t(vk - 0x41); // the unshifted keysym sits on the keycode
    if (vk >= 0x60 && vk <= 0x69)
        return XK_KP_0 + std::uint32_t(vk - 0x60);
    // 24 keys: 0x70 gives XK_F1 and 0x87, an offset of 23, gives XK_F24.
    if (vk >= 0x70 && vk <= 0x87)
        return XK_F1 + std::uint32_t(vk - 0x70);
    for (const KeyPair& p : kPairs)
        if (p.vk == vk)
            return p.keysym;
    return 0;
}

int VirtualKeyForKeysym(std::uint32_t keysym)
{
    if (keysym >= XK_0 && keysym <= XK_9)
        return 0x30 + int(keysym - XK_0);
    if (keysym >= XK_a && keysym <= XK_z)
        return 0x41 + int(keysym - XK_a);
    // Capitals share the codes of the small letters, so XK_A gives 0x41, which KeysymForVirtualKey
    // turns into XK_a, not back into XK_A.
    if (keysym >= XK_A && keysym <= XK_Z)
        return 0x41 + int(keysym - XK_A);
    if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
        return 0x60 + int(keysym - XK_KP_0);
    if (keysym >= XK_F1 && keysym <= XK_F24)
        return 0x70 + int(keysym - XK_F1);
    // The scan stops at the first match, so table order matters: XK_Shift_L gives 0xA0, never the
    // generic 0x10 listed later.
    for (const KeyPair& p : kPairs)
        if (p.keysym == keysym)
            return p.vk;
    return 0;
}

// The bit positions differ on the two sides, so each is moved singly: Alt with Ctrl, 0x3, becomes
// 0x8 | 0x4 = 0xC. Other input bits are ignored, and lock modifiers such as Caps Lock are never
// part of the result.
std::uint16_t XModifiersForHotKey(int modifiers)
{
    constexpr std::uint16_t kShift = 1 << 0, kControl = 1 << 2, kMod1 = 1 << 3, kMod4 = 1 << 6;
    std::uint16_t mask = 0;
    if (modifiers & 0x1)
        mask |= kMod1;
    if (modifiers & 0x2)
        mask |= kControl;
    if (modifiers & 0x4)
        mask |= kShift;
    if (modifiers & 0x8)
        mask |= kMod4;
    return mask;
}
