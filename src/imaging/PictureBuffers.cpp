#include "imaging/PictureBuffers.h"

#include "imaging/PopulateWrite.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// Below this the heap serves well and nothing is kept.
constexpr std::size_t kMappedFrom = 256 * 1024;
// A capture with effects holds about this many picture-sized buffers at once.
constexpr std::size_t kMaxKept = 4;
// Transparent huge pages on x86-64 and arm64 with 4 KB pages.
constexpr std::size_t kHugePage = std::size_t(2) << 20;

struct Kept
{
    std::uint8_t* buffer;
    std::size_t bytes;
};

std::mutex& Lock()
{
    static std::mutex lock;
    return lock;
}

std::deque<Kept>& KeptList()
{
    static std::deque<Kept> kept;
    return kept;
}

struct Hook
{
    void (*call)(void*) = nullptr;
    void* context = nullptr;
};

Hook& KeptHook()
{
    static Hook hook;
    return hook;
}

// A kept buffer of exactly bytes; under the lock.
std::deque<Kept>::iterator FindKept(std::size_t bytes)
{
    auto& kept = KeptList();
    return std::find_if(kept.begin(), kept.end(),
                        [bytes](const Kept& k) { return k.bytes == bytes; });
}

void Unmap(const Kept& kept)
{
    munmap(kept.buffer, kept.bytes);
}

// Fresh anonymous pages, all zero, mapped and touched before they are handed out. On a
// virtual machine the first touch of each small page costs the host a mapping of its own:
// a screen-sized block faulted in by its first writer (or with MAP_POPULATE) took 40-60 ms
// for 32 MB, where huge pages populated in one call take 4-10 ms. Whatever the kernel
// refuses (no transparent huge pages, no MADV_POPULATE_WRITE before Linux 5.14), the block
// is still touched here, page by page.
std::uint8_t* MapPopulated(std::size_t bytes)
{
    const std::size_t page = std::size_t(sysconf(_SC_PAGESIZE));
    const std::size_t length = (bytes + page - 1) / page * page;
    // Mapped with room to start on a huge page boundary; the slack goes back at once, so
    // that unmapping `bytes` from the start returns the whole mapping.
    const bool aligned = length >= kHugePage;
    const std::size_t reserved = aligned ? length + kHugePage : length;
    void* mapped =
        mmap(nullptr, reserved, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        return nullptr;
    auto* start = static_cast<std::uint8_t*>(mapped);
    if (aligned) {
        const auto address = reinterpret_cast<std::uintptr_t>(start);
        auto* boundary = start + ((kHugePage - address % kHugePage) % kHugePage);
        if (boundary > start)
            munmap(start, std::size_t(boundary - start));
        if (std::uint8_t* end = boundary + length; end < start + reserved)
            munmap(end, std::size_t(start + reserved - end));
        start = boundary;
        madvise(start, length, MADV_HUGEPAGE);
    }
    if (madvise(start, length, kPopulateWrite) != 0) {
        // Fresh pages are zero: a zero written into each maps it and changes nothing.
        for (std::size_t offset = 0; offset < length; offset += page)
            static_cast<volatile std::uint8_t*>(start)[offset] = 0;
    }
    return start;
}

} // namespace

namespace PictureBuffers {

std::uint8_t* take(std::size_t bytes, bool zeroed)
{
    if (bytes < kMappedFrom) {
        void* small = zeroed ? std::calloc(bytes ? bytes : 1, 1) : std::malloc(bytes ? bytes : 1);
        return static_cast<std::uint8_t*>(small);
    }
    {
        std::lock_guard<std::mutex> guard(Lock());
        auto& kept = KeptList();
        const auto found = FindKept(bytes);
        if (found != kept.end()) {
            std::uint8_t* buffer = found->buffer;
            kept.erase(found);
            if (zeroed)
                std::memset(buffer, 0, bytes);
            return buffer;
        }
    }
    return MapPopulated(bytes);
}

void give(std::uint8_t* buffer, std::size_t bytes)
{
    if (!buffer)
        return;
    if (bytes < kMappedFrom) {
        std::free(buffer);
        return;
    }
    std::lock_guard<std::mutex> guard(Lock());
    auto& kept = KeptList();
    kept.push_back({buffer, bytes});
    if (kept.size() > kMaxKept) {
        Unmap(kept.front());
        kept.pop_front();
    }
    // Under the lock, so that the hook's owner cannot go away while it runs.
    if (const Hook& hook = KeptHook(); hook.call)
        hook.call(hook.context);
}

void reserve(std::size_t bytes)
{
    if (bytes < kMappedFrom)
        return;
    {
        std::lock_guard<std::mutex> guard(Lock());
        if (FindKept(bytes) != KeptList().end())
            return;
    }
    give(MapPopulated(bytes), bytes);
}

void trim()
{
    std::deque<Kept> released;
    {
        std::lock_guard<std::mutex> guard(Lock());
        released.swap(KeptList());
    }
    std::for_each(released.begin(), released.end(), Unmap);
}

std::size_t keptBytes()
{
    std::lock_guard<std::mutex> guard(Lock());
    std::size_t total = 0;
    for (const Kept& k : KeptList())
        total += k.bytes;
    return total;
}

void setKeptHook(void (*hook)(void* context), void* context)
{
    std::lock_guard<std::mutex> guard(Lock());
    KeptHook() = {hook, context};
}

} // namespace PictureBuffers
