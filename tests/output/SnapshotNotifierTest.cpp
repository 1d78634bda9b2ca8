/*
 * Runs a SnapshotNotifier against fake desktop services on a private D-Bus and checks what it
 * sends, what its actions start and what happens when nobody listens. The notifier talks through
 * the client connection and the fakes through the desktop one. The fake service records each
 * Notify call and answers with an id; a test then sends ActionInvoked with that id and looks at
 * the recorded launches or the files shown. The order matters: the answer with the id must have
 * reached the notifier before an action for it is sent.
 */
#include "output/SnapshotNotifier.h"

#include "support/PrivateBus.h"

#include <array>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDir>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

namespace {

// What a notification service was handed.
struct Received
{
    // The replaced id, the icon and the timeout of a Notify call are not kept, as no test looks at
    // them.
    QString app;
    QString summary;
    QString body;
    QStringList actions;
    QVariantMap hints;
};

// org.freedesktop.Notifications as a desktop's notification service offers it.
class FakeNotifications : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    // body-markup is missing on purpose, so bodies are expected as plain text unless a test adds
    // it.
    QStringList capabilities{QStringLiteral("actions"), QStringLiteral("body")};
    std::vector<Received> received;

public slots:
    QStringList GetCapabilities() { return capabilities; }
    // The parameter types have to follow the order of the D-Bus method. The unnamed ones are the
    // id to replace, the icon and the timeout.
    uint Notify(const QString& app, uint, const QString&, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints, int)
    {
        received.push_back({app, summary, body, actions, hints});
        // The first notification gets 101, the second 102. Tests rely on this to work out an id
        // from the number received.
        return uint(received.size()) + 100;
    }
};

// org.freedesktop.FileManager1 of a file manager that selects files in their folder.
class FakeFileManager : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // One entry per call, so a second call for the same file would show.
    std::vector<QStringList> shown;

public slots:
    void ShowItems(const QStringList& uris, const QString&) { shown.push_back(uris); }
};

// A recorded launcher call; nothing is really started.
struct Launch
{
    QString program;
    QStringList arguments;
};

// The image-data hint unpacked: (iiibiiay).
struct HintImage
{
    int width = 0;
    int height = 0;
    // Bytes from one row to the next. It may exceed width * 4 when rows are padded, so at() steps
    // by it and not by the width.
    int stride = 0;
    bool alpha = false;
    int bits = 0;
    int channels = 0;
    QByteArray data;

    // R, G, B, A at a pixel.
    std::array<int, 4> at(int x, int y) const
    {
        // Read as unsigned bytes, since a plain char may be signed and would turn 255 into -1.
        // Nothing checks the range: the stride and data size must have been verified before this
        // is used on a large picture.
        const auto* p = reinterpret_cast<const uchar*>(data.constData()) + y * stride + x * 4;
        return {p[0], p[1], p[2], p[3]};
    }
};

HintImage ImageHint(const QVariantMap& hints)
{
    HintImage image;
    // A structure inside a variant arrives still packed as a QDBusArgument. It must be const here,
    // because the non-const beginStructure() is the one for writing.
    const auto argument = hints.value(QStringLiteral("image-data")).value<QDBusArgument>();
    argument.beginStructure();
    // The values can only be taken in the order of the signature; each read moves on to the next.
    argument >> image.width >> image.height >> image.stride >> image.alpha >> image.bits >>
        image.channels >> image.data;
    argument.endStructure();
    return image;
}

// Left half opaque red, right half opaque blue.
QImage TwoHalves(int width, int height)
{
    // In this format a pixel is one AARRGGBB number, so its bytes in memory are not in RGBA order
    // on common machines. Red and blue would swap places if the notifier sent them unconverted.
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, x < width / 2 ? 0xFFFF0000u : 0xFF0000FFu);
    return image;
}

