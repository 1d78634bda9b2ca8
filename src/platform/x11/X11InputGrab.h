#pragma once

#include "platform/WindowSystem.h"

#include <memory>

// Grabs the pointer and the keyboard for one of the application's windows on Qt's own X
// connection: a grab sends events to the connection that made it, and only Qt's connection
// delivers them to our widgets. Null (error set) when Qt does not run on X or another
// client holds a grab.
std::unique_ptr<InputGrab> grabInputOnQtConnection(WindowId window, QString* error);
