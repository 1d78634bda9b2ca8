/*
 * Defines the bytes that pass between a start and the running instance, and the places where the
 * two meet. Encoding and decoding share PutWord and GetWord, and DecodeMessage relies on
 * FrameSizeFromHeader for the checks of magic, message number and path length. The socket path is
 * built on PrivateRuntimeDir and the lock path on the socket path, so an empty folder name makes
 * both empty.
 */
#include "launch/InstanceWire.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// There is no terminating zero, so its size must be passed wherever it becomes a string.
constexpr char kMagic[4] = {'V', 'L', 'M', '1'};

// Low byte first on any machine: 0x0102 is written as 02 01 00 00.
void PutWord(std::string& out, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The caller makes sure that four bytes exist from at on. The cast to unsigned char keeps bytes
// from 0x80 up from being sign-extended into the higher bits.
std::uint32_t GetWord(std::string_view in, std::size_t at)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = (value << 8) | static_cast<unsigned char>(in[at + i]);
    return value;
}

bool IsKnown(std::uint32_t message)
{
    return message == MSG_FORWARD_COMMANDLINE || message == MSG_SET_REGION_SIZE ||
           message == MSG_SET_REGION_POS || message == MSG_OPEN_PICTURE;
}

// lstat does not follow a symbolic link, so a link fails the folder test. Mode 0700 passes, 0750
// does not.
bool IsOurPrivateDir(const char* path)
{
    struct stat st
    {
    };
    return ::lstat(path, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() &&
           (st.st_mode & 077) == 0;
}

} // namespace

// For MSG_OPEN_PICTURE the caller must have set wParam to the byte length of path; the receiver
// computes the frame size from it.
std::string EncodeMessage(const InstanceMessage& m)
{
    std::string frame(kMagic, sizeof(kMagic));
    PutWord(frame, m.message);
    PutWord(frame, m.wParam);
    PutWord(frame, static_cast<std::uint32_t>(m.lParam));
    if (m.message == MSG_OPEN_PICTURE)
        frame += m.path;
    return frame;
}

std::optional<std::size_t> FrameSizeFromHeader(std::string_view header)
{
    if (header.size() < kMessageHeaderSize ||
        header.substr(0, sizeof(kMagic)) != std::string_view(kMagic, sizeof(kMagic)))
        return std::nullopt;
    const std::uint32_t message = GetWord(header, 4);
    if (!IsKnown(message))
        return std::nullopt;
    if (message != MSG_OPEN_PICTURE)
        return kMessageHeaderSize;
    const std::uint32_t length = GetWord(header, 8);
    if (length == 0 || length > kMaxPicturePathBytes)
        return std::nullopt;
    // A path of 20 bytes gives a frame of 16 + 20 = 36.
    return kMessageHeaderSize + length;
}

std::optional<InstanceMessage> DecodeMessage(std::string_view frame)
{
    const std::optional<std::size_t> size = FrameSizeFromHeader(frame);
    // Trailing bytes are refused just like missing ones.
    if (!size || frame.size() != *size)
        return std::nullopt;
    InstanceMessage m;
    m.message = GetWord(frame, 4);
    m.wParam = GetWord(frame, 8);
    m.lParam = static_cast<std::int32_t>(GetWord(frame, 12));
    if (m.message == MSG_OPEN_PICTURE) {
        m.path = std::string(frame.substr(kMessageHeaderSize));
        // front() is valid because FrameSizeFromHeader refuses a length of 0.
        if (m.path.front() != '/' || m.path.find('\0') != std::string::npos)
            return std::nullopt;
    }
    return m;
}

std::string EncodeReply(std::int32_t result)
{
    std::string frame;
    PutWord(frame, static_cast<std::uint32_t>(result));
    return frame;
}

std::optional<std::int32_t> DecodeReply(std::string_view frame)
{
    if (frame.size() != kReplyFrameSize)
        return std::nullopt;
    return static_cast<std::int32_t>(GetWord(frame, 0));
}

std::string PrivateRuntimeDir()
{
    const char* xdg = std::getenv("XDG_RUNTIME_DIR");
    if (xdg && xdg[0] == '/' && IsOurPrivateDir(xdg))
        return xdg;

    const std::string fallback = "/tmp/vellumo-" + std::to_string(::geteuid());
    // An existing folder is no failure yet; the checks below decide whether it can be used.
    if (::mkdir(fallback.c_str(), 0700) != 0 && errno != EEXIST)
        return {};
    // Someone else's folder or a symbolic link under that name is never used.
    struct stat st
    {
    };
    if (::lstat(fallback.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::geteuid())
        return {};
    // Our own folder with wider rights, such as 0755, is narrowed to 0700 rather than refused.
    if ((st.st_mode & 077) != 0 && ::chmod(fallback.c_str(), 0700) != 0)
        return {};
    return fallback;
}

std::string InstanceSocketPath()
{
    const std::string dir = PrivateRuntimeDir();
    if (dir.empty())
        return {};
    return dir + '/' + kOwnerWindowName;
}

std::string InstanceLockPath(const std::string& socketPath)
{
    return socketPath.empty() ? std::string() : socketPath + ".lock";
}

// The kernel supplies these credentials, so the peer cannot simply claim another user id in its
// messages.
bool PeerIsSameUser(int socketDescriptor)
{
    struct ucred cred
    {
    };
    socklen_t len = sizeof(cred);
    if (::getsockopt(socketDescriptor, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0)
        return false;
    return cred.uid == ::geteuid();
}
