#pragma once

#include "platform/WindowSystem.h"

#include <memory>

// The whole keyboard for one of the application's windows, so that keys the desktop would
// act on (Print, Super combinations) reach it; released when destroyed.
class KeyboardGrab
{
public:
    virtual ~KeyboardGrab() = default;
};

// Grabs the keyboard for window on Qt's own X connection, so Qt delivers the keys to the
// focused widget. Null when Qt does not run on X or another client holds the keyboard.
// Never waits.
std::unique_ptr<KeyboardGrab> grabKeyboardOnQtConnection(WindowId window);
