#include "frame/UpdateCheck.h"

#include "frame/SiteLinks.h"
#include "frame/UpdateController.h"

#include <QHostAddress>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Spins the event loop until the condition holds (or 20 s pass).
#define SPIN_UNTIL(cond)                                                                           \
    do {                                                                                           \
        for (int spin = 0; spin < 4000 && !(cond); ++spin)                                         \
            QTest::qWait(5);                                                                       \
    } while (false)

TEST(UpdateFile, ParsesLikeTheSiteWritesIt)
{
    const struct
    {
        QByteArray text;
        VersionNumber version;
        bool newer;
    } cases[] = {
        {"4.0.6.0", {4, 0, 6, 0}, false},
        {"4.0.6.1", {4, 0, 6, 1}, true},
        {"4.1", {4, 1, 0, 0}, true},
        {"v4-0-7", {0, 4, 0, 7}, false}, // the "v" stops the first number at once
        {"  4.0.7.0\r\n", {4, 0, 7, 0}, true},
        {"5", {5, 0, 0, 0}, true},
        {"-5.9.9.9", {-5, 9, 9, 9}, false},
        {"4.-1.9.9", {4, 1, 9, 9}, true}, // the "-" is skipped with the dot
        {"3.99.99.99", {3, 99, 99, 99}, false},
        {"99999999999.0", {INT_MAX, 0, 0, 0}, true},
        {"", {0, 0, 0, 0}, false},
        {"<html>", {0, 0, 0, 0}, false},
        {QByteArray("4.0\0"
                    "9.9",
                    7),
         {4, 0, 0, 0},
         false}, // text ends at a NUL
        {"\x89PNG\r\n\x1a\n\x00\x00", {0, 0, 0, 0}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        const VersionNumber v = ParseUpdateFile(c.text);
        EXPECT_EQ(v, c.version);
        EXPECT_EQ(IsNewerVersion(v), c.newer);
    }
    // Packing gives each part one byte, the first part highest: 4, 0, 6, 1 becomes 04 00 06 01.
    EXPECT_EQ(PackVersion({4, 0, 6, 1}), 0x04000601u);
    // A part above 255 keeps only its low byte and must not spill into its neighbour: 300 comes
    // back as 44 while the 1 and the 7 stay intact.
    EXPECT_EQ(UnpackVersion(PackVersion({4, 1, 300, 7})), (VersionNumber{4, 1, 300 & 0xFF, 7}));
}

TEST(UpdateFile, TwentyFourHourRule)
{
    // A fixed moment keeps the 24-hour boundary exact; with a running clock the "exactly 24 hours
    // ago" case could tip over to due.
    const QDateTime now(QDate(2026, 12, 17), QTime(12, 0), Qt::UTC);
    // Negative hours give a time in the future. The result is an optional so that it fits the
    // table's column, where nullopt (nothing stored) differs from an empty array (stored, but
    // unusable).
    auto hoursAgo = [&](double h) {
        return std::optional<QByteArray>(FileTimeBytes(now.addMSecs(qint64(-h * 3600 * 1000))));
    };
    const struct
    {
        const char* name;
        std::optional<QByteArray> last;
        bool due;
    } cases[] = {
        {"never checked", std::nullopt, true},
        {"23 hours ago", hoursAgo(23), false},
        {"exactly 24 hours ago", hoursAgo(24), false},
        {"25 hours ago", hoursAgo(25), true},
        {"just now", hoursAgo(0), false},
        {"in the future", hoursAgo(-2), true},
        {"zero", QByteArray(8, '\0'), true},
        {"7 bytes", QByteArray(7, '\x01'), true},
        {"9 bytes", hoursAgo(1)->append('\0'), true},
        {"empty", QByteArray(), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(UpdateCheckDue(c.last, now), c.due);
    }
    // The stored bytes are the platform's file time: 100-ns units since 1601, little-endian.
    EXPECT_EQ(FileTimeBytes(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::UTC)).toHex(),
              "00803ed5deb19d01");
    EXPECT_EQ(FileTimeFromBytes(FileTimeBytes(now)), now);
}

TEST(UpdateFile, SiteComesFromTheEnvironmentWhenSet)
{
    const QByteArray old = qgetenv("VELLUMO_SITE_URL");
    // The addresses must be read from the environment at each call: a value cached here would make
    // the scheme check after the variable is unset fail.
    qputenv("VELLUMO_SITE_URL", "http://127.0.0.1:8080/");
    EXPECT_EQ(SupportForumUrl(), QUrl("http://127.0.0.1:8080/forum/"));
    EXPECT_EQ(HelpTopicsUrl(), QUrl("http://127.0.0.1:8080/tutorials.html?tags=vellumo"));
    EXPECT_EQ(UpdateFileUrl(), QUrl("http://127.0.0.1:8080/software/vellumo/version.txt"));
    qunsetenv("VELLUMO_SITE_URL");
    EXPECT_EQ(SiteUrl().scheme(), "https");
    // A null array means the variable was not set before, and then it has to stay unset.
    if (!old.isNull())
        qputenv("VELLUMO_SITE_URL", old);
}

// A one-connection-at-a-time HTTP server on 127.0.0.1 that answers as told.
class LocalSite : public QObject
{
public:
    enum class Mode
    {
        Serve,    // 200 with the body
        NotFound, // 404 with the body
        Trickle,  // 200, then one byte per second
    };

    LocalSite(Mode mode, QByteArray body) : m_mode(mode), m_body(std::move(body))
    {
        // No port is given, so the system picks a free one, and url() has to ask the server for
        // it.
        m_server.listen(QHostAddress::LocalHost);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = m_server.nextPendingConnection())
                connect(s, &QTcpSocket::readyRead, this, [this, s] { Answer(s); });
        });
    }
    QUrl url() const
    {
        return QUrl(QStringLiteral("http://127.0.0.1:%1/software/vellumo/version.txt")
                        .arg(m_server.serverPort()));
    }
    QByteArray path;

