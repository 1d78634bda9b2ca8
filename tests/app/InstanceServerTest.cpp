/*
 * Checks the hand-over between instances in three layers: the bytes of a frame, the messages made
 * from a command line, and InstanceServer on a real socket in a private folder. A message is
 * encoded by the client, decoded by the server and passed to the handler, whose return value
 * travels back to a sender that waits. The server works in the event loop of the test thread, so a
 * test must keep that loop running while a blocking client waits on another thread. The fixture's
 * handler stores what arrives and replies with ten times the number of messages so far.
 */
#include "app/InstanceServer.h"

#include "launch/CommandLine.h"
#include "launch/InstanceClient.h"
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
    // The condition is tested before the deadline, so a result that arrives late in the last round
    // still counts. Some tests pass a condition that is never true, just to run the loop for a
    // fixed time.
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

// The client blocks, so it runs on its own thread while this one serves.
ForwardOutcome ForwardWhileServing(const std::string& path, const InstanceMessage& message,
                                   bool wait, int timeoutMs = 5000)
{
    // The launch policy matters: a deferred call would run inside get() on this thread, and then
    // nobody would serve it. Capturing by reference works because get() ends the call before this
    // function returns.
    auto future = std::async(std::launch::async,
                             [&] { return ForwardToInstance(path, message, wait, timeoutMs); });
    // A wait of zero seconds asks for the state without blocking the loop that the server needs.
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
        ASSERT_FALSE(path.empty());
        // rfind with position 0 tests for a prefix. It makes sure that the socket lies in the
        // private folder and the tests cannot reach an instance the user is running.
        ASSERT_EQ(path.rfind(home.path().toStdString(), 0), 0u);
        server.SetHandler([this](const InstanceMessage& m) {
            received.push_back(m);
            // The first message gets 10, the second 20. A reply of 10 thus shows that this handler
            // ran and that the message was its first.
            return std::int32_t(received.size()) * 10;
        });
    }

    // The lock is made for this call and handed to the server, which keeps it for as long as it
    // serves; see LiveInstanceKeepsItsLockAndSocket.
    bool Listen(InstanceServer& s) { return s.Listen(QString::fromStdString(path), Lock()); }
    InstanceLock Lock() const { return InstanceLock(path); }

    // Comes first so that the private folder is in place before the server is made and remains
    // until after the server is gone.
    ScopedXdgHome home;
    std::string path;
    InstanceServer server;
    std::vector<InstanceMessage> received;
};

} // namespace

// Readable failures for message lists.
void PrintTo(const InstanceMessage& m, std::ostream* os)
{
    *os << std::hex << "{0x" << m.message << ", 0x" << m.wParam << ", " << std::dec << m.lParam
        << ", \"" << m.path << "\"}";
}

namespace {

std::string Hex(const std::string& bytes)
{
    return QByteArray::fromStdString(bytes).toHex().toStdString();
}

} // namespace

TEST(InstanceProtocol, FramesAreFixedLittleEndian)
{
    const InstanceMessage m{MSG_SET_REGION_POS, 0x01020304, -2, {}};
    const std::string frame = EncodeMessage(m);
    // Sixteen bytes in four groups: the mark "VLM1", the message number, wParam and lParam. The
    // lowest byte comes first, so 0x01020304 becomes 04030201 and -2 becomes feffffff.
    EXPECT_EQ(Hex(frame), "564c4d31"
                          "84850000"
                          "04030201"
                          "feffffff");
    EXPECT_EQ(DecodeMessage(frame), m);
    EXPECT_EQ(DecodeReply(EncodeReply(-7)), -7);

    // One byte short, one byte too many, a wrong mark, and two message numbers that are not known.
    const std::string bad[] = {frame.substr(0, 15), frame + 'x', "XLM1" + frame.substr(4),
                               EncodeMessage({0x8586, 0, 0, {}}), EncodeMessage({0, 0, 0, {}})};
    for (const std::string& b : bad) {
        SCOPED_TRACE(Hex(b));
        EXPECT_FALSE(DecodeMessage(b));
    }
}

