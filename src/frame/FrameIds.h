#pragma once

// Fixed numbers of the main frame: commands, timers, messages and hot-key ids. They are an
// interface to other instances and to the rest of the program, so they never change.

namespace cmd {
enum : int
{
    CustomiseTools = 32772,
    Settings = 32773,
    CaptureFullScreen = 32774, // ... CaptureRegion = 32778, in CaptureMode order
    CaptureRegion = 32778,
    ModeFullScreen = 32786, // ... ModeRegion = 32790
    ModeRegion = 32790,
    AutoSave = 32801,
    AutoCopy = 32802,
    IncludeCursor = 32804,
    ClearBackground = 32806,
    HelpTopics = 32807,
    SupportForum = 32808,
    HomePage = 32809,
    CheckUpdates = 32812,
    DelayedCapture = 32824,
    ToolIncludeCursor = 32825,
    ToolClearBackground = 32826,
    ToolDelayedCapture = 32827,
    ToolNativeShadow = 32828,
    NativeShadow = 32830,
    DrawToolFirst = 32910, // DrawTool = id - DrawToolFirst
    DrawToolLast = 32917,
    EffectShadow = 32919,
    EffectReflection = 32920,
    EffectOutline = 32921,
    EffectWatermark = 32922,
    EffectColorize = 32923,
    CopyImage = 32933,
    PasteImage = 32934,
    ObjSizeFirst = 32971, // ObjSize = id - ObjSizeFirst
    ObjSizeLast = 32975,
    TrayShow = 32985,
    TrayHide = 32986,
    TrayCaptureFullScreen = 32987, // ... 32991
    TrayCaptureRegion = 32991,
    AlwaysOnTop = 32996,
    CloseToTray = 32997,
    ShowTrayIcon = 32998,
    CustomToolFirst = 33047, // tool i runs as CustomToolFirst + i
    CustomToolLast = 33056,
    MinimizeToTray = 33072,
    NewSnapshot = 57600,
    Open = 57601,
    Save = 57603,
    SaveAs = 57604,
    ClearImage = 57632,
    Copy = 57634,
    Cut = 57635,
    Paste = 57637,
    Undo = 57643,
    About = 57664,
    Exit = 57665,
};
} // namespace cmd

namespace timer {
enum : int
{
    Capture = 432,
    Countdown = 433,
    AutoSave = 434,
    AutoCopy = 435,
    PaneEffects = 438,
    UpdateCheck = 1145,
    OsdHide = 1801,
};
} // namespace timer

namespace msg {
enum : int
{
    RefreshPanes = 0x5A0,
    ApplySettings = 0x5A1,
    TrayNotify = 0x5A2,
    UpdateResult = 0x5A3,
};
} // namespace msg

// Hot-key ids: CurModeHK, FullScreenHK ... RegionHK.
constexpr int kFirstHotKeyId = 196;
constexpr int kHotKeyCount = 6;
