// The running program's Object mode picks the controls that GTK 3 and Qt programs draw
// without X windows of their own, through an accessibility bus of the test's own.
#include "app/AppSettings.h"
#include "capture/RegionSelection.h"
#include "support/PrivateBus.h"
#include "support/ProgramHarness.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

const QString kLauncher = QStringLiteral("/usr/libexec/at-spi-bus-launcher");
const QString kPython = QStringLiteral("/usr/bin/python3");

QString RootString(X11TestDesktop& desktop, const char* name)
{
    xcb_connection_t* c = desktop.connection();
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, desktop.root(), desktop.atom(name),
                                                XCB_GET_PROPERTY_TYPE_ANY, 0, 1024),
                               nullptr));
    if (!reply || reply->format != 8)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

// A session bus of the test's own with the accessibility bus launched on it, which the
// launcher names on the test's X display.
class AccessibilityBus
{
public:
    explicit AccessibilityBus(X11TestDesktop& desktop)
    {
        if (!m_session.isRunning()) {
            m_why = m_session.why();
            return;
        }
        m_env = QProcessEnvironment::systemEnvironment();
        m_env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_session.address());
        m_env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_runtime.path());
        m_env.remove(QStringLiteral("NO_AT_BRIDGE"));
        m_launcher.setProcessEnvironment(m_env);
        m_launcher.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_launcher.start(kLauncher, {QStringLiteral("--launch-immediately")});
        // Its bus's socket lies in our runtime folder: a property left by another is not it.
        const bool named =
            m_launcher.waitForStarted(5000) &&
            WaitUntil([&] { return RootString(desktop, "AT_SPI_BUS").contains(m_runtime.path()); },
                      10000);
        if (!named)
            m_why = QStringLiteral("the accessibility bus launcher named no bus");
    }
    ~AccessibilityBus()
    {
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(3000))
            m_launcher.kill();
        m_launcher.waitForFinished(3000);
    }
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    bool ok() const { return m_why.isEmpty(); }
    QString why() const { return m_why; }
    QString sessionAddress() const { return m_session.address(); }
    const QProcessEnvironment& env() const { return m_env; }

private:
    PrivateBus m_session;
    QTemporaryDir m_runtime;
    QProcess m_launcher;
    QProcessEnvironment m_env;
    QString m_why;
};

// Another toolkit's program showing one button; the button's rectangle as it reports it.
class ButtonProgram
{
public:
    ~ButtonProgram()
    {
        m_process.kill();
        m_process.waitForFinished(3000);
    }

    // Starts the program and returns the first line it prints.
    QByteArray Start(const QString& program, const QStringList& arguments,
                     const QProcessEnvironment& env)
    {
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, arguments);
        QDeadlineTimer deadline(20000);
        while (!m_process.canReadLine() && !deadline.hasExpired() &&
               m_process.state() != QProcess::NotRunning)
            m_process.waitForReadyRead(100);
        return m_process.readLine().trimmed();
    }

private:
    QProcess m_process;
};

bool PythonHas(const char* gtkVersion)
{
    return QFile::exists(kPython) &&
           QProcess::execute(kPython, {QStringLiteral("-c"),
                                       QStringLiteral("import gi; gi.require_version('Gtk', "
                                                      "'%1'); from gi.repository import Gtk")
                                           .arg(QLatin1String(gtkVersion))}) == 0;
}

// "x y width height" as the programs print their button's place.
QRect RectFromLine(const QByteArray& line)
{
    const QList<QByteArray> numbers = line.split(' ');
    if (numbers.size() != 4)
        return {};
    return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
}

// The overlay marks a hovered object by inverting a frame just inside its edges.
bool Highlighted(X11TestDesktop& desktop, const QRect& object, const QImage& before)
{
    const QImage now = desktop.grabRoot(object);
    const QPoint corners[] = {{1, 1}, {object.width() - 2, object.height() - 2}};
    for (const QPoint& p : corners)
        if ((now.pixel(p) & 0xFFFFFF) != (~before.pixel(p) & 0xFFFFFF))
            return false;
    return true;
}

