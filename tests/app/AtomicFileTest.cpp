#include "app/AtomicFile.h"

#include <csignal>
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
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void Write(const QString& path, const QByteArray& data)
{
    QFile f(path);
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

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0640), 0);
    ASSERT_TRUE(AtomicWriteFile(path, "second"));
    EXPECT_EQ(Read(path), "second");
    struct stat st;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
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
        EXPECT_EQ(Entries(dir.path()), (QStringList{"folder", "keep.png"}));
        EXPECT_TRUE(Entries(dir.filePath("folder")).isEmpty());
    }
}

TEST(AtomicFile, ReadOnlyFolderFails)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root writes into read-only folders";
    QTemporaryDir dir;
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

    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{4096, 4096};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        ::_exit(AtomicWriteFile(path, big) ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the write claimed success";
    EXPECT_EQ(Read(path), "old picture");
    EXPECT_EQ(Entries(dir.path()), QStringList{"shot.png"});
}
