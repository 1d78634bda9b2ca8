/*
 * Runs DocumentSaver against a fake document and a fake host in a temporary folder, covering saves
 * to a given path, Save As and auto-save. A test sets up the shared settings, document and host,
 * triggers a save, then reads back the files, the document's path and modified flag, the messages
 * shown and what the dialog was asked. The simpler tests make a new saver for each call, so what
 * carries over between calls lives in the fixture. The tests of encoding ahead keep one saver
 * alive from PrepareAutoSave through AutoSave until the event loop has ended the write.
 */
#include "output/DocumentSaver.h"

#include "app/AppSettings.h"
#include "app/FileName.h"
#include "output/FakeDocument.h"
#include "support/TestUtil.h"

#include <cerrno>
#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// One call of the saver's launcher, recorded instead of starting a program.
struct Launch
{
    QString program;
    QStringList arguments;
};

// Settings, document, host and a recording launcher over a temporary folder.
class DocumentSaverTest : public testing::Test
{
protected:
    DocumentSaverTest()
    {
        // Both folders start at the temporary one and the flags let AutoSave work without a
        // dialog; tests that need something else overwrite these after construction.
        settings.AutoDir = dir.path();
        settings.LastSaveDir = dir.path();
        settings.Flags |= FlagAutoSave | FlagAutoSaveNoAsk;
    }

    // The saver works on the fixture's own objects, and its launcher captures this, so it must not
    // outlive the fixture. Settings changed after this call still reach it, which the auto-save
    // tests rely on.
    DocumentSaver saver()
    {
        return DocumentSaver(settings, document, host,
                             [this](const QString& p, const QStringList& a) {
                                 launches.push_back({p, a});
                                 return true;
                             });
    }
    QString file(const QString& name) const { return dir.filePath(name); }
    QStringList files() const
    {
        // Hidden files are listed too, so a dot-named leftover of a failed save would show up.
        // Folders are not listed, and sorting by name lets tests compare whole lists.
        return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }

    // Declared first and therefore destroyed last: the folder is removed after the other members
    // are gone.
    QTemporaryDir dir;
    AppSettings settings;
    FakeDocument document{TestPicture()};
    FakeHost host;
    std::vector<Launch> launches;
};

} // namespace

TEST_F(DocumentSaverTest, SaveToPathWritesTheFileAndTakesThePath)
{
    settings.Flags |= FlagRunOnSave;
    // The command is split into program and arguments, and %IMGPATH% becomes the saved path: here
    // the program "optimise" with "--quiet" and the full path of a.PNG.
    settings.RunOnSave = QStringLiteral("optimise --quiet %IMGPATH%");
    ASSERT_TRUE(saver().DoSave(file("a.PNG"), true));
    // The format is empty for a file that cannot be read as a picture, so this checks the written
    // bytes and also that an upper-case extension selects PNG.
    EXPECT_EQ(QImageReader(file("a.PNG")).format(), "png");
    EXPECT_EQ(document.path, file("a.PNG"));
    EXPECT_FALSE(document.modified);
    EXPECT_TRUE(host.messages.isEmpty());
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].program, "optimise");
    EXPECT_EQ(launches[0].arguments, (QStringList{"--quiet", file("a.PNG")}));

    // Without the replace flag the document keeps its path.
    document.path.clear();
    ASSERT_TRUE(saver().DoSave(file("b.bmp"), false));
    EXPECT_TRUE(document.path.isEmpty());
}

