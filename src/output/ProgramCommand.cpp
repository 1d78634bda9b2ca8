/*
 * Turns the user's command line into a program with an argument list and starts it after a save.
 * The line is split into words first, tokens are replaced inside each finished word, and the
 * launcher receives the words as a list, so inserted text is not parsed again for blanks or
 * quotes. A line that cannot be used travels up as nullopt, and RunOnSave then returns false
 * without calling the launcher.
 */
#include "output/ProgramCommand.h"

#include "app/AppSettings.h"
#include "app/FileName.h"

#include <array>

#include <QProcess>

std::optional<QStringList> SplitCommandLine(const QString& commandLine)
{
    QStringList words;
    QString word;
    // Kept apart from word.isEmpty() because a pair of quotes with nothing between them is still a
    // word: a "" b gives three words, the middle one empty.
    bool inWord = false;
    enum class Quote
    {
        None,
        Single,
        Double
    } quote = Quote::None;
    for (qsizetype i = 0; i < commandLine.size(); ++i) {
        const QChar c = commandLine[i];
        if (quote == Quote::Single) {
            if (c == QLatin1Char('\''))
                quote = Quote::None;
            else
                word += c;
            continue;
        }
        if (quote == Quote::Double) {
            if (c == QLatin1Char('"')) {
                quote = Quote::None;
            } else if (c == QLatin1Char('\\') && i + 1 < commandLine.size() &&
                       QStringLiteral("\"\\$`").contains(commandLine[i + 1])) {
                word += commandLine[++i];
            } else {
                // A backslash before any other character lands here and stays: "a\b" keeps its
                // backslash, while "a\"b" becomes a"b.
                word += c;
            }
            continue;
        }
        if (c == QLatin1Char(' ') || c == QLatin1Char('\t') || c == QLatin1Char('\n')) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
            continue;
        }
        // Set for quotes too, so a quote can open a word or continue one: a"b c"d is the single
        // word ab cd.
        inWord = true;
        if (c == QLatin1Char('\''))
            quote = Quote::Single;
        else if (c == QLatin1Char('"'))
            quote = Quote::Double;
        else if (c == QLatin1Char('\\')) {
            if (++i == commandLine.size())
                return std::nullopt;
            word += commandLine[i];
        } else {
            word += c;
        }
    }
    if (quote != Quote::None)
        return std::nullopt;
    if (inWord)
        words << word;
    return words;
}

namespace {

QString ExpandTokens(const QString& word, const std::array<std::pair<QString, QString>, 3>& tokens)
{
    QString out;
    qsizetype i = 0;
    // One pass over the original word; a value goes straight to out and is not scanned again, so
    // an image path that itself contains %DATE% is kept as it is.
    while (i < word.size()) {
        bool matched = false;
        if (word[i] == QLatin1Char('%')) {
            for (const auto& [token, value] : tokens) {
                if (QStringView(word).mid(i).startsWith(token, Qt::CaseInsensitive)) {
                    out += value;
                    i += token.size();
                    matched = true;
                    break;
                }
            }
        }
        if (!matched)
            out += word[i++];
    }
    return out;
}

} // namespace

std::optional<ProgramCommand> BuildProgramCommand(const QString& commandLine,
                                                  const QString& imagePath,
                                                  const QDateTime& captureTime)
{
    const std::optional<QStringList> words = SplitCommandLine(commandLine);
    if (!words || words->isEmpty())
        return std::nullopt;
    const std::array<std::pair<QString, QString>, 3> tokens = {{
        {QStringLiteral("%DATE%"), FormatCaptureDate(captureTime)},
        {QStringLiteral("%TIME%"), FormatCaptureTime(captureTime)},
        {QStringLiteral("%IMGPATH%"), imagePath},
    }};
    ProgramCommand command;
    command.program = ExpandTokens(words->first(), tokens);
    for (qsizetype i = 1; i < words->size(); ++i)
        command.arguments << ExpandTokens(words->at(i), tokens);
    // The first word can be "" or a token with an empty value, which leaves no program to start.
    if (command.program.isEmpty())
        return std::nullopt;
    return command;
}

bool StartProgramDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool RunOnSave(const AppSettings& settings, const QString& imagePath, const QDateTime& captureTime,
               const ProgramLauncher& launch)
{
    if (!(settings.Flags & FlagRunOnSave))
        return false;
    const std::optional<ProgramCommand> command =
        BuildProgramCommand(settings.RunOnSave, imagePath, captureTime);
    return command && launch(command->program, command->arguments);
}
