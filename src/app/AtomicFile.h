#pragma once

#include <QByteArray>
#include <QString>

// Writes data to path so that a crash or a full disk never leaves a half-written file:
// a temporary file in the same folder is written, flushed to disk and renamed over the
// old one. The folder is created (mode 0700) when missing. Returns false on any failure;
// the old file is then untouched and no temporary file is left behind.
bool AtomicWriteFile(const QString& path, const QByteArray& data, unsigned mode = 0600);

// Removes path; a file that is already absent counts as success.
bool RemoveFileIfPresent(const QString& path);
