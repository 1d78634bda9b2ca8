#pragma once

#include "imaging/Rect.h"
#include "platform/WindowSystem.h"

#include <optional>
#include <vector>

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
// united and shadow rectangles to shadows, on the virtual screen. No backdrop windows exist
// yet, so the plan never uses one: C is the united rectangle and B is empty.
BackdropPlan PlanBackdrop(const std::vector<WindowId>& list, const Rect& united,
                          const Rect& shadows, const Rect& virtualScreen);
// The part of B the backdrop shows, relative to B; none means all of B.
std::optional<QRegion> MakeBackdropRegion(const BackdropPlan& plan,
                                          const std::vector<WindowId>& list);
