#pragma once

#include "imaging/Rect.h"
#include "platform/WindowSystem.h"

#include <memory>

// A desktop with no windows, for sessions where the program cannot reach an X server (or a
// test platform that draws nowhere). With grabs off every capture reports nothing, so the
// program never saves a black picture it did not see; with grabs on, the empty screen
// grabs as black.
std::unique_ptr<WindowSystem> createNullWindowSystem(const Rect& screen, bool grabs);
