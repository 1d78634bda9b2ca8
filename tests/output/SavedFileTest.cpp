/*
 * Exercises renaming, deleting, path copying and showing of a saved file against real temporary
 * folders, scripted answers and a D-Bus session bus. A rename test puts the user's answers into
 * ui, calls savedfile::Rename, then compares the result, the recorded questions and messages, and
 * what is left in the folder. The last test runs ShowInFolder twice, first with no file manager on
 * the bus and then with a fake one on another thread. There the bus address must be in the
 * environment before the session bus is first used.
 */
#include "output/SavedFile.h"

#include <QDBusConnection>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// Scripted answers; records what was asked and said.
class ScriptedUi : public SavedFileUi
{
public:
    // The proposal is kept so that a test can check which part of the old name was offered.
    std::optional<QString> AskNewName(const QString& proposed) override
    {
        proposedName = proposed;
        return name;
    }
    bool AskYesNo(const QString& question) override
    {
        questions << question;
        return yes;
    }
    void ShowMessage(const QString& text) override { messages << text; }

    // std::nullopt plays a cancelled dialog. An empty string is different: it is an answer, and
    // one that gets refused.
    std::optional<QString> name;
    // No is the default, so a question a test did not expect replaces nothing.
    bool yes = false;
    QString proposedName;
    // Questions and messages pile up over several calls; a test that counts them for each row
    // clears them first.
    QStringList questions;
    QStringList messages;
};

class SavedFileTest : public ::testing::Test
{
protected:
    // Creates the file or overwrites an old one. The QFile closes on return, so the content is on
    // disk before the caller goes on. EXPECT is used because gtest's ASSERT macros cannot stand in
    // a function that returns a value.
    QString Make(const QString& name, const QByteArray& content)
    {
        const QString path = dir.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }
    QByteArray Read(const QString& name)
    {
        QFile file(dir.filePath(name));
        // The marker tells a missing file from an empty one when contents are compared.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    // Folders are listed too, so a stray one would show, and sorting by name lets the result be
    // compared with a fixed list.
    QStringList Files()
    {
        return QDir(dir.path())
            .entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }

    QTemporaryDir dir;
    ScriptedUi ui;
};

using Kind = savedfile::RenameResult::Kind;

// A typed extension stays only if it fits the file's format: a.JPG is kept for shot.jpeg, while
// holiday.jpg becomes holiday.png for shot.png. The proposal loses just the last extension, so
// my.shot.gif is offered as my.shot.
TEST_F(SavedFileTest, RenameKeepsTheFormatsExtension)
{
    const struct
    {
        const char* file;
        const char* typed;
        const char* proposed;
        const char* result;
    } rows[] = {
        {"shot.png", "holiday", "shot", "holiday.png"},
        {"shot.png", "holiday.jpg", "shot", "holiday.png"},
        {"shot.jpeg", "a.JPG", "shot", "a.JPG"},
        {"shot.tif", "notes.v2", "shot", "notes.tif"},
        {"my.shot.gif", "x", "my.shot", "x.gif"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.file);
        // The content is the file's own old name, so reading it under the new name proves that
        // this very file was moved.
        const QString path = Make(QString::fromLatin1(row.file), row.file);
        ui.name = QString::fromLatin1(row.typed);
        const savedfile::RenameResult result = savedfile::Rename(path, ui);
        EXPECT_EQ(ui.proposedName, QString::fromLatin1(row.proposed));
        EXPECT_EQ(result.kind, Kind::Renamed);
        EXPECT_EQ(result.newPath, dir.filePath(QString::fromLatin1(row.result)));
        EXPECT_EQ(Read(QString::fromLatin1(row.result)), QByteArray(row.file));
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_TRUE(ui.messages.isEmpty());
        // The first two rows both end as holiday.png. Left in place, the first would make the
        // second ask about replacing, and the scripted answer is No.
        QFile::remove(result.newPath);
    }
}

// A slash would move the file elsewhere, "." and ".." name folders: refused with a message,
// the file untouched.
TEST_F(SavedFileTest, RefusedNamesLeaveTheFileAlone)
{
    const QString path = Make(QStringLiteral("shot.png"), "picture");
    // The null QString is still an answer, since ui.name then holds a value. In the last row a NUL
    // sits inside the name, where a C string would end and leave just "a".
    const QString rows[] = {QString(),
                            QStringLiteral("../up"),
                            QStringLiteral("a/b"),
                            QStringLiteral("."),
                            QStringLiteral(".."),
                            QStringLiteral("a") + QChar(0) + QStringLiteral("b")};
    for (const QString& typed : rows) {
        SCOPED_TRACE(typed.toStdString());
        // Cleared for each row, so the size check below means one message per refused name.
        ui.messages.clear();
        ui.name = typed;
        EXPECT_EQ(savedfile::Rename(path, ui).kind, Kind::Stopped);
        ASSERT_EQ(ui.messages.size(), 1);
        // The empty name has a text of its own; the other rows must show exactly what
        // RefusedNameReason gives for them.
        EXPECT_EQ(ui.messages[0], typed.isEmpty() ? QStringLiteral("Invalid file name.")
                                                  : savedfile::RefusedNameReason(typed));
        EXPECT_EQ(Files(), QStringList{QStringLiteral("shot.png")});
    }
    EXPECT_TRUE(ui.questions.isEmpty());
    EXPECT_EQ(Read(QStringLiteral("shot.png")), QByteArray("picture"));
}

TEST_F(SavedFileTest, ReplacingAnotherFileAsksFirst)
{
    const struct
    {
        const char* name;
        bool yes;
        QStringList files;
        // What other.png holds afterwards: its own content after No, the renamed file's after Yes.
        QByteArray other;
    } rows[] = {
        {"no", false, {QStringLiteral("other.png"), QStringLiteral("shot.png")}, "other"},
        {"yes", true, {QStringLiteral("other.png")}, "mine"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // After the No row shot.png is still there and is simply written again; other.png is
        // removed at the end of each row and made anew.
        const QString path = Make(QStringLiteral("shot.png"), "mine");
        Make(QStringLiteral("other.png"), "other");
        // Typed without an extension, yet the question must name other.png: the clash is looked
        // for after the extension is added.
        ui.name = QStringLiteral("other");
        ui.yes = row.yes;
        ui.questions.clear();
        const savedfile::RenameResult result = savedfile::Rename(path, ui);
        EXPECT_EQ(result.kind, row.yes ? Kind::Renamed : Kind::Stopped);
        EXPECT_EQ(ui.questions, QStringList{QStringLiteral(
                                    "other.png already exists.\nDo you want to replace it?")});
        EXPECT_EQ(Files(), row.files);
        EXPECT_EQ(Read(QStringLiteral("other.png")), row.other);
        QFile::remove(dir.filePath(QStringLiteral("other.png")));
    }
}

// The target is a folder: the rename fails after Yes, and nothing is lost.
TEST_F(SavedFileTest, FailedRenameKeepsBoth)
{
    const QString path = Make(QStringLiteral("shot.png"), "mine");
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("busy.png")));
    const QString inside = dir.filePath(QStringLiteral("busy.png/keep.txt"));
    // The file inside gives the folder something to lose, so a rename that cleared the folder away
    // would be noticed.
    QFile keep(inside);
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.close();
    ui.name = QStringLiteral("busy");
    ui.yes = true;
    EXPECT_EQ(savedfile::Rename(path, ui).kind, Kind::Stopped);
    EXPECT_EQ(ui.messages, QStringList{QStringLiteral("Failed to rename file.")});
    EXPECT_EQ(Read(QStringLiteral("shot.png")), QByteArray("mine"));
    EXPECT_TRUE(QFile::exists(inside));
}

