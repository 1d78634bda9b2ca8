#pragma once

#include <functional>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

struct AppSettings;

// A program and its arguments, started directly, never through a shell.
struct ProgramCommand
{
    QString program;
    QStringList arguments;
};

// Splits a command line into words as a POSIX shell does, without any expansion: blanks
// separate words, single quotes keep everything literal, double quotes keep everything but
// a backslash before " \ $ or `, and outside quotes a backslash keeps the next character.
// None for an unterminated quote or a trailing backslash.
std::optional<QStringList> SplitCommandLine(const QString& commandLine);

// Splits the user's command line first and then replaces "%DATE%", "%TIME%" and
// "%IMGPATH%" (any case) inside each word, so a file name or title can never add, split or
// quote words. Other "%" characters stay. None when the line is malformed or empty.
std::optional<ProgramCommand> BuildProgramCommand(const QString& commandLine,
                                                  const QString& imagePath,
                                                  const QDateTime& captureTime);

using ProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;
// QProcess::startDetached with the argument list.
bool StartProgramDetached(const QString& program, const QStringList& arguments);

// Runs the RunOnSave command for a saved file when Flags bit 20 is set. Failures are
// silent; the result says whether a program was started.
bool RunOnSave(const AppSettings& settings, const QString& imagePath, const QDateTime& captureTime,
               const ProgramLauncher& launch = StartProgramDetached);
