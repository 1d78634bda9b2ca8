#pragma once

#include <functional>

#include <QDBusConnection>
#include <QProcess>
#include <QTemporaryDir>

// A message bus of the test's own (dbus-daemon without any service files, so nothing is
// ever activated), reached through named connections that go with the object.
class PrivateBus
{
public:
    PrivateBus();
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // False when dbus-daemon is missing or did not start; why() says what happened.
    bool isRunning() const { return !m_address.isEmpty(); }
    QString why() const { return m_why; }
    QString address() const { return m_address; }
    // A new connection of its own to the bus, as another program would have.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir m_dir;
    QProcess m_daemon;
    QString m_address;
    QString m_why;
    QStringList m_connections;
};

// Runs the event loop until done() holds or five seconds pass; whether it held.
bool SpinUntil(const std::function<bool()>& done);
// Runs the event loop until everything that connection was sent before now has arrived.
void DrainBus(QDBusConnection& connection);
