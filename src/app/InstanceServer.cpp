/*
 * Accepts connections from later starts, reads one frame from each and answers with what the
 * handler returns. A connection goes from OnNewConnection through OnReadyRead to Dispatch, or
 * waits in m_waiting until SetHandler supplies a handler. The socket property vellumo_handled
 * marks a connection whose message was well-formed, so the idle timer and later input leave it
 * alone.
 */
#include "app/InstanceServer.h"

#include "app/InstanceClient.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>
#include <QVariant>

namespace {

constexpr size_t kMaxWaiting = 16;

} // namespace

InstanceServer::InstanceServer(QObject* parent)
    : QObject(parent), m_server(std::make_unique<QLocalServer>())
{
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &InstanceServer::OnNewConnection);
}

// Defined here because unique_ptr needs the complete QLocalServer, which the header only declares.
InstanceServer::~InstanceServer() = default;

bool InstanceServer::Listen(const QString& socketPath)
{
    if (socketPath.isEmpty())
        return false;
    // Must come before removeServer, which would otherwise delete the socket file of a live
    // instance.
    if (IsInstanceRunning(socketPath))
        return false;
    QLocalServer::removeServer(socketPath);
    return m_server->listen(socketPath);
}

bool InstanceServer::IsListening() const
{
    return m_server->isListening();
}

void InstanceServer::SetHandler(Handler handler)
{
    m_handler = std::move(handler);
    while (m_handler && !m_waiting.empty()) {
        // Taken off the queue before the call, so a nested SetHandler does not run it twice. If
        // the socket is gone by now, the message still runs, without a reply.
        auto [socket, message] = m_waiting.front();
        m_waiting.pop_front();
        Dispatch(socket, message);
    }
}

void InstanceServer::OnNewConnection()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        if (!PeerIsSameUser(socket->socketDescriptor())) {
            Drop(socket);
            continue;
        }
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { OnReadyRead(socket); });
        // A client that never finishes its message must not hold a connection forever.
        QTimer::singleShot(m_idleTimeoutMs, socket, [socket] {
            if (socket->property("vellumo_handled").toBool())
                return;
            Drop(socket);
        });
        // Data that arrived before the connect above raises no new readyRead, so it is picked up
        // here.
        if (socket->bytesAvailable() > 0)
            OnReadyRead(socket);
    }
}

void InstanceServer::OnReadyRead(QLocalSocket* socket)
{
    if (socket->property("vellumo_handled").toBool())
        return;
    const qint64 available = socket->bytesAvailable();
    if (available < kMessageFrameSize)
        return;
    const std::optional<InstanceMessage> message =
        available == kMessageFrameSize ? DecodeMessage(socket->readAll()) : std::nullopt;
    if (!message) {
        Drop(socket);
        return;
    }
    socket->setProperty("vellumo_handled", true);
    if (m_handler) {
        Dispatch(socket, *message);
    } else if (m_waiting.size() < kMaxWaiting) {
        m_waiting.emplace_back(socket, *message);
    } else {
        Drop(socket);
    }
}

void InstanceServer::Dispatch(QLocalSocket* socket, const InstanceMessage& message)
{
    // If the handler runs an event loop, the client can leave and the socket be deleted meanwhile;
    // the guard is then null.
    QPointer<QLocalSocket> guard(socket);
    const std::int32_t result = m_handler(message);
    if (!guard || guard->state() != QLocalSocket::ConnectedState)
        return;
    guard->write(EncodeReply(result));
    guard->flush();
    guard->disconnectFromServer();
}

void InstanceServer::Drop(QLocalSocket* socket)
{
    // abort may already schedule deletion through the disconnected signal, and a second
    // deleteLater is harmless. A socket refused before that signal was connected relies on this
    // one.
    socket->abort();
    socket->deleteLater();
}
