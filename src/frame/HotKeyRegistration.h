#pragma once

struct AppSettings;
class HotKeys;

// Gives back every hot key that is registered (status bits 30/31 cleared) and, when
// enabled, registers each word that has a key: bit 30 on success, bit 31 on failure.
// Without a hot-key facility (hotKeys null) every key fails. True when any failed.
bool RegisterHotKeys(AppSettings& settings, HotKeys* hotKeys, bool enabled);
