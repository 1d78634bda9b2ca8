#pragma once

#include "app/InstanceProtocol.h"

#include <deque>
#include <functional>
#include <memory>

#include <QObject>
#include <QPointer>

class QLocalServer;
class QLocalSocket;

// Serves the messages that later starts of the program send to this, the running,
// instance. Each connection carries one message; the reply is the handler's result.
// Connections from other users, malformed or oversized frames and clients that stay
// silent are dropped without affecting anyone else. UI thread only.
class InstanceServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceServer)

public:
    using Handler = std::function<std::int32_t(const InstanceMessage&)>;

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens at socketPath (mode 0600). A socket file that nobody answers on is left
    // over from a crashed instance and is replaced; a live instance's never is.
    bool Listen(const QString& socketPath);
    bool IsListening() const;

    // Messages that arrive while no handler is set wait (a few at most) until one is.
    void SetHandler(Handler handler);
    void SetIdleTimeout(int milliseconds) { m_idleTimeoutMs = milliseconds; }

private:
    void OnNewConnection();
    void OnReadyRead(QLocalSocket* socket);
    void Dispatch(QLocalSocket* socket, const InstanceMessage& message);
    static void Drop(QLocalSocket* socket);

    std::unique_ptr<QLocalServer> m_server;
    Handler m_handler;
    std::deque<std::pair<QPointer<QLocalSocket>, InstanceMessage>> m_waiting;
    int m_idleTimeoutMs = 3000;
};
