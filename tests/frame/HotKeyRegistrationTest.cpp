/*
 * Checks that turning the hot keys on and off keeps three things in step: the keys held by the key
 * facility, the status bits stored beside each key in the settings, and the returned flag that
 * reports a failure. A setting holds the key code with its modifiers plus a registered or failed
 * bit, so a later call can tell from the settings what an earlier one did.
 */
#include "frame/HotKeyRegistration.h"

#include "frame/FrameFakes.h"

#include <gtest/gtest.h>

namespace {

TEST(RegisterHotKeys, DefaultsAllRegisterWithTheirIds)
{
    AppSettings s;
    FakeHotKeys keys;
    // False means no key failed. Ids 196 to 201 belong to the six settings, with 196 for the
    // current-mode key.
    EXPECT_FALSE(RegisterHotKeys(s, &keys, true));
    EXPECT_EQ(keys.registered, (std::map<int, int>{{196, 0x002C},
                                                   {197, 0x042C},
                                                   {198, 0x022C},
                                                   {199, 0x012C},
                                                   {200, 0x062C},
                                                   {201, 0x032C}}));
    EXPECT_EQ(s.RegionHK, 0x032Cu | HotKeyRegistered);
}

TEST(RegisterHotKeys, FailuresAreMarkedAndOthersStillWork)
{
    AppSettings s;
    s.WindowHK = 0;      // no key: neither registered nor a failure
    // Ids are registered in order, so the current-mode key gets the combination first and the
    // object key is the one marked failed.
    s.ObjectHK = 0x002C; // the same key as CurModeHK: the second one fails
    FakeHotKeys keys;
    keys.taken = {0x022C}; // another program holds Ctrl+Print Screen
    EXPECT_TRUE(RegisterHotKeys(s, &keys, true));

    EXPECT_EQ(s.CurModeHK, 0x002Cu | HotKeyRegistered);
    EXPECT_EQ(s.ApplicationHK, 0x022Cu | HotKeyFailed);
    EXPECT_EQ(s.WindowHK, 0u);
    EXPECT_EQ(s.ObjectHK, 0x002Cu | HotKeyFailed);
    EXPECT_EQ(s.RegionHK, 0x032Cu | HotKeyRegistered);
}

TEST(RegisterHotKeys, DisablingGivesBackOnlyWhatWasRegisteredAndClearsStatus)
{
    AppSettings s;
    FakeHotKeys keys;
    keys.taken = {0x042C};
    RegisterHotKeys(s, &keys, true);
    // Forgets anything given back during the enabling call, so the count below covers the
    // disabling call alone.
    keys.unregistered.clear();

    EXPECT_FALSE(RegisterHotKeys(s, &keys, false));
    EXPECT_TRUE(keys.registered.empty());
    EXPECT_EQ(keys.unregistered.size(), 6u); // the failed one had its status too
    EXPECT_EQ(s.CurModeHK, 0x002Cu);
    EXPECT_EQ(s.FullScreenHK, 0x042Cu);
}

TEST(RegisterHotKeys, ReRegisteringAfterAChangeUsesTheNewKey)
{
    AppSettings s;
    FakeHotKeys keys;
    RegisterHotKeys(s, &keys, true);
    // The status bit is carried over to the new key, as it tells the next call that id 196 is
    // still held.
    s.CurModeHK = (s.CurModeHK & HotKeyRegistered) | 0x0078; // F9
    EXPECT_FALSE(RegisterHotKeys(s, &keys, true));
    EXPECT_EQ(keys.registered[196], 0x0078);
}

TEST(RegisterHotKeys, WhereTheDesktopBindsKeysNoneIsTakenAndNoneFails)
{
    AppSettings s;
    const std::unique_ptr<HotKeys> keys = CreateDesktopBoundHotKeys();
    ASSERT_FALSE(keys->Available());
    s.CurModeHK |= HotKeyFailed; // left from an X session
    EXPECT_FALSE(RegisterHotKeys(s, keys.get(), true));
    EXPECT_EQ(s.CurModeHK, 0x002Cu) << "the key is kept, without a status";
    EXPECT_EQ(s.RegionHK, 0x032Cu);
}

TEST(RegisterHotKeys, WithoutAHotKeyFacilityEveryKeyFails)
{
    AppSettings s;
    // A null facility is accepted: enabling marks the keys as failed, and disabling then wipes
    // those marks without reporting a failure.
    EXPECT_TRUE(RegisterHotKeys(s, nullptr, true));
    EXPECT_EQ(s.CurModeHK, 0x002Cu | HotKeyFailed);
    EXPECT_FALSE(RegisterHotKeys(s, nullptr, false));
    EXPECT_EQ(s.CurModeHK, 0x002Cu);
}

} // namespace
