#pragma once

#include "app/AppSettings.h"
#include "imaging/Bitmap32.h"
#include "imaging/Rect.h"
#include "platform/WindowSystem.h"

#include <optional>
#include <vector>

#include <QImage>
#include <QRegion>

// How a window capture treats translucent frames and the compositor's shadow.
struct BackdropPlan
{
    bool useBackdrop = false;  // a backdrop window is shown behind the windows during the copy
    bool nativeShadow = false; // the capture holds the shadow and an alpha picture
    Rect capture;              // C: the screen rectangle copied into the picture
    Rect backdrop;             // B: the screen rectangle the backdrop covers
};

// Plans the capture of the windows in list (top first) whose capture rectangles unite to
// united and shadow rectangles to shadows, on the virtual screen. A backdrop is used only
// when the settings ask for one, a compositor runs (asked now) and backdrops can be shown.
BackdropPlan PlanBackdrop(WindowSystem& ws, const AppSettings& settings,
                          const std::vector<WindowId>& list, const Rect& united,
                          const Rect& shadows, const Rect& virtualScreen);

// The part of plan.backdrop the backdrop shows, relative to its top-left corner: behind
// each window only, so that the gaps between an application's windows show the desktop.
// None means all of it.
std::optional<QRegion> MakeBackdropRegion(WindowSystem& ws, const AppSettings& settings,
                                          const BackdropPlan& plan,
                                          const std::vector<WindowId>& list);

// Copies plan.capture into target with the backdrop of that colour shown directly below
// the last window of list.
bool CopyOverBackdrop(WindowSystem& ws, BackdropColor color, const std::vector<WindowId>& list,
                      const BackdropPlan& plan, const std::optional<QRegion>& region,
                      Bitmap32& target);

// The straight-alpha ARGB32 picture (top-down) of area from a copy over white and one over
// black; null when they do not fit each other or area.
QImage AlphaFromBackdrops(const Bitmap32& onWhite, const Bitmap32& onBlack, const Rect& area);

// The smallest rectangle of the pair that holds keep and every pixel whose alpha is not 0
// (white over white, black over black): where a shadow really reaches within a generous
// capture rectangle.
Rect VisibleExtent(const Bitmap32& onWhite, const Bitmap32& onBlack, const Rect& keep);
