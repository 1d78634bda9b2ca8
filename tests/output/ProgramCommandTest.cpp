/*
 * Checks how a configured command line becomes a program with arguments, first as text and then by
 * running a script. Two tables compare input lines with what SplitCommandLine and
 * BuildProgramCommand give back, std::nullopt standing for a refused line. Two more tests go
 * through RunOnSave, one with a launcher that only counts its calls, the other with no launcher
 * given, so that a real process starts and reports its arguments through a file.
 */
#include "output/ProgramCommand.h"

#include "app/AppSettings.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {
// Month, day, minute and second have one digit each, so the expected text 2013-04-09_14-05-07 also
// proves the zero padding.
const QDateTime kTime(QDate(2013, 4, 9), QTime(14, 5, 7));
}

TEST(ProgramCommand, SplitsLikeAShell)
{
    const struct
    {
        QString line;
        // An empty list is a valid line without words; std::nullopt is a line with an open quote
        // or a lone backslash at its end.
        std::optional<QStringList> words;
    } cases[] = {
        {"a b  c", QStringList{"a", "b", "c"}},
        {"  lead\ttab ", QStringList{"lead", "tab"}},
        {"\"two words\" x", QStringList{"two words", "x"}},
        {"'single $HOME \\n'", QStringList{"single $HOME \\n"}},
        {"\"esc \\\" \\\\ \\$ \\a\"", QStringList{"esc \" \\ $ \\a"}},
        {"back\\ slash", QStringList{"back slash"}},
        {"ab\"cd ef\"gh", QStringList{"abcd efgh"}},
        {"\"\" ''", QStringList{"", ""}},
        {"", QStringList{}},
        {"\"open", std::nullopt},
        {"'open", std::nullopt},
        {"end\\", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(SplitCommandLine(c.line), c.words);
    }
}

TEST(ProgramCommand, TokensFillWordsButNeverMakeThem)
{
    // Spaces, quotes, $( ) and a semicolon: filled in before the split, this path would fall apart
    // into several words.
    const QString path = QStringLiteral("/tmp/my shots/a \"b\" $(rm -rf ~);x.png");
    const struct
    {
        QString line;
        std::optional<QStringList> command; // program first
    } cases[] = {
        {"opt %IMGPATH%", QStringList{"opt", path}},
        {"opt \"%IMGPATH%\"", QStringList{"opt", path}},
        {"opt --out=%imgpath%.bak", QStringList{"opt", "--out=" + path + ".bak"}},
        {"launch /q \"pngout /q %IMGPATH%\"", QStringList{"launch", "/q", "pngout /q " + path}},
        {"tool %Date%_%TIME% 100% %X%", QStringList{"tool", "2013-04-09_14-05-07", "100%", "%X%"}},
        {"'%IMGPATH%'", QStringList{path}},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"\"\" arg", std::nullopt},
        {"bad \"quote", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        const std::optional<ProgramCommand> built = BuildProgramCommand(c.line, path, kTime);
        // Must stop the test on a mismatch, because *c.command is read below on the strength of
        // built alone.
        ASSERT_EQ(built.has_value(), c.command.has_value());
        if (built) {
            EXPECT_EQ(QStringList{built->program} + built->arguments, *c.command);
        }
    }
}

TEST(ProgramCommand, RunOnSaveOnlyWhenEnabled)
{
    AppSettings settings;
    settings.RunOnSave = QStringLiteral("tool %IMGPATH%");
    int launches = 0;
    // The comma operator counts the call first and then reports success, so RunOnSave has a true
    // result to pass on.
    const auto launch = [&](const QString&, const QStringList&) { return ++launches, true; };
    settings.Flags &= ~FlagRunOnSave;
    EXPECT_FALSE(RunOnSave(settings, "/a.png", kTime, launch));
    settings.Flags |= FlagRunOnSave;
    EXPECT_TRUE(RunOnSave(settings, "/a.png", kTime, launch));
    // The flag is still set here, so the false result comes from the line itself, and the count of
    // 1 shows that the launcher was not reached.
    settings.RunOnSave = QStringLiteral("\"unclosed");
    EXPECT_FALSE(RunOnSave(settings, "/a.png", kTime, launch));
    EXPECT_EQ(launches, 1);
}

// A real program receives a hostile path as exactly one argument and no shell runs it.
TEST(ProgramCommand, RealProgramGetsThePathAsOneArgument)
{
    QTemporaryDir dir;
    const QString script = dir.filePath("record.sh");
    const QString record = dir.filePath("argv");
    {
        QFile f(script);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Each argument is written with a NUL after it, a byte no argument can contain. The output
        // goes to a temporary name and is moved into place when complete, so the wait below cannot
        // find a half-written record.
        f.write("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\0' \"$a\"; done > \"$0.tmp\"\n"
                "mv \"$0.tmp\" \"" +
                QFile::encodeName(record) + "\"\n");
        f.close();
        ASSERT_TRUE(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                     QFileDevice::ExeOwner));
    }
    const QString pwned = dir.filePath("pwned");
    const QString path = dir.filePath("my shot $(touch " + pwned + ") `touch " + pwned +
                                      "` ; touch " + pwned + " 'q' \"d\".png");
    AppSettings settings;
    settings.Flags |= FlagRunOnSave;
    // The single quotes keep the script path one word if the temporary folder has a space in it.
    // %IMGPATH% is left unquoted on purpose: the path must stay one argument without help.
    settings.RunOnSave = "'" + script + "' --in %IMGPATH% --quiet";
    ASSERT_TRUE(RunOnSave(settings, path, kTime));

    // The script runs as its own process, so its record is polled for every 20 ms, for up to 10
    // seconds.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(record) && !deadline.hasExpired())
        QThread::msleep(20);
    QFile f(record);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the program did not run";
    QList<QByteArray> argv = f.readAll().split('\0');
    // The last NUL leaves an empty piece behind it: three arguments split into four pieces, and
    // the fourth is dropped.
    argv.removeLast();
    EXPECT_EQ(argv, (QList<QByteArray>{"--in", QFile::encodeName(path), "--quiet"}));
    EXPECT_FALSE(QFile::exists(pwned));
}
