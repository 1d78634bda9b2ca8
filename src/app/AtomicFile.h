#pragma once

#include <optional>

#include <QByteArray>
#include <QString>

struct AtomicWriteOptions
{
    // Create the folder (mode 0700) when it is missing; otherwise a missing folder fails.
    bool createFolder = false;
    // Mode of the written file. Unset: an existing file keeps its mode, a new one gets
    // 0666 less the umask.
    std::optional<unsigned> mode;
};

// Writes data to path so that a crash or a full disk never leaves a half-written file:
// a temporary file in the same folder is written, flushed to disk and renamed over the
// old one. A symbolic link at path is followed, so the file it names is replaced.
// Returns false on any failure (folder missing or read-only, disk full, path is a
// folder); the old file is then untouched and no temporary file is left behind. Temporary
// files of ours that a killed save left in the folder are removed once they are minutes old.
bool AtomicWriteFile(const QString& path, const QByteArray& data,
                     const AtomicWriteOptions& options = {});

// Removes path; a file that is already absent counts as success.
bool RemoveFileIfPresent(const QString& path);