// A notifier on a private bus where the fake services can come and go.
class SnapshotNotifierTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // Skipping in SetUp also skips the test body, so no test meets the null notifier.
        if (!bus.isRunning())
            GTEST_SKIP() << bus.why().toStdString();
        client = bus.connect(QStringLiteral("client"));
        desktop = bus.connect(QStringLiteral("desktop"));
        // The launcher notes the call and reports success. No fake service is registered yet; each
        // test starts the ones it needs.
        notifier = std::make_unique<SnapshotNotifier>(
            client, [this](const QString& program, const QStringList& arguments) {
                launches.push_back({program, arguments});
                return true;
            });
    }

    void StartNotifications()
    {
        // The object goes up before the name is taken, so whoever sees the name finds an object
        // that answers.
        desktop.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &service,
                               QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.Notifications")));
    }
    void StartFileManager()
    {
        // Kept apart from the notification service, so a test can have one without the other.
        desktop.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &files,
                               QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(desktop.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    }
    // The service's user picks an action of the notification with this id.
    void Invoke(uint id, const QString& action)
    {
        QDBusMessage signal = QDBusMessage::createSignal(
            QStringLiteral("/org/freedesktop/Notifications"),
            QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("ActionInvoked"));
        // Both types count: the id must go out as an unsigned number and the action as a string to
        // match the signal.
        signal << id << action;
        desktop.send(signal);
        // The sender is drained before the receiver, as the signal has to leave one connection
        // before the other can handle it. Afterwards a test can also check that nothing happened.
        DrainBus(desktop);
        DrainBus(client);
    }
    // Counts from the start of the test, not from the last call, so a later wait has to ask for
    // the old number plus one.
    bool Receives(std::size_t count)
    {
        return SpinUntil([&] { return service.received.size() >= count; });
    }
    // Only builds a path. No file is created, and the notifier is expected to work without one.
    QString Saved(const QString& name) const { return dir.filePath(name); }

    // Members are destroyed in reverse order: the notifier goes before the launches its callback
    // writes to, and the bus outlives both the connections and the fakes.
    PrivateBus bus;
    // QDBusConnection has no default constructor, so both start as placeholders that SetUp
    // replaces.
    QDBusConnection client{QString()};
    QDBusConnection desktop{QString()};
    FakeNotifications service;
    FakeFileManager files;
    std::vector<Launch> launches;
    std::unique_ptr<SnapshotNotifier> notifier;
    QTemporaryDir dir;
};

} // namespace

TEST_F(SnapshotNotifierTest, SavedSnapshotArrivesWithItsNameThumbnailAndActions)
{
    StartNotifications();
    // Twice as wide as high, so the thumbnail must come out at the full side by half of it. The
    // false says that the picture was not copied as well.
    notifier->NotifySaved(Saved(QStringLiteral("sshot-7.png")), TwoHalves(800, 400), false);
    ASSERT_TRUE(Receives(1));

    const Received& got = service.received.front();
    EXPECT_EQ(got.app, QStringLiteral("Vellumo"));
    EXPECT_EQ(got.summary, QStringLiteral("sshot-7.png"));
    EXPECT_EQ(got.body, QStringLiteral("Saved in %1.").arg(QDir::toNativeSeparators(dir.path())));
    // A flat list of pairs, key then label. "default" is the key for a click on the notification
    // itself, so it opens the file like the button does.
    EXPECT_EQ(got.actions,
              (QStringList{QStringLiteral("default"), QStringLiteral("Open"),
                           QStringLiteral("open"), QStringLiteral("Open"), QStringLiteral("folder"),
                           QStringLiteral("Show in folder")}));
    EXPECT_EQ(got.hints.value(QStringLiteral("desktop-entry")).toString(),
              QStringLiteral("vellumo"));

    // Scaled into the thumbnail square, aspect kept, RGBA bytes in rows of the stride.
    const HintImage image = ImageHint(got.hints);
    EXPECT_EQ(image.width, SnapshotNotifier::kThumbnailSide);
    EXPECT_EQ(image.height, SnapshotNotifier::kThumbnailSide / 2);
    EXPECT_TRUE(image.alpha);
    EXPECT_EQ(image.bits, 8);
    EXPECT_EQ(image.channels, 4);
    // These two stop the test on failure, because at() would otherwise read outside the data.
    ASSERT_GE(image.stride, image.width * 4);
    ASSERT_EQ(image.data.size(), qsizetype(image.stride) * image.height);
    // One pixel from the last row and one from the first, each 5 columns from its edge and so far
    // from the middle, where scaling may blend red into blue.
    EXPECT_EQ(image.at(5, image.height - 1), (std::array<int, 4>{255, 0, 0, 255}));
    EXPECT_EQ(image.at(image.width - 5, 0), (std::array<int, 4>{0, 0, 255, 255}));
}

TEST_F(SnapshotNotifierTest, MessagesForEachOutput)
{
    StartNotifications();
    const QString folder = QDir::toNativeSeparators(dir.path());
    // The true adds the clipboard to the same message, so one output gives one notification and
    // not two.
    notifier->NotifySaved(Saved(QStringLiteral("a.jpg")), TwoHalves(4, 2), true);
    notifier->NotifyCopied(TwoHalves(4, 2));
    ASSERT_TRUE(Receives(2));

    const Received& both = service.received[0];
    EXPECT_EQ(both.summary, QStringLiteral("a.jpg"));
    EXPECT_EQ(both.body, QStringLiteral("Saved in %1 and copied to the clipboard.").arg(folder));
    // A small picture is sent as it is, never blown up.
    EXPECT_EQ(ImageHint(both.hints).width, 4);

    // Nothing on disk: nothing to open.
    const Received& copied = service.received[1];
    EXPECT_EQ(copied.summary, QStringLiteral("Snapshot copied"));
    EXPECT_EQ(copied.body, QStringLiteral("The picture is on the clipboard."));
    EXPECT_TRUE(copied.actions.isEmpty());
    EXPECT_EQ(ImageHint(copied.hints).height, 2);
}

