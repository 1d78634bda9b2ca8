#include "imaging/PictureBuffers.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <sys/mman.h>

namespace {

// Below this the heap serves well and nothing is kept.
constexpr std::size_t kMappedFrom = 256 * 1024;
// A capture with effects holds about this many picture-sized buffers at once.
constexpr std::size_t kMaxKept = 4;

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

void Unmap(const Kept& kept)
{
    munmap(kept.buffer, kept.bytes);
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
        const auto found = std::find_if(kept.begin(), kept.end(),
                                        [bytes](const Kept& k) { return k.bytes == bytes; });
        if (found != kept.end()) {
            std::uint8_t* buffer = found->buffer;
            kept.erase(found);
            if (zeroed)
                std::memset(buffer, 0, bytes);
            return buffer;
        }
    }
    // Fresh anonymous pages read as zero. Populated at once: faulting a screen-sized block in
    // page by page costs many times more (about 100 ms for 32 MB on a virtual machine).
    void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
    return mapped == MAP_FAILED ? nullptr : static_cast<std::uint8_t*>(mapped);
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
