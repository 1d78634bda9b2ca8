#include "app/AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace {

constexpr char kTempPrefix[] = ".vellumo-";
constexpr char kTempSuffix[] = ".tmp";
// A save takes seconds at most; a temporary file this old was left by a killed process.
constexpr time_t kStaleAge = 10 * 60;

// Our temporary names: the prefix, a 64-bit number in base 36, the suffix.
bool IsTemporaryName(const char* name)
{
    const qsizetype prefix = qsizetype(sizeof kTempPrefix) - 1;
    const qsizetype suffix = qsizetype(sizeof kTempSuffix) - 1;
    const QByteArray n(name);
    if (!n.startsWith(kTempPrefix) || !n.endsWith(kTempSuffix))
        return false;
    const QByteArray number = n.mid(prefix, n.size() - prefix - suffix);
    return !number.isEmpty() && number.size() <= 13 &&
           std::all_of(number.begin(), number.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z'); });
}

// Removes the temporary files that an earlier save left behind when it was killed: only
// regular files with our name pattern, owned by this user and not touched for a while
// (another instance may be saving right now).
void RemoveStaleTemporaries(const QByteArray& folder)
{
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return;
    const int fd = ::dirfd(dir);
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryName(entry->d_name))
            continue;
        struct stat st;
        if (::fstatat(fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - st.st_mtime > kStaleAge)
            ::unlinkat(fd, entry->d_name, 0);
    }
    ::closedir(dir);
}

// Closes the descriptor and removes the temporary file unless the write was committed.
class TemporaryFile
{
public:
    TemporaryFile() = default;
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    ~TemporaryFile()
    {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_name.isEmpty())
            ::unlink(m_name.constData());
    }

    bool create(const QByteArray& folder)
    {
        for (int attempt = 0; attempt < 100; ++attempt) {
            const QByteArray name =
                folder + '/' + kTempPrefix +
                QByteArray::number(QRandomGenerator::global()->generate64(), 36) + kTempSuffix;
            m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (m_fd >= 0) {
                m_name = name;
                return true;
            }
            if (errno != EEXIST)
                return false;
        }
        return false;
    }

    bool write(const QByteArray& data)
    {
        const char* p = data.constData();
        qsizetype left = data.size();
        while (left > 0) {
            const ssize_t n = ::write(m_fd, p, std::size_t(left));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            p += n;
            left -= n;
        }
        return true;
    }

    bool syncAndClose()
    {
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        return synced && closed;
    }

    int fd() const { return m_fd; }

    bool commitAs(const QByteArray& target)
    {
        if (::rename(m_name.constData(), target.constData()) != 0)
            return false;
        m_name.clear();
        return true;
    }

private:
    int m_fd = -1;
    QByteArray m_name;
};

// The rename is only durable once the folder entry itself reached the disk.
void SyncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool AtomicWriteFile(const QString& path, const QByteArray& data, const AtomicWriteOptions& options)
{
    QFileInfo info(path);
    if (info.isSymLink() && info.exists())
        info = QFileInfo(info.canonicalFilePath());
    const QString folderPath = info.absolutePath();
    if (options.createFolder && !QDir(folderPath).exists()) {
        if (!QDir().mkpath(folderPath))
            return false;
        QFile::setPermissions(folderPath, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                              QFileDevice::ExeOwner);
    }
    const QByteArray target = QFile::encodeName(info.absoluteFilePath());
    const QByteArray folder = QFile::encodeName(folderPath);

    struct stat existing;
    const bool replaces = ::stat(target.constData(), &existing) == 0;
    if (replaces && S_ISDIR(existing.st_mode)) {
        // Callers tell the user why from errno; what an earlier call left there would mislead.
        errno = EISDIR;
        return false;
    }

    RemoveStaleTemporaries(folder);
    TemporaryFile temp;
    if (!temp.create(folder))
        return false;
    if (options.mode) {
        if (::fchmod(temp.fd(), static_cast<mode_t>(*options.mode)) != 0)
            return false;
    } else if (replaces && ::fchmod(temp.fd(), existing.st_mode & 07777) != 0) {
        return false;
    }
    if (!temp.write(data) || !temp.syncAndClose() || !temp.commitAs(target))
        return false;
    SyncFolder(folder);
    return true;
}

bool RemoveFileIfPresent(const QString& path)
{
    return ::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT;
}