TEST(InstanceProtocol, PicturePathFollowsTheHeaderAndIsBounded)
{
    // The length is given apart from the path, so that the bad cases can announce a wrong one.
    const auto open = [](const std::string& path, std::uint32_t length) {
        return InstanceMessage{MSG_OPEN_PICTURE, length, 0, path};
    };
    // The slash counts too, so this path has exactly the largest length allowed.
    const std::string longest = "/" + std::string(kMaxPicturePathBytes - 1, 'a');
    const std::string good[] = {"/a.png", "/home/ann/\xc3\xa4 b.png", longest};
    for (const std::string& path : good) {
        SCOPED_TRACE(path.size());
        const std::string frame = EncodeMessage(open(path, std::uint32_t(path.size())));
        // The header alone must tell the size of the whole frame, so a reader knows how many bytes
        // to expect before the path has arrived.
        EXPECT_EQ(FrameSizeFromHeader(frame.substr(0, kMessageHeaderSize)), frame.size());
        EXPECT_EQ(DecodeMessage(frame), open(path, std::uint32_t(path.size())));
    }

    // "/a.png" has 6 bytes: announcing 7 leaves the frame short, and announcing 5 leaves a byte
    // over. The path with a NUL is built with an explicit length of 4, since a plain literal would
    // end at the NUL.
    const struct
    {
        const char* name;
        std::string frame;
    } bad[] = {
        {"relative", EncodeMessage(open("a.png", 5))},
        {"NUL inside", EncodeMessage(open(std::string("/a\0b", 4), 4))},
        {"announces more", EncodeMessage(open("/a.png", 7))},
        {"announces less", EncodeMessage(open("/a.png", 5))},
        {"empty", EncodeMessage(open("", 0))},
        {"too long", EncodeMessage(open(longest + "b", std::uint32_t(longest.size() + 1)))},
        {"length beyond any path", EncodeMessage(open("/a", 0xFFFFFFFF))},
    };
    for (const auto& b : bad) {
        SCOPED_TRACE(b.name);
        EXPECT_FALSE(DecodeMessage(b.frame));
    }
    // A length of 0 or one above the limit is refused by the header check already.
    EXPECT_FALSE(FrameSizeFromHeader(EncodeMessage(open("/a", 0))));
    EXPECT_FALSE(FrameSizeFromHeader(EncodeMessage(open("/a", kMaxPicturePathBytes + 1))));
}

TEST(InstanceHandOver, CommandLineBecomesItsMessages)
{
    // Within the limit by itself, but too long once the folder and a slash are put in front.
    const std::string longName(kMaxPicturePathBytes, 'x');
    // The folder with its slash has 15 bytes and "shot.png" has 8, which gives 23. The ".." is
    // handed over unresolved. A picture comes before the command, and "/exit" drops the picture
    // altogether.
    const struct
    {
        std::vector<std::string> args;
        std::vector<InstanceMessage> messages;
    } cases[] = {
        {{"/region"}, {{MSG_FORWARD_COMMANDLINE, 5, 0, {}}}},
        {{}, {{MSG_FORWARD_COMMANDLINE, 0, 0, {}}}},
        {{"shot.png"}, {{MSG_OPEN_PICTURE, 23, 0, "/home/ann/pics/shot.png"}}},
        {{"/wait", "../a.png"}, {{MSG_OPEN_PICTURE, 23, 0, "/home/ann/pics/../a.png"}}},
        {{"/srv/b.png", "/window"},
         {{MSG_OPEN_PICTURE, 10, 0, "/srv/b.png"}, {MSG_FORWARD_COMMANDLINE, 3, 0, {}}}},
        {{"shot.png", "/exit"}, {{MSG_FORWARD_COMMANDLINE, CmdExit, 0, {}}}},
        // A path too long to hand over still shows the running instance.
        {{longName}, {{MSG_FORWARD_COMMANDLINE, 0, 0, {}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args).substr(0, 80));
        CCustomCommandLineInfo info;
        ParseCommandLine(info, c.args);
        EXPECT_EQ(HandOverMessages(info, "/home/ann/pics"), c.messages);
    }

    // Without a known working folder a relative name cannot be placed; the window shows.
    CCustomCommandLineInfo relative;
    ParseCommandLine(relative, {"shot.png"});
    const std::vector<InstanceMessage> show{{MSG_FORWARD_COMMANDLINE, 0, 0, {}}};
    EXPECT_EQ(HandOverMessages(relative, ""), show);
}

TEST_F(InstanceServerTest, WaitingSenderGetsTheReplyAfterTheHandlerRan)
{
    ASSERT_TRUE(Listen(server));
    const ForwardOutcome outcome =
        ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 0x2003, 0, {}}, true);
    EXPECT_EQ(outcome.result, ForwardResult::Replied);
    // The value comes from the handler, so the reply cannot have been sent before it ran.
    EXPECT_EQ(outcome.reply, 10);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0], (InstanceMessage{MSG_FORWARD_COMMANDLINE, 0x2003, 0, {}}));
}

