#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>

struct AppSettings;

// Image format numbers as AutoFormat and the custom tools store them.
enum ImageFormat : int
{
    FormatBmp = 1,
    FormatJpeg = 2,
    FormatPng = 3,
    FormatGif = 4,
    FormatTiff = 5,
};

// Extension lookups work on the last path component only, so a dot in a folder name
// never counts as the start of an extension.

// 1 ... 5 for a recognised extension (any letter case), -1 otherwise.
int FormatFromExtension(const QString& path);
// The extension written for a format ("bmp", "jpg", "png", "gif", "tif"); empty otherwise.
QString ExtensionForFormat(int format);
// Gives path the format's extension unless it already has one that belongs to the format.
// Returns true when the path was changed.
bool ChangeExtension(QString& path, int format);

// folder + "/" + name, without doubling a trailing "/" and without one for an empty folder.
QString JoinFolder(const QString& folder, const QString& name);

// The capture date as "2013-04-09" and time as "14-05-07", as templates insert them.
QString FormatCaptureDate(const QDateTime& time);
QString FormatCaptureTime(const QDateTime& time);

// True when anything (file, folder, dangling link) is at the path.
bool PathExists(const QString& path);
using PathProbe = std::function<bool(const QString& path)>;

// Expands a file name template for one capture and returns the bare file name (no
// folder), or an empty text when the template expands to nothing. Absent inputs take
// their defaults from settings: the template AutoName, the folder LastSaveDir (AutoDir when
// that is empty); a format outside 1 ... 5 means AutoFormat. Number tokens probe the
// folder through exists, once per candidate.
QString GenerateFileName(const AppSettings& settings, const std::optional<QString>& nameTemplate,
                         const QDateTime& time, const QString& title,
                         const std::optional<QString>& folder, int format,
                         const PathProbe& exists = PathExists);
