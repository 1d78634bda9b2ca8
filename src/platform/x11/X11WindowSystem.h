#pragma once

#include "platform/WindowSystem.h"

#include <memory>

// How screen pixels are read from the X server.
enum class ScreenGrabMethod
{
    Auto,         // GetImage in strips, then a shared segment for the grabs that follow
    SharedMemory, // only through a shared memory segment (grabs fail without MIT-SHM)
    GetImage,     // only through the plain protocol request
};

// The desktop of an X display through its own xcb connection, so that it works without
// Qt widgets. displayName null means $DISPLAY. Returns nullptr when no display can be
// opened. The caller owns the result.
std::unique_ptr<WindowSystem>
createX11WindowSystem(const char* displayName = nullptr,
                      ScreenGrabMethod method = ScreenGrabMethod::Auto);
