// The accessibility locator against a scripted application on a bus of the test's own,
// answering as a toolkit would, and sometimes as no toolkit should.
#include "platform/a11y/AtspiControlLocator.h"

#include "support/PrivateBus.h"

#include <map>
#include <unistd.h>

#include <QCoreApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QDBusVirtualObject>

#include <gtest/gtest.h>

// A reference to an accessible object as sent over the bus: the name of the connection that owns
// it and its path there. The stream operators below write and read it as one structure, with the
// fields in the same order.
struct ScriptedRef
{
    QString service;
    QDBusObjectPath path;
};
// Needed before ScriptedRef can go into a QVariant, and placed outside the unnamed namespace
// because the macro has to stand at global scope.
Q_DECLARE_METATYPE(ScriptedRef)

QDBusArgument& operator<<(QDBusArgument& argument, const ScriptedRef& ref)
{
    argument.beginStructure();
    argument << ref.service << ref.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, ScriptedRef& ref)
{
    argument.beginStructure();
    argument >> ref.service >> ref.path;
    argument.endStructure();
    return argument;
}

namespace {

const QString kRoot = QStringLiteral("/org/a11y/atspi/accessible/root");

// The fixture fills these nodes by position, so the order of the fields matters. Extents are a
// position and a size here, unlike the edges of a Rect: {150, 200, 100, 30} is the Rect {150, 200,
// 250, 230}.
struct ScriptedNode
{
    std::uint32_t role = 39;
    QRect extents;
    std::vector<QString> children;
    bool badExtents = false; // answers GetExtents with two numbers
    bool hidden = false;
};

// Objects by path, served as the accessibility interfaces serve them. The child at a
// point is the first child whose extents hold it.
class ScriptedObjects final : public QDBusVirtualObject
{
public:
    std::map<QString, ScriptedNode> nodes;
    QString service; // whose objects the references name

    QString introspect(const QString&) const override { return {}; }

    // Serves calls for any path by looking it up in nodes and choosing the reply by the member
    // name; the interface name is not checked. Returning false tells QtDBus that the call was not
    // handled, as for an unknown path or member.
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        const auto node = nodes.find(message.path());
        if (node == nodes.end())
            return false;
        const ScriptedNode& n = node->second;
        const QString member = message.member();
        const QVariantList args = message.arguments();
        QVariantList reply;
        if (member == QLatin1String("GetChildren")) {
            QList<ScriptedRef> refs;
            for (const QString& child : n.children)
                refs.push_back({service, QDBusObjectPath(child)});
            reply << QVariant::fromValue(refs);
        } else if (member == QLatin1String("GetState")) {
            // The states travel as two 32-bit words. Bit 25 of the first is set for a shown node
            // and clear for a hidden one.
            const QList<std::uint32_t> states{n.hidden ? 0u : 1u << 25, 0u};
            reply << QVariant::fromValue(states);
        } else if (member == QLatin1String("GetRole")) {
            reply << n.role;
        } else if (member == QLatin1String("GetExtents")) {
            // The structure is built by hand so that it can have the wrong shape: two integers
            // instead of four when badExtents is set.
            QDBusArgument box;
            box.beginStructure();
            if (n.badExtents)
                box << n.extents.x() << n.extents.y();
            else
                box << n.extents.x() << n.extents.y() << n.extents.width() << n.extents.height();
            box.endStructure();
            reply << QVariant::fromValue(box);
        } else if (member == QLatin1String("GetAccessibleAtPoint")) {
            // The first two arguments are the point; the remaining ones are not looked at.
            const QPoint p(args.value(0).toInt(), args.value(1).toInt());
            // Starts as the null reference, which is sent unchanged when no child holds the point.
            ScriptedRef found{service, QDBusObjectPath(QStringLiteral("/org/a11y/atspi/null"))};
            for (const QString& child : n.children)
                if (nodes[child].extents.contains(p)) {
                    found.path = QDBusObjectPath(child);
                    break;
                }
            reply << QVariant::fromValue(found);
        } else if (member == QLatin1String("Get")) {
            // A property is returned wrapped in a variant. The same text answers whichever
            // property is asked for.
            reply << QVariant::fromValue(QDBusVariant(QStringLiteral("Qt")));
        } else {
            return false;
        }
        connection.send(message.createReply(reply));
        return true;
    }
};

