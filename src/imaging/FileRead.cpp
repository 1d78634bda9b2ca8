/*
 * Reads a regular file into memory under a size limit and reports why when it cannot. The path is
 * opened once, and the type check, size check and reading all use that descriptor, so they concern
 * the same file even if the path is replaced meanwhile.
 */
#include "imaging/FileRead.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

namespace {

// Owns the descriptor, so every early return closes it; not copyable, since two owners would close
// it twice.
class Descriptor
{
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }

private:
    int m_fd;
};

FileReadResult Fail(FileReadStatus status)
{
    return FileReadResult{status, {}};
}

} // namespace

FileReadResult ReadRegularFile(const QString& path, qint64 maxBytes)
{
    // O_NONBLOCK matters for a pipe, whose opening would otherwise wait for a writer.
    const Descriptor fd(
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (fd.get() < 0)
        return Fail(errno == ENOENT ? FileReadStatus::Missing : FileReadStatus::Failed);
    struct stat st;
    if (::fstat(fd.get(), &st) != 0)
        return Fail(FileReadStatus::Failed);
    if (!S_ISREG(st.st_mode))
        return Fail(FileReadStatus::NotRegular);
    if (maxBytes < 0 || st.st_size > maxBytes)
        return Fail(FileReadStatus::TooLarge);

    // The file may grow between fstat and read: read one byte past the limit to see it.
    QByteArray data(qsizetype(st.st_size) + 1, Qt::Uninitialized);
    qsizetype used = 0;
    for (;;) {
        if (used == data.size()) {
            if (used > maxBytes)
                return Fail(FileReadStatus::TooLarge);
            // Reached only when the file outgrew its reported size. A reported size of 0 starts
            // with 1 byte, then grows to 4098, or to maxBytes + 1 if that is less.
            data.resize(qsizetype(std::min<qint64>(maxBytes + 1, qint64(used) * 2 + 4096)));
        }
        const ssize_t n = ::read(fd.get(), data.data() + used, std::size_t(data.size() - used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return Fail(FileReadStatus::Failed);
        if (n == 0)
            break;
        used += n;
    }
    if (used > maxBytes)
        return Fail(FileReadStatus::TooLarge);
    data.truncate(used);
    return FileReadResult{FileReadStatus::Ok, std::move(data)};
}
