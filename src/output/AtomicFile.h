#pragma once

#include <QByteArray>
#include <QString>

// Writes data to a new temporary file in the target's folder, flushes it to the disk and
// renames it over path. On any failure (folder missing or read-only, disk full, path is a
// folder) the temporary file is removed and whatever was at path stays as it was. A
// symbolic link at path is followed, so the file it names is replaced. An existing file
// keeps its permission bits.
bool WriteFileAtomically(const QString& path, const QByteArray& data);