// Plays both ends of the accessibility bus from this process: one connection is the application
// and the other the registry. The locator is expected to go from the registry's root to the
// application's root, then to the frame matching the window, and down from there.
class AtspiControlLocatorTest : public ::testing::Test
{
protected:
    AtspiControlLocatorTest()
    {
        // QtDBus must know both the structure and the list of it before a reply can carry them.
        qDBusRegisterMetaType<ScriptedRef>();
        qDBusRegisterMetaType<QList<ScriptedRef>>();
        // Without a bus nothing is set up; the tests check isRunning() first and stop there.
        if (!bus.isRunning())
            return;
        QDBusConnection app = bus.connect(QStringLiteral("app"));
        QDBusConnection registry = bus.connect(QStringLiteral("registry"));
        objects.service = app.baseService();
        // The hidden /old has the same extents as /frame, and its button /ghost fills them. If the
        // locator took the hidden window, every point would give that large button instead of the
        // results expected below.
        objects.nodes = {
            // A hidden window where the shown one is now comes first.
            {kRoot, {75, {}, {QStringLiteral("/old"), QStringLiteral("/frame")}, false}},
            {QStringLiteral("/old"),
             {23, {100, 100, 400, 300}, {QStringLiteral("/ghost")}, false, true}},
            {QStringLiteral("/ghost"), {43, {100, 100, 400, 300}, {}, false}},
            {QStringLiteral("/frame"),
             {23, {100, 100, 400, 300}, {QStringLiteral("/panel")}, false}},
            {QStringLiteral("/panel"),
             {39, {110, 110, 380, 280}, {QStringLiteral("/button"), QStringLiteral("/liar")}}},
            {QStringLiteral("/button"), {43, {150, 200, 100, 30}, {}, false}},
            {QStringLiteral("/liar"), {43, {300, 200, 100, 30}, {}, true}},
        };
        // SubPath sends calls for the paths below the root to this one object, so the nodes need
        // no registration of their own.
        app.registerVirtualObject(QStringLiteral("/"), &objects, QDBusConnection::SubPath);
        // The registry's child reference names the application's connection, not its own. Its path
        // is kRoot on both sides, so the service name alone leads from one to the other.
        registryObjects.service = app.baseService();
        registryObjects.nodes = {{kRoot, {75, {}, {kRoot}, false}}};
        registry.registerVirtualObject(QStringLiteral("/"), &registryObjects,
                                       QDBusConnection::SubPath);
        // The well-known name is taken last, when the objects behind it can already answer.
        registry.registerService(QStringLiteral("org.a11y.atspi.Registry"));
    }

    // Asks until the answer is no longer pending.
    ControlLocator::Result AskUntilAnswered(ControlLocator& locator, const ControlWindow& window,
                                            QPoint p)
    {
        ControlLocator::Result result;
        // controlAt() does not wait: it returns Pending and the answer is fetched by asking again.
        // The last result is kept and returned, even if the wait fails.
        EXPECT_TRUE(SpinUntil([&] {
            result = locator.controlAt(window, p);
            return result.answer != ControlLocator::Answer::Pending;
        }));
        return result;
    }

    PrivateBus bus;
    ScriptedObjects objects;
    ScriptedObjects registryObjects;
    // Raised by the answer handler that a test installs; an unchanged count shows that no new
    // answer was announced.
    int answers = 0;
    // The process id is this process's own because the scripted application lives here. The edges
    // 100, 100, 500, 400 are those of the 400 by 300 frame.
    const ControlWindow window{7, std::uint32_t(getpid()), {100, 100, 500, 400}, {}};
};

