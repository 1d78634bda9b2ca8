/*
 * Checks that reading a path sorts it into read, missing, too large, not regular or failed, and
 * that the refused table rows hand back no bytes. Each row builds its own object in a temporary
 * folder, then reads it with a limit of 64 bytes. Permission failure has a separate test because
 * it depends on the user running it.
 */
#include "imaging/FileRead.h"

#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// True only if the file opened and took every byte. QFile closes, and so flushes, when f goes out
// of scope, so a reader sees the data after the return.
bool WriteFile(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

} // namespace

// A pipe once hung start-up and a link to /dev/zero was read until memory ran out: only
// regular files within the limit are read, and nothing else is waited for.
TEST(ReadRegularFile, ReadsOnlyRegularFilesWithinTheLimit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const auto at = [&](const char* name) { return dir.filePath(QString::fromLatin1(name)); };
    const struct
    {
        // Serves as trace label and as file name, so names must differ from each other and from
        // "target" and "nowhere", which the link rows use.
        const char* name;
        std::function<bool(const QString& path)> make;
        FileReadStatus status;
        QByteArray data;
    } cases[] = {
        {"file", [](const QString& p) { return WriteFile(p, "abc\n"); }, FileReadStatus::Ok,
         "abc\n"},
        {"empty file", [](const QString& p) { return WriteFile(p, {}); }, FileReadStatus::Ok, {}},
        {"exactly the limit", [](const QString& p) { return WriteFile(p, QByteArray(64, 'x')); },
         FileReadStatus::Ok, QByteArray(64, 'x')},
        {"one byte over",
         [](const QString& p) { return WriteFile(p, QByteArray(65, 'x')); },
         FileReadStatus::TooLarge,
         {}},
        {"link to a file",
         [&](const QString& p) {
             return WriteFile(at("target"), "t") && QFile::link(at("target"), p);
         },
         FileReadStatus::Ok, "t"},
        {"missing", [](const QString&) { return true; }, FileReadStatus::Missing, {}},
        {"dangling link",
         [&](const QString& p) { return QFile::link(at("nowhere"), p); },
         FileReadStatus::Missing,
         {}},
        {"pipe",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; },
         FileReadStatus::NotRegular,
         {}},
        {"link to an endless device",
         [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); },
         FileReadStatus::NotRegular,
         {}},
        {"folder",
         [](const QString& p) { return QDir().mkdir(p); },
         FileReadStatus::NotRegular,
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = at(c.name);
        // A row whose object could not be made stops the test, since a missing path would
        // otherwise be judged in its place.
        ASSERT_TRUE(c.make(path));
        const FileReadResult r = ReadRegularFile(path, 64);
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.data, c.data);
    }
}

TEST(ReadRegularFile, UnreadableFileFails)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("secret"));
    ASSERT_TRUE(WriteFile(path, "x"));
    // Only the owner's write bit stays, so the file is there and regular but cannot be opened for
    // reading: Failed, not Missing.
    QFile::setPermissions(path, QFileDevice::WriteOwner);
    EXPECT_EQ(ReadRegularFile(path, 64).status, FileReadStatus::Failed);
}
