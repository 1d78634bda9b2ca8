// Frames that any process of the user can send to the running instance.
#include "launch/InstanceWire.h"

#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view frame(reinterpret_cast<const char*>(data), size);
    const std::optional<std::size_t> expected = FrameSizeFromHeader(frame);
    const std::optional<InstanceMessage> message = DecodeMessage(frame);
    if (message) {
        // A frame accepted whole has the size its header announced and encodes back to
        // itself; a picture path is absolute and bounded.
        if (!expected || *expected != size || EncodeMessage(*message) != frame)
            std::abort();
        if (message->message == MSG_OPEN_PICTURE &&
            (message->path.empty() || message->path.front() != '/' ||
             message->path.size() > kMaxPicturePathBytes))
            std::abort();
    }
    if (expected && (*expected < kMessageHeaderSize ||
                     *expected > kMessageHeaderSize + kMaxPicturePathBytes))
        std::abort();
    DecodeReply(frame);
    return 0;
}
