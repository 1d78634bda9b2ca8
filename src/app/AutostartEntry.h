#pragma once

#include <QByteArray>
#include <QString>

// The log-on start entry: an XDG autostart desktop file that starts the program hidden.
// Exec is the quoted program path followed by " /startup".

// The desktop file's text, or empty when the path cannot be written safely into an Exec
// line (control characters).
QByteArray AutostartFileText(const QString& programPath);

// Writes the file (atomically) when enabled, removes it when not.
bool UpdateAutostartEntry(bool enabled, const QString& programPath, const QString& autostartFile);
