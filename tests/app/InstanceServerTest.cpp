#include "app/InstanceServer.h"

#include "app/InstanceClient.h"
#include "support/TestUtil.h"

#include <future>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QLocalSocket>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until done() holds or a generous deadline passes.
template <typename Done> bool PumpUntil(Done done, int timeoutMs = 10000)
{
    const QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The client blocks, so it runs on its own thread while this one serves.
ForwardOutcome ForwardWhileServing(const QString& path, const InstanceMessage& message, bool wait,
                                   int timeoutMs = 5000)
{
    auto future = std::async(std::launch::async,
                             [&] { return ForwardToInstance(path, message, wait, timeoutMs); });
    PumpUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    return future.get();
}

class InstanceServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = InstanceSocketPath();
        ASSERT_FALSE(path.isEmpty());
        ASSERT_TRUE(path.startsWith(home.path()));
        server.SetHandler([this](const InstanceMessage& m) {
            received.push_back(m);
            return std::int32_t(received.size()) * 10;
        });
    }

    ScopedXdgHome home;
    QString path;
    InstanceServer server;
    std::vector<InstanceMessage> received;
};

} // namespace

TEST(InstanceProtocol, FramesAreFixedLittleEndian)
{
    const InstanceMessage m{MSG_SET_REGION_POS, 0x01020304, -2};
    const QByteArray frame = EncodeMessage(m);
    EXPECT_EQ(frame.toHex(), QByteArray("564c4d31"
                                        "84850000"
                                        "04030201"
                                        "feffffff"));
    EXPECT_EQ(DecodeMessage(frame), m);
    EXPECT_EQ(DecodeReply(EncodeReply(-7)), -7);

    const QByteArray bad[] = {frame.left(15), frame + 'x', "XLM1" + frame.mid(4),
                              EncodeMessage({0x8585, 0, 0}), EncodeMessage({0, 0, 0})};
    for (const QByteArray& b : bad) {
        SCOPED_TRACE(b.toHex().toStdString());
        EXPECT_FALSE(DecodeMessage(b));
    }
}

TEST_F(InstanceServerTest, WaitingSenderGetsTheReplyAfterTheHandlerRan)
{
    ASSERT_TRUE(server.Listen(path));
    const ForwardOutcome outcome =
        ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 0x2003, 0}, true);
    EXPECT_EQ(outcome.result, ForwardResult::Replied);
    EXPECT_EQ(outcome.reply, 10);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (InstanceMessage{MSG_FORWARD_COMMANDLINE, 0x2003, 0}));
}

TEST_F(InstanceServerTest, PostingSenderDoesNotWait)
{
    ASSERT_TRUE(server.Listen(path));
    const ForwardOutcome outcome = ForwardWhileServing(path, {MSG_SET_REGION_SIZE, 64, 48}, false);
    EXPECT_EQ(outcome.result, ForwardResult::Delivered);
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], (InstanceMessage{MSG_SET_REGION_SIZE, 64, 48}));
}

TEST_F(InstanceServerTest, NobodyListeningMeansNoInstance)
{
    EXPECT_FALSE(IsInstanceRunning(path));
    EXPECT_EQ(ForwardToInstance(path, {MSG_FORWARD_COMMANDLINE, 5, 0}, false).result,
              ForwardResult::NoInstance);
}

TEST_F(InstanceServerTest, StaleSocketFromACrashedInstanceIsTakenOver)
{
    // A bound socket that never listens is what a killed instance leaves behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    const QByteArray native = QFile::encodeName(path);
    std::copy(native.begin(), native.end(), addr.sun_path);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    ASSERT_TRUE(QFile::exists(path));

    ASSERT_TRUE(server.Listen(path));
    EXPECT_EQ(ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 1, 0}, true).result,
              ForwardResult::Replied);
}

TEST_F(InstanceServerTest, LiveInstanceKeepsItsSocket)
{
    ASSERT_TRUE(server.Listen(path));
    InstanceServer second;
    bool listened = true;
    auto future = std::async(std::launch::async, [&] { listened = second.Listen(path); });
    PumpUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_FALSE(listened);
    EXPECT_EQ(ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 1, 0}, true).reply, 10)
        << "the first instance still serves";
}

TEST_F(InstanceServerTest, BadClientsAreDroppedAndOthersStillServed)
{
    server.SetIdleTimeout(300);
    ASSERT_TRUE(server.Listen(path));
    const QByteArray good = EncodeMessage({MSG_FORWARD_COMMANDLINE, 5, 0});
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray(16, '\xff')},
        {"oversized", good + good},
        {"unknown message", EncodeMessage({0x1234, 5, 0})},
        {"silent", QByteArray()},
        {"short and stuck", good.left(5)},
    };
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (const auto& c : cases) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(path);
        ASSERT_TRUE(socket->waitForConnected(1000)) << c.name;
        socket->write(c.bytes);
        socket->flush();
        clients.push_back(std::move(socket));
    }
    // A good sender is served while the bad ones are still connected.
    EXPECT_EQ(ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 3, 0}, true).result,
              ForwardResult::Replied);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].wParam, 3u);

    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(PumpUntil([&] {
            return clients[i]->state() == QLocalSocket::UnconnectedState;
        })) << "the server closes a bad or idle connection";
        EXPECT_EQ(clients[i]->bytesAvailable(), 0) << "and never replies to it";
    }
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceServerTest, MessagesBeforeTheHandlerWaitForIt)
{
    InstanceServer early;
    ASSERT_TRUE(early.Listen(path));
    auto future = std::async(std::launch::async, [&] {
        return ForwardToInstance(path, {MSG_FORWARD_COMMANDLINE, 4, 0}, true);
    });
    // Let the message arrive before anyone can handle it.
    PumpUntil([] { return false; }, 300);
    std::vector<std::uint32_t> seen;
    early.SetHandler([&](const InstanceMessage& m) {
        seen.push_back(m.wParam);
        return 0;
    });
    PumpUntil(
        [&] { return future.wait_for(std::chrono::seconds(0)) == std::future_status::ready; });
    EXPECT_EQ(future.get().result, ForwardResult::Replied);
    EXPECT_EQ(seen, std::vector<std::uint32_t>{4});
}

TEST(InstanceSocketPath, PrivateFolderOfTheUser)
{
    ScopedXdgHome home;
    EXPECT_EQ(InstanceSocketPath(),
              home.path() + QStringLiteral("/runtime/_As12__Vellumo_OwnerWnd_"));
    // A runtime folder that others can enter is not used.
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ExeOther);
    const QString fallback = InstanceSocketPath();
    EXPECT_TRUE(fallback.startsWith(QStringLiteral("/tmp/vellumo-"))) << fallback.toStdString();
}
