/*
 * Puts the questions of an accessibility tree to applications as blocking D-Bus calls and turns
 * the replies into plain values. The questions go through call(), which looks at the stop flag
 * first and lets a reply through only with the expected signature; property() adds the unwrapping
 * of a variant. Failure comes out as none, an empty list or false, whatever its cause.
 * SessionBusAddress stands apart: it uses the session bus, before this object has a connection, to
 * find out where to connect. Answers are not cached here.
 */
#include "platform/a11y/AtspiBus.h"

#include <QDBusArgument>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QElapsedTimer>

namespace {

// A single answer from an application; one that takes longer is hung and not waited for.
constexpr int kCallTimeoutMs = 250;
constexpr int kMaxAddressLength = 4096;

const QString kAccessible = QStringLiteral("org.a11y.atspi.Accessible");
const QString kComponent = QStringLiteral("org.a11y.atspi.Component");
const QString kProperties = QStringLiteral("org.freedesktop.DBus.Properties");
const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

// Reading moves the argument's position, so the fields must be taken in the order they were sent:
// service, then path. The caller has to check the signature first.
AccessibleRef ReadStructure(const QDBusArgument& argument)
{
    AccessibleRef ref;
    QDBusObjectPath path;
    argument.beginStructure();
    argument >> ref.service >> path;
    argument.endStructure();
    ref.path = path.path();
    return ref;
}

std::optional<AccessibleRef> ReadRef(const QDBusArgument& argument)
{
    // This matters most for parent(), whose value comes inside a variant, so that call() could
    // check no more than the variant itself.
    if (argument.currentSignature() != QLatin1String("(so)"))
        return std::nullopt;
    return ReadStructure(argument);
}

std::vector<AccessibleRef> ReadRefs(const QDBusArgument& argument, int maxCount)
{
    std::vector<AccessibleRef> refs;
    if (argument.currentSignature() != QLatin1String("a(so)"))
        return refs;
    argument.beginArray();
    // With maxCount 128, a reply of 1000 entries yields its first 128.
    while (!argument.atEnd() && int(refs.size()) < maxCount)
        refs.push_back(ReadStructure(argument));
    // Closed even when left early: the array's reader goes with it.
    argument.endArray();
    return refs;
}

QString NextConnectionName()
{
    // Qt keeps connections by name for the whole process, and connecting under a name in use gives
    // back the existing one. A fresh number for each object keeps its disconnect from closing
    // another's connection; atomic, as objects may be made on different threads.
    static std::atomic<int> counter{0};
    return QStringLiteral("vellumo-a11y-%1").arg(++counter);
}

} // namespace

// m_bus is first made from a name that nothing has connected yet, so it is a disconnected one, and
// an early return below leaves isConnected() false.
AtspiBus::AtspiBus(QString address, const std::atomic<bool>* stop)
    : m_name(NextConnectionName()), m_bus(m_name), m_stop(stop)
{
    if (address.isEmpty())
        address = SessionBusAddress(25);
    if (address.isEmpty() || address.size() > kMaxAddressLength)
        return;
    m_bus = QDBusConnection::connectToBus(address, m_name);
}

AtspiBus::~AtspiBus()
{
    // Qt's own table also holds the named connection, so destroying m_bus alone would not close
    // it.
    QDBusConnection::disconnectFromBus(m_name);
}

bool AtspiBus::isConnected() const
{
    return m_bus.isConnected();
}

QString AtspiBus::SessionBusAddress(int timeoutMs)
{
    // One clock for both questions, started before the session bus is reached: of 25 ms, if 10 are
    // gone after the first answer, the second may take 15.
    QElapsedTimer clock;
    clock.start();
    QDBusConnection session = QDBusConnection::sessionBus();
    if (!session.isConnected())
        return {};
    // Asking the launcher when it does not run would start it through activation.
    QDBusMessage has = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameHasOwner"));
    has << QStringLiteral("org.a11y.Bus");
    const QDBusMessage owned = session.call(has, QDBus::Block, timeoutMs);
    if (owned.type() != QDBusMessage::ReplyMessage || owned.signature() != QLatin1String("b") ||
        !owned.arguments().value(0).toBool())
        return {};
    const int left = timeoutMs - int(clock.elapsed());
    // Qt takes a timeout of -1 as its own long default, so a spent budget must not reach the next
    // call.
    if (left <= 0)
        return {};
    const QDBusMessage get = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
        QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress"));
    const QDBusMessage reply = session.call(get, QDBus::Block, left);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("s"))
        return {};
    return reply.arguments().value(0).toString();
}

std::optional<QDBusMessage> AtspiBus::call(const QString& service, const QString& path,
                                           const QString& interface, const QString& method,
                                           const QVariantList& arguments, const char* signature)
{
    // The flag is read before every call, so once another thread sets it, at most the call under
    // way is waited for, up to kCallTimeoutMs.
    if (!m_bus.isConnected() || (m_stop && m_stop->load()) || service.isEmpty() || path.isEmpty())
        return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    QDBusMessage reply = m_bus.call(message, QDBus::Block, kCallTimeoutMs);
    // Because of these checks callers may take argument 0 and decode it by the signature they
    // passed, without testing again.
    if (reply.type() != QDBusMessage::ReplyMessage ||
        reply.signature() != QLatin1String(signature) || reply.arguments().isEmpty())
        return std::nullopt;
    return reply;
}

