/*
 * Finds the running instance through its lock file and passes it a command line over a local
 * socket. HandOverCommandLine turns the record into messages, probes the lock, and sends each
 * message on a connection of its own through ForwardToInstance, retrying while the lock is held
 * but nobody listens yet. The lock tells whether an instance exists; the socket only carries the
 * messages.
 */
#include "launch/InstanceClient.h"

#include "launch/CommandLine.h"

#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kSendTimeoutMs = 2000;
constexpr int kReplyTimeoutMs = 5000;
// How long a start waits for an instance that holds the lock to listen.
constexpr auto kStartingInstanceWait = std::chrono::seconds(5);
constexpr auto kRetryPause = std::chrono::milliseconds(20);

// Closes its descriptor on every way out of a function. It may hold -1, which is left alone, and
// it cannot be copied, so no descriptor is closed twice.
class Fd
{
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A connected socket to an instance of this user, or -1.
int ConnectToInstance(const std::string& socketPath)
{
    sockaddr_un addr{};
    // The length must stay below the size of sun_path so that a zero byte from the initialisation
    // still ends the path. A path that does not fit is reported like an absent instance.
    if (socketPath.empty() || socketPath.size() >= sizeof(addr.sun_path))
        return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    // A connect to a full backlog and a write to a full buffer give up after this.
    const timeval timeout{kSendTimeoutMs / 1000, (kSendTimeoutMs % 1000) * 1000};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof(timeout));
    addr.sun_family = AF_UNIX;
    socketPath.copy(addr.sun_path, socketPath.size());
    int rc;
    do {
        rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr));
    } while (rc != 0 && errno == EINTR);
    // Only an instance of this user may receive our switches.
    if (rc != 0 || !PeerIsSameUser(fd)) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// send may take only part of the bytes, so the loop goes on from where it stopped. MSG_NOSIGNAL
// turns a closed peer into an error return; without it SIGPIPE would end this process.
bool SendAll(int fd, const std::string& bytes)
{
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

std::optional<std::int32_t> ReadReply(int fd, int timeoutMs)
{
    std::string reply;
    // One deadline covers the whole reply, so bytes that trickle in do not extend it: with 5000 ms
    // allowed and 3000 gone, the next poll waits at most 2000.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (reply.size() < kReplyFrameSize) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return std::nullopt;
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            return std::nullopt;
        char buffer[kReplyFrameSize];
        // Asks only for the bytes still missing, so reply never grows past kReplyFrameSize. A
        // result of 0 means the peer closed early.
        const ssize_t n = ::read(fd, buffer, kReplyFrameSize - reply.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return std::nullopt;
        reply.append(buffer, static_cast<std::size_t>(n));
    }
    return DecodeReply(reply);
}

} // namespace

// Ends in one of three states: lock held, held elsewhere, or neither when the path is empty or the
// file cannot be opened or locked for another reason. Callers must not take "not held" to mean
// "held elsewhere".
InstanceLock::InstanceLock(const std::string& socketPath)
{
    const std::string path = InstanceLockPath(socketPath);
    if (path.empty())
        return;
    // O_CLOEXEC keeps the descriptor, and the lock with it, from passing into a program started by
    // exec.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return;
    }
    // errno is read before close, which could change it.
    m_elsewhere = errno == EWOULDBLOCK;
    ::close(fd);
}

// Closing the descriptor gives the lock up; the file itself stays on the disk.
InstanceLock::~InstanceLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_elsewhere(other.m_elsewhere)
{
}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept
{
    if (this != &other) {
        // A lock already held is given up before the other one is taken over.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_elsewhere = other.m_elsewhere;
    }
    return *this;
}

// Connects and hangs up without sending. An instance that holds the lock but does not listen yet
// counts as not running here.
bool IsInstanceRunning(const std::string& socketPath)
{
    const Fd fd(ConnectToInstance(socketPath));
    return fd.get() >= 0;
}

ForwardOutcome ForwardToInstance(const std::string& socketPath, const InstanceMessage& message,
                                 bool wait, int replyTimeoutMs)
{
    const Fd fd(ConnectToInstance(socketPath));
    if (fd.get() < 0)
        return {ForwardResult::NoInstance, 0};
    // A send that breaks off is not reported as NoInstance, since part of the message may have
    // arrived and the caller would send it again.
    if (!SendAll(fd.get(), EncodeMessage(message)))
        return {ForwardResult::NoReply, 0};
    if (!wait)
        return {ForwardResult::Delivered, 0};
    if (const auto reply = ReadReply(fd.get(), replyTimeoutMs))
        return {ForwardResult::Replied, *reply};
    return {ForwardResult::NoReply, 0};
}

std::vector<InstanceMessage> HandOverMessages(const CCustomCommandLineInfo& info,
                                              const std::string& workingDir)
{
    std::vector<InstanceMessage> messages;
    const InstanceMessage word{MSG_FORWARD_COMMANDLINE, info.CommandLineFlags, 0, {}};
    // "exit" goes alone, even when a picture was named.
    if (info.m_nShellCommand != CCommandLineInfo::FileOpen || info.Has(CmdExit)) {
        messages.push_back(word);
        return messages;
    }
    std::string path = info.m_strFileName;
    // The instance may have another working directory, and DecodeMessage refuses relative paths.
    // "a.png" in "/home/u" becomes "/home/u/a.png"; without a working directory the path is
    // emptied and no picture is sent.
    if (!path.empty() && path.front() != '/')
        path = workingDir.empty() ? std::string() : workingDir + '/' + path;
    if (!path.empty() && path.size() <= kMaxPicturePathBytes)
        messages.push_back({MSG_OPEN_PICTURE, static_cast<std::uint32_t>(path.size()), 0, path});
    // The second condition covers a picture that was dropped above, so the list is never empty;
    // HandOverCommandLine relies on that when it calls front().
    if (info.ModeNumber() != 0 || messages.empty())
        messages.push_back(word);
    return messages;
}

HandOverResult HandOverCommandLine(const CCustomCommandLineInfo& info,
                                   const std::string& socketPath)
{
    char cwd[4096];
    const std::string workingDir = ::getcwd(cwd, sizeof(cwd)) ? cwd : "";
    const std::vector<InstanceMessage> messages = HandOverMessages(info, workingDir);

    const auto deadline = Clock::now() + kStartingInstanceWait;
    for (;;) {
        {
            // The probe takes a free lock for a moment, and the inner block releases it before any
            // connecting. Probing again in each round notices an instance that ends while we wait.
            const InstanceLock probe(socketPath);
            if (!probe.HeldElsewhere())
                return HandOverResult::NoInstance;
        }
        // The first message finds the instance listening or not; the rest follow it.
        const ForwardOutcome first =
            ForwardToInstance(socketPath, messages.front(), info.Has(CmdWait), kReplyTimeoutMs);
        // Even NoReply ends the retries, so the first message is not delivered twice. The outcomes
        // of the later messages are not looked at.
        if (first.result != ForwardResult::NoInstance) {
            for (std::size_t i = 1; i < messages.size(); ++i)
                ForwardToInstance(socketPath, messages[i], info.Has(CmdWait), kReplyTimeoutMs);
            return HandOverResult::HandedOver;
        }
        if (Clock::now() >= deadline)
            return HandOverResult::Unreachable;
        std::this_thread::sleep_for(kRetryPause);
    }
}
