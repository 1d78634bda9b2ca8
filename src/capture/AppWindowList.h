#pragma once

#include "platform/WindowSystem.h"

#include <vector>

// The windows that an Application or Window capture takes, from the top of the z-order
// down. With application, every top-level window that belongs with the foreground window's
// application; the foreground window is always in the list (first when the filter missed it).
std::vector<WindowId> BuildAppWindowList(WindowSystem& ws, WindowId foreground, bool application);
