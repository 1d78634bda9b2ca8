// A reply on sway's IPC socket is outside input: whatever it holds, the header check and the
// tree parser keep to their limits and give windows with sane rectangles.
#include "platform/wayland/SwayTree.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (const std::optional<SwayHeader> header = ParseSwayHeader(bytes, size))
        if (header->length > kSwayMaxPayload)
            std::abort();
    const QByteArray json(bytes, qsizetype(size));
    if (const std::optional<SwayLayout> layout = ParseSwayTree(json)) {
        for (const SwayWindow& w : layout->windows)
            if (w.id == 0 || w.rect.isEmpty() || w.client.isEmpty() ||
                w.client.intersected(w.rect) != w.client)
                std::abort();
        for (const SwayOutput& o : layout->outputs)
            if (o.rect.isEmpty())
                std::abort();
    }
    return 0;
}
