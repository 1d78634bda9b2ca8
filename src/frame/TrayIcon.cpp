/*
 * Wraps QSystemTrayIcon behind the TrayIcon interface. Qt's activation signal is translated into
 * left and right clicks and passed to the one stored handler, while showing, hiding and the menu
 * go straight to Qt's icon.
 */
#include "frame/TrayIcon.h"

#include <QIcon>
#include <QMenu>
#include <QSystemTrayIcon>

namespace {

class SystemTrayIcon final : public TrayIcon
{
public:
    SystemTrayIcon(const QIcon& icon, const QString& tip)
    {
        m_icon.setIcon(icon);
        m_icon.setToolTip(tip.left(127)); // the notification area keeps 128 characters
        QObject::connect(&m_icon, &QSystemTrayIcon::activated,
                         [this](QSystemTrayIcon::ActivationReason reason) {
                             // Clicks that come before SetClickHandler, or after it was given an
                             // empty function, are dropped.
                             if (!m_handler)
                                 return;
                             // Other reasons, such as a double or middle click, match neither
                             // branch and are ignored.
                             if (reason == QSystemTrayIcon::Trigger)
                                 m_handler(Click::Left);
                             else if (reason == QSystemTrayIcon::Context)
                                 m_handler(Click::Right);
                         });
    }

    void Show() override { m_icon.show(); }
    void Remove() override { m_icon.hide(); }
    // Without a notification area the icon is nowhere on screen, whatever Qt's flag says.
    bool IsShown() const override
    {
        return m_icon.isVisible() && QSystemTrayIcon::isSystemTrayAvailable();
    }
    bool IsAvailable() const override { return QSystemTrayIcon::isSystemTrayAvailable(); }
    void SetMenu(QMenu* menu) override { m_icon.setContextMenu(menu); }
    void SetClickHandler(std::function<void(Click)> handler) override
    {
        // Replaces the earlier handler; the signal stays connected once and looks up m_handler at
        // each click.
        m_handler = std::move(handler);
    }

private:
    QSystemTrayIcon m_icon;
    std::function<void(Click)> m_handler;
};

} // namespace

std::unique_ptr<TrayIcon> CreateSystemTrayIcon(const QIcon& icon, const QString& tip)
{
    return std::make_unique<SystemTrayIcon>(icon, tip);
}
