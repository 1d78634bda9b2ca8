#pragma once

#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QStringList>

// The keys of an application's desktop entry that the program reads: to give a custom tool
// its icon and description, and to choose the image editor of the built-in tool.
struct DesktopEntry
{
    QString id; // file name, e.g. "org.example.Paint.desktop"
    QString name;
    QString comment;
    QString icon;
    QString exec;
    QStringList mimeTypes;
    QStringList categories;
    bool hidden = false;
};

// The [Desktop Entry] group of an application entry (Type=Application); none for anything
// else. Unlocalised keys only; lines that do not parse are skipped.
std::optional<DesktopEntry> ParseDesktopEntry(const QByteArray& text);

// $XDG_DATA_HOME/applications, then applications/ under each of $XDG_DATA_DIRS (default
// /usr/local/share:/usr/share); relative entries are ignored.
QStringList ApplicationDirs();

// Every application entry in those folders (one level of sub-folders), the first of each
// id winning, sorted by id. Files above 256 KiB and folders beyond the first 4096 entries
// are skipped: the folders are not ours.
std::vector<DesktopEntry> LoadApplicationEntries(const QStringList& dirs = ApplicationDirs());

// The program word of an Exec line (the first word, quotes removed); empty when none.
QString ExecProgram(const QString& exec);

// The full path of an executable: an absolute path as given when it is an executable file,
// else the first match on PATH; empty when not found.
QString ResolveProgram(const QString& program);

// The entry whose Exec starts the same executable file; none when no entry does.
const DesktopEntry* FindEntryForProgram(const std::vector<DesktopEntry>& entries,
                                        const QString& programPath);

// The program of the first entry that edits PNG pictures: it opens image/png, is a raster
// or 2-D graphics program but not a viewer, its Exec is the program and at most one file
// or URL code, and the program is installed. "xdg-open" (the default viewer) otherwise.
QString DefaultImageEditor(const std::vector<DesktopEntry>& entries);
