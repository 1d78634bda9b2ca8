/*
 * Exercises AtomicWriteFile on real temporary folders. The tests check the content of the target
 * and also the complete folder listing, so a forgotten temporary file fails them as surely as a
 * damaged target. Failures are provoked with real conditions: a missing folder, a folder as
 * target, removed write permission and a file size limit set in a child process. The last test
 * plants aged files under chosen names and checks which of them the next save removes.
 */
#include "app/AtomicFile.h"

#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray Read(const QString& path)
{
    QFile f(path);
    // The marker keeps a file that cannot be opened apart from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    // A failed ASSERT returns from this helper only; the calling test records the failure and runs
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

// Only what the test put there: no temporary file left behind.
QStringList Entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

} // namespace

TEST(AtomicFile, WritesNewAndReplacesOldKeepingItsMode)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    ASSERT_TRUE(AtomicWriteFile(path, "first"));
    EXPECT_EQ(Read(path), "first");

    // An unusual mode is set on purpose, so a replacement that simply took a default mode would
    // show.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(AtomicWriteFile(path, "second"));
    EXPECT_EQ(Read(path), "second");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // st_mode also holds the file type, which the mask removes before the comparison.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(Entries(dir.path()), QStringList{"shot.png"});
}

TEST(AtomicFile, FollowsALinkToTheFileItNames)
{
    QTemporaryDir dir;
    Write(dir.filePath("real.png"), "old");
    ASSERT_TRUE(QFile::link(dir.filePath("real.png"), dir.filePath("link.png")));
    ASSERT_TRUE(AtomicWriteFile(dir.filePath("link.png"), "new"));
    EXPECT_EQ(Read(dir.filePath("real.png")), "new");
    // Renaming a new file over the link would pass a content check made through link.png, yet turn
    // the link into a plain file and leave real.png old. Both ends are therefore checked.
    EXPECT_TRUE(QFileInfo(dir.filePath("link.png")).isSymLink());
}

TEST(AtomicFile, FailuresLeaveTheTargetAndNoTemporaryFile)
{
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkdir("folder"));
    Write(dir.filePath("keep.png"), "precious");
    const struct
    {
        const char* label;
        QString path;
    } cases[] = {
        {"missing folder", dir.filePath("gone/shot.png")},
        {"target is a folder", dir.filePath("folder")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(AtomicWriteFile(c.path, "data"));
        // Both rows share one folder, so the listing must be the same after each failure.
        EXPECT_EQ(Entries(dir.path()), (QStringList{"folder", "keep.png"}));
        // A temporary file could also have been left inside the folder that was given as target.
        EXPECT_TRUE(Entries(dir.filePath("folder")).isEmpty());
    }
}

TEST(AtomicFile, ReadOnlyFolderFails)
{
    // Permission bits do not stop root, so the expected failure would not happen.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
    // 0500 still allows the folder to be listed and entered but refuses new entries, which stops
    // even a temporary file.
    ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
    EXPECT_FALSE(AtomicWriteFile(dir.filePath("shot.png"), "data"));
    ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    EXPECT_TRUE(Entries(dir.path()).isEmpty());
}

// A full disk, simulated by a file size limit in a child process: the write fails, the
// old file survives whole and the temporary file is gone.
TEST(AtomicFile, FullDiskKeepsTheOldFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    Write(path, "old picture");
    const QByteArray big(64 * 1024, 'x');

    // The size limit applies to a whole process and its hard part cannot be raised again without
    // privilege, so it is set in a child and the test program keeps its own.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which skips destructors; otherwise its copy of dir would
    // delete the folder the parent is about to inspect. Exit code 0 means the write was refused,
    // as it should be.
    if (child == 0) {
        // By default SIGXFSZ ends the process. Ignored, it lets the write fail with an error that
        // AtomicWriteFile can handle.
        std::signal(SIGXFSZ, SIG_IGN);
        // 4096 bytes is far below the 65536 to be written, so the write breaks off partway.
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(AtomicWriteFile(path, big) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // A child killed by a signal has no exit code to judge.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write claimed success";
    EXPECT_EQ(Read(path), "old picture");
    EXPECT_EQ(Entries(dir.path()), QStringList{"shot.png"});
}

// A save killed with SIGKILL left its temporary file (megabytes for a large picture) in
// the user's folder for good. The next save into that folder removes such leftovers, and
// nothing else: not another name, not a fresh file (a save in progress), not a folder or
// link, not another user's file.
TEST(AtomicFile, NextSaveRemovesOnlyOurStaleTemporaryFiles)
{
    enum Kind
    {
        File,
        Folder,
        Link,
        // A regular file like the first kind, but given to another user id.
        OtherOwner,
    };
    // Two rows are expected to go: old regular files whose middle part is lower-case letters and
    // digits. The others each differ in one respect, such as an age of 5 seconds, a capital
    // letter, an empty or overlong middle part, a further suffix or a missing leading dot.
    const struct
    {
        const char* name;
        Kind kind;
        int ageSeconds;
        bool removed;
    } cases[] = {
        {".vellumo-3w5e11264sgsf.tmp", File, 3600, true},
        {".vellumo-0.tmp", File, 86400 * 30, true},
        {".vellumo-1k2j3h.tmp", File, 5, false},
        {".vellumo-dir1.tmp", Folder, 3600, false},
        {".vellumo-link1.tmp", Link, 3600, false},
        {".vellumo-other1.tmp", OtherOwner, 3600, false},
        {".vellumo-ABC.tmp", File, 3600, false},
        {".vellumo-.tmp", File, 3600, false},
        {".vellumo-zzzzzzzzzzzzzz.tmp", File, 3600, false},
        {".vellumo-abc.tmp.png", File, 3600, false},
        {"vellumo-abc.tmp", File, 3600, false},
        {"holiday.tmp", File, 3600, false},
    };
    QTemporaryDir dir;
    // shot.png is listed in advance; the save at the end creates it.
    QStringList expected{"shot.png"};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(c.name);
        const QByteArray native = QFile::encodeName(path);
        switch (c.kind) {
        case File:
        case OtherOwner:
            Write(path, "partial");
            break;
        case Folder:
            ASSERT_TRUE(QDir(dir.path()).mkdir(c.name));
            break;
        case Link:
            // The link dangles at this point, since its target is not written until the save.
            ASSERT_TRUE(QFile::link(dir.filePath("shot.png"), path));
            break;
        }
        // A group of -1 leaves the group unchanged. Where chown is refused, continue also skips
        // the expected list, so the row drops out without failing the test.
        if (c.kind == OtherOwner && ::chown(native.constData(), ::geteuid() + 1, -1) != 0) {
            QFile::remove(path); // only root can give a file away
            continue;
        }
        const timespec times[2] = {{::time(nullptr) - c.ageSeconds, 0},
                                   {::time(nullptr) - c.ageSeconds, 0}};
        // NOFOLLOW ages the link itself; following it would fail because shot.png does not exist
        // yet.
        ASSERT_EQ(::utimensat(AT_FDCWD, native.constData(), times, AT_SYMLINK_NOFOLLOW), 0);
        if (!c.removed)
            expected << c.name;
    }
    ASSERT_TRUE(AtomicWriteFile(dir.filePath("shot.png"), "picture"));
    QStringList actual = Entries(dir.path());
    // The expected names were collected in table order, so both lists get the same sort before
    // they are compared.
    actual.sort();
    expected.sort();
    EXPECT_EQ(actual, expected);
}
