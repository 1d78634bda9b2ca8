/*
 * Builds the command line and menu icon of a user-defined tool, and runs the tool on the current
 * snapshot. A run first gets the picture into a file, then expands the tool's parameter text with
 * that file's path, splits it into words and passes them to the launcher. Saving and launching
 * both depend on the document's path, so the save must come first. The runner works on the
 * application's shared settings, and the dialog save changes them for a while. Failures found here
 * are shown through the host and end the run with false.
 */
#include "output/CustomTools.h"

#include "app/DesktopEntry.h"
#include "app/FileName.h"
#include "app/StandardFolders.h"
#include "document/SnapshotDocument.h"
#include "output/DocumentSaver.h"
#include "output/OutputHost.h"

#include <QDir>
#include <QFileInfo>
#include <QPainter>

namespace {

enum ToolFlag : DWORD
{
    ToolMinimiseAfterStart = 1u << 0,
    // Without this bit a needed save goes through the dialog. With it the file name is generated,
    // and a tool without a program writes a new file on each run.
    ToolSaveWithoutAsking = 1u << 1,
};

// Inside double quotes the word split removes a backslash only before these.
QString EscapeForDoubleQuotes(const QString& text)
{
    QString out;
    out.reserve(text.size() + 8);
    // For example, a$b"c becomes a\$b\"c.
    for (const QChar c : text) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\') || c == QLatin1Char('$') ||
            c == QLatin1Char('`'))
            out += QLatin1Char('\\');
        out += c;
    }
    return out;
}

} // namespace

QString BuildToolCommandLine(const QString& parameters, const QString& imagePath,
                             const QDateTime& captureTime)
{
    const QString date = FormatCaptureDate(captureTime);
    const QString time = FormatCaptureTime(captureTime);
    const QString path = EscapeForDoubleQuotes(imagePath);
    // Follows the quoting of the template as the later word split will see it, because the path
    // needs different quotes in each state.
    enum class Quote
    {
        None,
        Single,
        Double
    } quote = Quote::None;

    QString out;
    qsizetype i = 0;
    // Moves i past the token only on a match, so a failed try leaves the position for the next
    // one.
    auto token = [&](QLatin1StringView name) {
        if (!QStringView(parameters).mid(i).startsWith(name, Qt::CaseInsensitive))
            return false;
        i += name.size();
        return true;
    };
    while (i < parameters.size()) {
        const QChar c = parameters[i];
        if (c == QLatin1Char('%')) {
            if (token(QLatin1StringView("%DATE%"))) {
                out += date;
                continue;
            }
            if (token(QLatin1StringView("%TIME%"))) {
                out += time;
                continue;
            }
            if (token(QLatin1StringView("%IMGPATH%"))) {
                // With the path /tmp/a b.png, a bare token gives "/tmp/a b.png", and 'x %IMGPATH%'
                // gives 'x '"/tmp/a b.png"''. The adjoining quoted pieces join into one word.
                if (quote == Quote::Double)
                    out += path;
                else if (quote == Quote::Single) // close, quote the path, reopen
                    out += QStringLiteral("'\"") + path + QStringLiteral("\"'");
                else
                    out += QLatin1Char('"') + path + QLatin1Char('"');
                continue;
            }
        }
        out += c;
        ++i;
        // Outside single quotes a backslash takes the next character along, so an escaped quote
        // does not change the state and an escaped % does not start a token. A backslash at the
        // very end is copied alone.
        switch (quote) {
        case Quote::None:
            if (c == QLatin1Char('\''))
                quote = Quote::Single;
            else if (c == QLatin1Char('"'))
                quote = Quote::Double;
            else if (c == QLatin1Char('\\') && i < parameters.size())
                out += parameters[i++];
            break;
        // A backslash is an ordinary character here; only the next single quote ends the state.
        case Quote::Single:
            if (c == QLatin1Char('\''))
                quote = Quote::None;
            break;
        case Quote::Double:
            if (c == QLatin1Char('"'))
                quote = Quote::None;
            else if (c == QLatin1Char('\\') && i < parameters.size())
                out += parameters[i++];
            break;
        }
    }
    return out;
}

CUSTOMTOOL_DATA NewToolDefaults(const AppSettings& settings)
{
    CUSTOMTOOL_DATA tool;
    // No bits set: saving asks through the dialog and the main window stays as it is.
    tool.flags = 0;
    tool.saveOptions = settings.AutoFlags;
    tool.saveFormat = settings.AutoFormat;
    tool.parameters = QStringLiteral("%IMGPATH%");
    tool.saveDir = settings.AutoDir;
    tool.saveName = settings.AutoName;
    return tool;
}

