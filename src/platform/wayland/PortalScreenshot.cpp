/*
 * Asks the desktop portal for a picture over D-Bus and waits for it, so that callers see a plain
 * blocking function. The method call returns only a request handle; the outcome comes later as a
 * Response signal, which PortalAnswer stores before it ends a nested event loop. The answer names
 * a local file, which is then read into an image. Each failure goes through one helper that sets
 * the text and returns a null image.
 */
#include "platform/wayland/PortalScreenshot.h"

#include "imaging/PictureFile.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusReply>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTimer>
#include <QUrl>
#include <QVariantMap>

namespace {

const QString kService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kRequest = QStringLiteral("org.freedesktop.portal.Request");
constexpr int kCallTimeoutMs = 10000;
// Long enough for the user to answer the desktop's question on first use.
constexpr int kAnswerTimeoutMs = 60000;

} // namespace

// Receives the portal's answer to one request.
class PortalAnswer : public QObject
{
    Q_OBJECT
public:
    bool answered = false;
    // In the portal's answers 0 is success and 1 a refusal by the user; starting at 2 keeps an
    // unset code from passing for either.
    uint code = 2;
    QVariantMap results;
    QEventLoop loop;

public slots:
    // Connected by its signature as text, so a change of the parameters must be made in the SLOT
    // strings too. Quitting a loop that is not running has no effect, which is why answered is
    // kept as well.
    void onResponse(uint response, const QVariantMap& values)
    {
        answered = true;
        code = response;
        results = values;
        loop.quit();
    }
};

QImage TakePortalScreenshot(QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return QImage();
    };
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return fail(QStringLiteral("There is no desktop session bus to ask for the screen."));

    // The portal answers on a path made of our bus name and a token of ours; listening there
    // before asking means no answer is missed.
    const QString token = QStringLiteral("vellumo%1").arg(QRandomGenerator::global()->generate());
    // A bus name such as :1.42 loses its colon and becomes 1_42, since a D-Bus path may hold
    // neither colons nor dots.
    QString sender = bus.baseService().mid(1);
    sender.replace(QLatin1Char('.'), QLatin1Char('_'));
    QString path =
        QStringLiteral("/org/freedesktop/portal/desktop/request/%1/%2").arg(sender, token);
    PortalAnswer answer;
    bus.connect(kService, path, kRequest, QStringLiteral("Response"), &answer,
                SLOT(onResponse(uint, QVariantMap)));

    QDBusMessage call = QDBusMessage::createMethodCall(
        kService, QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Screenshot"), QStringLiteral("Screenshot"));
    // The handle_token must be the token used in the path above, or the signal would come on a
    // path nobody listens to.
    call << QString()
         << QVariantMap{{QStringLiteral("handle_token"), token},
                        {QStringLiteral("interactive"), false},
                        {QStringLiteral("modal"), true}};
    // This wait covers only the handle; the user's decision falls under the longer one below.
    const QDBusReply<QDBusObjectPath> handle = bus.call(call, QDBus::Block, kCallTimeoutMs);
    if (!handle.isValid())
        return fail(QStringLiteral("The desktop portal offers no screenshots (%1).")
                        .arg(handle.error().message()));
    if (handle.value().path() != path) {
        // Older portals choose the path themselves.
        bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &answer,
                       SLOT(onResponse(uint, QVariantMap)));
        path = handle.value().path();
        bus.connect(kService, path, kRequest, QStringLiteral("Response"), &answer,
                    SLOT(onResponse(uint, QVariantMap)));
    }
    // An answer already received must not lead into the loop, where its quit would have been lost.
    // Clicks and keys are held back meanwhile, while D-Bus and timers go on.
    if (!answer.answered) {
        QTimer::singleShot(kAnswerTimeoutMs, &answer.loop, &QEventLoop::quit);
        answer.loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    bus.disconnect(kService, path, kRequest, QStringLiteral("Response"), &answer,
                   SLOT(onResponse(uint, QVariantMap)));
    if (!answer.answered)
        return fail(QStringLiteral("The desktop did not answer the request for the screen."));
    // Tested before the general failure so that a refusal gets its own text.
    if (answer.code == 1)
        return fail(QStringLiteral("The desktop was not allowed to give the screen."));
    // A missing uri gives an empty URL, which is no local file and so ends in the failure below.
    const QUrl uri(answer.results.value(QStringLiteral("uri")).toString());
    if (answer.code != 0 || !uri.isLocalFile())
        return fail(QStringLiteral("The desktop could not take a picture of the screen."));
    QImage picture = ReadPictureFile(uri.toLocalFile());
    if (picture.isNull())
        return fail(QStringLiteral("The desktop's picture of the screen cannot be read."));
    return picture;
}

#include "PortalScreenshot.moc"