TEST_F(InstanceServerTest, PostingSenderDoesNotWait)
{
    ASSERT_TRUE(Listen(server));
    const ForwardOutcome outcome =
        ForwardWhileServing(path, {MSG_SET_REGION_SIZE, 64, 48, {}}, false);
    EXPECT_EQ(outcome.result, ForwardResult::Delivered);
    // Delivered says nothing about handling, so the loop has to run until the message shows up.
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0], (InstanceMessage{MSG_SET_REGION_SIZE, 64, 48, {}}));
}

TEST_F(InstanceServerTest, NobodyListeningMeansNoInstance)
{
    EXPECT_FALSE(IsInstanceRunning(path));
    EXPECT_EQ(ForwardToInstance(path, {MSG_FORWARD_COMMANDLINE, 5, 0, {}}, false).result,
              ForwardResult::NoInstance);
}

TEST_F(InstanceServerTest, StaleSocketFromACrashedInstanceIsTakenOver)
{
    // A bound socket that never listens is what a killed instance leaves behind.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // copy() writes no terminator; the zeroed structure supplies it.
    path.copy(addr.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)), 0);
    ::close(fd);
    // Closing a bound socket leaves its file behind, which is the state this test needs.
    ASSERT_TRUE(QFile::exists(QString::fromStdString(path)));

    ASSERT_TRUE(Listen(server));
    EXPECT_EQ(ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 1, 0, {}}, true).result,
              ForwardResult::Replied);
}

TEST_F(InstanceServerTest, LiveInstanceKeepsItsLockAndSocket)
{
    ASSERT_TRUE(Listen(server));
    // Both locks belong to this process, so the lock must also refuse a second holder within the
    // same process.
    const InstanceLock other = Lock();
    EXPECT_FALSE(other.Held());
    EXPECT_TRUE(other.HeldElsewhere());
    InstanceServer second;
    EXPECT_FALSE(second.Listen(QString::fromStdString(path), InstanceLock(path)));
    // The second server has no handler, so a reply of 10 can only come from the first.
    EXPECT_EQ(ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 1, 0, {}}, true).reply, 10)
        << "the first instance still serves";
}

TEST_F(InstanceServerTest, BusyInstanceIsHandedOverToNotReplaced)
{
    ASSERT_TRUE(Listen(server));
    // This thread does not serve while it hands over, as a blocked instance would not.
    CCustomCommandLineInfo info;
    ParseCommandLine(info, {"/region"});
    // The call returns although the event loop stands still: the system completes the connection
    // and buffers the bytes, and the server reads them in PumpUntil below.
    EXPECT_EQ(HandOverCommandLine(info, path), HandOverResult::HandedOver);
    InstanceLock later(path);
    EXPECT_FALSE(later.Held()) << "a later start never becomes a second instance";
    ASSERT_TRUE(PumpUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received[0].wParam, 5u);
}

TEST_F(InstanceServerTest, ManyIdleConnectionsNeitherStopTheServerNorKeepSendersOut)
{
    ASSERT_TRUE(Listen(server));
    // Keeps the connections open; a socket that went out of scope would free its place.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    for (int i = 0; i < 3 * InstanceServer::kMaxConnections; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(QString::fromStdString(path));
        ASSERT_TRUE(idle.back()->waitForConnected(1000)) << i;
    }
    // Gives the server time to accept the waiting connections, as the count would otherwise be
    // taken too early. Running into the timeout is intended.
    PumpUntil([] { return false; }, 200);
    EXPECT_LE(server.ConnectionCount(), InstanceServer::kMaxConnections);
    // The second round shows that room for a sender is made again and not just once.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        EXPECT_EQ(ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 2, 0, {}}, true).result,
                  ForwardResult::Replied);
    }
    EXPECT_TRUE(server.IsListening());
    EXPECT_EQ(received.size(), 2u);
}

