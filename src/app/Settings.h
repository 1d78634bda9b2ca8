#pragma once

#include "app/AppSettings.h"

#include <array>
#include <cstdint>

#include <QStringView>

class RegStore;
struct SettingsEnvironment;

// The settings key and its custom-tools sub-key.
inline constexpr char16_t kSettingsKey[] = u"Software\\Orlenwick\\Vellumo\\4.0";
inline constexpr char16_t kToolsKey[] = u"Software\\Orlenwick\\Vellumo\\4.0\\Tools";

// The titles that mark the two built-in tools.
inline constexpr char16_t kSaveToDesktopTitle[] = u"Save to Desktop";
inline constexpr char16_t kEditInPaintTitle[] = u"Edit in Paint";

// Tool marks in SaveAlpha, set at every load.
enum ToolMark : DWORD
{
    ToolMarkEditInPaint = 0x20000000u,
    ToolMarkSaveToDesktop = 0x40000000u,
};

inline constexpr int kMaxLoadedTools = 10;

// The advanced capture values that suit one desktop generation.
struct CaptureTemplate
{
    const char* name;
    DWORD flagsCap;
    int margins[8]; // FixLeft ... FixBottom, FixDlgLeft ... FixDlgBottom
    int roundX;
    int roundY;
};
extern const std::array<CaptureTemplate, 4> kCaptureTemplates;

// What the record holds before anything is loaded: what a second instance sees.
void InitConstructionDefaults(AppSettings& settings, const SettingsEnvironment& env);

// The two tools made when the store has none.
QList<CUSTOMTOOL_DATA> DefaultCustomTools(const SettingsEnvironment& env);

// Fills the record from the store, value by value falling back to defaults. Never fails.
void LoadSettings(AppSettings& settings, const RegStore& store, const SettingsEnvironment& env);

// Updates the log-on entry, writes every field and the tools into the store and saves it.
// False when the store's file could not be written (the old file is then kept).
bool SaveSettings(const AppSettings& settings, RegStore& store, const SettingsEnvironment& env);

// Brings every numeric field into the range its settings page allows, or where no page
// limits it, into one that keeps the effect and window arithmetic inside 32 bits and every
// canvas within the picture size limit. LoadSettings applies it; values set from outside
// (another instance) go through ClampedSetting.
void ClampSettings(AppSettings& settings);

// The value a stored value of this name may take: value brought into the name's range
// (for a choice such as StartMode, a value outside it gives the default). Names without a
// range give value unchanged, cut to 32 bits.
std::int64_t ClampedSetting(QStringView name, std::int64_t value);

// Unless Flags bit 15 keeps the stored values, copies the platform's template into the
// advanced capture fields.
void ApplyCaptureTemplate(AppSettings& settings);
