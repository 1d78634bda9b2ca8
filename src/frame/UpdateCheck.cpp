/*
 * Fetches a small text file holding a version number, compares it with the program's own and
 * reports the outcome by signals; helpers convert versions and the stored time of the last check.
 * Start opens a request, OnReadyRead and OnFinished gather its bytes in m_data, and Complete ends
 * it, whether by success, error or deadline. A non-null m_reply is what marks a check as running.
 */
#include "frame/UpdateCheck.h"

#include <algorithm>
#include <climits>
#include <tuple>

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QtEndian>

namespace {

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}
bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// strtol on a 32-bit long: blanks, sign, digits, clamped. Moves pos past what it read;
// leaves it where it was when no digit follows.
int ReadNumber(QByteArrayView text, qsizetype& pos)
{
    qsizetype i = pos;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    // A sign without a digit after it counts as nothing read, so pos stays before the sign.
    if (i == text.size() || !IsDigit(text[i]))
        return 0;
    qint64 value = 0;
    while (i < text.size() && IsDigit(text[i])) {
        // Capping at each step keeps a long run of digits from overflowing. The cap is one above
        // INT_MAX so that -2147483648 can still be reached.
        value = std::min<qint64>(value * 10 + (text[i++] - '0'), qint64(INT_MAX) + 1);
    }
    pos = i;
    value = negative ? -value : value;
    return int(std::clamp<qint64>(value, INT_MIN, INT_MAX));
}

constexpr qint64 kFileTimeUnixEpoch = 116444736000000000ll; // 1970 in 100-ns since 1601
constexpr qint64 kTicksPerMs = 10000;

} // namespace

// Reads up to four numbers, stopping at a NUL; those not found stay 0. Whatever stands between
// numbers is skipped, a minus sign too, so only the first can be negative: "1.2-3" gives 1, 2, 3,
// 0. Text before the first number costs it its place: "v1.2" gives 0, 1, 2, 0.
VersionNumber ParseUpdateFile(QByteArrayView data)
{
    const qsizetype nul = data.indexOf('\0');
    const QByteArrayView text = nul < 0 ? data : data.first(nul);
    int numbers[4] = {};
    qsizetype pos = 0;
    for (int& n : numbers) {
        n = ReadNumber(text, pos);
        while (pos < text.size() && !IsDigit(text[pos]))
            ++pos;
    }
    return {numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool IsNewerVersion(const VersionNumber& v, const VersionNumber& own)
{
    return std::tie(v.major, v.minor, v.build, v.revision) >
           std::tie(own.major, own.minor, own.build, own.revision);
}

quint32 PackVersion(const VersionNumber& v)
{
    return quint32(v.major & 0xFF) << 24 | quint32(v.minor & 0xFF) << 16 |
           quint32(v.build & 0xFF) << 8 | quint32(v.revision & 0xFF);
}

VersionNumber UnpackVersion(quint32 packed)
{
    return {int(packed >> 24), int(packed >> 16 & 0xFF), int(packed >> 8 & 0xFF),
            int(packed & 0xFF)};
}

QByteArray FileTimeBytes(const QDateTime& time)
{
    const qint64 ticks = kFileTimeUnixEpoch + time.toMSecsSinceEpoch() * kTicksPerMs;
    QByteArray bytes(8, '\0');
    qToLittleEndian<qint64>(ticks, bytes.data());
    return bytes;
}

std::optional<QDateTime> FileTimeFromBytes(const std::optional<QByteArray>& bytes)
{
    if (!bytes || bytes->size() != 8)
        return std::nullopt;
    const qint64 ticks = qFromLittleEndian<qint64>(bytes->constData());
    // Times before 1970 are refused, as are values with the top bit set, which read as negative.
    if (ticks < kFileTimeUnixEpoch)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch((ticks - kFileTimeUnixEpoch) / kTicksPerMs, Qt::UTC);
}

bool UpdateCheckDue(const std::optional<QByteArray>& lastUpdate, const QDateTime& now)
{
    const std::optional<QDateTime> last = FileTimeFromBytes(lastUpdate);
    if (!last)
        return true;
    const qint64 elapsed = last->msecsTo(now);
    // A last check in the future means the clock was set back; without this case no check would be
    // due until the clock caught up.
    return elapsed < 0 || elapsed > kUpdateIntervalMs;
}

UpdateChecker::UpdateChecker(QUrl url, std::function<void()> downloaded, int timeLimitMs,
                             QObject* parent)
    : QObject(parent), m_url(std::move(url)), m_downloaded(std::move(downloaded)),
      m_timeLimitMs(timeLimitMs), m_network(new QNetworkAccessManager(this)),
      m_deadline(new QTimer(this))
{
    m_deadline->setSingleShot(true);
    connect(m_deadline, &QTimer::timeout, this, [this] { Complete(false); });
}

UpdateChecker::~UpdateChecker()
{
    if (m_reply) {
        // abort() emits finished at once, which would run OnFinished on an object being destroyed.
        m_reply->disconnect(this);
        m_reply->abort();
    }
}

bool UpdateChecker::IsRunning() const
{
    return !m_reply.isNull();
}

bool UpdateChecker::Start(bool manual)
{
    if (m_reply)
        return false;
    m_manual = manual;
    m_data.clear();
    QNetworkRequest request(m_url);
    request.setTransferTimeout(m_timeLimitMs);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    m_reply = m_network->get(request);
    // A slow trickle keeps the transfer timeout from firing: the deadline ends it anyway.
    m_deadline->start(m_timeLimitMs);
    connect(m_reply, &QNetworkReply::readyRead, this, &UpdateChecker::OnReadyRead);
    connect(m_reply, &QNetworkReply::finished, this, &UpdateChecker::OnFinished);
    return true;
}

void UpdateChecker::OnReadyRead()
{
    const int status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // 204 / 100 is 2 and passes, 404 / 100 is 4 and does not. A reply without an HTTP status gives
    // 0 and is left for OnFinished to read.
    if (status / 100 != 2)
        return; // an error page is no update file; finished() reports the failure
    // Reads only what still fits, so m_data never exceeds the limit. Reaching it counts as a
    // finished download and the rest is dropped.
    m_data += m_reply->read(kUpdateFileMaxBytes - m_data.size());
    if (m_data.size() >= kUpdateFileMaxBytes)
        Complete(true);
}

void UpdateChecker::OnFinished()
{
    if (!m_reply)
        return;
    if (m_reply->error() != QNetworkReply::NoError) {
        Complete(false);
        return;
    }
    m_data += m_reply->read(kUpdateFileMaxBytes - m_data.size());
    Complete(true);
}

void UpdateChecker::Complete(bool downloaded)
{
    m_deadline->stop();
    if (QNetworkReply* reply = m_reply) {
        // Cleared and disconnected before abort(), whose finished signal would otherwise complete
        // the check a second time. deleteLater is needed because the reply may be the sender of
        // the signal being handled.
        m_reply = nullptr;
        reply->disconnect(this);
        reply->abort();
        reply->deleteLater();
    }
    if (downloaded) {
        if (m_downloaded)
            m_downloaded();
        const VersionNumber version = ParseUpdateFile(m_data);
        const bool newer = IsNewerVersion(version);
        // An automatic check speaks up only for a newer version, a manual one also when there is
        // none. A failed download sends Finished alone.
        if (newer || m_manual)
            emit Result(newer, PackVersion(version));
    }
    emit Finished();
}
