/*
 * Starts the checker on command or on a timer tick and turns its answer into a message or a
 * question. The answer leaves through the postResult hook and reaches the user only when OnResult
 * is called.
 */
#include "frame/UpdateController.h"

#include "frame/SiteLinks.h"

UpdateController::UpdateController(Hooks hooks, QUrl updateFile, QObject* parent, int timeLimitMs)
    : QObject(parent), m_hooks(std::move(hooks)),
      m_checker(
          std::move(updateFile),
          [this] {
              // Manual checks come through here too, so a successful one also puts off the next
              // automatic check by 24 hours.
              if (m_hooks.writeLastUpdate)
                  m_hooks.writeLastUpdate(FileTimeBytes(QDateTime::currentDateTimeUtc()));
          },
          timeLimitMs, this)
{
    connect(&m_checker, &UpdateChecker::Result, this, [this](bool newer, quint32 packed) {
        if (m_hooks.postResult)
            m_hooks.postResult(newer, packed);
    });
}

void UpdateController::CheckNow()
{
    m_checker.Start(true);
}

void UpdateController::OnTimer()
{
    const std::optional<QByteArray> last =
        m_hooks.readLastUpdate ? m_hooks.readLastUpdate() : std::nullopt;
    if (UpdateCheckDue(last, QDateTime::currentDateTimeUtc()))
        m_checker.Start(false);
}

void UpdateController::OnResult(bool newer, quint32 packedVersion)
{
    // Only a manual check gets here without a newer version: an automatic one then emits no
    // Result.
    if (!newer) {
        m_hooks.ask(QStringLiteral("You are using the latest version of Vellumo."), false);
        return;
    }
    // For example 0x04010200 unpacks to 4, 1, 2, 0 and is shown as 4.1.2.
    const VersionNumber v = UnpackVersion(packedVersion);
    const QString text = QStringLiteral("A new version of Vellumo (%1.%2.%3) is available "
                                        "online.\nWould you like to download and install it now?")
                             .arg(v.major)
                             .arg(v.minor)
                             .arg(v.build);
    // Nothing is downloaded and run from here: the download page opens in the browser.
    if (m_hooks.ask(text, true))
        m_hooks.openUrl(DownloadPageUrl());
}
