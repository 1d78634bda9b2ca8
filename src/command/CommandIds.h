#pragma once

#include <cstdint>

// Every fixed number of the program: commands, timers, messages, hot-key and control ids.
// They are an interface to other instances, to the settings file and between the layers,
// so each is defined here once and never changes.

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
    // The options tool bar's copies of the four capture options above.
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
    // The snapshot editor: tools from the pane's tool bar, objects, arrangement, nudges.
    PaneToolFirst = 32871, // DrawTool = id - PaneToolFirst
    PaneToolLast = 32878,
    SelectAll = 32905,
    DeleteObjects = 32908,
    BringToFront = 32935,
    SendToBack = 32936,
    BringForward = 32937,
    SendBackward = 32938,
    ObjectProperties = 32976,
    SelectShapes = 33042,
    SelectTexts = 33043,
    SelectPictures = 33044,
    NudgeFirst = 33087, // Up, Down, Left, Right; then with Ctrl, Shift, Ctrl+Shift
    NudgeLast = 33102,
    Redo = 57644,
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
    // The snapshot pane's colorize filters and the saved-file operations.
    FilterFirst = 32880, // Grayscale, Darken, Lighten, Sepia, Invert, Blur only
    FilterLast = 32885,
    OpenFileLocation = 33073,
    CopyFilePath = 33074,
    DeleteSavedFile = 33075,
    RenameSavedFile = 33076,
};
} // namespace cmd

namespace timer {
enum : int
{
    Capture = 432,   // the capture after the wait
    Countdown = 433, // countdown tick, 1 s
    AutoSave = 434,  // one-shot
    AutoCopy = 435,  // one-shot
    PaneEffects = 438,
    UpdateCheck = 1145,
    OsdHide = 1801,
    ViewRebuild = 856, // the view's scaled copy, after a size change
};
} // namespace timer

namespace msg {
// Posted to the main frame.
enum : int
{
    RefreshPanes = 0x5A0,
    ApplySettings = 0x5A1,
    TrayNotify = 0x5A2,
    UpdateResult = 0x5A3,
};
} // namespace msg

// Messages between instances of the program.
inline constexpr std::uint32_t MSG_FORWARD_COMMANDLINE = 0x8582;
inline constexpr std::uint32_t MSG_SET_REGION_SIZE = 0x8583;
inline constexpr std::uint32_t MSG_SET_REGION_POS = 0x8584;
// Open the picture at an absolute path; WPARAM is the path's length in bytes, the path
// (UTF-8, no terminator) follows the fixed part of the frame.
inline constexpr std::uint32_t MSG_OPEN_PICTURE = 0x8585;

// Hot-key ids: CurModeHK, FullScreenHK ... RegionHK.
namespace hotkey {
inline constexpr int First = 196;
inline constexpr int Count = 6;
} // namespace hotkey

// Controls of the main window.
namespace ctrl {
inline constexpr int BottomPane = 4000;
inline constexpr int LeftPane = 4001;
} // namespace ctrl
