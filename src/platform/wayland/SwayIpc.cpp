/*
 * Asks sway one question per connection over its Unix socket. layout and focus both go through
 * request, which connects, sends one framed message, reads the fixed-size header and then as many
 * bytes as that header announces. The framing and the reading of the tree are left to the SwayTree
 * functions. A failure at any step comes back as an empty optional or false, without saying which
 * step it was.
 */
#include "platform/wayland/SwayIpc.h"

#include <chrono>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// One budget for sending, header and payload together, not granted anew to each.
constexpr int kReplyTimeoutMs = 2000;

class Socket
{
public:
    Socket() : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)) {}
    ~Socket()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

using Clock = std::chrono::steady_clock;

// Moves size bytes in or out before the deadline; false on error, end of stream or time-out.
bool Transfer(int fd, char* data, std::size_t size, bool reading, Clock::time_point deadline)
{
    // A stream socket may move fewer bytes than asked, so the loop carries on with the rest. A
    // size of 0, as for an empty payload, succeeds without touching the socket.
    while (size > 0) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd p{fd, short(reading ? POLLIN : POLLOUT), 0};
        // poll takes a negative time-out as waiting forever, so an expired deadline must be caught
        // before the call.
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
            return false;
        // Without MSG_NOSIGNAL a peer that has closed its end would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n =
            reading ? ::recv(fd, data, size, 0) : ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

} // namespace

std::optional<QByteArray> SwayIpc::request(std::uint32_t type, const QByteArray& payload) const
{
    const QByteArray path = m_path.toLocal8Bit();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly shorter than sun_path, so the zeroed address keeps a terminating NUL behind the
    // copied path.
    if (path.isEmpty() || std::size_t(path.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    Socket socket;
    if (socket.fd() < 0 ||
        ::connect(socket.fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        return std::nullopt;

    const auto deadline = Clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    QByteArray message = EncodeSwayMessage(type, payload);
    if (!Transfer(socket.fd(), message.data(), std::size_t(message.size()), false, deadline))
        return std::nullopt;
    char head[kSwayHeaderSize];
    if (!Transfer(socket.fd(), head, sizeof head, true, deadline))
        return std::nullopt;
    const std::optional<SwayHeader> header = ParseSwayHeader(head, sizeof head);
    if (!header || header->type != type)
        return std::nullopt;
    // ParseSwayHeader has already capped the length, which bounds this allocation.
    QByteArray reply(qsizetype(header->length), Qt::Uninitialized);
    if (!Transfer(socket.fd(), reply.data(), header->length, true, deadline))
        return std::nullopt;
    return reply;
}

std::optional<SwayLayout> SwayIpc::layout() const
{
    const std::optional<QByteArray> reply = request(kSwayGetTree, {});
    return reply ? ParseSwayTree(*reply) : std::nullopt;
}

bool SwayIpc::focus(std::uint32_t window) const
{
    const std::optional<QByteArray> reply =
        request(kSwayRunCommand, QStringLiteral("[con_id=%1] focus").arg(window).toUtf8());
    if (!reply)
        return false;
    // sway answers with one result per command; a single command was sent, so the first result
    // decides. A reply that is not JSON gives an empty array and so false.
    const QJsonArray results = QJsonDocument::fromJson(*reply).array();
    return !results.isEmpty() &&
           results.first().toObject().value(QLatin1String("success")).toBool();
}