TEST_F(SnapshotNotifierTest, FoldersInTheHomeFolderAreShownFromTilde)
{
    StartNotifications();
    // Kept so that the real home folder can be put back for the tests that follow.
    const QByteArray oldHome = qgetenv("HOME");
    const QString home = dir.filePath(QStringLiteral("ann"));
    qputenv("HOME", home.toUtf8());
    const struct
    {
        QString file;
        QString body;
    } cases[] = {
        {home + QStringLiteral("/Pictures/a.png"), QStringLiteral("Saved in ~/Pictures.")},
        {home + QStringLiteral("/a.png"), QStringLiteral("Saved in ~.")},
        // Only whole folder names count.
        {home + QStringLiteral("ie/a.png"), QStringLiteral("Saved in %1ie.").arg(home)},
    };
    // The third path starts with the same letters as the home folder, .../ann against .../annie,
    // so a plain prefix test would wrongly shorten it to ~ie.
    for (const auto& c : cases)
        notifier->NotifySaved(c.file, QImage(), false);
    // Put back before the wait, so the shortened folder has to be settled within the NotifySaved
    // calls.
    qputenv("HOME", oldHome);
    ASSERT_TRUE(Receives(std::size(cases)));
    // All calls travel over one connection and arrive in the order sent, so message i belongs to
    // case i.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(service.received[i].body, cases[i].body);
}

TEST_F(SnapshotNotifierTest, BodyIsEscapedOnlyForServicesThatReadMarkup)
{
    struct Case
    {
        bool markup;
        const char* body;
    };
    // %1 becomes the temporary folder. Without markup the characters go out as they are; with it
    // &, < and > are escaped, or the service would take <i> for a tag.
    const Case cases[] = {
        {false, "Saved in %1/a&b<i>."},
        {true, "Saved in %1/a&amp;b&lt;i&gt;."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        // A service of its own for each row, as the two differ in their capabilities.
        FakeNotifications fresh;
        if (c.markup)
            fresh.capabilities << QStringLiteral("body-markup");
        QDBusConnection desk = bus.connect(QStringLiteral("desk%1").arg(c.markup));
        desk.registerObject(QStringLiteral("/org/freedesktop/Notifications"), &fresh,
                            QDBusConnection::ExportAllSlots);
        ASSERT_TRUE(desk.registerService(QStringLiteral("org.freedesktop.Notifications")));
        // A new notifier as well, so nothing learned from the previous row's service can carry
        // over.
        SnapshotNotifier own(client, [](const QString&, const QStringList&) { return true; });

        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("a&b<i>")));
        own.NotifySaved(Saved(QStringLiteral("a&b<i>/x.png")), QImage(), false);
        ASSERT_TRUE(SpinUntil([&] { return !fresh.received.empty(); }));
        EXPECT_EQ(fresh.received.front().body,
                  QString::fromUtf8(c.body).arg(QDir::toNativeSeparators(dir.path())));
        // The null picture gives no hint at all rather than an empty one.
        EXPECT_FALSE(fresh.received.front().hints.contains(QStringLiteral("image-data")));
        // The name must be free before the next row's connection asks for it, and the object is a
        // local that ends with this iteration.
        desk.unregisterService(QStringLiteral("org.freedesktop.Notifications"));
        desk.unregisterObject(QStringLiteral("/org/freedesktop/Notifications"));
        DrainBus(desk);
    }
}