TEST(ProgramAccessibility, ObjectModePicksGtkAndQtButtonsAtTheirExtents)
{
    if (!QFile::exists(kLauncher))
        GTEST_SKIP() << "at-spi-bus-launcher is not installed";
    ProgramHarness program;
    X11TestDesktop& desktop = program.Desktop();
    AccessibilityBus bus(desktop);
    ASSERT_TRUE(bus.ok()) << bus.why().toStdString();

    program.SetFlags(FlagKeepHiddenOnAuto);
    program.SetDword(QStringLiteral("RcFlags"), RcPickControls | RcHelperHidden);
    program.SetDword(QStringLiteral("AutoFlags"), 0x55);
    program.SetEnvironment(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.sessionAddress());
    ASSERT_TRUE(program.Start());

    // GTK 4 cannot tell where its window is: its button is found on the screen by colour.
    constexpr QRgb kGtk4Button = 0xD02090;
    const auto byColour = [&](const QByteArray& line) {
        QRect box;
        if (line == "shown")
            WaitUntil(
                [&] {
                    box = BoxOf(desktop.grabRoot(QRect(0, 0, 1920, 1080)), kGtk4Button);
                    return !box.isEmpty();
                },
                5000);
        return box;
    };
    struct Case
    {
        const char* name;
        QString program;
        QStringList arguments;
        QProcessEnvironment env;
        std::function<QRect(const QByteArray&)> button;
        bool available;
        // The toolkit reports the button's whole box; GTK 4.8 reports the box inside its
        // padding, so there the picture must lie inside the button, all of its colour.
        bool exact = true;
    };
    QProcessEnvironment qtEnv = bus.env();
    qtEnv.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
    qtEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    QProcessEnvironment gtk4Env = bus.env();
    gtk4Env.insert(QStringLiteral("GSK_RENDERER"), QStringLiteral("cairo"));
    const Case cases[] = {
        {"GTK 3",
         kPython,
         {QStringLiteral(VELLUMO_GTK3_BUTTON), QStringLiteral("300"), QStringLiteral("200")},
         bus.env(),
         RectFromLine,
         PythonHas("3.0")},
        {"Qt",
         QStringLiteral(VELLUMO_QT_BUTTON),
         {QStringLiteral("700"), QStringLiteral("300")},
         qtEnv,
         RectFromLine,
         true},
        {"GTK 4",
         kPython,
         {QStringLiteral(VELLUMO_GTK4_BUTTON)},
         gtk4Env,
         byColour,
         PythonHas("4.0"),
         false},
    };
    int pictures = 0;
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        if (!k.available) {
            std::printf("skipped %s: python3 with its GTK bindings is not installed\n", k.name);
            continue;
        }
        ButtonProgram other;
        const QRect button = k.button(other.Start(k.program, k.arguments, k.env));
        ASSERT_FALSE(button.isEmpty()) << "the program's button was not found";
        // The pointer rests on the button first, so that the frozen screen and the reference
        // grab show it alike (hover effects included).
        // A click beside the button gives its window the focus, as a user's would; the
        // button's look depends on it.
        const QPoint centre = button.center();
        desktop.fakeClick(button.left() - 20, centre.y());
        desktop.fakeMotion(centre.x(), centre.y());
        // The hot key's modifiers reach that window before the screen is frozen, and GTK
        // shows its focus ring from the first key on: so it shows in the reference too.
        ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("ctrl")));
        QThread::msleep(500);
        // Hover effects fade in: the reference is taken once the button stays the same.
        QImage before = desktop.grabRoot(button);
        for (int i = 0; i < 50; ++i) {
            QThread::msleep(200);
            const QImage again = desktop.grabRoot(button);
            if (again == before)
                break;
            before = again;
        }

        ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("ctrl+shift+Print")));
        desktop.fakeMotion(centre.x() + 1, centre.y());
        desktop.fakeMotion(centre.x(), centre.y());
        // The answer from the bus comes after the pointer: the highlight follows it.
        EXPECT_TRUE(WaitUntil(
            [&] {
                return k.exact ? Highlighted(desktop, button, before)
                               : desktop.grabRoot(button) != before;
            },
            10000))
            << "the button is not highlighted";
        desktop.fakeClick(centre.x(), centre.y());
        const QImage picture = program.WaitForPicture(++pictures);
        if (k.exact) {
            EXPECT_TRUE(SamePixels(before, picture));
        } else {
            ASSERT_FALSE(picture.isNull());
            EXPECT_LE(picture.width(), button.width());
            EXPECT_LE(picture.height(), button.height());
            EXPECT_TRUE(HasColour(picture, picture.rect(), kGtk4Button));
        }
        EXPECT_TRUE(WaitUntil([&] { return program.Sync(); }, 10000));
    }
    EXPECT_TRUE(program.Stop());
}

} // namespace
