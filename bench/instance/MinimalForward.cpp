// The least a client can do to hand "/fullscreen" over: connect to the socket given as the
// only argument and write the 16-byte frame.
#include <cstring>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 2)
        return 2;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, argv[1], sizeof(addr.sun_path) - 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof(addr)) != 0)
        return 1;
    // "VLM1", 0x8582, WPARAM 1 (full screen), LPARAM 0, little-endian.
    const unsigned char frame[16] = {'V', 'L', 'M', '1', 0x82, 0x85, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    const bool sent = ::write(fd, frame, sizeof(frame)) == sizeof(frame);
    ::close(fd);
    return sent ? 0 : 1;
}
