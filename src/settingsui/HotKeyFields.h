#pragma once

#include "app/AppSettings.h"

#include <array>

// The six hot-key words in the order of their ids (196 ...) and of the settings page.
inline constexpr std::array<DWORD AppSettings::*, 6> kHotKeyFields = {
    &AppSettings::CurModeHK, &AppSettings::FullScreenHK, &AppSettings::ApplicationHK,
    &AppSettings::WindowHK,  &AppSettings::ObjectHK,     &AppSettings::RegionHK,
};

// What each hot key does, as the error dialog and the settings page name it.
QString HotKeyDescription(int index);