TEST_F(InstanceServerTest, LostSocketFileIsBoundAgain)
{
    // A short interval lets the server notice the missing file well within the time PumpUntil
    // allows.
    server.SetWatchInterval(50);
    ASSERT_TRUE(Listen(server));
    // The server's socket stays open after this, but no client can find it by name any more.
    ASSERT_EQ(::unlink(path.c_str()), 0);
    ASSERT_TRUE(PumpUntil([&] { return QFile::exists(QString::fromStdString(path)); }));
    EXPECT_EQ(ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 1, 0, {}}, true).result,
              ForwardResult::Replied);
}

TEST_F(InstanceServerTest, BadClientsAreDroppedAndOthersStillServed)
{
    // The silent client and the one stuck after 5 bytes send nothing wrong, so it takes the
    // timeout to end them. It is short to keep the test quick.
    server.SetIdleTimeout(300);
    ASSERT_TRUE(Listen(server));
    const QByteArray good =
        QByteArray::fromStdString(EncodeMessage({MSG_FORWARD_COMMANDLINE, 5, 0, {}}));
    // Garbage has the right size but a wrong mark, oversized is two valid frames in one go, and
    // the picture announces 2 bytes but brings 4.
    const struct
    {
        const char* name;
        QByteArray bytes;
    } cases[] = {
        {"garbage", QByteArray(16, '\xff')},
        {"oversized", good + good},
        {"unknown message", QByteArray::fromStdString(EncodeMessage({0x1234, 5, 0, {}}))},
        {"picture path beyond its length",
         QByteArray::fromStdString(EncodeMessage({MSG_OPEN_PICTURE, 2, 0, "/abc"}))},
        {"silent", QByteArray()},
        {"short and stuck", good.left(5)},
    };
    std::vector<std::unique_ptr<QLocalSocket>> clients;
    for (const auto& c : cases) {
        auto socket = std::make_unique<QLocalSocket>();
        socket->connectToServer(QString::fromStdString(path));
        ASSERT_TRUE(socket->waitForConnected(1000)) << c.name;
        socket->write(c.bytes);
        // Sends the bytes now, since the event loop is not running at this point.
        socket->flush();
        clients.push_back(std::move(socket));
    }
    // A good sender is served while the bad ones are still connected.
    EXPECT_EQ(ForwardWhileServing(path, {MSG_FORWARD_COMMANDLINE, 3, 0, {}}, true).result,
              ForwardResult::Replied);
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].wParam, 3u);

    for (size_t i = 0; i < clients.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        EXPECT_TRUE(PumpUntil([&] {
            // The client sockets live on this thread too, so they learn of the close only while
            // the loop runs.
            return clients[i]->state() == QLocalSocket::UnconnectedState;
        })) << "the server closes a bad or idle connection";
        EXPECT_EQ(clients[i]->bytesAvailable(), 0) << "and never replies to it";
    }
    EXPECT_EQ(received.size(), 1u);
}

TEST_F(InstanceServerTest, MessagesBeforeTheHandlerWaitForIt)
{
    // A server of its own without a handler. The fixture's server is not listening here, so the
    // lock is free.
    InstanceServer early;
    ASSERT_TRUE(Listen(early));
    auto future = std::async(std::launch::async, [&] {
        return ForwardToInstance(path, {MSG_FORWARD_COMMANDLINE, 4, 0, {}}, true);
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
    // The sender was kept waiting and got its answer once a handler was set, so the early message
    // was neither lost nor refused.
    EXPECT_EQ(future.get().result, ForwardResult::Replied);
    EXPECT_EQ(seen, std::vector<std::uint32_t>{4});
}

TEST(InstanceSocketPath, PrivateFolderOfTheUser)
{
    ScopedXdgHome home;
    EXPECT_EQ(InstanceSocketPath(),
              home.path().toStdString() + "/runtime/_As12__Vellumo_OwnerWnd_");
    // A runtime folder that others can enter is not used.
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                              QFileDevice::ExeOther);
    // The path is worked out anew by this call, so the changed permissions count at once and the
    // result moves to a folder under /tmp.
    const std::string fallback = InstanceSocketPath();
    EXPECT_EQ(fallback.rfind("/tmp/vellumo-", 0), 0u) << fallback;
}
