// Desktop entries are other programs' files: any bytes must parse without a fault, and the
// Exec line of what parses must split without one.
#include "app/DesktopEntry.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::optional<DesktopEntry> entry =
        ParseDesktopEntry(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (entry)
        (void)ExecProgram(entry->exec);
    return 0;
}