private:
    void Answer(QTcpSocket* s)
    {
        const QByteArray request = s->readAll();
        // The second word of "GET /path HTTP/1.1" is the path; value(1) yields an empty array if
        // there is no such word.
        path = request.split(' ').value(1);
        const QByteArray status = m_mode == Mode::NotFound ? "404 Not Found" : "200 OK";
        // The full length is announced even when trickling, so the client knows the body is
        // incomplete and keeps waiting.
        s->write("HTTP/1.1 " + status + "\r\nContent-Type: text/plain\r\nContent-Length: " +
                 QByteArray::number(m_body.size()) + "\r\nConnection: close\r\n\r\n");
        if (m_mode != Mode::Trickle) {
            s->write(m_body);
            // Closes only after the pending bytes have been written, so the body is not cut off.
            s->disconnectFromHost();
            return;
        }
        // Owned by the socket, so the timer ends with the connection.
        auto* timer = new QTimer(s);
        connect(timer, &QTimer::timeout, s, [this, s] {
            if (m_sent < m_body.size())
                s->write(m_body.mid(m_sent++, 1));
        });
        timer->start(1000);
    }

    Mode m_mode;
    QByteArray m_body;
    qsizetype m_sent = 0;
    // Declared last and so destroyed first: its sockets and their timers are gone before the body
    // and the counter they use.
    QTcpServer m_server;
};

// What one check did, copied out because the checker and the signal spies end with Check().
struct Outcome
{
    int downloads = 0;
    QList<QList<QVariant>> results;
    bool eventsRanMeanwhile = false;
};

