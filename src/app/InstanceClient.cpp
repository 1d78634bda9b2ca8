/*
 * Connects to the socket of a running instance, checks which user is at the other end, writes one
 * message frame and, if asked, collects the reply. It uses blocking waits, so the caller needs no
 * event loop. InstanceLock guards the search through a lock on a file beside the socket.
 */
#include "app/InstanceClient.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>

namespace {

constexpr int kConnectTimeoutMs = 1000;
constexpr int kWriteTimeoutMs = 2000;

bool ConnectToInstance(QLocalSocket& socket, const QString& socketPath)
{
    if (socketPath.isEmpty())
        return false;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return false;
    // Only an instance of this user may receive our switches.
    if (!PeerIsSameUser(socket.socketDescriptor())) {
        socket.abort();
        return false;
    }
    return true;
}

} // namespace

bool IsInstanceRunning(const QString& socketPath)
{
    QLocalSocket socket;
    if (!ConnectToInstance(socket, socketPath))
        return false;
    // The connection alone is the answer; no message is sent, so the server just sees a client
    // that leaves.
    socket.abort();
    return true;
}

ForwardOutcome ForwardToInstance(const QString& socketPath, const InstanceMessage& message,
                                 bool wait, int replyTimeoutMs)
{
    QLocalSocket socket;
    if (!ConnectToInstance(socket, socketPath))
        return {ForwardResult::NoInstance, 0};
    socket.write(EncodeMessage(message));
    while (socket.bytesToWrite() > 0) {
        // The timeout applies to each wait, so a slow write that keeps progressing may take longer
        // in total.
        if (!socket.waitForBytesWritten(kWriteTimeoutMs))
            return {ForwardResult::NoReply, 0};
    }
    if (!wait) {
        socket.disconnectFromServer();
        return {ForwardResult::Delivered, 0};
    }
    QByteArray reply;
    const QDeadlineTimer deadline(replyTimeoutMs);
    // The reply can come in pieces under one shared deadline. A short reply fails DecodeReply and
    // ends as NoReply.
    while (reply.size() < kReplyFrameSize && !deadline.hasExpired()) {
        if (socket.bytesAvailable() == 0 &&
            !socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            break;
        reply += socket.read(kReplyFrameSize - reply.size());
    }
    socket.abort();
    if (const auto result = DecodeReply(reply))
        return {ForwardResult::Replied, *result};
    return {ForwardResult::NoReply, 0};
}

InstanceLock::InstanceLock(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return;
    const QByteArray path = QFile::encodeName(socketPath + QStringLiteral(".lock"));
    // O_CLOEXEC matters because a child program that inherited the descriptor would keep the lock
    // held.
    m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd >= 0 && ::flock(m_fd, LOCK_EX) != 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

InstanceLock::~InstanceLock()
{
    // Closing releases the lock. The file stays, since removing it could let two starts lock
    // different files under one name.
    if (m_fd >= 0)
        ::close(m_fd);
}
