/*
 * Brings the platform's hot keys in line with the words in the settings, recording each outcome in
 * the word itself.
 */
#include "frame/HotKeyRegistration.h"

#include "app/AppSettings.h"
#include "command/CommandIds.h"
#include "platform/HotKeys.h"
#include "settingsui/HotKeyFields.h"

bool RegisterHotKeys(AppSettings& settings, HotKeys* hotKeys, bool enabled)
{
    constexpr DWORD kStatus = HotKeyRegistered | HotKeyFailed;
    bool anyFailed = false;
    for (std::size_t i = 0; i < kHotKeyFields.size(); ++i) {
        DWORD& word = settings.*kHotKeyFields[i];
        const int id = hotkey::First + int(i);
        // The status bits left by the previous call tell whether there is something to give back,
        // so they are read before being cleared.
        if ((word & kStatus) && hotKeys)
            hotKeys->Unregister(id);
        word &= ~kStatus;
        if (!enabled || (hotKeys && !hotKeys->Available()))
            continue;
        const int key = int(word & 0xFF);
        if (key == 0)
            continue;
        // The low byte is the key, the next one the modifiers.
        if (hotKeys && hotKeys->Register(id, key, int((word >> 8) & 0xFF))) {
            word |= HotKeyRegistered;
        } else {
            word |= HotKeyFailed;
            anyFailed = true;
        }
    }
    return anyFailed;
}
