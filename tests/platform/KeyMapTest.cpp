/*
 * Checks the lookups between virtual key codes and X11 keysyms in both directions, and the
 * translation of hotkey modifier bits into X modifier masks. Fixed pairs pin down known keys, and
 * a sweep over codes 0 to 255 checks that the two lookups agree. In both directions 0 is the
 * answer for "no mapping".
 */
#include "platform/KeyMap.h"

#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

namespace {

TEST(KeyMap, KnownKeysBothWays)
{
    const std::pair<int, std::uint32_t> cases[] = {
        {0x2C, XK_Print},   {0x41, XK_a},       {0x5A, XK_z},         {0x30, XK_0},
        {0x70, XK_F1},      {0x87, XK_F24},     {0x60, XK_KP_0},      {0x0D, XK_Return},
        {0xA0, XK_Shift_L}, {0x5B, XK_Super_L}, {0xBA, XK_semicolon}, {0x13, XK_Pause},
    };
    for (const auto& [vk, keysym] : cases) {
        SCOPED_TRACE(vk);
        EXPECT_EQ(KeysymForVirtualKey(vk), keysym);
        EXPECT_EQ(VirtualKeyForKeysym(keysym), vk);
    }
}

TEST(KeyMap, EveryMappedKeyComesBackOrSharesItsKeysymWithAnEarlierCode)
{
    // Two codes may share a keysym, so keysyms are compared, not codes: 0x10 gives XK_Shift_L,
    // which comes back as 0xA0.
    for (int vk = 0; vk < 256; ++vk) {
        const std::uint32_t keysym = KeysymForVirtualKey(vk);
        if (keysym == 0)
            continue;
        SCOPED_TRACE(vk);
        const int back = VirtualKeyForKeysym(keysym);
        ASSERT_NE(back, 0);
        EXPECT_EQ(KeysymForVirtualKey(back), keysym);
    }
}

TEST(KeyMap, GenericModifierKeysUseTheLeftKeyAndUppercaseLettersMapToo)
{
    EXPECT_EQ(KeysymForVirtualKey(0x10), std::uint32_t(XK_Shift_L));
    EXPECT_EQ(KeysymForVirtualKey(0x11), std::uint32_t(XK_Control_L));
    EXPECT_EQ(VirtualKeyForKeysym(XK_Q), 0x51);
    EXPECT_EQ(KeysymForVirtualKey(0x00), 0u);
    EXPECT_EQ(KeysymForVirtualKey(0x07), 0u);
    EXPECT_EQ(VirtualKeyForKeysym(0xFFFFFF), 0);
}

TEST(KeyMap, ModifierBits)
{
    const std::pair<int, std::uint16_t> cases[] = {
        {0x0, 0}, {0x1, 0x08}, {0x2, 0x04}, {0x4, 0x01}, {0x8, 0x40}, {0x3, 0x0C}, {0xF, 0x4D},
    };
    // The bits add up independently: 0x3 gives 0x08 | 0x04 = 0x0C.
    for (const auto& [mods, mask] : cases) {
        SCOPED_TRACE(mods);
        EXPECT_EQ(XModifiersForHotKey(mods), mask);
    }
}

} // namespace
