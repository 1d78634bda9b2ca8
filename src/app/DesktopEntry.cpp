/*
 * Reads application desktop entries from the XDG data folders and answers two questions about
 * them: which entry starts a given program, and which program should edit pictures. Loading parses
 * the files into a list sorted by id, and both searches walk that list and return the first match.
 * Exec lines are split into words, and programs are compared by canonical path, so symbolic links
 * to one executable count as the same program.
 */
#include "app/DesktopEntry.h"

#include <algorithm>
#include <set>

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

constexpr qint64 kMaxEntryBytes = 256 * 1024;
constexpr int kMaxEntriesPerDir = 4096;

// First decoding pass. A doubled backslash is copied as a pair and skipped together, so in \\s the
// s is not taken for an escaped blank; PlainValue or SplitList reduces the pair later. A lone
// backslash at the end is kept.
QString Unescape(QStringView value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != QLatin1Char('\\') || i + 1 == value.size()) {
            out += value[i];
            continue;
        }
        switch (value[++i].unicode()) {
        case 's':
            out += QLatin1Char(' ');
            break;
        case 'n':
            out += QLatin1Char('\n');
            break;
        case 't':
            out += QLatin1Char('\t');
            break;
        case 'r':
            out += QLatin1Char('\r');
            break;
        default: // "\\" and "\;" keep the character; a list split has already seen "\;"
            out += QLatin1Char('\\');
            out += value[i];
            break;
        }
    }
    return out;
}

// A list value: ";" separates, "\;" is a literal semicolon.
QStringList SplitList(const QString& value)
{
    QStringList items;
    QString item;
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] == QLatin1Char('\\') && i + 1 < value.size()) {
            // Either way the character after the backslash is taken literally, so \; joins the
            // item and a doubled backslash becomes one.
            item += value[++i] == QLatin1Char(';') ? QStringLiteral(";") : QString(value[i]);
        } else if (value[i] == QLatin1Char(';')) {
            // Empty items are dropped, so the usual trailing semicolon adds nothing:
            // "image/png;image/gif;" gives two items.
            if (!item.isEmpty())
                items << item;
            item.clear();
        } else {
            item += value[i];
        }
    }
    if (!item.isEmpty())
        items << item;
    return items;
}

// For single strings only. In a list, reducing the pairs before the split would turn \\; (a
// backslash, then a separator) into \;, a literal semicolon.
QString PlainValue(const QString& raw)
{
    QString out = Unescape(raw);
    out.replace(QStringLiteral("\\\\"), QStringLiteral("\\"));
    return out;
}

} // namespace

std::optional<DesktopEntry> ParseDesktopEntry(const QByteArray& text)
{
    DesktopEntry e;
    bool inGroup = false;
    bool seenGroup = false;
    QString type;
    for (const QByteArray& rawLine : text.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // Only the first group counts; actions and other groups follow it.
            inGroup = !seenGroup && line == QStringLiteral("[Desktop Entry]");
            seenGroup = true;
            continue;
        }
        if (!inGroup)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" and lines with an empty key.
        if (eq <= 0)
            continue;
        // Keys are compared whole, so a localised "Name[de]" matches nothing. When a key is
        // repeated, the last value wins.
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QStringLiteral("Type"))
            type = value;
        else if (key == QStringLiteral("Name"))
            e.name = PlainValue(value);
        else if (key == QStringLiteral("Comment"))
            e.comment = PlainValue(value);
        else if (key == QStringLiteral("Icon"))
            e.icon = PlainValue(value);
        else if (key == QStringLiteral("Exec"))
            e.exec = PlainValue(value);
        else if (key == QStringLiteral("MimeType"))
            e.mimeTypes = SplitList(Unescape(value));
        else if (key == QStringLiteral("Categories"))
            e.categories = SplitList(Unescape(value));
        else if (key == QStringLiteral("Hidden"))
            e.hidden = value == QStringLiteral("true");
    }
    // Checked after the loop because Type may come after the other keys. A hidden entry is still
    // returned: the caller needs it to mask entries of the same id.
    if (type != QStringLiteral("Application"))
        return std::nullopt;
    return e;
}

QStringList ApplicationDirs()
{
    QStringList dirs;
    auto add = [&dirs](const QString& base) {
        if (!base.isEmpty() && QDir::isAbsolutePath(base))
            dirs << QDir::cleanPath(base) + QStringLiteral("/applications");
    };
    const QString home = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset, empty or relative XDG_DATA_HOME falls back to the folder under the home directory.
    add(QDir::isAbsolutePath(home) && !home.isEmpty()
            ? home
            : QDir::homePath() + QStringLiteral("/.local/share"));
    QString data = qEnvironmentVariable("XDG_DATA_DIRS");
    if (data.isEmpty())
        data = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& d : data.split(QLatin1Char(':'), Qt::SkipEmptyParts))
        add(d);
    // Works on cleaned paths, so "/usr/share/" and "/usr/share" count as one folder; the first
    // position is kept and with it the precedence.
    dirs.removeDuplicates();
    return dirs;
}

