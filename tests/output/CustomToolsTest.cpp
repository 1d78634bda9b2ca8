/*
 * Follows a custom tool from its settings to the running program. A template is expanded to a
 * command line and split into words, the runner has the picture saved where needed and starts the
 * program, and ToolScript plays that program and leaves its arguments on disk. The fixture gives
 * each of its tests a temporary folder, a fake document and a fake host that records questions and
 * messages. The last tests deal with desktop entries, from which the default editor and a tool's
 * icon are found, and with the values a new tool begins with.
 */
#include "output/CustomTools.h"

#include "FakeDocument.h"
#include "app/DesktopEntry.h"
#include "output/DocumentSaver.h"
#include "support/TestUtil.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QDateTime kTime{QDate(2013, 4, 9), QTime(14, 5, 7)};

TEST(BuildToolCommandLine, TokensQuotingAndWordSplit)
{
    // Each row is checked in two steps, the text built from the template and the words it splits
    // into, because the quoting is right only if the path comes out of the split unchanged. Token
    // names match whatever their case, and in "%%IMGPATH%" the first percent sign is a stray one
    // while the rest is the token.
    const struct
    {
        const char* parameters;
        const char* path;
        const char* text;  // the parameter text
        QStringList words; // what the program receives
    } cases[] = {
        {"%IMGPATH%", "/tmp/my pics/a.png", "\"/tmp/my pics/a.png\"", {"/tmp/my pics/a.png"}},
        // Already between quotes: no second pair.
        {"\"%IMGPATH%\"", "/tmp/my pics/a.png", "\"/tmp/my pics/a.png\"", {"/tmp/my pics/a.png"}},
        {"--in=\"%ImgPath%\" -q",
         "/p/a b.png",
         "--in=\"/p/a b.png\" -q",
         {"--in=/p/a b.png", "-q"}},
        {"%date%_%Time% %DATE%",
         "/a",
         "2013-04-09_14-05-07 2013-04-09",
         {"2013-04-09_14-05-07", "2013-04-09"}},
        // A stray "%" and unknown tokens are copied.
        {"100% %IMG% %%IMGPATH%", "/a.png", "100% %IMG% %\"/a.png\"", {"100%", "%IMG%", "%/a.png"}},
        // A path can carry quotes, backslashes and command syntax: it stays one word.
        {"%IMGPATH%",
         "/t/\"x\" $(id) `id` \\n.png",
         "\"/t/\\\"x\\\" \\$(id) \\`id\\` \\\\n.png\"",
         {"/t/\"x\" $(id) `id` \\n.png"}},
        // Inside single quotes the path is spliced in double quotes.
        {"'-f %IMGPATH%'", "/a b.png", "'-f '\"/a b.png\"''", {"-f /a b.png"}},
        // Command syntax in the template reaches the program as text.
        {"$(touch x) %IMGPATH%", "/a.png", "$(touch x) \"/a.png\"", {"$(touch", "x)", "/a.png"}},
        {"", "/a.png", "", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.parameters);
        const QString text =
            BuildToolCommandLine(QString::fromUtf8(c.parameters), QString::fromUtf8(c.path), kTime);
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        EXPECT_EQ(SplitCommandLine(text), std::optional<QStringList>(c.words));
    }
}

