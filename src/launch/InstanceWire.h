#pragma once

// The message numbers come from the header of fixed ids alone; nothing of Qt is linked.
#include "command/CommandIds.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The running instance is found under this name.
inline constexpr char kOwnerWindowName[] = "_As12__Vellumo_OwnerWnd_";

// A picture path longer than this is never sent nor accepted (PATH_MAX).
inline constexpr std::size_t kMaxPicturePathBytes = 4096;

struct InstanceMessage
{
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;
    std::string path; // MSG_OPEN_PICTURE only

    bool operator==(const InstanceMessage&) const = default;
};

// Wire format, little-endian: "VLM1", message, WPARAM, LPARAM (16 bytes), then the path of
// MSG_OPEN_PICTURE; the reply is the handler's result as one 32-bit word.
inline constexpr std::size_t kMessageHeaderSize = 16;
inline constexpr std::size_t kReplyFrameSize = 4;

std::string EncodeMessage(const InstanceMessage& message);
// The size of the whole frame that begins with this header, or empty when the header is
// not one of a known message or announces a path that is empty or too long.
std::optional<std::size_t> FrameSizeFromHeader(std::string_view header);
// Empty unless frame is exactly one well-formed frame of a known message; a picture path
// must be absolute and hold no NUL.
std::optional<InstanceMessage> DecodeMessage(std::string_view frame);
std::string EncodeReply(std::int32_t result);
std::optional<std::int32_t> DecodeReply(std::string_view frame);

// A folder only this user can enter: $XDG_RUNTIME_DIR when it is ours, else a 0700
// folder of ours under /tmp. Empty when neither can be had safely.
std::string PrivateRuntimeDir();
// The socket of the running instance, or empty (see PrivateRuntimeDir).
std::string InstanceSocketPath();
// The file whose lock the running instance holds for its whole life.
std::string InstanceLockPath(const std::string& socketPath);

// True when the peer of a connected local socket runs as this user.
bool PeerIsSameUser(int socketDescriptor);
