#pragma once

#include "platform/WindowSystem.h"

#include <memory>

// Drawing on one of the application's windows on Qt's own X connection, so that it keeps
// its order with Qt's painting of the same window. Null when Qt does not run on X or the
// window's pixels are not 32-bit words of 8-bit red, green and blue.
std::unique_ptr<WindowCanvas> createWindowCanvasOnQtConnection(WindowId window);