TEST_F(SavedFileTest, OtherOutcomes)
{
    const QString path = Make(QStringLiteral("shot.png"), "mine");
    ui.name = std::nullopt;
    EXPECT_EQ(savedfile::Rename(path, ui).kind, Kind::Stopped) << "cancelled";

    // "shot" gets .png back and so names the file itself. That has to be noticed before the check
    // for an existing target, or the user would be asked to replace the file with itself.
    ui.name = QStringLiteral("shot");
    EXPECT_EQ(savedfile::Rename(path, ui).kind, Kind::Unchanged);
    EXPECT_TRUE(ui.questions.isEmpty()) << "the file does not replace itself";

    // With the source gone there is nothing to rename. The result still carries the full target
    // path, extension included, although no file exists there.
    QFile::remove(path);
    ui.name = QStringLiteral("later");
    const savedfile::RenameResult gone = savedfile::Rename(path, ui);
    EXPECT_EQ(gone.kind, Kind::SaveInstead);
    EXPECT_EQ(gone.newPath, dir.filePath(QStringLiteral("later.png")));

    ui.name = QStringLiteral("x");
    // A bare file name has no folder part, so it is refused with a message even though the typed
    // name is fine.
    EXPECT_EQ(savedfile::Rename(QStringLiteral("shot.png"), ui).kind, Kind::Stopped);
    EXPECT_EQ(ui.messages.last(), QStringLiteral("Failed to parse the file name."));
    EXPECT_TRUE(ui.questions.isEmpty());
}