QIcon ToolIcon(const CUSTOMTOOL_DATA& tool, const std::vector<DesktopEntry>& entries,
               const GenericToolIcons& generic)
{
    QIcon source;
    if (tool.exePath.isEmpty()) {
        source = QIcon::fromTheme(QStringLiteral("folder"), generic.folder);
    } else {
        const QString program = ResolveProgram(tool.exePath);
        if (program.isEmpty())
            return {};
        if (const DesktopEntry* entry = FindEntryForProgram(entries, program)) {
            source = QDir::isAbsolutePath(entry->icon) ? QIcon(entry->icon)
                                                       : QIcon::fromTheme(entry->icon);
        }
        // Reached both when no desktop entry matches and when the entry's icon cannot be found.
        if (source.isNull())
            source = QIcon::fromTheme(QStringLiteral("application-x-executable"), generic.program);
    }
    const QPixmap small = source.pixmap(16, 16);
    if (small.isNull())
        return {};
    QImage image(18, 18, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    // The pixmap can be smaller than requested; drawing into a fixed rectangle scales it to 16 x
    // 16.
    painter.drawPixmap(QRect(0, 1, 16, 16), small);
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

// The launcher is called without a check, so it must not be empty; the minimise callback may be.
CustomToolRunner::CustomToolRunner(AppSettings& settings, SnapshotDocument& document,
                                   DocumentSaver& saver, OutputHost& host, ProgramLauncher launch,
                                   std::function<void()> minimiseMainWindow)
    : m_settings(settings), m_document(document), m_saver(saver), m_host(host),
      m_launch(std::move(launch)), m_minimise(std::move(minimiseMainWindow))
{
}

bool CustomToolRunner::SaveThroughDialog(const CUSTOMTOOL_DATA& tool)
{
    // The Save As dialog proposes the tool's name, opens in its folder and writes with its
    // options; the user's own five values come back afterwards.
    const QString autoName = m_settings.AutoName;
    const QString autoDir = m_settings.AutoDir;
    const QString lastSaveDir = m_settings.LastSaveDir;
    const DWORD autoFlags = m_settings.AutoFlags;
    const DWORD autoFormat = m_settings.AutoFormat;
    // The save works on the shared settings, so the tool's values are swapped in around it. A
    // return added before the restore would leave them in the user's settings.
    m_settings.AutoName = tool.saveName;
    m_settings.AutoDir = tool.saveDir;
    m_settings.LastSaveDir = tool.saveDir;
    m_settings.AutoFlags = tool.saveOptions;
    m_settings.AutoFormat = tool.saveFormat;
    const bool saved = m_saver.DoSave(std::nullopt, true);
    m_settings.AutoName = autoName;
    m_settings.AutoDir = autoDir;
    m_settings.LastSaveDir = lastSaveDir;
    m_settings.AutoFlags = autoFlags;
    m_settings.AutoFormat = autoFormat;
    return saved;
}

bool CustomToolRunner::SaveForTool(const CUSTOMTOOL_DATA& tool)
{
    if (!(tool.flags & ToolSaveWithoutAsking))
        return SaveThroughDialog(tool);
    // Must run before the check below, which would otherwise reject a standard folder that is yet
    // to be created.
    MakeMissingStandardFolder(tool.saveDir);
    if (!QFileInfo(tool.saveDir).isDir()) {
        m_host.ShowMessage(QStringLiteral("Invalid directory:\n\n") + tool.saveDir,
                           MessageIcon::None);
        return false;
    }
    const QString name =
        GenerateFileName(m_settings, tool.saveName, m_document.CaptureTime(),
                         m_document.CaptureTitle(), tool.saveDir, int(tool.saveFormat));
    if (name.isEmpty()) {
        m_host.ShowMessage(QStringLiteral("Failed to generate the file name."), MessageIcon::None);
        return false;
    }
    return m_saver.DoSave(JoinFolder(tool.saveDir, name), true);
}

bool CustomToolRunner::RunCustomTool(int command)
{
    // Command 33049 gives index 2; commands below the first give a negative index and are refused.
    const qsizetype i = command - kFirstToolCommand;
    if (i < 0 || i >= m_settings.tools.size()) {
        m_host.ShowMessage(QStringLiteral("Custom tool is not configured correctly."),
                           MessageIcon::None);
        return false;
    }
    // A copy, so the tool stays valid even if the list changes during the save.
    const CUSTOMTOOL_DATA tool = m_settings.tools[i];
    const bool saveOnly = tool.exePath.isEmpty();
    // A document that already has a file is not saved anew for a program; it is only brought up to
    // date below.
    const bool needSave =
        m_document.GetPathName().isEmpty() || ((tool.flags & ToolSaveWithoutAsking) && saveOnly);
    if (needSave) {
        if (!SaveForTool(tool))
            return false;
    } else if (m_document.IsModified()) {
        // A program must never get an older picture than the one on screen.
        if (!m_saver.Save())
            return false;
    }
    if (saveOnly)
        return true;
    // Read only now, because the save above may have just given the document its path.
    const QString path = m_document.GetPathName();
    if (path.isEmpty())
        return false;

    const QString program = ResolveProgram(tool.exePath);
    const std::optional<QStringList> arguments =
        SplitCommandLine(BuildToolCommandLine(tool.parameters, path, m_document.CaptureTime()));
    // The launcher runs only when the program was found and the text could be split. On failure
    // the saved file stays.
    if (program.isEmpty() || !arguments || !m_launch(program, *arguments)) {
        m_host.ShowMessage(QStringLiteral("Failed to execute the custom tool."), MessageIcon::None);
        return false;
    }
    if ((tool.flags & ToolMinimiseAfterStart) && m_minimise)
        m_minimise();
    return true;
}