Outcome Check(const QUrl& site, bool manual, int timeLimitMs = 10000)
{
    Outcome out;
    UpdateChecker checker(
        site, [&out] { ++out.downloads; }, timeLimitMs);
    // Both spies are attached before Start() so that no signal can be missed.
    QSignalSpy results(&checker, &UpdateChecker::Result);
    QSignalSpy finished(&checker, &UpdateChecker::Finished);
    EXPECT_TRUE(checker.Start(manual));
    EXPECT_FALSE(checker.Start(manual)); // at most one check at a time
    // Fires on the first turn of the event loop. If Finished has not been seen by then, the loop
    // was running while the check was still under way, so the check did not block.
    QTimer::singleShot(0, [&out, &finished] { out.eventsRanMeanwhile = finished.isEmpty(); });
    // wait() needs a new emission, so Finished has to come from the event loop and not from inside
    // Start(). The wait is longer than the default time limit, which lets the checker's own limit
    // end the check first.
    EXPECT_TRUE(finished.wait(20000));
    EXPECT_FALSE(checker.IsRunning());
    out.results = results;
    return out;
}

TEST(UpdateChecker, AgainstALocalSite)
{
    using Mode = LocalSite::Mode;
    const struct
    {
        const char* name;
        Mode mode;
        QByteArray body;
        bool manual;
        // Counts files that were read, whatever they contain: an unreadable text still gives 1, a
        // 404 gives 0.
        int downloads;
        // The arguments expected from Result, or nullopt if it must not be emitted. An automatic
        // check reports only a newer version; a manual one also reports the same version, and
        // unreadable text as version 0.
        std::optional<std::pair<bool, quint32>> result;
    } cases[] = {
        {"newer, automatic", Mode::Serve, "4.0.7.0", false, 1, std::pair{true, 0x04000700u}},
        {"same, manual", Mode::Serve, "4.0.6.0\n", true, 1, std::pair{false, 0x04000600u}},
        {"same, automatic: silent", Mode::Serve, "4.0.6.0", false, 1, std::nullopt},
        {"unreadable text, manual", Mode::Serve, "<html>oops</html>", true, 1,
         std::pair{false, 0u}},
        {"binary", Mode::Serve,
         QByteArray("\x00\xff"
                    "4.1",
                    5),
         true, 1, std::pair{false, 0u}},
        // Only the first 31 bytes count: the 9 is the 32nd.
        {"huge", Mode::Serve, QByteArray(30, ' ') + "5" + QByteArray(4 << 20, '9'), true, 1,
         std::pair{true, 0x05000000u}},
        {"missing file", Mode::NotFound, "4.9.9.9", true, 0, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalSite site(c.mode, c.body);
        const Outcome out = Check(site.url(), c.manual);
        // Shows that the request reached the server, so a silent outcome is not just a failed
        // connection.
        EXPECT_EQ(site.path, "/software/vellumo/version.txt");
        EXPECT_EQ(out.downloads, c.downloads);
        EXPECT_TRUE(out.eventsRanMeanwhile);
        if (c.result) {
            // Must stop the test on failure, since the next lines index the first result.
            ASSERT_EQ(out.results.size(), 1);
            EXPECT_EQ(out.results[0][0].toBool(), c.result->first);
            EXPECT_EQ(out.results[0][1].toUInt(), c.result->second);
        } else {
            EXPECT_TRUE(out.results.isEmpty());
        }
    }
}

TEST(UpdateChecker, StallingOrAbsentSiteEndsQuietly)
{
    LocalSite trickle(LocalSite::Mode::Trickle, "4.0.7.0");
    // Seven bytes at one per second need about seven seconds. One byte arrives within the 1.5 s
    // limit, so the limit has to cover the whole check and not restart with each byte.
    Outcome out = Check(trickle.url(), true, 1500);
    EXPECT_EQ(out.downloads, 0);
    EXPECT_TRUE(out.results.isEmpty());
    EXPECT_TRUE(out.eventsRanMeanwhile);

    QUrl closed;
    {
        LocalSite gone(LocalSite::Mode::Serve, "4.0.7.0");
        // The address outlives the server, leaving a port on which nothing listens any more.
        closed = gone.url();
    }
    out = Check(closed, true);
    EXPECT_EQ(out.downloads, 0);
    EXPECT_TRUE(out.results.isEmpty());
}

// The frame's side: the 24-hour rule on the tick, LastUpdate, the questions and the
// download page.
TEST(UpdateController, TickCommandAndAnswers)
{
    const struct
    {
        const char* name;
        QByteArray body;
        std::optional<double> lastHoursAgo; // none: never checked
        bool manual;
        bool answerYes;
        // Whether a check starts at all, which also decides whether LastUpdate is expected to
        // move.
        bool requested;
        QStringList asked;
        QStringList opened;
    } cases[] = {
        {"tick, checked 23 hours ago", "4.0.7.0", 23, false, true, false, {}, {}},
        {"tick, checked 25 hours ago, newer, yes",
         "4.0.7.1",
         25,
         false,
         true,
         true,
         {"? A new version of Vellumo (4.0.7) is available online.\n"
          "Would you like to download and install it now?"},
         {"/software/vellumo/download.html"}},
        {"tick, never checked, same version", "4.0.6.0", std::nullopt, false, true, true, {}, {}},
        {"command, newer, no",
         "4.1",
         1,
         true,
         false,
         true,
         {"? A new version of Vellumo (4.1.0) is available online.\n"
          "Would you like to download and install it now?"},
         {}},
        {"command, same version",
         "4.0.6.0",
         1,
         true,
         true,
         true,
         {"! You are using the latest version of Vellumo."},
         {}},
    };
    // The real clock, because no hook hands the controller a time; the cases therefore stay an
    // hour away from the 24-hour limit.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        LocalSite site(LocalSite::Mode::Serve, c.body);
        std::optional<QByteArray> last;
        if (c.lastHoursAgo)
            last = FileTimeBytes(now.addSecs(qint64(-*c.lastHoursAgo * 3600)));
        const std::optional<QByteArray> before = last;
        QStringList asked;
        QStringList opened;
        // The hooks are needed to construct the controller, yet postResult has to call it, so it
        // goes through this pointer, which is set before any check starts.
        UpdateController* controller = nullptr;
        UpdateController::Hooks hooks;
        hooks.readLastUpdate = [&] { return last; };
        hooks.writeLastUpdate = [&](const QByteArray& b) { last = b; };
        hooks.postResult = [&](bool newer, quint32 packed) { controller->OnResult(newer, packed); };
        hooks.ask = [&](const QString& text, bool question) {
            // The prefix records the kind of message: "? " for a question, "! " for a plain
            // notice, where the answer must not open anything.
            asked << (question ? QStringLiteral("? ") : QStringLiteral("! ")) + text;
            return c.answerYes;
        };
        hooks.openUrl = [&](const QUrl& url) { opened << url.path(); };
        UpdateController updates(hooks, site.url());
        controller = &updates;
        if (c.manual)
            updates.CheckNow();
        else
            updates.OnTimer();
        EXPECT_EQ(updates.IsRunning(), c.requested);
        // Gives up without failing after its 20 seconds, so the next line is what reports a check
        // that never ends.
        SPIN_UNTIL(!updates.IsRunning());
        EXPECT_FALSE(updates.IsRunning());
        EXPECT_EQ(asked, c.asked);
        EXPECT_EQ(opened, c.opened);
        // LastUpdate moves to now exactly when the file was read.
        if (c.requested) {
            ASSERT_TRUE(FileTimeFromBytes(last));
            // Ten minutes leaves room for a slow run but is well below one hour, the most recent
            // starting value, so a LastUpdate that was not rewritten still fails.
            EXPECT_LE(std::abs(FileTimeFromBytes(last)->secsTo(now)), 600);
        } else {
            EXPECT_EQ(last, before);
        }
    }
}

} // namespace