TEST_F(DocumentSaverTest, TransparencyOnlyForFormatsThatKeepIt)
{
    // JPEG, BMP and GIF are rendered without alpha even when the document asks for it; PNG and
    // TIFF follow the document, as the o.png row shows for PNG.
    const struct
    {
        const char* name;
        bool saveAlpha;
        bool rendersAlpha;
    } cases[] = {
        {"t.png", true, true},  {"t.tif", true, true},  {"t.jpg", true, false},
        {"t.bmp", true, false}, {"t.gif", true, false}, {"o.png", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        document.alpha = c.saveAlpha;
        // Emptied for each row, so that the comparison below also proves there was exactly one
        // render per save.
        document.renders.clear();
        ASSERT_TRUE(saver().OnSaveDocument(file(c.name)));
        EXPECT_EQ(document.renders, std::vector<bool>{c.rendersAlpha});
        EXPECT_EQ(QImage(file(c.name)).hasAlphaChannel(), c.rendersAlpha);
    }
}

TEST_F(DocumentSaverTest, JpegQualityComesFromAutoFlags)
{
    // Saves the same picture to the same file each time, so a difference in size comes from the
    // flags alone. It uses EXPECT because ASSERT returns without a value, which a lambda returning
    // a size cannot do.
    const auto sizeWith = [&](DWORD flags) {
        settings.AutoFlags = flags;
        EXPECT_TRUE(saver().OnSaveDocument(file("q.jpg")));
        return QFileInfo(file("q.jpg")).size();
    };
    const qint64 q0 = sizeWith(0);
    const qint64 q100 = sizeWith(100);
    EXPECT_LT(q0, q100);
    // 150 gives the same size as 100: values past the top of the quality range act as 100.
    EXPECT_EQ(sizeWith(150), q100);
}

TEST_F(DocumentSaverTest, FailedSaveSpeaksOnceAndChangesNothing)
{
    // A file with the target's name and contents that are no picture; a save that opened its
    // target before checking the extension would destroy them.
    QFile old(file("keep.dib"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("the user's file");
    old.close();
    document.path = QStringLiteral("/before.png");

    const struct
    {
        const char* label;
        QString target;
        bool fromDialog;
        const char* reason; // on the message's second line, after the path
    } cases[] = {
        {"unknown extension", file("keep.dib"), false, "The name has no picture file extension."},
        {"unknown extension chosen in Save As", file("keep.dib"), true,
         "The name has no picture file extension."},
        {"missing folder", file("gone/x.png"), false, "No such file or directory"},
        {"no extension", file("plain"), true, "The name has no picture file extension."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        host.messages.clear();
        host.icons.clear();
        // Left empty, the path makes DoSave ask the host; filled, it skips the dialog. Both routes
        // must report a failure in the same way.
        std::optional<QString> path;
        if (c.fromDialog)
            host.answer = SaveDialogResult{c.target, false, dir.path()};
        else
            path = c.target;
        EXPECT_FALSE(saver().DoSave(path, true));
        // Comparing the whole list checks the wording and that there was a single message. The
        // second line reads "path: reason", for example the path of gone/x.png followed by ": No
        // such file or directory".
        EXPECT_EQ(host.messages,
                  QStringList{QStringLiteral("Failed to save the image file.\n") + c.target +
                              QStringLiteral(": ") + QString::fromLatin1(c.reason)});
        EXPECT_EQ(host.icons, std::vector<MessageIcon>{MessageIcon::Error});
        EXPECT_EQ(document.path, "/before.png");
        EXPECT_TRUE(document.modified);
        // Neither a partly written target nor a temporary file may remain.
        EXPECT_EQ(files(), QStringList{"keep.dib"});
        QFile f(file("keep.dib"));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), "the user's file");
    }
    EXPECT_TRUE(launches.empty());
}

TEST_F(DocumentSaverTest, SaveAsUsesTheDialogAndRemembersItsChoices)
{
    settings.AutoName = QStringLiteral("%TITLE%-%NUM%");
    settings.AutoFormat = FormatJpeg;
    document.alpha = true;
    // The folder has to exist beforehand, since saving into a missing one fails.
    QDir(dir.path()).mkdir("other");
    // The three parts of the answer go to different places: the path to the document, the
    // transparency choice to document.alpha and the folder to LastSaveDir.
    host.answer = SaveDialogResult{file("other/picked.png"), false, file("other")};

    ASSERT_TRUE(saver().DoSave(std::nullopt, true));
    // The proposal comes from the template and the format: %TITLE% gives "Editor", %NUM% gives 1
    // and FormatJpeg adds ".jpg".
    EXPECT_EQ(host.asked, QStringList{"Editor-1.jpg"});
    EXPECT_EQ(host.askedFolder, dir.path());
    EXPECT_TRUE(host.askedAlpha);
    EXPECT_FALSE(document.alpha);
    EXPECT_EQ(settings.LastSaveDir, file("other"));
    EXPECT_EQ(document.path, file("other/picked.png"));

    // A document with a file proposes that file; a cancelled dialog is silent.
    host.answer.reset();
    EXPECT_FALSE(saver().DoSave(std::nullopt, true));
    // The first save gave the document a path, so the dialog now gets that full path and the name
    // template is not used.
    EXPECT_EQ(host.asked.last(), file("other/picked.png"));
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(DocumentSaverTest, SaveFallsBackToSaveAsWithoutAWritableFile)
{
    host.answer = SaveDialogResult{file("asked.png"), false, dir.path()};
    // The document has a path but no file exists there, so Save has to ask instead of recreating
    // it.
    document.path = file("vanished.png");
    ASSERT_TRUE(saver().Save());
    EXPECT_EQ(host.asked.size(), 1);
    EXPECT_EQ(document.path, file("asked.png"));

    document.modified = true;
    ASSERT_TRUE(saver().Save());
    EXPECT_EQ(host.asked.size(), 1); // the existing file is saved in place
}

TEST_F(DocumentSaverTest, AutoSaveWithoutAsking)
{
    // The rows share one folder and depend on their order: the second gets sshot-2.png because the
    // first has left sshot-1.png behind.
    const struct
    {
        const char* label;
        DWORD flags;
        QString folder; // relative to the temporary folder; "*" = a missing folder
        QString nameTemplate;
        bool saved;
        QString message;
        QString path;
    } cases[] = {
        {"saves numbered", FlagAutoSave | FlagAutoSaveNoAsk, "", "sshot-%NUM%", true, "",
         "sshot-1.png"},
        {"next number", FlagAutoSave | FlagAutoSaveNoAsk, "", "sshot-%NUM%", true, "",
         "sshot-2.png"},
        {"trailing slash", FlagAutoSave | FlagAutoSaveNoAsk, "/", "t-%NUM%", true, "", "t-1.png"},
        {"off", FlagAutoSaveNoAsk, "", "sshot-%NUM%", false, "", ""},
        {"missing folder", FlagAutoSave | FlagAutoSaveNoAsk, "*", "sshot-%NUM%", false,
         "Invalid Auto-Save directory:\n\n*", ""},
        {"empty name", FlagAutoSave | FlagAutoSaveNoAsk, "", "%TITLE%", false,
         "Failed to generate the file name.", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // With a path left from the row before, AutoSave would save to that file instead of making
        // a new name.
        document.path.clear();
        document.modified = true;
        // An empty title makes the template "%TITLE%" expand to nothing, which is how the last row
        // gets its empty name.
        document.title = c.nameTemplate == "%TITLE%" ? QString() : QStringLiteral("Editor");
        host.messages.clear();
        settings.Flags = c.flags;
        settings.AutoName = c.nameTemplate;
        const QString missing = file("no/such");
        settings.AutoDir = c.folder == "*" ? missing : dir.path() + c.folder;
        EXPECT_EQ(saver().AutoSave(), c.saved);
        // For the trailing slash row this also checks that folder and name are joined with a
        // single slash.
        EXPECT_EQ(document.path, c.path.isEmpty() ? QString() : file(c.path));
        EXPECT_EQ(host.messages.join(""), QString(c.message).replace("*", missing));
        EXPECT_TRUE(host.asked.isEmpty());
    }
}

TEST_F(DocumentSaverTest, AutoSaveThatAsksOpensInAutoDirAndRestoresLastSaveDir)
{
    // Without FlagAutoSaveNoAsk the auto-save goes through the dialog.
    settings.Flags = FlagAutoSave;
    settings.LastSaveDir = QStringLiteral("/last");
    settings.AutoFlags = 0x01000055;
    // The folder in the answer differs from both AutoDir and LastSaveDir, so the check below would
    // notice if it were remembered as it is after a plain Save As.
    host.answer = SaveDialogResult{file("asked.png"), true, QStringLiteral("/elsewhere")};
    ASSERT_TRUE(saver().AutoSave());
    EXPECT_EQ(host.askedFolder, dir.path());
    EXPECT_TRUE(host.askedAlpha);
    // This test sets no name template or format, so the proposal comes from the defaults in
    // AppSettings.
    EXPECT_EQ(host.asked, QStringList{"sshot-1.png"});
    EXPECT_EQ(settings.LastSaveDir, "/last");
    EXPECT_EQ(document.path, file("asked.png"));
}

// Save As never opens in the program's working folder: the last save folder if it still
// exists, else the auto-save folder, else the Pictures folder, else home.
TEST_F(DocumentSaverTest, SaveAsStartsInTheLastExistingFolder)
{
    const ScopedHome fresh;
    // Makes sure the Pictures lookup really follows the replaced home before the rows below depend
    // on it.
    ASSERT_EQ(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation), fresh.pictures());
    const QString gone = file("gone");
    // The order matters: once the last row has made the Pictures folder it stays, so the row that
    // expects home must run before it.
    const struct
    {
        const char* label;
        QString last;
        QString autoDir;
        bool picturesThere;
        QString expected;
    } cases[] = {
        {"last save folder", dir.path(), file("auto"), false, dir.path()},
        {"last one gone: auto-save folder", gone, dir.path(), false, dir.path()},
        {"both gone, no Pictures: home", gone, QString(), false, fresh.home()},
        {"both gone: Pictures", gone, QString(), true, fresh.pictures()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.picturesThere)
            QDir().mkpath(fresh.pictures());
        settings.LastSaveDir = c.last;
        settings.AutoDir = c.autoDir;
        // A cancelled dialog saves nothing and leaves LastSaveDir alone; the folder it was opened
        // in is all that is checked.
        host.answer.reset();
        saver().DoSave(std::nullopt, true);
        EXPECT_EQ(host.askedFolder, c.expected);
    }
}

// The default auto-save folder is Pictures, which a fresh home may lack: it is made. Other
// missing folders are still refused (see AutoSaveWithoutAsking).
TEST_F(DocumentSaverTest, AutoSaveMakesAMissingPicturesFolder)
{
    const ScopedHome fresh;
    // The trailing slash checks that the folder is still recognised as Pictures, and the path
    // expected below has just one slash.
    settings.AutoDir = fresh.pictures() + "/";
    settings.AutoName = QStringLiteral("sshot-%NUM%");
    ASSERT_TRUE(saver().AutoSave());
    EXPECT_TRUE(host.messages.isEmpty()) << host.messages.join("|").toStdString();
    EXPECT_EQ(document.path, fresh.pictures() + "/sshot-1.png");
    EXPECT_TRUE(QFileInfo(document.path).isFile());

    // A folder beside it is not made.
    document.path.clear();
    // Its parent exists, so making it would be possible; the save must refuse all the same.
    settings.AutoDir = fresh.home() + "/Screens";
    EXPECT_FALSE(saver().AutoSave());
    EXPECT_FALSE(QFileInfo(settings.AutoDir).exists());
}

TEST_F(DocumentSaverTest, AutoSaveOfASavedDocumentSavesOnlyChanges)
{
    ASSERT_TRUE(saver().DoSave(file("saved.png"), true));
    // Replaces the saved picture with text that is no image. An empty format afterwards means the
    // file was left alone, "png" means it was written again.
    const auto mark = [&] {
        QFile f(file("saved.png"));
        f.open(QIODevice::WriteOnly);
        f.write("marker");
    };
    mark();
    // Having nothing to save counts as success, so the result is true although no file is written.
    EXPECT_TRUE(saver().AutoSave());
    EXPECT_EQ(QImageReader(file("saved.png")).format(), ""); // untouched

    document.modified = true;
    EXPECT_TRUE(saver().AutoSave());
    EXPECT_EQ(QImageReader(file("saved.png")).format(), "png");
    // The changed document goes back to its own file, and no second, numbered file appears.
    EXPECT_EQ(files(), QStringList{"saved.png"});
    EXPECT_FALSE(document.modified);
    EXPECT_TRUE(host.asked.isEmpty());
}

TEST_F(DocumentSaverTest, NothingToSaveWithoutAPicture)
{
    // A default FakeDocument holds no picture, so both kinds of save fail without a message, even
    // though the fixture's flags allow auto-saving.
    FakeDocument empty;
    DocumentSaver s(settings, empty, host);
    EXPECT_FALSE(s.DoSave(file("x.png"), true));
    EXPECT_FALSE(s.AutoSave());
    EXPECT_TRUE(host.messages.isEmpty());
    EXPECT_TRUE(files().isEmpty());
}

namespace {

// The auto-save with its file encoded while the timer runs: the saver lives through the
// write, which ends on the event loop.
class AutoSaveAheadTest : public DocumentSaverTest
{
protected:
    AutoSaveAheadTest()
    {
        settings.AutoName = QStringLiteral("sshot-%NUM%");
        settings.AutoFormat = 3; // PNG
    }

    // Runs the timer's save and waits for its end; the saved path, empty when none.
    QString AutoSaveAndWait(DocumentSaver& s, bool expectSaved = true)
    {
        QString savedPath;
        bool reported = false;
        // The result is known at once, while the path arrives later through the callback, when the
        // event loop runs.
        EXPECT_EQ(s.AutoSave([&](const QString& path) {
            savedPath = path;
            reported = true;
        }),
                  expectSaved);
        if (expectSaved) {
            // A message also ends the wait, so a failed write returns an empty path without using
            // up the ten seconds.
            EXPECT_TRUE(
                QTest::qWaitFor([&] { return reported || !host.messages.isEmpty(); }, 10000));
        }
        return savedPath;
    }
    QRgb PixelOf(const QString& name, int x, int y) const { return QImage(file(name)).pixel(x, y); }
};

QImage OneColour(QRgb colour)
{
    // One colour throughout, so a single pixel tells which picture a file holds.
    QImage image(24, 16, QImage::Format_ARGB32);
    image.fill(colour);
    return image;
}

} // namespace

TEST_F(AutoSaveAheadTest, TheNameIsMadeWhenTheTimerFiresAndNothingIsWrittenBefore)
{
    // Kept in a variable because the work begun by PrepareAutoSave belongs to this saver; a second
    // call of saver() would know nothing of it.
    auto s = saver();
    s.PrepareAutoSave();
    // Only the save writes: no file while the timer runs, however long it runs.
    QTest::qWait(200);
    EXPECT_TRUE(files().isEmpty());

    // Another program takes the first free name meanwhile; it is left alone.
    QFile other(file("sshot-1.png"));
    // sshot-1.png was free when PrepareAutoSave ran and is taken before AutoSave, so a name chosen
    // early would collide. Choosing it now gives sshot-2.png.
    ASSERT_TRUE(other.open(QIODevice::WriteOnly));
    other.write("not ours");
    other.close();

    EXPECT_EQ(AutoSaveAndWait(s), file("sshot-2.png"));
    EXPECT_EQ(files(), (QStringList{"sshot-1.png", "sshot-2.png"}));
    QFile kept(file("sshot-1.png"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), QByteArray("not ours"));
    EXPECT_EQ(PixelOf("sshot-2.png", 0, 0), qRgb(220, 30, 30));
    EXPECT_EQ(document.path, file("sshot-2.png"));
    EXPECT_FALSE(document.modified);
    EXPECT_TRUE(host.messages.isEmpty());
}

TEST_F(AutoSaveAheadTest, ASnapshotChangedDuringTheTimerIsSavedAsItIsWhenItFires)
{
    const struct
    {
        const char* label;
        bool newSnapshot; // else an edit of the same one
    } cases[] = {{"replaced", true}, {"edited", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Without a path each row makes a new numbered file instead of saving over the one from
        // the row before.
        document.path.clear();
        document.picture = OneColour(qRgb(10, 200, 10));
        auto s = saver();
        s.PrepareAutoSave();
        // The green picture was there for the early encode and this purple one replaces it before
        // the save, so a green pixel in the file would mean stale data was used.
        document.picture = OneColour(qRgb(200, 10, 200));
        if (c.newSnapshot)
            ++document.snapshot;
        // Both rows raise the revision; the replaced one raises the snapshot number as well.
        ++document.revision;
        const QString saved = AutoSaveAndWait(s);
        ASSERT_FALSE(saved.isEmpty());
        EXPECT_EQ(QImage(saved).pixel(5, 5), qRgb(200, 10, 200));
    }
}

TEST_F(AutoSaveAheadTest, AnEncodeNotUsedByTheTimerWritesNothing)
{
    const struct
    {
        const char* label;
        DWORD flagsAtTimer;
        bool timerFires;
    } cases[] = {
        {"auto-save switched off", FlagAutoSaveNoAsk, true},
        {"the program ends first", FlagAutoSave | FlagAutoSaveNoAsk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        settings.Flags = FlagAutoSave | FlagAutoSaveNoAsk;
        {
            // The inner scope destroys the saver, perhaps with its encode still running, which
            // stands for the program ending before the timer fires.
            auto s = saver();
            s.PrepareAutoSave();
            settings.Flags = c.flagsAtTimer;
            if (c.timerFires)
                AutoSaveAndWait(s, false);
        }
        // Gives work left over from the destroyed saver a chance to run, so that a late write
        // would be seen below.
        QTest::qWait(50);
        EXPECT_TRUE(files().isEmpty());
        EXPECT_TRUE(document.path.isEmpty());
    }
}

TEST_F(AutoSaveAheadTest, EditsMadeWhileTheFileIsWrittenKeepTheSnapshotModified)
{
    auto s = saver();
    s.PrepareAutoSave();
    bool reported = false;
    // The write ends on the event loop, which does not run between this call and the edit below,
    // so the edit falls before the end of the save is handled.
    ASSERT_TRUE(s.AutoSave([&](const QString&) { reported = true; }));
    // The file holds the snapshot as the timer found it; an edit after that is not in it.
    ++document.revision;
    QTRY_VERIFY_WITH_TIMEOUT(reported, 10000);
    // The document takes the new path but stays modified: clearing the flag here would lose track
    // of the edit that is not in the file.
    EXPECT_EQ(document.path, file("sshot-1.png"));
    EXPECT_TRUE(document.modified);
}

TEST_F(AutoSaveAheadTest, AFailedWriteTellsTheUserAsASaveInTheCallDoes)
{
    // The template has no %NUM%, so there is no next number to move on to and the name stays
    // fixed.png.
    settings.AutoName = QStringLiteral("fixed");
    // A folder holds the name the template makes: the file cannot take its place.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("fixed.png")));
    QStringList messages;
    // Runs the same failure with and without PrepareAutoSave and collects both messages to compare
    // them at the end.
    for (const bool ahead : {false, true}) {
        SCOPED_TRACE(ahead ? "encoded ahead" : "encoded when the timer fires");
        host.messages.clear();
        auto s = saver();
        if (ahead)
            s.PrepareAutoSave();
        bool reported = false;
        s.AutoSave([&](const QString&) { reported = true; });
        QTRY_VERIFY_WITH_TIMEOUT(!host.messages.isEmpty(), 10000);
        EXPECT_FALSE(reported);
        EXPECT_TRUE(document.path.isEmpty());
        // The folder fixed.png is not counted, as files() lists files alone; an entry here would
        // be a leftover of the failed write.
        EXPECT_EQ(files(), QStringList());
        messages << host.messages.join("");
    }
    // The reason is the system's own text for EISDIR, built here with strerror so that the test
    // does not depend on its exact wording.
    EXPECT_EQ(messages[0], "Failed to save the image file.\n" + file("fixed.png") + ": " +
                               QString::fromLocal8Bit(std::strerror(EISDIR)));
    EXPECT_EQ(messages[0].toStdString(), messages[1].toStdString());
}
