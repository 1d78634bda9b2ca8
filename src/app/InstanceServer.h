#pragma once

#include "launch/InstanceClient.h"

#include <deque>
#include <functional>
#include <memory>
#include <sys/types.h>

#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

class QLocalSocket;
class QSocketNotifier;

// Serves the messages that later starts of the program send to this, the running,
// instance. Each connection carries one message; the reply is the handler's result.
// Connections from other users, malformed or oversized frames and clients that stay
// silent are dropped without affecting anyone else. Only a few connections are kept at a
// time, so no client can use up our file descriptors; and the server never stops
// listening: a failed accept is retried, a lost socket file is bound again. UI thread only.
class InstanceServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(InstanceServer)

public:
    using Handler = std::function<std::int32_t(const InstanceMessage&)>;

    // Connections kept at once (waiting for their message or for the handler).
    static constexpr int kMaxConnections = 16;

    explicit InstanceServer(QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens at socketPath (mode 0600) for as long as this object lives. Only the holder of
    // the instance lock may: a socket file left there belongs to an instance that has ended
    // and is replaced. False when lock is not held or the socket cannot be made.
    bool Listen(const QString& socketPath, InstanceLock lock);
    bool IsListening() const { return m_listenFd >= 0; }

    // Messages that arrive while no handler is set wait (a few at most) until one is.
    void SetHandler(Handler handler);
    void SetIdleTimeout(int milliseconds) { m_idleTimeoutMs = milliseconds; }
    // How often the socket file is checked and, when gone, bound again.
    void SetWatchInterval(int milliseconds) { m_watch.setInterval(milliseconds); }

    int ConnectionCount() const;

private:
    bool Bind();
    void CloseListener();
    void OnAcceptReady();
    void WatchSocketFile();
    void Adopt(int fd);
    bool MakeRoom();
    void OnReadyRead(QLocalSocket* socket);
    void Dispatch(QLocalSocket* socket, const InstanceMessage& message);
    static void Drop(QLocalSocket* socket);

    std::string m_path;
    InstanceLock m_lock{std::string()};
    int m_listenFd = -1;
    ino_t m_inode = 0;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_acceptRetry;
    QTimer m_watch;
    Handler m_handler;
    std::deque<QPointer<QLocalSocket>> m_connections; // oldest first
    std::deque<std::pair<QPointer<QLocalSocket>, InstanceMessage>> m_waiting;
    int m_idleTimeoutMs = 3000;
};
