#pragma once

#include <functional>
#include <memory>

#include <QString>

class QIcon;
class QMenu;

// The notification-area icon. Show adds it (again) and Remove takes it away; the frame
// decides when. UI thread only.
class TrayIcon
{
public:
    enum class Click
    {
        Left,
        Right,
    };

    virtual ~TrayIcon() = default;

    virtual void Show() = 0;
    virtual void Remove() = 0;
    virtual bool IsShown() const = 0;
    // A notification area exists now (one may appear or go at any time).
    virtual bool IsAvailable() const = 0;
    // menu (not owned, must outlive the icon) opens on a right click; its owner updates
    // the items from the menu's aboutToShow.
    virtual void SetMenu(QMenu* menu) = 0;
    virtual void SetClickHandler(std::function<void(Click)> handler) = 0;
};

// QSystemTrayIcon with the given icon and tool tip.
std::unique_ptr<TrayIcon> CreateSystemTrayIcon(const QIcon& icon, const QString& tip);
