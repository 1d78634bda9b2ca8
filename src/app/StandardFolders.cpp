/*
 * Recognises the user's Pictures and Desktop folders among save folders and creates a missing
 * folder only when it is one of them.
 */
#include "app/StandardFolders.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString PicturesFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
}

bool IsStandardFolder(const QString& folder)
{
    if (folder.isEmpty())
        return false;
    // Both sides are cleaned, so "/home/u/Pictures/" equals "/home/u/x/../Pictures". The
    // comparison is by text alone: a symbolic link to the folder does not match.
    const QString clean = QDir::cleanPath(QDir::fromNativeSeparators(folder));
    for (const auto location :
         {QStandardPaths::PicturesLocation, QStandardPaths::DesktopLocation}) {
        const QString standard = QStandardPaths::writableLocation(location);
        // Without a home the locations fall back to it; that one always exists.
        if (!standard.isEmpty() && standard != QDir::homePath() &&
            QDir::cleanPath(standard) == clean)
            return true;
    }
    return false;
}

void MakeMissingStandardFolder(const QString& folder)
{
    if (!QFileInfo(folder).isDir() && IsStandardFolder(folder))
        QDir().mkpath(QDir::cleanPath(QDir::fromNativeSeparators(folder)));
}