TEST_F(SavedFileTest, DeleteMovesTheFileToTheTrash)
{
    QTemporaryDir data;
    // Null means the variable was not set; the end of the test then unsets it again instead of
    // leaving it empty.
    const QByteArray saved = qgetenv("XDG_DATA_HOME");
    // The home trash lies below XDG_DATA_HOME. Pointing it at a temporary folder before the call
    // keeps the test file out of the user's real trash.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data.path()));
    const QString path = Make(QStringLiteral("shot.png"), "mine");
    EXPECT_EQ(savedfile::MoveToTrashOrDelete(path), savedfile::DeleteResult::Trashed);
    EXPECT_FALSE(QFile::exists(path));
    QFile trashed(data.path() + QStringLiteral("/Trash/files/shot.png"));
    ASSERT_TRUE(trashed.open(QIODevice::ReadOnly)) << "the user can take it back";
    EXPECT_EQ(trashed.readAll(), QByteArray("mine"));
    // The trash keeps a .trashinfo file beside each entry with its original path, which a restore
    // needs.
    EXPECT_TRUE(QFile::exists(data.path() + QStringLiteral("/Trash/info/shot.png.trashinfo")));
    // The file has already left this path, so a second call must report failure rather than claim
    // success again.
    EXPECT_EQ(savedfile::MoveToTrashOrDelete(path), savedfile::DeleteResult::Failed);
    if (saved.isNull())
        qunsetenv("XDG_DATA_HOME");
    else
        qputenv("XDG_DATA_HOME", saved);
}

TEST(SavedFilePath, CopiedAsTextAndAsFileUri)
{
    const std::unique_ptr<QMimeData> data(
        savedfile::PathMimeData(QStringLiteral("/tmp/a b/shot.png")));
    // The text keeps the plain path with its space, while the URL form below has it encoded as
    // %20.
    EXPECT_EQ(data->text(), QStringLiteral("/tmp/a b/shot.png"));
    ASSERT_EQ(data->urls().size(), 1);
    EXPECT_EQ(data->urls()[0], QUrl(QStringLiteral("file:///tmp/a%20b/shot.png")));
    EXPECT_TRUE(data->hasFormat(QStringLiteral("text/uri-list")));
}

// A file manager on the session bus, answering from its own thread while the caller blocks.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Written on the manager's thread, so the test reads it only after that thread has ended.
    QStringList received;

public slots:
    // The parameters must match the D-Bus call, a string list and a string, or the call would not
    // find this slot.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        (void)startupId;
        received = uris;
    }
};

// A private bus for the whole test when none is given (dbus-run-session gives one).
bool EnsureSessionBus(QProcess& daemon)
{
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return QDBusConnection::sessionBus().isConnected();
    // --nofork keeps the daemon our direct child, so it can be killed later, and --print-address=1
    // writes its address to standard output, where it is read below.
    daemon.start(QStringLiteral("dbus-daemon"),
                 {QStringLiteral("--session"), QStringLiteral("--nofork"),
                  QStringLiteral("--print-address=1")});
    if (!daemon.waitForStarted(5000) || !daemon.waitForReadyRead(5000))
        return false;
    // Has to happen before sessionBus() is first called, because Qt opens that shared connection
    // once and keeps it. The printed line ends in a newline, which trimmed() removes.
    qputenv("DBUS_SESSION_BUS_ADDRESS", daemon.readLine().trimmed());
    return QDBusConnection::sessionBus().isConnected();
}

TEST(SavedFileShow, FileManagerGetsTheFileUriElseTheFolderOpens)
{
    QProcess daemon;
    ASSERT_TRUE(EnsureSessionBus(daemon)) << "no session bus could be had";
    QStringList launched;
    // Program and arguments go into one flat list, so an empty list means that nothing was
    // launched.
    const auto record = [&launched](const QString& program, const QStringList& args) {
        launched << program << args;
        return true;
    };

    // Nobody owns the file manager's name yet, so the call falls back to xdg-open. That gets the
    // folder /tmp/pics, not the picture, which it would open in a viewer.
    EXPECT_TRUE(savedfile::ShowInFolder(QStringLiteral("/tmp/pics/a b.png"), record));
    EXPECT_EQ(launched, (QStringList{QStringLiteral("xdg-open"), QStringLiteral("/tmp/pics")}))
        << "no file manager on the bus";

    launched.clear();
    QThread thread;
    FakeFileManager manager;
    // Queued calls run on the thread an object lives in. Left on this thread, the slot could not
    // run while ShowInFolder waits here.
    manager.moveToThread(&thread);
    thread.start();
    // A named connection of its own makes the fake a separate client on the bus, apart from the
    // shared session connection.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                                          QStringLiteral("fake-file-manager"));
    ASSERT_TRUE(other.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    ASSERT_TRUE(other.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager,
                                     QDBusConnection::ExportAllSlots));
    EXPECT_TRUE(savedfile::ShowInFolder(QStringLiteral("/tmp/pics/a b.png"), record));
    // Ending and joining the thread comes before reading received, so the two threads never touch
    // the list at the same time.
    thread.quit();
    thread.wait();
    EXPECT_EQ(manager.received, QStringList{QStringLiteral("file:///tmp/pics/a%20b.png")});
    EXPECT_TRUE(launched.isEmpty());
    // The manager is a local object, so it is taken off the bus before it goes out of scope.
    other.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    other.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-file-manager"));
    // Nothing was started here if the environment already offered a bus, and that one is left
    // alone. Waiting after the kill lets the QProcess be destroyed without a running child.
    if (daemon.state() != QProcess::NotRunning) {
        daemon.kill();
        daemon.waitForFinished();
    }
}

} // namespace

#include "SavedFileTest.moc"
