#pragma once

#include <QByteArray>
#include <QString>

enum class FileReadStatus
{
    Ok,
    Missing,    // nothing at the path (or a dangling link)
    NotRegular, // a folder, pipe, socket or device: never read, it may block or never end
    TooLarge,   // larger than the caller's limit
    Failed,     // no permission, read error
};

struct FileReadResult
{
    FileReadStatus status = FileReadStatus::Failed;
    QByteArray data; // the whole file when status is Ok, else empty
};

// Reads a whole regular file of at most maxBytes. Links are followed. The file is opened
// without blocking and checked before a byte is read, so a pipe cannot hang the caller and
// a device cannot feed it without end.
FileReadResult ReadRegularFile(const QString& path, qint64 maxBytes);
