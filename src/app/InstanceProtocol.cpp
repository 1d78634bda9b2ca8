/*
 * Defines the bytes two starts of the program exchange and the place where they meet. Messages and
 * replies are fixed-size little-endian frames, and decoding returns nothing rather than a partly
 * filled result. The socket path lies in a folder closed to other users, and PeerIsSameUser checks
 * the user at the other end of a connection.
 */
#include "app/InstanceProtocol.h"

#include <cerrno>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QtEndian>

namespace {

constexpr char kMagic[4] = {'V', 'L', 'M', '1'};

bool IsOurPrivateDir(const QByteArray& path)
{
    struct stat st
    {
    };
    // lstat does not follow links, so a symbolic link fails S_ISDIR. The mask 077 covers the group
    // and other bits: 0700 passes, while 0750 leaves 050 and fails.
    return ::lstat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

QByteArray EncodeMessage(const InstanceMessage& m)
{
    QByteArray frame(kMessageFrameSize, '\0');
    std::copy(std::begin(kMagic), std::end(kMagic), frame.begin());
    // After the four magic bytes the fields sit at offsets 4, 8 and 12, and DecodeMessage must
    // read the same ones.
    qToLittleEndian<std::uint32_t>(m.message, frame.data() + 4);
    qToLittleEndian<std::uint32_t>(m.wParam, frame.data() + 8);
    qToLittleEndian<std::int32_t>(m.lParam, frame.data() + 12);
    return frame;
}

std::optional<InstanceMessage> DecodeMessage(const QByteArray& frame)
{
    if (frame.size() != kMessageFrameSize || !frame.startsWith(QByteArray(kMagic, 4)))
        return std::nullopt;
    InstanceMessage m;
    m.message = qFromLittleEndian<std::uint32_t>(frame.constData() + 4);
    m.wParam = qFromLittleEndian<std::uint32_t>(frame.constData() + 8);
    m.lParam = qFromLittleEndian<std::int32_t>(frame.constData() + 12);
    if (m.message != MSG_FORWARD_COMMANDLINE && m.message != MSG_SET_REGION_SIZE &&
        m.message != MSG_SET_REGION_POS)
        return std::nullopt;
    return m;
}

QByteArray EncodeReply(std::int32_t result)
{
    QByteArray frame(kReplyFrameSize, '\0');
    qToLittleEndian<std::int32_t>(result, frame.data());
    return frame;
}

std::optional<std::int32_t> DecodeReply(const QByteArray& frame)
{
    if (frame.size() != kReplyFrameSize)
        return std::nullopt;
    return qFromLittleEndian<std::int32_t>(frame.constData());
}

QString PrivateRuntimeDir()
{
    const QByteArray xdg = qgetenv("XDG_RUNTIME_DIR");
    if (xdg.startsWith('/') && IsOurPrivateDir(xdg))
        return QFile::decodeName(xdg);

    const QByteArray fallback = "/tmp/vellumo-" + QByteArray::number(::geteuid());
    // EEXIST is the usual case after the first run; the folder then goes through the same checks
    // as a new one.
    if (::mkdir(fallback.constData(), 0700) != 0 && errno != EEXIST)
        return {};
    // Someone else's folder or a symbolic link under that name is never used.
    struct stat st
    {
    };
    if (::lstat(fallback.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    // Must come after the lstat check, because chmod would follow a symbolic link.
    if ((st.st_mode & 077) != 0 && ::chmod(fallback.constData(), 0700) != 0)
        return {};
    return QFile::decodeName(fallback);
}

QString InstanceSocketPath()
{
    const QString dir = PrivateRuntimeDir();
    if (dir.isEmpty())
        return {};
    return dir + QLatin1Char('/') + QLatin1String(kOwnerWindowName);
}

bool PeerIsSameUser(qintptr socketDescriptor)
{
    struct ucred cred
    {
    };
    socklen_t len = sizeof(cred);
    // The kernel supplies these credentials, not the peer. A failed query counts as another user.
    if (::getsockopt(static_cast<int>(socketDescriptor), SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}
