#pragma once

#include <cstddef>
#include <cstdint>

// Picture-sized pixel buffers. A snapshot, its canvas and the final image are the same size
// from one capture to the next, so a released buffer is kept for the next request of the
// same size instead of being mapped, faulted in and zeroed afresh; trim() hands the kept
// ones back to the system once the program is idle. Large buffers are private mappings of
// their own, so a released one never stays in the heap.
//
// Thread-safe: encoders release pictures on their worker threads.
namespace PictureBuffers {

// A buffer of bytes, all zero when zeroed is set; nullptr when the memory cannot be had.
std::uint8_t* take(std::size_t bytes, bool zeroed);
// Returns a buffer from take() with the same size.
void give(std::uint8_t* buffer, std::size_t bytes);
// Maps a buffer of bytes and keeps it, unless one of that size is kept already: for a
// request expected soon, made on another thread than the one that will make it.
void reserve(std::size_t bytes);
// Releases every kept buffer.
void trim();
// Bytes of the buffers kept for reuse.
std::size_t keptBytes();
// Called on the releasing thread each time a buffer is kept; the program starts its idle
// countdown from it. The hook runs under the pool's lock and must not call back into it.
// Null to stop; once set to null, the old hook is never called again.
void setKeptHook(void (*hook)(void* context), void* context);

} // namespace PictureBuffers
