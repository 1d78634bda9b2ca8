/*
 * Starts a dbus-daemon on a configuration written to a temporary folder, takes its address from
 * the first line it prints, and opens connections under names tied to that address. A failed start
 * leaves the address empty and stores a reason, so callers check isRunning() before they connect.
 * The two free functions turn the event loop, which lets replies and signals reach the test's
 * handlers.
 */
#include "support/PrivateBus.h"

#include <QCoreApplication>
#include <QDBusPendingCallWatcher>
#include <QDeadlineTimer>
#include <QFile>

namespace {

// %1 becomes the temporary folder. With unix:dir the daemon picks the socket's name itself, so the
// address is known only from its output.
const char kConfig[] =
    R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-BUS Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";

} // namespace

PrivateBus::PrivateBus()
{
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) {
        m_why = QStringLiteral("cannot write ") + config;
        return;
    }
    file.write(QString::fromLatin1(kConfig).arg(m_dir.path()).toUtf8());
    // Closing flushes the buffered text, so the daemon finds the whole file when it starts.
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--nofork"), QStringLiteral("--print-address=1"),
                    QStringLiteral("--config-file=") + config});
    if (!m_daemon.waitForStarted(5000)) {
        m_why = QStringLiteral("dbus-daemon did not start: ") + m_daemon.errorString();
        return;
    }
    // A read may bring only part of a line, hence the loop until a full one is there, with five
    // seconds for all the reads together.
    QDeadlineTimer deadline(5000);
    while (!m_daemon.canReadLine() && !deadline.hasExpired())
        m_daemon.waitForReadyRead(100);
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    if (m_address.isEmpty())
        m_why = QStringLiteral("dbus-daemon printed no address: ") +
                QString::fromUtf8(m_daemon.readAllStandardError());
}

PrivateBus::~PrivateBus()
{
    // Qt holds named connections in a table for the whole process, so they are dropped by name,
    // while the daemon still runs.
    for (const QString& name : std::as_const(m_connections))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
}

QDBusConnection PrivateBus::connect(const QString& name)
{
    // Names are process-wide: tie them to this bus.
    const QString unique = name + QLatin1Char('@') + m_address;
    m_connections << unique;
    return QDBusConnection::connectToBus(m_address, unique);
}

bool SpinUntil(const std::function<bool()>& done)
{
    QDeadlineTimer deadline(5000);
    // The condition is tested before the deadline, so one met during the last turn still counts.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

void DrainBus(QDBusConnection& connection)
{
    // Replies come back in the order the calls went out, so once this answer is in, every
    // earlier one has been handled too.
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId"));
    QDBusPendingCallWatcher watcher(connection.asyncCall(ping));
    bool finished = false;
    QObject::connect(&watcher, &QDBusPendingCallWatcher::finished,
                     [&finished](QDBusPendingCallWatcher*) { finished = true; });
    // The result is ignored: without an answer in five seconds the function just returns.
    SpinUntil([&finished] { return finished; });
    QCoreApplication::processEvents();
}
