#pragma once

#include "command/CommandIds.h"

#include <cstdint>
#include <optional>

#include <QByteArray>
#include <QString>

// The running instance is found under this name.
inline constexpr char kOwnerWindowName[] = "_As12__Vellumo_OwnerWnd_";

struct InstanceMessage
{
    std::uint32_t message = 0;
    std::uint32_t wParam = 0;
    std::int32_t lParam = 0;

    bool operator==(const InstanceMessage&) const = default;
};

// Wire format, little-endian: "VLM1", message, WPARAM, LPARAM (16 bytes); the reply is the
// handler's result as one 32-bit word.
inline constexpr int kMessageFrameSize = 16;
inline constexpr int kReplyFrameSize = 4;

QByteArray EncodeMessage(const InstanceMessage& message);
// Empty unless frame is exactly one well-formed frame of a known message.
std::optional<InstanceMessage> DecodeMessage(const QByteArray& frame);
QByteArray EncodeReply(std::int32_t result);
std::optional<std::int32_t> DecodeReply(const QByteArray& frame);

// A folder only this user can enter: $XDG_RUNTIME_DIR when it is ours, else a 0700
// folder of ours under /tmp. Empty when neither can be had safely.
QString PrivateRuntimeDir();
// The socket of the running instance, or empty (see PrivateRuntimeDir).
QString InstanceSocketPath();

// True when the peer of a connected local socket runs as this user.
bool PeerIsSameUser(qintptr socketDescriptor);
