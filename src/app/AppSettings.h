#pragma once

#include "imaging/EffectSettings.h"
#include "imaging/Rect.h"

#include <QList>
#include <QString>

// One custom tool as the store and the Tools menu know it.
struct CUSTOMTOOL_DATA
{
    DWORD flags = 0;       // bit 0 minimise after start, bit 1 save without asking
    DWORD saveOptions = 0; // save options word; bits 29/30 mark the built-in tools
    DWORD saveFormat = 3;  // 1 BMP, 2 JPEG, 3 PNG, 4 GIF, 5 TIFF
    QString title;
    QString exePath;
    QString parameters;
    QString saveDir;
    QString saveName;

    bool operator==(const CUSTOMTOOL_DATA&) const = default;
};

// Flags bits.
enum AppFlag : DWORD
{
    FlagRunAtLogOn = 1u << 0,
    FlagCheckUpdates = 1u << 1,
    FlagAlwaysShowTrayIcon = 1u << 2,
    FlagMinimizeToTray = 1u << 3,
    FlagCloseToTray = 1u << 4,
    FlagTopmost = 1u << 5,
    FlagPlaySound = 1u << 6,
    FlagIncludeCursor = 1u << 7,
    FlagClearBehindTranslucent = 1u << 8,
    FlagNativeShadow = 1u << 9,
    FlagDelayedCapture = 1u << 10,
    FlagNoCountdown = 1u << 11,
    FlagHotKeysEnabled = 1u << 12,
    FlagNoHotKeyWarning = 1u << 13,
    FlagUseStoredAdvanced = 1u << 15,
    FlagAutoCopy = 1u << 16,
    FlagAutoSave = 1u << 17,
    FlagAutoSaveNoAsk = 1u << 18,
    FlagKeepHiddenOnAuto = 1u << 19,
    FlagRunOnSave = 1u << 20,
    FlagCaptureAtStart = 1u << 21,
    FlagRememberWindow = 1u << 22,
    FlagAskSaveOnQuit = 1u << 23,
    FlagWasMaximized = 1u << 24,
    FlagCopyWithAlpha = 1u << 25,
};

// Flags2 bits: options of this platform that the first word has no room for.
enum AppFlag2 : DWORD
{
    // Window and Application captures take each window's own pixels even where other
    // windows cover it.
    Flag2CaptureCovered = 1u << 0,
};

// Save options word (AutoFlags, the custom tools' SaveAlpha).
enum SaveOptionBit : DWORD
{
    SaveOptionQualityMask = 0xFF,
    SaveOptionKeepAlpha = 1u << 24,
};

// Defaults bits beyond the five effect bits.
enum DefaultsBit : DWORD
{
    DefaultsResetEachSnapshot = 0x40000000u,
    DefaultsRememberLast = 0x80000000u,
};

// Hot-key word: virtual-key code in bits 0-7, modifiers in bits 8-15; run-time status.
enum HotKeyBit : DWORD
{
    HotKeyModAlt = 0x01,
    HotKeyModCtrl = 0x02,
    HotKeyModShift = 0x04,
    HotKeyModWin = 0x08,
    HotKeyRegistered = 1u << 30,
    HotKeyFailed = 1u << 31,
};

enum class CaptureMode : int
{
    FullScreen = 0,
    Application = 1,
    Window = 2,
    Object = 3,
    Region = 4,
};

// The platform predicates. On this platform every one holds (a current desktop).
struct PlatformLevel
{
    bool xpOrLater = true;
    bool vistaOrLater = true;
    bool win7OrLater = true;
    bool win8OrLater = true;

    int templateIndex() const { return win8OrLater ? 3 : win7OrLater ? 2 : vistaOrLater ? 1 : 0; }
};

// Drawing-object defaults that the store loads and saves for the drawing subsystem.
struct ObjectDefaultValues
{
    COLORREF ObjColor = 0x0000FF;
    DWORD ObjSize = 2;
    DWORD DrawTool = 6;
};

// The settings record. Field names are the names of the stored values. The defaults here
// are those of a record that was never loaded (what a second instance sees).
struct AppSettings : EffectSettings
{
    DWORD Flags = 0x026411C4;
    DWORD Flags2 = 0;
    // Non-zero: a desktop notification tells of a snapshot saved or copied out of sight.
    DWORD Notifications = 1;
    DWORD Delay = 500;
    int AdvTemplate = 0;
    DWORD FlagsCap = 0;
    int FixLeft = 0;
    int FixTop = 0;
    int FixRight = 0;
    int FixBottom = 0;
    int FixDlgLeft = 0;
    int FixDlgTop = 0;
    int FixDlgRight = 0;
    int FixDlgBottom = 0;
    int FixRoundX = 13;
    int FixRoundY = 13;
    DWORD CurModeHK = 0x002C;
    DWORD FullScreenHK = 0x042C;
    DWORD ApplicationHK = 0x022C;
    DWORD WindowHK = 0x012C;
    DWORD ObjectHK = 0x062C;
    DWORD RegionHK = 0x032C;
    int StartMode = 0;
    DWORD Defaults = 1;
    int TimerOsd = 5;
    DWORD RcFlags = 0x00800000;
    int RcPosX = 0;
    int RcPosY = 0;
    int RcSizeX = 320;
    int RcSizeY = 240;
    // EffectSettings fields (BgColor ... ClrEffect) come from the base.
    Rect mainRect; // MainPosX/MainPosY/MainWidth/MainHeight, restored-state rectangle
    int PaneWidth = 0;
    int SettPage = 0;
    DWORD AutoFlags = 0x55;
    int AutoFormat = 3;
    QString AutoName = QStringLiteral("sshot-%NUM%");
    QString AutoDir;
    QString LastSaveDir; // run time only
    // Only run when the user enables Flags bit 20; optimises the saved PNG in place.
    QString RunOnSave = QStringLiteral("optipng -quiet \"%IMGPATH%\"");
    QList<CUSTOMTOOL_DATA> tools;

    ObjectDefaultValues objectDefaults;
    PlatformLevel platform;

    EffectSettings& effectSettings() { return *this; }
    const EffectSettings& effectSettings() const { return *this; }
};
