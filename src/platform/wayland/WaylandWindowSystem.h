#pragma once

#include "platform/WindowSystem.h"

#include <functional>
#include <memory>

#include <QProcessEnvironment>
#include <QString>

// Whether the program runs in a Wayland session: Qt draws through Wayland, or an X server
// runs beside a compositor that the session names. Test platforms that draw nowhere never do.
bool IsWaylandSession(const QString& qtPlatform, const QProcessEnvironment& environment);

// The desktop of a Wayland compositor: screen pixels through screen copy, windows from the
// compositor's own interface where it has one. Problems the user should hear of (a capture
// the session does not allow) go to report. Null when no compositor can be reached.
std::unique_ptr<WindowSystem> createWaylandWindowSystem(std::function<void(const QString&)> report);