// A tool program that writes its arguments, one per line, to a file of its own name
// plus a counter, so every start leaves a record.
class ToolScript
{
public:
    explicit ToolScript(const QString& folder) : m_path(folder + QStringLiteral("/record tool.sh"))
    {
        QFile f(m_path);
        f.open(QIODevice::WriteOnly);
        // The script takes the first free number, so starts count from 0. It writes to a temporary
        // name and renames the file at the end, because Arguments waits only for the file to exist
        // and must not read half a list. "$0" is the script's own path, which contains a space and
        // so also puts the handling of program paths to the test.
        f.write("#!/bin/sh\n"
                "n=0; while [ -e \"$0.$n\" ]; do n=$((n+1)); done\n"
                "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.tmp\"\n"
                "mv \"$0.tmp\" \"$0.$n\"\n");
        f.close();
        f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    const QString& path() const { return m_path; }

    // The arguments of start number n, waiting for the detached program to write them.
    QStringList Arguments(int n) const
    {
        QFile f(m_path + QLatin1Char('.') + QString::number(n));
        // Polls for up to 20 seconds, because a detached program cannot be waited for directly.
        const QDeadlineTimer deadline(20000);
        while (!f.exists() && !deadline.hasExpired())
            QThread::msleep(10);
        if (!f.open(QIODevice::ReadOnly))
            return {QStringLiteral("<no record>")};
        // The last line ends in a newline, and skipping empty parts drops the empty piece behind
        // it. An empty argument would be dropped as well, and one with a line break would count as
        // two.
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    bool Started(int n) const
    {
        return QFile::exists(m_path + QLatin1Char('.') + QString::number(n));
    }

private:
    QString m_path;
};

// State shared by the tool runs of one test. Run may be called several times, and what carries
// over lies in settings, document, host and the folder, not in the saver or the runner, which are
// built anew each time.
class CustomToolRunnerTest : public testing::Test
{
protected:
    CustomToolRunnerTest()
    {
        settings.AutoDir = dir.path();
        settings.AutoName = QStringLiteral("auto-%NUM%");
        document.time = kTime;
    }

    bool Run(int slot)
    {
        // The callback given to the saver does nothing and reports success, while the runner gets
        // the real StartProgramDetached, so a record on disk comes from the runner.
        DocumentSaver saver(settings, document, host,
                            [](const QString&, const QStringList&) { return true; });
        CustomToolRunner runner(settings, document, saver, host, StartProgramDetached,
                                [this] { ++minimised; });
        return runner.RunCustomTool(kFirstToolCommand + slot);
    }
    QStringList Pictures() const
    {
        // The script and its records lie in the same folder, so the pattern keeps them out of the
        // count. Sorting by name gives the tests a fixed order.
        return QDir(dir.path()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
    }

    // Must stand before script, whose initializer uses the folder: members are built in the order
    // of declaration and destroyed in reverse.
    QTemporaryDir dir;
    ToolScript script{dir.path()};
    AppSettings settings;
    FakeDocument document{TestPicture()};
    FakeHost host;
    int minimised = 0;
};

TEST_F(CustomToolRunnerTest, SaveOnlyToolWritesANewNumberedFileEveryTime)
{
    // The program path is empty, so the run ends with the save. The document has a file after the
    // first round, yet the next rounds must write new ones, unlike the editing tool further down.
    settings.tools = {CUSTOMTOOL_DATA{2, 0x55, 3, QStringLiteral("Save"), QString(), QString(),
                                      dir.path(), QStringLiteral("sshot-%NUM%")}};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(Run(0));
    EXPECT_EQ(Pictures(), (QStringList{"sshot-1.png", "sshot-2.png", "sshot-3.png"}));
    EXPECT_EQ(document.path, dir.filePath("sshot-3.png"));
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(host.asked.isEmpty());
    EXPECT_EQ(minimised, 0);
}

// The built-in "Save to Desktop" tool on a home that has no Desktop folder yet.
TEST_F(CustomToolRunnerTest, AMissingDesktopFolderIsMadeForTheTool)
{
    const ScopedHome fresh;
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    // ASSERT rather than EXPECT: if the lookup did not follow the temporary home, the run below
    // would write to some other desktop folder.
    ASSERT_EQ(desktop, fresh.home() + "/Desktop");
    settings.tools = {CUSTOMTOOL_DATA{2, 0x55, 3, QStringLiteral("Save"), QString(), QString(),
                                      desktop, QStringLiteral("sshot-%NUM%")}};
    ASSERT_TRUE(Run(0));
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("|").toStdString();
    EXPECT_EQ(document.path, desktop + "/sshot-1.png");
    EXPECT_TRUE(QFileInfo(document.path).isFile());
}

TEST_F(CustomToolRunnerTest, EditingToolReusesTheFileAndSavesItFirstWhenModified)
{
    // These values differ from the tool's own, format 2 against 3 and another folder, so it shows
    // if the dialog's borrowed values are not put back.
    settings.LastSaveDir = QStringLiteral("/elsewhere");
    settings.AutoFormat = 2;
    settings.tools = {CUSTOMTOOL_DATA{1, 0x0100004B, 3, QStringLiteral("Edit"), script.path(),
                                      QStringLiteral("--open %IMGPATH%"), dir.path(),
                                      QStringLiteral("shot %TITLE%")}};
    document.title = QStringLiteral("a; b $(id)");
    const QString target = dir.filePath("picked name.png");
    // The dialog returns a name other than the proposed one, and with a space in it, so the later
    // checks prove that the chosen path is used and arrives as one word.
    host.answer = SaveDialogResult{target, false, dir.path()};

    // First use: no file yet, so the Save As dialog proposes the tool's name and folder.
    ASSERT_TRUE(Run(0));
    ASSERT_EQ(host.asked.size(), 1);
    EXPECT_TRUE(host.asked[0].startsWith(QStringLiteral("shot a")));
    EXPECT_EQ(host.askedFolder, dir.path());
    EXPECT_EQ(script.Arguments(0), (QStringList{"--open", target}));
    EXPECT_EQ(minimised, 1);
    // The five values the dialog borrowed are back.
    EXPECT_EQ(settings.LastSaveDir, "/elsewhere");
    EXPECT_EQ(settings.AutoFormat, 2u);
    EXPECT_EQ(settings.AutoName, "auto-%NUM%");

    // Unchanged: the same file, no save.
    const std::size_t rendersAfterFirst = document.renders.size();
    ASSERT_TRUE(Run(0));
    EXPECT_EQ(script.Arguments(1), (QStringList{"--open", target}));
    EXPECT_EQ(document.renders.size(), rendersAfterFirst);

    // Modified: saved again in place before the program starts.
    document.modified = true;
    {
        // Replaces the saved picture with plain text. Reading a PNG from the same path afterwards
        // proves that the run wrote the file again. The block closes the file, so the text is on
        // disk before the run starts.
        QFile stale(target);
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.write("stale");
    }
    ASSERT_TRUE(Run(0));
    EXPECT_EQ(script.Arguments(2), (QStringList{"--open", target}));
    EXPECT_EQ(QImageReader(target).format(), "png");
    EXPECT_FALSE(document.modified);
    EXPECT_EQ(host.asked.size(), 1);
    EXPECT_EQ(Pictures(), QStringList{"picked name.png"});
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(CustomToolRunnerTest, FailuresSayWhyAndKeepTheSnapshot)
{
    const QString missingDir = dir.filePath("gone");
    const struct
    {
        const char* name;
        CUSTOMTOOL_DATA tool;
        int slot;
        const char* message;
        // 1 where the picture is saved before the start of the program fails, 0 where the run
        // stops ahead of the save.
        int filesAfter; // pictures in the folder afterwards
    } cases[] = {
        {"missing program: saved first",
         {2, 0x55, 3, "T", dir.filePath("no-such-program"), "%IMGPATH%", dir.path(), "s-%NUM%"},
         0,
         "Failed to execute the custom tool.",
         1},
        {"program not on PATH",
         {2, 0x55, 3, "T", "vellumo-no-such-tool", "%IMGPATH%", dir.path(), "s-%NUM%"},
         0,
         "Failed to execute the custom tool.",
         1},
        {"unterminated quote in the template",
         {2, 0x55, 3, "T", "true", "\"%IMGPATH%", dir.path(), "s-%NUM%"},
         0,
         "Failed to execute the custom tool.",
         1},
        {"no such slot",
         {2, 0x55, 3, "T", "", "", dir.path(), "s-%NUM%"},
         1,
         "Custom tool is not configured correctly.",
         0},
        {"folder gone", {2, 0x55, 3, "T", "", "", missingDir, "s-%NUM%"}, 0, "", 0},
        {"name expands to nothing",
         {2, 0x55, 3, "T", "", "", dir.path(), ""},
         0,
         "Failed to generate the file name.",
         0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Cases share the folder, the document and the host, so leftovers are cleared first: an
        // old picture would spoil the count, and an old path could be taken for the document's
        // file.
        for (const QString& f : Pictures())
            QFile::remove(dir.filePath(f));
        document.path.clear();
        host.messages.clear();
        settings.tools = {c.tool};
        EXPECT_FALSE(Run(c.slot));
        // The message for the missing folder holds the temporary path, which is why its table row
        // leaves the text empty.
        const QString expected = c.tool.saveDir == missingDir
                                     ? QStringLiteral("Invalid directory:\n\n") + missingDir
                                     : QString::fromUtf8(c.message);
        EXPECT_EQ(host.messages, QStringList{expected});
        EXPECT_EQ(Pictures().size(), c.filesAfter);
    }
    EXPECT_EQ(minimised, 0);
}

TEST(DesktopEntries, ChoosesAnEditorAndFindsTheProgramsEntry)
{
    QTemporaryDir dir;
    const QString apps = dir.filePath("applications");
    QDir().mkpath(apps + QStringLiteral("/sub"));
    ToolScript program(dir.path());
    auto write = [&](const QString& name, const QString& text) {
        QFile f(apps + QLatin1Char('/') + name);
        f.open(QIODevice::WriteOnly);
        f.write(text.toUtf8());
    };
    const QString prog = QStringLiteral("\"") + program.path() + QStringLiteral("\"");
    write("a-viewer.desktop",
          "[Desktop Entry]\nType=Application\nName=View\nExec=" + prog +
              " %U\nMimeType=image/png;\nCategories=Graphics;RasterGraphics;Viewer;\n");
    write("b-missing.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nExec=vellumo-no-such "
                               "%f\nMimeType=image/png;\nCategories=Graphics;RasterGraphics;\n");
    write("c-wrapped.desktop", "[Desktop Entry]\nType=Application\nName=Wrapped\nExec=env A=1 " +
                                   prog + " %f\nMimeType=image/png;\nCategories=2DGraphics;\n");
    write("d-link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.org\n");
    // The id of an entry in a subfolder is its relative path with the slash turned into a dash.
    // The action group at the end has its own Name and Exec, which must not replace those of the
    // main group; the check on exec further down would show it.
    write("sub/paint.desktop", "# editor\n[Desktop Entry]\nType=Application\nName=Paint\n"
                               "Comment=Edit pictures\nIcon=paint-icon\nExec=" +
                                   prog +
                                   " %U\nMimeType=image/jpeg;image/png;\n"
                                   "Categories=Graphics;2DGraphics;RasterGraphics;\n"
                                   "[Desktop Action New]\nName=New\nExec=other\n");

    const std::vector<DesktopEntry> entries = LoadApplicationEntries({apps});
    QStringList ids;
    for (const DesktopEntry& e : entries)
        ids << e.id;
    // The Link entry is left out because of its type, while b-missing.desktop stays although its
    // program does not exist; that matters only when an editor is chosen.
    EXPECT_EQ(ids, (QStringList{"a-viewer.desktop", "b-missing.desktop", "c-wrapped.desktop",
                                "sub-paint.desktop"}));
    EXPECT_EQ(DefaultImageEditor(entries), program.path());
    EXPECT_EQ(DefaultImageEditor({}), "xdg-open");

    // The first entry that runs the program wins: here the viewer.
    const DesktopEntry* entry = FindEntryForProgram(entries, program.path());
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->name, "View");
    // /bin/sh interprets the script, but no Exec line names it.
    EXPECT_EQ(FindEntryForProgram(entries, QStringLiteral("/bin/sh")), nullptr);
    EXPECT_EQ(entries[3].comment, "Edit pictures");
    EXPECT_EQ(entries[3].exec, prog + QStringLiteral(" %U"));
}

// The icon of a tool comes from the desktop entry of its program, found through
// XDG_DATA_DIRS.
TEST(ToolIcon, FromTheProgramsDesktopEntry)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("share/applications"));
    ToolScript program(dir.path());
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(qRgb(255, 0, 0));
    const QString iconFile = dir.filePath("red.png");
    ASSERT_TRUE(red.save(iconFile));
    QFile entry(dir.filePath("share/applications/recorder.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write(("[Desktop Entry]\nType=Application\nName=Recorder\nIcon=" + iconFile +
                 "\nExec=\"" + program.path() + "\" %f\n")
                    .toUtf8());
    entry.close();

    const QByteArray oldDirs = qgetenv("XDG_DATA_DIRS");
    qputenv("XDG_DATA_DIRS", dir.filePath("share").toUtf8());
    // Loaded while the variable points to the folder; the checks below work on this list and no
    // longer depend on the environment.
    const std::vector<DesktopEntry> entries = LoadApplicationEntries();
    qputenv("XDG_DATA_DIRS", oldDirs);

    CUSTOMTOOL_DATA tool;
    tool.exePath = program.path();
    const QImage image =
        ToolIcon(tool, entries).pixmap(18, 18).toImage().convertToFormat(QImage::Format_ARGB32);
    ASSERT_EQ(image.size(), QSize(18, 18));
    // The 16 by 16 picture sits in the 18 by 18 icon at columns 0 to 15, from row 1 on, so (0, 1)
    // is its top left corner.
    EXPECT_EQ(image.pixel(8, 8), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(8, 0)), 0);  // row 0 stays clear
    EXPECT_EQ(qAlpha(image.pixel(17, 8)), 0); // columns 16 and 17 too

    tool.exePath = QStringLiteral("vellumo-no-such-tool");
    EXPECT_TRUE(ToolIcon(tool, entries).isNull());

    // Without a desktop entry: the generic program icon; without a program: the folder's.
    auto solid = [](QRgb colour) {
        QPixmap p(16, 16);
        p.fill(QColor::fromRgb(colour));
        return QIcon(p);
    };
    // The first icon, blue, stands for the folder and the second, green, for a program.
    const GenericToolIcons generic{solid(qRgb(0, 0, 255)), solid(qRgb(0, 255, 0))};
    auto centre = [&](const CUSTOMTOOL_DATA& t) {
        return ToolIcon(t, {}, generic).pixmap(18, 18).toImage().pixel(8, 8);
    };
    tool.exePath = program.path();
    EXPECT_EQ(centre(tool), qRgb(0, 255, 0));
    tool.exePath.clear();
    EXPECT_EQ(centre(tool), qRgb(0, 0, 255));
}

TEST(NewToolDefaults, TakeTheAutoSaveValues)
{
    // The four values differ from each other, so a mix-up of fields would show. The tool's name
    // and program stay empty, and %IMGPATH% becomes the parameter text.
    AppSettings s;
    s.AutoFlags = 0x01000040;
    s.AutoFormat = 5;
    s.AutoDir = QStringLiteral("/pics");
    s.AutoName = QStringLiteral("x-%NUM%");
    const CUSTOMTOOL_DATA t = NewToolDefaults(s);
    EXPECT_EQ(t,
              (CUSTOMTOOL_DATA{0, 0x01000040, 5, QString(), QString(), QStringLiteral("%IMGPATH%"),
                               QStringLiteral("/pics"), QStringLiteral("x-%NUM%")}));
}

} // namespace
