/*
 * Exercises the dialog that lists the custom tools and the one that edits a single tool. The list
 * dialog works directly on the settings it is given, so the tests compare the settings right after
 * each action, with no accept() in between. Its edit dialog is replaced by a function that returns
 * scripted answers and records what it was handed. The tests of the single tool fill in the
 * fields, call accept() and read the tool back.
 */
#include "output/FakeDocument.h"
#include "output/ui/CustomToolsDlg.h"
#include "output/ui/ExternalToolDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

CUSTOMTOOL_DATA Tool(const QString& title)
{
    CUSTOMTOOL_DATA t;
    t.title = title;
    return t;
}

QStringList Titles(const AppSettings& s)
{
    QStringList titles;
    for (const CUSTOMTOOL_DATA& t : s.tools)
        titles << t.title;
    return titles;
}

struct ListDialog
{
    explicit ListDialog(QStringList titles)
    {
        for (const QString& t : titles)
            settings.tools << Tool(t);
        // Values a new tool is expected to start from; the test of the limit looks for them in the
        // first tool handed to the editor.
        settings.AutoFormat = 2;
        settings.AutoName = QStringLiteral("auto-%NUM%");
    }
    // The edit dialog: records what it was given and answers with the next title, or
    // cancels when there is none.
    CCustomToolsDlg::ToolEditor Editor()
    {
        // The function holds a pointer to this object, so the ListDialog must outlive the dialog
        // that uses it. Answers are read at the time of the call, and a cancelled call is recorded
        // in given as well.
        return [this](QWidget*, const CUSTOMTOOL_DATA& tool) -> std::optional<CUSTOMTOOL_DATA> {
            given.push_back(tool);
            if (answers.isEmpty())
                return std::nullopt;
            CUSTOMTOOL_DATA out = tool;
            out.title = answers.takeFirst();
            return out;
        };
    }
    // One digit per button in the order edit, delete, up, down. For the last of several rows this
    // gives 1110, as there is nothing below to change places with.
    QString Buttons(const CCustomToolsDlg& d) const
    {
        QString s;
        for (QPushButton* b : {d.editButton(), d.deleteButton(), d.upButton(), d.downButton()})
            s += b->isEnabled() ? QLatin1Char('1') : QLatin1Char('0');
        return s;
    }

    AppSettings settings;
    FakeHost host;
    QStringList answers;
    std::vector<CUSTOMTOOL_DATA> given;
};