TEST_F(SnapshotNotifierTest, ActionsOpenTheFileOrItsFolder)
{
    const QString file = Saved(QStringLiteral("shot.png"));
    // A file manager is handed a URI, while xdg-open gets the plain path.
    const QString uri = QUrl::fromLocalFile(file).toString();
    struct Case
    {
        const char* action;
        bool fileManager;
        std::vector<QStringList> launched; // program, then arguments
        std::vector<QStringList> selected; // what the file manager was asked to show
    };
    // "folder" appears twice: a file manager on the bus selects the file, and without one the
    // folder itself is opened. An unknown action must do neither.
    const Case cases[] = {
        {"open", false, {{QStringLiteral("xdg-open"), file}}, {}},
        {"default", false, {{QStringLiteral("xdg-open"), file}}, {}},
        {"folder", true, {}, {{uri}}},
        {"folder", false, {{QStringLiteral("xdg-open"), dir.path()}}, {}},
        {"unknown", true, {}, {}},
    };
    StartNotifications();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        SCOPED_TRACE(c.fileManager);
        launches.clear();
        files.shown.clear();
        if (c.fileManager)
            StartFileManager();
        // The service keeps the notifications of earlier rows, so the wait is for one more than
        // before.
        const std::size_t before = service.received.size();
        notifier->NotifySaved(file, TwoHalves(2, 2), false);
        ASSERT_TRUE(Receives(before + 1));
        // An action for an id the notifier has not yet been told would be ignored as someone
        // else's.
        DrainBus(client); // the id is known

        // The id of the newest notification: with one received in the first row it is 101.
        Invoke(uint(service.received.size()) + 100, QString::fromLatin1(c.action));
        // Waits only where something should happen. The result is not checked, as the comparisons
        // below report what is missing; for the unknown action, draining the bus in Invoke is the
        // whole wait.
        if (!c.launched.empty())
            SpinUntil([&] { return !launches.empty(); });
        if (!c.selected.empty())
            SpinUntil([&] { return !files.shown.empty(); });
        std::vector<QStringList> launched;
        for (const Launch& l : launches)
            launched.push_back(QStringList{l.program} + l.arguments);
        EXPECT_EQ(launched, c.launched);
        EXPECT_EQ(files.shown, c.selected);

        // Takes the file manager away again, since the next row expects to find none.
        if (c.fileManager) {
            desktop.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
            desktop.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        }
    }
}

TEST_F(SnapshotNotifierTest, ActionsOfOtherNotificationsAreIgnored)
{
    StartNotifications();
    // Ids the service handed out for ours are 101 onwards; the oldest are forgotten.
    const std::size_t count = SnapshotNotifier::kRememberedFiles + 1;
    // One more than are remembered: s0.png with id 101 is pushed out, and the last file has id 100
    // + count.
    for (std::size_t i = 0; i < count; ++i)
        notifier->NotifySaved(Saved(QStringLiteral("s%1.png").arg(i)), QImage(), false);
    ASSERT_TRUE(Receives(count));
    // The replies with the ids must have been handled too, or the last action below could come too
    // early.
    DrainBus(client);

    Invoke(99, QStringLiteral("open"));  // another program's
    Invoke(101, QStringLiteral("open")); // ours, but too old
    // Invoke has already drained both sides, so an empty list means ignored and not merely late.
    EXPECT_TRUE(launches.empty());
    Invoke(uint(100 + count), QStringLiteral("open"));
    ASSERT_TRUE(SpinUntil([&] { return !launches.empty(); }));
    EXPECT_EQ(launches.front().arguments,
              QStringList{Saved(QStringLiteral("s%1.png").arg(count - 1))});

    // Once the service says it is closed, its actions are gone too.
    QDBusMessage closed = QDBusMessage::createSignal(
        QStringLiteral("/org/freedesktop/Notifications"),
        QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("NotificationClosed"));
    // The signal carries the id and a reason, both unsigned.
    closed << uint(100 + count) << uint(2);
    desktop.send(closed);
    DrainBus(desktop);
    DrainBus(client);
    // Forgets the launch from before the closing, so the check below is about the second action
    // alone.
    launches.clear();
    Invoke(uint(100 + count), QStringLiteral("open"));
    EXPECT_TRUE(launches.empty());
}

TEST_F(SnapshotNotifierTest, NothingListensThenAServiceStarts)
{
    // No service: the call returns at once, nothing is shown, nothing is left waiting.
    notifier->NotifySaved(Saved(QStringLiteral("lost.png")), TwoHalves(8, 8), false);
    // Lets the failed call come back before a service appears.
    DrainBus(client);

    StartNotifications();
    // The same notifier is used again: one failed call must not switch it off for good.
    notifier->NotifySaved(Saved(QStringLiteral("seen.png")), TwoHalves(8, 8), false);
    ASSERT_TRUE(Receives(1));
    DrainBus(client);
    // A notification held back for later would show up here as a second one. The drain before this
    // gives it time to arrive.
    ASSERT_EQ(service.received.size(), 1u);
    EXPECT_EQ(service.received.front().summary, QStringLiteral("seen.png"));
}

// Outside the fixture, so it needs no bus daemon and also runs where the other tests are skipped.
TEST(SnapshotNotifierNoBusTest, WithoutABusNothingHappens)
{
    // No connection was ever opened under this name, so the object exists but is not connected.
    QDBusConnection none(QStringLiteral("not connected"));
    ASSERT_FALSE(none.isConnected());
    int launched = 0;
    SnapshotNotifier notifier(none, [&](const QString&, const QStringList&) {
        ++launched;
        return true;
    });
    // Covers both calls, one with a picture and one with a null image; each has to return quietly
    // without starting a program.
    notifier.NotifySaved(QStringLiteral("/tmp/x.png"), QImage(4, 4, QImage::Format_RGB32), true);
    notifier.NotifyCopied(QImage());
    EXPECT_EQ(launched, 0);
}

#include "SnapshotNotifierTest.moc"
