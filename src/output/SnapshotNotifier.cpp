/*
 * Shows desktop notifications over D-Bus and carries out the actions clicked on them. A notice
 * goes through Post, which holds it until the service's capabilities are known, then Send, whose
 * reply supplies the id that Remember ties to the file. An action signal later looks up that id,
 * and a close signal drops it. A failed call puts m_asked back to false, so the next notice asks
 * for the capabilities again. m_files and m_order hold the same ids and must change together.
 */
#include "output/SnapshotNotifier.h"

#include <algorithm>

#include <QDBusArgument>
#include <QDBusMetaType>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");

const QString kOpenAction = QStringLiteral("open");
const QString kFolderAction = QStringLiteral("folder");
// A click on the notification itself.
const QString kDefaultAction = QStringLiteral("default");

// The "image-data" hint, (iiibiiay): RGBA bytes, 8 bits per sample.
struct NotificationImage
{
    QImage rgba;
};

QDBusArgument& operator<<(QDBusArgument& argument, const NotificationImage& image)
{
    const QImage& i = image.rgba;
    argument.beginStructure();
    // The order and types must match the signature: width, height, bytes per row, has alpha, bits
    // per sample, channels, then the pixels. A picture 256 pixels wide has 1024 bytes per row.
    // QByteArray copies the pixels, so the message does not depend on the image staying alive.
    argument << i.width() << i.height() << int(i.bytesPerLine()) << true << 8 << 4
             << QByteArray(reinterpret_cast<const char*>(i.constBits()), i.sizeInBytes());
    argument.endStructure();
    return argument;
}

// qDBusRegisterMetaType needs a reading operator as well as a writing one, or the registration
// does not compile.
const QDBusArgument& operator>>(const QDBusArgument& argument, NotificationImage&)
{
    return argument; // only ever sent
}

} // namespace

// The macro specialises a Qt template, so it must stand at global scope; that is why the unnamed
// namespace closes before it and opens again after it.
Q_DECLARE_METATYPE(NotificationImage)

namespace {

// A deep RGBA copy no larger than the thumbnail side: the source may wrap a buffer that
// dies after the call.
QImage Thumbnail(const QImage& picture)
{
    if (picture.isNull())
        return {};
    const int side = SnapshotNotifier::kThumbnailSide;
    // Only ever shrinks: 1920 x 1080 becomes 256 x 144, while 100 x 50 keeps its size. The
    // explicit copy() matters for a small picture already in RGBA8888, because convertToFormat
    // would then hand back the same shared pixels.
    QImage small = picture.width() > side || picture.height() > side
                       ? picture.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                       : picture.copy();
    return small.convertToFormat(QImage::Format_RGBA8888);
}

// The folder as a user reads it: home shortened to "~".
QString ShownFolder(const QString& folder)
{
    const QString home = QDir::homePath();
    // The slash in the prefix test keeps a sibling folder whole: with home /home/me,
    // /home/mel/pics is not shortened. A home of "/" is left out, or the root folder would be
    // shown as "~".
    if (home != QDir::rootPath() && (folder == home || folder.startsWith(home + QLatin1Char('/'))))
        return QDir::toNativeSeparators(QLatin1Char('~') + folder.mid(home.size()));
    return QDir::toNativeSeparators(folder);
}

QString Escaped(const QString& text, bool markup)
{
    return markup ? text.toHtmlEscaped() : text;
}

} // namespace

SnapshotNotifier::SnapshotNotifier(const QDBusConnection& bus, ProgramLauncher launch,
                                   QObject* parent)
    : QObject(parent), m_bus(bus), m_launch(std::move(launch))
{
    // Must run before the first Send: D-Bus can only marshal the image inside the hints once its
    // type is registered.
    qDBusRegisterMetaType<NotificationImage>();
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                  SLOT(OnActionInvoked(uint, QString)));
    m_bus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                  SLOT(OnClosed(uint, uint)));
}

SnapshotNotifier::~SnapshotNotifier() = default;

void SnapshotNotifier::NotifySaved(const QString& path, const QImage& picture, bool copied)
{
    // The absolute path is worked out now because it is used again when the user clicks, and the
    // working directory may have changed by then.
    const QFileInfo file(path);
    const QString folder = ShownFolder(file.absolutePath());
    Post({file.fileName(),
          copied ? QStringLiteral("Saved in %1 and copied to the clipboard.").arg(folder)
                 : QStringLiteral("Saved in %1.").arg(folder),
          file.absoluteFilePath(), Thumbnail(picture)});
}

void SnapshotNotifier::NotifyCopied(const QImage& picture)
{
    Post({QStringLiteral("Snapshot copied"), QStringLiteral("The picture is on the clipboard."),
          QString(), Thumbnail(picture)});
}