TEST(CustomToolsDlg, EditsTheListInPlace)
{
    const struct
    {
        const char* name;
        QStringList before;
        int select;
        // Calls the dialog's handler directly, so a move can be tried even where its button is
        // disabled, as in the row that moves the first tool up.
        std::function<void(CCustomToolsDlg&)> act;
        QStringList answers;
        QStringList after;
        int selectedAfter;
        // Edit and delete need a selected row, up needs a row above it and down a row below. An
        // emptied list has row -1 and gives 0000.
        const char* buttons; // edit, delete, up, down
    } cases[] = {
        {"new is appended and selected",
         {"A", "B"},
         0,
         [](auto& d) { d.OnNew(); },
         {"C"},
         {"A", "B", "C"},
         2,
         "1110"},
        {"cancelled new changes nothing",
         {"A"},
         0,
         [](auto& d) { d.OnNew(); },
         {},
         {"A"},
         0,
         "1100"},
        {"edit replaces", {"A", "B"}, 1, [](auto& d) { d.OnEdit(); }, {"Z"}, {"A", "Z"}, 1, "1110"},
        {"delete the last selects the new last",
         {"A", "B", "C"},
         2,
         [](auto& d) { d.OnDelete(); },
         {},
         {"A", "B"},
         1,
         "1110"},
        {"delete in the middle keeps the position",
         {"A", "B", "C"},
         1,
         [](auto& d) { d.OnDelete(); },
         {},
         {"A", "C"},
         1,
         "1110"},
        {"delete the only one", {"A"}, 0, [](auto& d) { d.OnDelete(); }, {}, {}, -1, "0000"},
        {"move up",
         {"A", "B", "C"},
         2,
         [](auto& d) { d.OnMove(-1); },
         {},
         {"A", "C", "B"},
         1,
         "1111"},
        {"move down",
         {"A", "B", "C"},
         0,
         [](auto& d) { d.OnMove(1); },
         {},
         {"B", "A", "C"},
         1,
         "1111"},
        {"move the first up does nothing",
         {"A", "B"},
         0,
         [](auto& d) { d.OnMove(-1); },
         {},
         {"A", "B"},
         0,
         "1101"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new fixture for each row, since the dialog changes its settings. It is declared before
        // the dialog and so destroyed after it.
        ListDialog f(c.before);
        f.answers = c.answers;
        CCustomToolsDlg dialog(nullptr, f.settings, f.host, f.Editor());
        dialog.list()->setCurrentRow(c.select);
        c.act(dialog);
        EXPECT_EQ(Titles(f.settings), c.after);
        EXPECT_EQ(dialog.list()->count(), c.after.size());
        EXPECT_EQ(dialog.list()->currentRow(), c.selectedAfter);
        EXPECT_EQ(f.Buttons(dialog), QString::fromLatin1(c.buttons));
        // None of these actions may raise a message, not even the cancelled one or the move that
        // does nothing.
        EXPECT_TRUE(f.host.messages.isEmpty());
    }
}

TEST(CustomToolsDlg, NewToolStartsFromTheAutoSaveValuesAndTheEleventhIsRefused)
{
    ListDialog f({});
    f.answers = {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11"};
    CCustomToolsDlg dialog(nullptr, f.settings, f.host, f.Editor());
    for (int i = 0; i < 11; ++i)
        dialog.OnNew();
    EXPECT_EQ(f.settings.tools.size(), 10);
    // The editor was called ten times although eleven answers were ready, so the limit is checked
    // before the editor opens. This is an ASSERT because the next lines index given[0].
    ASSERT_EQ(f.given.size(), 10u);
    EXPECT_EQ(f.given[0].parameters, "%IMGPATH%");
    EXPECT_EQ(f.given[0].saveFormat, 2u);
    EXPECT_EQ(f.given[0].saveName, "auto-%NUM%");
    EXPECT_EQ(f.host.messages, QStringList{"There is a limit of maximum 10 custom tools.\n"
                                           "Click the Edit button to change an existing tool."});
}

TEST(ExternalToolDlg, OkNeedsATitleAndTakesEveryField)
{
    CUSTOMTOOL_DATA tool;
    tool.flags = 0xF0; // unknown bits are dropped on OK
    tool.saveFormat = 4;
    tool.saveOptions = 0x01000050;
    CExternalToolDlg dialog(nullptr, tool);
    // Formats count from 1 and combo entries from 0: format 4 is entry 3, and entry 1 chosen below
    // comes back as format 2.
    EXPECT_EQ(dialog.formatCombo()->currentIndex(), 3);

    dialog.accept();
    // With no title, accept() does not close the dialog, and result() keeps a value other than
    // Accepted.
    EXPECT_NE(dialog.result(), QDialog::Accepted);

    // Quotes and shell characters in the fields must come back as plain text, character for
    // character.
    dialog.titleEdit()->setText(QStringLiteral("Open $(id); rm -rf ~"));
    dialog.programEdit()->setText(QStringLiteral("gimp"));
    dialog.parametersEdit()->setText(QStringLiteral("-n \"%IMGPATH%\""));
    dialog.formatCombo()->setCurrentIndex(1);
    dialog.noAskBox()->setChecked(true);
    dialog.accept();
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.tool().title, "Open $(id); rm -rf ~");
    EXPECT_EQ(dialog.tool().exePath, "gimp");
    EXPECT_EQ(dialog.tool().parameters, "-n \"%IMGPATH%\"");
    EXPECT_EQ(dialog.tool().saveFormat, 2u);
    // No widget was touched for these options, so they have to pass through OK unchanged.
    EXPECT_EQ(dialog.tool().saveOptions, 0x01000050u);
    EXPECT_EQ(dialog.tool().flags, 2u);
}

TEST(ExternalToolDlg, ChosenProgramTakesItsTitleFromTheDesktopEntry)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("applications"));
    const QString program = dir.filePath("painter");
    QFile exe(program);
    ASSERT_TRUE(exe.open(QIODevice::WriteOnly));
    exe.write("#!/bin/sh\n");
    exe.close();
    // The program is made a real executable file, with the execute bit added for its owner.
    exe.setPermissions(exe.permissions() | QFileDevice::ExeOwner);
    QFile entry(dir.filePath("applications/painter.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    // The Exec line carries a field code after the path, so the lookup has to match the program
    // despite the trailing %F.
    entry.write(("[Desktop Entry]\nType=Application\nName=Painter\nComment=Paint pictures\nExec=" +
                 program + " %F\n")
                    .toUtf8());
    entry.close();
    // The environment belongs to the whole process, so the old value is kept and put back at the
    // end; otherwise later tests would search this temporary folder.
    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", dir.path().toUtf8());

    CExternalToolDlg dialog(nullptr, Tool(QStringLiteral("Old")));
    // The name from the entry replaces the title Old, although a title was already there.
    dialog.SetChosenProgram(program);
    EXPECT_EQ(dialog.programEdit()->text(), program);
    EXPECT_EQ(dialog.titleEdit()->text(), "Painter");
    // Without an entry the title stays.
    dialog.SetChosenProgram(QStringLiteral("/bin/sh"));
    EXPECT_EQ(dialog.titleEdit()->text(), "Painter");
    qputenv("XDG_DATA_DIRS", oldDirs);
}

} // namespace