// Folder order decides precedence: an id found in an earlier folder hides the same id in later
// ones.
std::vector<DesktopEntry> LoadApplicationEntries(const QStringList& dirs)
{
    std::vector<DesktopEntry> entries;
    std::set<QString> seen;
    for (const QString& dir : dirs) {
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files | QDir::Readable,
                        QDirIterator::Subdirectories);
        int count = 0;
        // Files that are skipped below count towards the limit too, which bounds the work per
        // folder and not just the number of results.
        while (it.hasNext() && count++ < kMaxEntriesPerDir) {
            const QString path = it.next();
            // Sub-folders give ids with "-" in place of "/" (kde4/foo.desktop: kde4-foo.desktop).
            QString id = QDir(dir).relativeFilePath(path);
            // The iterator descends to any depth, so deeper files are dropped here:
            // "kde4/foo.desktop" has one slash and stays, "a/b/foo.desktop" has two and goes.
            if (id.count(QLatin1Char('/')) > 1)
                continue;
            id.replace(QLatin1Char('/'), QLatin1Char('-'));
            if (seen.count(id))
                continue;
            QFile file(path);
            if (file.size() > kMaxEntryBytes || !file.open(QIODevice::ReadOnly))
                continue;
            // The id is claimed before parsing, so a hidden or non-application entry in the user's
            // folder also suppresses the system entry of that id. A file that is too large or
            // cannot be opened claims nothing.
            seen.insert(id);
            std::optional<DesktopEntry> entry = ParseDesktopEntry(file.read(kMaxEntryBytes));
            if (!entry || entry->hidden)
                continue;
            entry->id = id;
            entries.push_back(std::move(*entry));
        }
    }
    // Directory iteration has no fixed order; sorting makes the first match in the searches below
    // repeatable.
    std::sort(entries.begin(), entries.end(),
              [](const DesktopEntry& a, const DesktopEntry& b) { return a.id < b.id; });
    return entries;
}

namespace {

// The words of an Exec line: blanks separate, double quotes group, a backslash inside
// quotes keeps the next character.
QStringList ExecWords(const QString& exec)
{
    QStringList words;
    QString word;
    // Tracked apart from the text so that "" still counts as a word, though an empty one.
    bool inWord = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('"'))
                quoted = false;
            else if (c == QLatin1Char('\\') && i + 1 < exec.size())
                word += exec[++i];
            else
                word += c;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            // A quote may open inside a word: a"b c"d is the single word ab cd.
            inWord = true;
            if (c == QLatin1Char('"'))
                quoted = true;
            else
                word += c;
        }
    }
    // Also emits the last word when its closing quote is absent.
    if (inWord)
        words << word;
    return words;
}

// Empty when the program is not installed; callers must not take two empty results for a match.
QString CanonicalExecutable(const QString& program)
{
    const QString path = ResolveProgram(program);
    return path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
}

} // namespace

QString ExecProgram(const QString& exec)
{
    const QStringList words = ExecWords(exec);
    return words.isEmpty() ? QString() : words.first();
}

QString ResolveProgram(const QString& program)
{
    if (program.isEmpty())
        return {};
    if (QDir::isAbsolutePath(program)) {
        const QFileInfo info(program);
        // The path is returned as given, with symbolic links unresolved.
        return info.isFile() && info.isExecutable() ? program : QString();
    }
    // A relative name with a slash would depend on the working folder: not a program name.
    if (program.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::findExecutable(program);
}

// The result points into entries, so it is valid only while that vector lives and is not modified.
const DesktopEntry* FindEntryForProgram(const std::vector<DesktopEntry>& entries,
                                        const QString& programPath)
{
    const QString target = QFileInfo(programPath).canonicalFilePath();
    // Without this test, a missing program would have an empty target and match the first entry
    // whose own program is not installed.
    if (target.isEmpty())
        return nullptr;
    for (const DesktopEntry& e : entries) {
        if (CanonicalExecutable(ExecProgram(e.exec)) == target)
            return &e;
    }
    return nullptr;
}

QString DefaultImageEditor(const std::vector<DesktopEntry>& entries)
{
    // This program opens pictures too, but it is not the editor a tool should hand them to.
    const QString self =
        QCoreApplication::instance()
            ? QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath()
            : QString();
    static const QStringList fileCodes = {QStringLiteral("%f"), QStringLiteral("%F"),
                                          QStringLiteral("%u"), QStringLiteral("%U")};
    for (const DesktopEntry& e : entries) {
        const bool graphics = e.categories.contains(QStringLiteral("RasterGraphics")) ||
                              e.categories.contains(QStringLiteral("2DGraphics"));
        if (!e.mimeTypes.contains(QStringLiteral("image/png")) || !graphics ||
            e.categories.contains(QStringLiteral("Viewer")))
            continue;
        const QStringList words = ExecWords(e.exec);
        // Only the program word is returned, so an Exec that needs further arguments would lose
        // them. "paint %f" passes; "paint --new %f" has three words and does not.
        if (words.isEmpty() || words.size() > 2 ||
            (words.size() == 2 && !fileCodes.contains(words[1])))
            continue;
        const QString program = CanonicalExecutable(words[0]);
        // The canonical path serves only the comparison. The word from Exec is returned, so a bare
        // name is still looked up on PATH when it is used.
        if (!program.isEmpty() && program != self)
            return words[0];
    }
    return QStringLiteral("xdg-open");
}
