#include "platform/x11/ShmSegment.h"

#include "imaging/PopulateWrite.h"
#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <chrono>
#include <sys/mman.h>
#include <sys/shm.h>
#include <system_error>
#include <utility>

namespace {

// The server writes a new segment through in pieces of about this size, so that other
// clients' requests are served between them.
constexpr std::size_t kWarmBytes = std::size_t(1) << 20;
// Touching one byte of each page is enough; a larger page size only touches some twice.
constexpr std::size_t kPageBytes = 4096;
// Writing a piece through takes the server a few milliseconds on a virtual machine; the
// pauses leave it to other clients most of the time.
constexpr auto kBetweenPieces = std::chrono::milliseconds(4);

} // namespace

ShmSegment::Made ShmSegment::make(std::size_t bytes)
{
    const int id = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
    if (id < 0)
        return {};
    void* addr = shmat(id, nullptr, 0);
    if (addr == reinterpret_cast<void*>(-1)) {
        shmctl(id, IPC_RMID, nullptr);
        return {};
    }
    // Our side's pages in one call; a kernel without it leaves them to the first reads.
    (void)madvise(addr, bytes, kPopulateWrite);
    const xcb_shm_seg_t seg = xcb_generate_id(m_c);
    // Writable: the server puts the pixels into it.
    Reply<xcb_generic_error_t> error(
        xcb_request_check(m_c, xcb_shm_attach_checked(m_c, seg, std::uint32_t(id), 0)));
    // Marked for removal now: it goes away once both sides detach, even after a crash.
    shmctl(id, IPC_RMID, nullptr);
    if (error) {
        shmdt(addr);
        m_refused = true;
        return {};
    }
    return {seg, static_cast<std::uint8_t*>(addr), bytes};
}

void ShmSegment::pauseUnlessCancelled(std::chrono::milliseconds pause)
{
    std::unique_lock<std::mutex> hold(m_lock);
    m_cancelled.wait_for(hold, pause, [this] { return m_cancel.load(); });
}

void ShmSegment::drop(const Made& made)
{
    if (!made.addr)
        return;
    xcb_shm_detach(m_c, made.seg);
    xcb_flush(m_c);
    shmdt(made.addr);
}

void ShmSegment::finishPreparing()
{
    if (m_worker.joinable()) {
        if (!m_done)
            return;
        m_worker.join();
    }
    Made made;
    {
        std::lock_guard<std::mutex> hold(m_lock);
        made = std::exchange(m_prepared, Made{});
    }
    if (!made.addr)
        return;
    drop({m_seg, m_addr, m_size});
    m_seg = made.seg;
    m_addr = made.addr;
    m_size = made.size;
}

bool ShmSegment::ready(std::size_t bytes)
{
    finishPreparing();
    return m_addr && m_size >= bytes;
}

bool ShmSegment::ensure(std::size_t bytes)
{
    // A segment being made is waited for: it may be the one needed.
    if (m_worker.joinable())
        m_worker.join();
    finishPreparing();
    if (m_addr && m_size >= bytes)
        return true;
    drop({m_seg, m_addr, m_size});
    m_addr = nullptr;
    m_size = 0;
    const Made made = make(bytes);
    m_seg = made.seg;
    m_addr = made.addr;
    m_size = made.size;
    return m_addr != nullptr;
}

void ShmSegment::prepare(xcb_drawable_t drawable, QSize size, std::chrono::milliseconds startAfter)
{
    finishPreparing();
    if (m_refused || m_worker.joinable() || size.isEmpty())
        return;
    const std::size_t stride = std::size_t(size.width()) * 4;
    const std::size_t bytes = stride * std::size_t(size.height());
    if (m_addr && m_size >= bytes)
        return;
    m_done = false;
    m_cancel = false;
    try {
        m_worker = std::thread([this, drawable, size, stride, bytes, startAfter] {
            pauseUnlessCancelled(startAfter);
            Made made = m_cancel ? Made{} : make(bytes);
            const int rows = int(std::max<std::size_t>(1, kWarmBytes / stride));
            for (int y = 0; made.addr && y < size.height() && !m_cancel; y += rows) {
                const int height = std::min(rows, size.height() - y);
                xcb_generic_error_t* raw = nullptr;
                Reply<xcb_shm_get_image_reply_t> reply(xcb_shm_get_image_reply(
                    m_c,
                    xcb_shm_get_image(m_c, drawable, 0, std::int16_t(y),
                                      std::uint16_t(size.width()), std::uint16_t(height), ~0u,
                                      XCB_IMAGE_FORMAT_Z_PIXMAP, made.seg,
                                      std::uint32_t(stride * std::size_t(y))),
                    &raw));
                const Reply<xcb_generic_error_t> error(raw);
                if (!reply)
                    break; // the screen shrank: what was written through still counts
                // Once the server has written a page, our first read of it costs a fault
                // again; taken here, not in the next grab.
                const std::size_t begin = stride * std::size_t(y);
                const std::size_t end = begin + stride * std::size_t(height);
                std::uint8_t sum = 0;
                for (std::size_t at = begin; at < end; at += kPageBytes)
                    sum ^= static_cast<volatile const std::uint8_t*>(made.addr)[at];
                (void)sum;
                pauseUnlessCancelled(kBetweenPieces);
            }
            {
                std::lock_guard<std::mutex> hold(m_lock);
                m_prepared = made;
            }
            m_done = true;
        });
    } catch (const std::system_error&) {
        // No thread to spare: grabs go on through the socket.
    }
}

void ShmSegment::release()
{
    if (m_worker.joinable()) {
        {
            std::lock_guard<std::mutex> hold(m_lock);
            m_cancel = true;
        }
        m_cancelled.notify_all();
        m_worker.join();
        std::lock_guard<std::mutex> hold(m_lock);
        drop(std::exchange(m_prepared, Made{}));
    }
    m_cancel = false;
    m_done = false;
    drop({m_seg, m_addr, m_size});
    m_seg = 0;
    m_addr = nullptr;
    m_size = 0;
}
