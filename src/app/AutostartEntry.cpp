/*
 * Turns the log-on start setting into a desktop file on disk: enabling builds the text and writes
 * it, disabling deletes the file. An empty text signals failure between the two steps, so a path
 * that cannot be expressed leaves an existing file as it was.
 */
#include "app/AutostartEntry.h"

#include "app/AtomicFile.h"

namespace {

// Exec quoting of desktop entries: inside double quotes, " ` $ \ take a backslash; a
// literal % is %%; then the value itself escapes every backslash once more.
QString QuoteExecArgument(const QString& arg)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar c : arg) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
            c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            quoted += QLatin1Char('%');
        quoted += c;
    }
    quoted += QLatin1Char('"');
    // Must run after the loop, because it also doubles the backslashes added there: $ becomes \$
    // and then \\$, while a backslash ends up as four.
    return quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
}

} // namespace

QByteArray AutostartFileText(const QString& programPath)
{
    // A line break in the path would end the Exec line early.
    for (const QChar c : programPath) {
        if (c.category() == QChar::Other_Control)
            return {};
    }
    const QString text = QStringLiteral("[Desktop Entry]\n"
                                        "Type=Application\n"
                                        "Name=Vellumo\n"
                                        "Icon=vellumo\n"
                                        "Exec=%1 /startup\n"
                                        "X-GNOME-Autostart-enabled=true\n")
                             .arg(QuoteExecArgument(programPath));
    return text.toUtf8();
}

bool UpdateAutostartEntry(bool enabled, const QString& programPath, const QString& autostartFile)
{
    if (autostartFile.isEmpty())
        return false;
    if (!enabled)
        return RemoveFileIfPresent(autostartFile);
    const QByteArray text = AutostartFileText(programPath);
    // An empty program path still yields a non-empty text, so it needs its own test.
    if (text.isEmpty() || programPath.isEmpty())
        return false;
    return AtomicWriteFile(autostartFile, text, {.createFolder = true, .mode = 0644});
}
