// The update file comes from the network: any bytes must parse without a fault.
#include "frame/UpdateCheck.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const VersionNumber v =
        ParseUpdateFile(QByteArrayView(reinterpret_cast<const char*>(data), qsizetype(size)));
    (void)IsNewerVersion(v);
    (void)PackVersion(v);
    return 0;
}
