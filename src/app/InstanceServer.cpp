#include "app/InstanceServer.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QFile>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QVariant>

namespace {

constexpr size_t kMaxWaiting = 16;
constexpr int kBacklog = 64;
// After running out of descriptors, accepting pauses this long; the backlog keeps the rest.
constexpr int kAcceptRetryMs = 100;
constexpr int kWatchIntervalMs = 5000;
constexpr char kHandled[] = "vellumo_handled";

bool IsHandled(const QLocalSocket* socket)
{
    return socket->property(kHandled).toBool();
}

} // namespace

InstanceServer::InstanceServer(QObject* parent) : QObject(parent)
{
    m_acceptRetry.setSingleShot(true);
    m_acceptRetry.setInterval(kAcceptRetryMs);
    connect(&m_acceptRetry, &QTimer::timeout, this, [this] {
        if (m_notifier)
            m_notifier->setEnabled(true);
        OnAcceptReady();
    });
    m_watch.setInterval(kWatchIntervalMs);
    connect(&m_watch, &QTimer::timeout, this, &InstanceServer::WatchSocketFile);
}

InstanceServer::~InstanceServer()
{
    CloseListener();
    // Only our own socket file goes; a lock-holding successor cannot exist before we end.
    if (!m_path.empty() && m_lock.Held())
        ::unlink(m_path.c_str());
}

bool InstanceServer::Listen(const QString& socketPath, InstanceLock lock)
{
    if (socketPath.isEmpty() || !lock.Held() || IsListening())
        return false;
    m_path = QFile::encodeName(socketPath).toStdString();
    m_lock = std::move(lock);
    if (!Bind())
        return false;
    m_watch.start();
    return true;
}

bool InstanceServer::Bind()
{
    CloseListener();
    sockaddr_un addr{};
    if (m_path.size() >= sizeof(addr.sun_path))
        return false;
    addr.sun_family = AF_UNIX;
    m_path.copy(addr.sun_path, m_path.size());

    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    // We hold the lock, so whatever is at the path was left by an instance that ended.
    ::unlink(m_path.c_str());
    struct stat st
    {
    };
    const mode_t oldMask = ::umask(0077);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) == 0;
    ::umask(oldMask);
    if (!bound || ::listen(fd, kBacklog) != 0 || ::lstat(m_path.c_str(), &st) != 0) {
        ::close(fd);
        return false;
    }
    m_listenFd = fd;
    m_inode = st.st_ino;
    m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &InstanceServer::OnAcceptReady);
    return true;
}

void InstanceServer::CloseListener()
{
    m_notifier.reset();
    m_acceptRetry.stop();
    if (m_listenFd >= 0)
        ::close(m_listenFd);
    m_listenFd = -1;
}

void InstanceServer::WatchSocketFile()
{
    struct stat st
    {
    };
    const bool ours = ::lstat(m_path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode) &&
                      st.st_ino == m_inode && m_listenFd >= 0;
    if (!ours)
        Bind();
}

void InstanceServer::OnAcceptReady()
{
    if (m_listenFd < 0)
        return;
    for (;;) {
        const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            Adopt(fd);
            continue;
        }
        switch (errno) {
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue;
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of descriptors: leave the rest in the backlog and try again shortly.
            if (m_notifier)
                m_notifier->setEnabled(false);
            m_acceptRetry.start();
            return;
        case EAGAIN:
            return;
        default:
            // The listening socket itself broke: listen anew.
            Bind();
            return;
        }
    }
}

int InstanceServer::ConnectionCount() const
{
    int count = 0;
    for (const QPointer<QLocalSocket>& socket : m_connections)
        count += socket ? 1 : 0;
    return count;
}

bool InstanceServer::MakeRoom()
{
    while (!m_connections.empty() && !m_connections.front())
        m_connections.pop_front();
    if (ConnectionCount() < kMaxConnections)
        return true;
    // The oldest connection that has not said anything makes room: a client that only
    // opens connections cannot keep a real sender out.
    for (auto it = m_connections.begin(); it != m_connections.end(); ++it) {
        if (*it && !IsHandled(*it)) {
            QLocalSocket* idle = *it;
            m_connections.erase(it);
            Drop(idle);
            return true;
        }
    }
    return false;
}

void InstanceServer::Adopt(int fd)
{
    if (!PeerIsSameUser(fd) || !MakeRoom()) {
        ::close(fd);
        return;
    }
    auto* socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(fd)) {
        ::close(fd);
        delete socket;
        return;
    }
    // One frame at most; a client that sends more is dropped, not buffered.
    socket->setReadBufferSize(qint64(kMessageHeaderSize + kMaxPicturePathBytes + 1));
    m_connections.emplace_back(socket);
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
    // A client that never finishes its message must not hold a connection forever.
    QTimer::singleShot(m_idleTimeoutMs, socket, [socket] {
        if (!IsHandled(socket))
            Drop(socket);
    });
    if (socket->bytesAvailable() > 0)
        OnReadyRead(socket);
}

void InstanceServer::OnReadyRead(QLocalSocket* socket)
{
    if (IsHandled(socket))
        return;
    const qint64 available = socket->bytesAvailable();
    if (available < qint64(kMessageHeaderSize))
        return;
    const QByteArray header = socket->peek(kMessageHeaderSize);
    const std::optional<std::size_t> size =
        FrameSizeFromHeader(std::string_view(header.constData(), size_t(header.size())));
    if (!size || available > qint64(*size)) {
        Drop(socket);
        return;
    }
    if (available < qint64(*size))
        return;
    const QByteArray frame = socket->readAll();
    const std::optional<InstanceMessage> message =
        DecodeMessage(std::string_view(frame.constData(), size_t(frame.size())));
    if (!message) {
        Drop(socket);
        return;
    }
    socket->setProperty(kHandled, true);
    if (m_handler) {
        Dispatch(socket, *message);
    } else if (m_waiting.size() < kMaxWaiting) {
        m_waiting.emplace_back(socket, *message);
    } else {
        Drop(socket);
    }
}

void InstanceServer::SetHandler(Handler handler)
{
    m_handler = std::move(handler);
    while (m_handler && !m_waiting.empty()) {
        auto [socket, message] = m_waiting.front();
        m_waiting.pop_front();
        Dispatch(socket, message);
    }
}

void InstanceServer::Dispatch(QLocalSocket* socket, const InstanceMessage& message)
{
    QPointer<QLocalSocket> guard(socket);
    const std::int32_t result = m_handler(message);
    if (!guard || guard->state() != QLocalSocket::ConnectedState)
        return;
    const std::string reply = EncodeReply(result);
    guard->write(reply.data(), qint64(reply.size()));
    guard->flush();
    guard->disconnectFromServer();
}

void InstanceServer::Drop(QLocalSocket* socket)
{
    socket->abort();
    socket->deleteLater();
}