void SnapshotNotifier::Post(Notice notice)
{
    if (!m_bus.isConnected())
        return;
    // Tests whether the answer is known, not what it is: a stored false also sends at once.
    if (m_markup) {
        Send(notice);
        return;
    }
    m_waiting.push_back(std::move(notice));
    if (m_asked)
        return;
    // One request serves the whole queue: three notices posted before the answer make one
    // GetCapabilities call and then three Notify calls, in the order posted.
    m_asked = true;
    // Bodies are escaped only for a service that reads markup: others would show the
    // entities. The answer also tells whether anything listens at all.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    // The watcher is a child of the notifier and dies with it, so the lambda cannot run on a
    // destroyed object.
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> reply = *call;
                // The queue is emptied before the reply is checked, so on an error the waiting
                // notices are dropped rather than shown late.
                std::vector<Notice> waiting;
                waiting.swap(m_waiting);
                if (reply.isError()) {
                    // Nobody listens now; a service started later is asked next time.
                    m_asked = false;
                    return;
                }
                m_markup = reply.value().contains(QStringLiteral("body-markup"));
                for (const Notice& notice : waiting)
                    Send(notice);
            });
}

void SnapshotNotifier::Send(const Notice& notice)
{
    QStringList actions;
    // The list alternates key and label; the key is what comes back in ActionInvoked. A notice
    // without a file gets no actions, and its id is not remembered either.
    if (!notice.path.isEmpty())
        actions << kDefaultAction << QStringLiteral("Open") << kOpenAction << QStringLiteral("Open")
                << kFolderAction << QStringLiteral("Show in folder");
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), QStringLiteral("vellumo"));
    if (!notice.thumbnail.isNull())
        hints.insert(QStringLiteral("image-data"),
                     QVariant::fromValue(NotificationImage{notice.thumbnail}));

    QDBusMessage call =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    // The 0 asks for a new notification instead of replacing an earlier one, and the -1 leaves the
    // display time to the service.
    call << QStringLiteral("Vellumo") << uint(0) << QStringLiteral("vellumo") << notice.summary
         << Escaped(notice.body, m_markup.value_or(false)) << actions << hints << int(-1);
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, path = notice.path](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                const QDBusPendingReply<uint> reply = *pending;
                if (reply.isError()) {
                    // The service went away: ask again before the next one.
                    m_markup.reset();
                    // Cleared together with m_markup: if it stayed true, Post would queue the next
                    // notice and never ask again.
                    m_asked = false;
                    return;
                }
                if (!path.isEmpty())
                    Remember(reply.value(), path);
            });
}

void SnapshotNotifier::Remember(uint id, const QString& path)
{
    // When the service hands out a remembered id again, only the path is replaced. Adding the id
    // to m_order a second time would leave a stale entry there after OnClosed.
    if (m_files.insert_or_assign(id, path).second)
        m_order.push_back(id);
    // Services that never say "closed" must not make the list grow without end.
    while (m_order.size() > kRememberedFiles) {
        // The front is the oldest id: the 33rd notification pushes out the first, whose actions
        // then do nothing.
        m_files.erase(m_order.front());
        m_order.erase(m_order.begin());
    }
}

// The signal reaches every listener on the bus, so ids of other programs arrive here too. The
// entry is kept after an action and goes only when the notification closes or newer ones push it
// out.
void SnapshotNotifier::OnActionInvoked(uint id, const QString& action)
{
    const auto it = m_files.find(id);
    if (it == m_files.end())
        return; // another program's notification, or one we no longer know
    if (action == kOpenAction || action == kDefaultAction)
        Open(it->second);
    else if (action == kFolderAction)
        ShowInFolder(it->second);
}

void SnapshotNotifier::OnClosed(uint id, uint)
{
    // A successful erase from m_files means the id is in m_order as well, so find cannot return
    // end(), which must not be passed to erase.
    if (m_files.erase(id))
        m_order.erase(std::find(m_order.begin(), m_order.end(), id));
}

void SnapshotNotifier::Open(const QString& path)
{
    m_launch(QStringLiteral("xdg-open"), {path});
}

void SnapshotNotifier::ShowInFolder(const QString& path)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"),
        QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    // The service expects URIs, so the path is percent-encoded: "my shot.png" ends in
    // my%20shot.png.
    call << QStringList{QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded)} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, path](QDBusPendingCallWatcher* pending) {
                pending->deleteLater();
                // Without a file manager that selects files, the folder opens in whatever
                // the desktop uses for folders.
                if (pending->isError())
                    m_launch(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
            });
}
