#pragma once

#include <functional>
#include <optional>

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QTimer;

struct VersionNumber
{
    int major = 0;
    int minor = 0;
    int build = 0;
    int revision = 0;

    bool operator==(const VersionNumber&) const = default;
};

// The version the update file is compared with.
inline constexpr VersionNumber kProgramVersion{4, 0, 6, 0};
// Only this much of the update file is ever read.
inline constexpr qsizetype kUpdateFileMaxBytes = 31;
// The automatic check runs at most once in this many milliseconds.
inline constexpr qint64 kUpdateIntervalMs = 24ll * 60 * 60 * 1000;
inline constexpr int kUpdateTimerMs = 20 * 60 * 1000;

// Four numbers, each read like strtol (leading blanks, an optional sign, base 10, clamped
// to 32 bits), with every run of non-digits before the next number skipped; a missing
// number is 0. The text ends at the first NUL byte.
VersionNumber ParseUpdateFile(QByteArrayView data);
bool IsNewerVersion(const VersionNumber& v, const VersionNumber& own = kProgramVersion);
// major, minor, build and revision in one byte each, highest first.
quint32 PackVersion(const VersionNumber& v);
VersionNumber UnpackVersion(quint32 packed);

// LastUpdate: 8 bytes, little-endian 100-ns units since 1601-01-01 UTC.
QByteArray FileTimeBytes(const QDateTime& time);
// None for anything but 8 bytes or a time before 1970.
std::optional<QDateTime> FileTimeFromBytes(const std::optional<QByteArray>& bytes);
// The 24-hour rule of the automatic check. A missing, malformed or zero value, or one in
// the future (a clock set back would otherwise stop the checks for good), lets it run.
bool UpdateCheckDue(const std::optional<QByteArray>& lastUpdate, const QDateTime& now);

// Fetches the update file without blocking: at most 31 bytes are read, a transfer that
// stalls or lasts longer than the time limit is dropped. One check at a time. UI thread only.
class UpdateChecker : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateChecker)

public:
    // url: the update file; downloaded: called after every successful read of the file (the
    // caller stores LastUpdate).
    UpdateChecker(QUrl url, std::function<void()> downloaded, int timeLimitMs = 30000,
                  QObject* parent = nullptr);
    ~UpdateChecker() override;

    // False (and nothing happens) while a check runs.
    bool Start(bool manual);
    bool IsRunning() const;

signals:
    // After a successful read, when the file names a newer version or the check is manual.
    void Result(bool newer, quint32 packedVersion);
    // Every check ends with this, whatever happened.
    void Finished();

private:
    void OnReadyRead();
    void OnFinished();
    void Complete(bool downloaded);

    QUrl m_url;
    std::function<void()> m_downloaded;
    int m_timeLimitMs;
    QNetworkAccessManager* m_network = nullptr;
    QTimer* m_deadline = nullptr;
    QPointer<QNetworkReply> m_reply;
    QByteArray m_data;
    bool m_manual = false;
};
