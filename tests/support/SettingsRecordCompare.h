/*
 * Checks two settings records through a local macro that makes one EXPECT_EQ per listed field.
 * EXPECT_EQ does not end the test, so a single call reports all the listed fields that differ. The
 * list is kept by hand: a field added to AppSettings is compared only once it has a line here.
 */
#pragma once

#include "app/AppSettings.h"

#include <gtest/gtest.h>

// Compares every stored field of two records, naming each field that differs.
inline void ExpectSameRecord(const AppSettings& expected, const AppSettings& actual)
{
// #f turns the field's name into text: Delay gives EXPECT_EQ(expected.Delay, actual.Delay) <<
// "Delay". The macro is undefined after the list so that it does not leak into the including
// files.
#define VELLUMO_FIELD(f) EXPECT_EQ(expected.f, actual.f) << #f
    // Failures carry the line of the field here, not the caller's.
    VELLUMO_FIELD(Flags);
    VELLUMO_FIELD(Flags2);
    VELLUMO_FIELD(Delay);
    VELLUMO_FIELD(AdvTemplate);
    VELLUMO_FIELD(FlagsCap);
    VELLUMO_FIELD(FixLeft);
    VELLUMO_FIELD(FixTop);
    VELLUMO_FIELD(FixRight);
    VELLUMO_FIELD(FixBottom);
    VELLUMO_FIELD(FixDlgLeft);
    VELLUMO_FIELD(FixDlgTop);
    VELLUMO_FIELD(FixDlgRight);
    VELLUMO_FIELD(FixDlgBottom);
    VELLUMO_FIELD(FixRoundX);
    VELLUMO_FIELD(FixRoundY);
    VELLUMO_FIELD(CurModeHK);
    VELLUMO_FIELD(FullScreenHK);
    VELLUMO_FIELD(ApplicationHK);
    VELLUMO_FIELD(WindowHK);
    VELLUMO_FIELD(ObjectHK);
    VELLUMO_FIELD(RegionHK);
    VELLUMO_FIELD(StartMode);
    VELLUMO_FIELD(Defaults);
    VELLUMO_FIELD(TimerOsd);
    VELLUMO_FIELD(BgColor);
    VELLUMO_FIELD(Effects);
    VELLUMO_FIELD(ShColor);
    VELLUMO_FIELD(ShDistance);
    VELLUMO_FIELD(ShSize);
    VELLUMO_FIELD(ShAngle);
    VELLUMO_FIELD(ShOpacity);
    VELLUMO_FIELD(OutColor);
    VELLUMO_FIELD(Outline);
    VELLUMO_FIELD(ReflPixels);
    VELLUMO_FIELD(ReflPercent);
    VELLUMO_FIELD(ReflOffset);
    VELLUMO_FIELD(ReflOpacity);
    VELLUMO_FIELD(StFlags);
    VELLUMO_FIELD(StFile);
    VELLUMO_FIELD(StText);
    VELLUMO_FIELD(StTextFont);
    VELLUMO_FIELD(StTextSize);
    VELLUMO_FIELD(StTextStyle);
    VELLUMO_FIELD(StTextColor);
    VELLUMO_FIELD(StOpacity);
    VELLUMO_FIELD(StOffsetX);
    VELLUMO_FIELD(StOffsetY);
    VELLUMO_FIELD(ClrEffect);
    VELLUMO_FIELD(SettPage);
    VELLUMO_FIELD(AutoFlags);
    VELLUMO_FIELD(AutoFormat);
    VELLUMO_FIELD(AutoName);
    VELLUMO_FIELD(AutoDir);
    VELLUMO_FIELD(RunOnSave);
#undef VELLUMO_FIELD
}