TEST_F(AtspiControlLocatorTest, FindsControlsAndKeepsWhatItLearnt)
{
    ASSERT_TRUE(bus.isRunning()) << bus.why().toStdString();
    AtspiControlLocator locator(bus.address());
    locator.setAnswerHandler([this] { ++answers; });

    struct Case
    {
        const char* name;
        QPoint point;
        ControlLocator::Answer answer;
        Rect rect;
    };
    // The first point lies on /button, the second on /liar, whose extents have two numbers, and
    // the third on the panel below both.
    const Case cases[] = {
        {"a button", {160, 210}, ControlLocator::Answer::Control, {150, 200, 250, 230}},
        {"extents of the wrong shape are no control", {310, 210}, ControlLocator::Answer::None, {}},
        {"the panel alone", {200, 300}, ControlLocator::Answer::None, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ControlLocator::Result result = AskUntilAnswered(locator, window, c.point);
        EXPECT_EQ(result.answer, c.answer);
        EXPECT_EQ(result.rect, c.rect);
    }
    // Anywhere on the button is known now: no question goes out.
    const int announced = answers;
    // Another point than the one asked about, but within the same button, so the remembered
    // rectangle answers at once.
    const ControlLocator::Result again = locator.controlAt(window, {240, 225});
    EXPECT_EQ(again.answer, ControlLocator::Answer::Control);
    // Gives a stray answer the chance to arrive before the count is compared.
    QCoreApplication::processEvents();
    EXPECT_EQ(answers, announced);

    // A new selection asks again; an answer to a question from before it is dropped.
    EXPECT_EQ(locator.controlAt(window, {200, 260}).answer, ControlLocator::Answer::Pending);
    // The question about (200, 260) is still open here. Its answer would be the bare panel, so if
    // it were taken for the next question, the button's rectangle below would not come back.
    locator.Reset();
    EXPECT_EQ(AskUntilAnswered(locator, window, {240, 225}).rect, (Rect{150, 200, 250, 230}));
}

TEST_F(AtspiControlLocatorTest, WindowsOfOtherProgramsAndMissingBusesGiveNone)
{
    ASSERT_TRUE(bus.isRunning()) << bus.why().toStdString();
    {
        // No application of that process: nowhere in the window is there a control.
        AtspiControlLocator locator(bus.address());
        locator.setAnswerHandler([this] { ++answers; });
        ControlWindow other = window;
        // One more than the id of the process that owns the scripted application, so no
        // application on this bus matches the window.
        other.processId = std::uint32_t(getpid()) + 1;
        EXPECT_EQ(AskUntilAnswered(locator, other, {160, 210}).answer,
                  ControlLocator::Answer::None);
        // A different point, yet None comes without a Pending: the answer was kept for the whole
        // window.
        EXPECT_EQ(locator.controlAt(other, {300, 300}).answer, ControlLocator::Answer::None);
    }
    {
        // No bus where it was said to be: one answer, then none at once for good.
        AtspiControlLocator locator(QStringLiteral("unix:path=/nonexistent/at-spi/bus"));
        locator.setAnswerHandler([this] { ++answers; });
        EXPECT_EQ(AskUntilAnswered(locator, window, {160, 210}).answer,
                  ControlLocator::Answer::None);
        const int announced = answers;
        // After the failed connection even a new point is answered at once, and the handler is not
        // called again.
        EXPECT_EQ(locator.controlAt(window, {400, 300}).answer, ControlLocator::Answer::None);
        QCoreApplication::processEvents();
        EXPECT_EQ(answers, announced);
        // The next selection looks for the bus again.
        locator.Reset();
        // Pending instead of an immediate None shows that Reset() made the locator forget the
        // failure.
        EXPECT_EQ(locator.controlAt(window, {400, 300}).answer, ControlLocator::Answer::Pending);
    }
}

} // namespace
