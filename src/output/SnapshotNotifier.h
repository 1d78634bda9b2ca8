#pragma once

#include "output/ProgramCommand.h"

#include <map>
#include <optional>
#include <vector>

#include <QDBusConnection>
#include <QImage>
#include <QObject>
#include <QString>
#include <QStringList>

// Tells the user about a snapshot that was saved or copied while the main window stayed out
// of sight: a desktop notification (org.freedesktop.Notifications) with the picture's name,
// a thumbnail and the actions "Open" and "Show in folder". Every bus call is asynchronous,
// so a missing or hung notification service costs nothing and shows nothing.
//
// Holds a copy of the bus connection; launch starts xdg-open. UI thread only.
class SnapshotNotifier : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SnapshotNotifier)

public:
    // The largest side of the thumbnail sent with a notification.
    static constexpr int kThumbnailSide = 256;
    // Notifications whose file is remembered for their actions; older ones lose them.
    static constexpr std::size_t kRememberedFiles = 32;

    explicit SnapshotNotifier(const QDBusConnection& bus,
                              ProgramLauncher launch = StartProgramDetached,
                              QObject* parent = nullptr);
    ~SnapshotNotifier() override;

    // The snapshot was saved to path (and also copied to the clipboard when copied is set).
    // picture may be of any size and is only read during the call.
    void NotifySaved(const QString& path, const QImage& picture, bool copied);
    // The snapshot went to the clipboard only.
    void NotifyCopied(const QImage& picture);
    // False when nothing can be shown (no session bus): the caller need not make a picture.
    bool CanNotify() const { return m_bus.isConnected(); }

private slots:
    void OnActionInvoked(uint id, const QString& action);
    void OnClosed(uint id, uint reason);

private:
    struct Notice
    {
        QString summary;
        QString body; // plain text; escaped when the service takes markup
        QString path; // the saved file, empty when there is none
        QImage thumbnail;
    };

    void Post(Notice notice);
    void Send(const Notice& notice);
    void Remember(uint id, const QString& path);
    void Open(const QString& path);
    void ShowInFolder(const QString& path);

    QDBusConnection m_bus;
    ProgramLauncher m_launch;
    bool m_asked = false;            // capabilities requested
    std::optional<bool> m_markup;    // the service renders markup in bodies, once known
    std::vector<Notice> m_waiting;   // posted before the capabilities were known
    std::map<uint, QString> m_files; // notification id -> its file
    std::vector<uint> m_order;       // ids in the order they were shown
};
