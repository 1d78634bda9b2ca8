#pragma once

#include <QString>

// The user's Pictures and Desktop folders are the default places to save in. A fresh home
// may not have them yet, so they are made when first needed; any other missing folder (an
// unplugged drive, a typo) is reported instead.
bool IsStandardFolder(const QString& folder);
// Makes folder when it is a missing standard folder; otherwise does nothing.
void MakeMissingStandardFolder(const QString& folder);
// The Pictures folder as the desktop names it (it may not exist).
QString PicturesFolder();