// The reply is only known to be a variant. What it holds is the application's choice, so callers
// must check the type of the result.
std::optional<QVariant> AtspiBus::property(const AccessibleRef& object, const QString& interface,
                                           const QString& name)
{
    const std::optional<QDBusMessage> reply = call(object.service, object.path, kProperties,
                                                   QStringLiteral("Get"), {interface, name}, "v");
    if (!reply)
        return std::nullopt;
    return reply->arguments().at(0).value<QDBusVariant>().variant();
}

std::vector<AccessibleRef> AtspiBus::applications(int maxCount)
{
    // The registry's root object has the registered applications as its children, so they are
    // listed like those of any other object.
    return children({QStringLiteral("org.a11y.atspi.Registry"), kRoot}, maxCount);
}

std::vector<AccessibleRef> AtspiBus::children(const AccessibleRef& object, int maxCount)
{
    const std::optional<QDBusMessage> reply =
        call(object.service, object.path, kAccessible, QStringLiteral("GetChildren"), {}, "a(so)");
    if (!reply)
        return {};
    return ReadRefs(reply->arguments().at(0).value<QDBusArgument>(), maxCount);
}

std::optional<std::uint32_t> AtspiBus::processOf(const QString& service)
{
    const std::optional<QDBusMessage> reply =
        call(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
             QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetConnectionUnixProcessID"),
             {service}, "u");
    if (!reply)
        return std::nullopt;
    return reply->arguments().at(0).toUInt();
}

std::optional<bool> AtspiBus::showing(const AccessibleRef& object)
{
    const std::optional<QDBusMessage> reply =
        call(object.service, object.path, kAccessible, QStringLiteral("GetState"), {}, "au");
    if (!reply)
        return std::nullopt;
    const QDBusArgument argument = reply->arguments().at(0).value<QDBusArgument>();
    std::uint32_t first = 0;
    argument.beginArray();
    // An empty state set is no answer, which is not the same as an object that says it is hidden.
    if (argument.atEnd()) {
        argument.endArray();
        return std::nullopt;
    }
    argument >> first;
    argument.endArray();
    // States are bits spread over 32-bit words, and this one lies in the first, so later words are
    // not read.
    constexpr std::uint32_t kShowing = 1u << 25;
    return (first & kShowing) != 0;
}

bool AtspiBus::reportsWindowCoords(const AccessibleRef& application)
{
    const QString app = QStringLiteral("org.a11y.atspi.Application");
    const std::optional<QVariant> toolkit =
        property(application, app, QStringLiteral("ToolkitName"));
    const std::optional<QVariant> version = property(application, app, QStringLiteral("Version"));
    if (!toolkit || !version || toolkit->metaType().id() != QMetaType::QString ||
        version->metaType().id() != QMetaType::QString)
        return false;
    // Only the part before the first dot counts. Text that is not a number converts to 0 and gives
    // false, which leaves the application with screen coordinates.
    return toolkit->toString().compare(QLatin1String("GTK"), Qt::CaseInsensitive) == 0 &&
           version->toString().section(QLatin1Char('.'), 0, 0).toInt() >= 4;
}

std::optional<AccessibleRef> AtspiBus::childAt(const AccessibleRef& object, QPoint point,
                                               AccessibleCoords coords)
{
    // The C++ type of each argument decides the D-Bus type sent, so the cast is needed to send
    // coords as an unsigned number after two signed ones.
    const std::optional<QDBusMessage> reply =
        call(object.service, object.path, kComponent, QStringLiteral("GetAccessibleAtPoint"),
             {point.x(), point.y(), std::uint32_t(coords)}, "(so)");
    if (!reply)
        return std::nullopt;
    return ReadRef(reply->arguments().at(0).value<QDBusArgument>());
}

std::optional<Rect> AtspiBus::extents(const AccessibleRef& object, AccessibleCoords coords)
{
    const std::optional<QDBusMessage> reply =
        call(object.service, object.path, kComponent, QStringLiteral("GetExtents"),
             {std::uint32_t(coords)}, "(iiii)");
    if (!reply)
        return std::nullopt;
    const QDBusArgument argument = reply->arguments().at(0).value<QDBusArgument>();
    int x = 0, y = 0, w = 0, h = 0;
    argument.beginStructure();
    argument >> x >> y >> w >> h;
    argument.endStructure();
    // Summed in 64 bits: an application may send any numbers.
    const long long right = (long long)x + w;
    const long long bottom = (long long)y + h;
    // With x 2147483000 and w 1000 the right edge would be 2147484000, past the largest int, so
    // there is no answer. The lower end needs no test, since a positive size puts right and bottom
    // above x and y.
    if (w <= 0 || h <= 0 || right > 0x7FFFFFFF || bottom > 0x7FFFFFFF)
        return std::nullopt;
    return Rect(x, y, int(right), int(bottom));
}

std::optional<std::uint32_t> AtspiBus::role(const AccessibleRef& object)
{
    const std::optional<QDBusMessage> reply =
        call(object.service, object.path, kAccessible, QStringLiteral("GetRole"), {}, "u");
    if (!reply)
        return std::nullopt;
    return reply->arguments().at(0).toUInt();
}

std::optional<AccessibleRef> AtspiBus::parent(const AccessibleRef& object)
{
    const std::optional<QVariant> value = property(object, kAccessible, QStringLiteral("Parent"));
    // A structure inside a variant arrives as an argument still to be read; a value of another
    // kind gives none here, and ReadRef then checks the structure's signature.
    if (!value || !value->canConvert<QDBusArgument>())
        return std::nullopt;
    return ReadRef(value->value<QDBusArgument>());
}
