#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <thread>

#include <QSize>

#include <xcb/shm.h>
#include <xcb/xcb.h>

// A shared memory segment attached to the server, kept for the next grab until released.
//
// A fresh segment is slow to use: the first grab into it has the server map every page
// (on a virtual machine over 100 ms for a 4K screen), longer than reading the screen
// through the socket. So a segment is either made on the spot (ensure) or made and
// written through once off the calling thread after a grab that had none (prepare); the
// grabs of a burst of captures then go through it.
class ShmSegment
{
public:
    explicit ShmSegment(xcb_connection_t* c) : m_c(c) {}
    ~ShmSegment() { release(); }
    ShmSegment(const ShmSegment&) = delete;
    ShmSegment& operator=(const ShmSegment&) = delete;

    // A segment of at least bytes, made now when there is none; false when none can be had.
    bool ensure(std::size_t bytes);
    // Whether a segment of at least bytes is attached and ready; never waits.
    bool ready(std::size_t bytes);
    // Starts making a segment for pictures of the size in the background, after a pause,
    // written through once by reading drawable (at least that size) into it. Nothing happens
    // while one is made or when a ready one is large enough.
    void prepare(xcb_drawable_t drawable, QSize size, std::chrono::milliseconds startAfter);
    // Detaches and unmaps the segment; waits for one being made, which stops early.
    void release();

    xcb_shm_seg_t seg() const { return m_seg; }
    const std::uint8_t* data() const { return m_addr; }

private:
    struct Made
    {
        xcb_shm_seg_t seg = 0;
        std::uint8_t* addr = nullptr;
        std::size_t size = 0;
    };
    Made make(std::size_t bytes);
    void drop(const Made& made);
    void finishPreparing();
    // On the worker: waits, or less when release() asks it to stop.
    void pauseUnlessCancelled(std::chrono::milliseconds pause);

    xcb_connection_t* m_c;
    xcb_shm_seg_t m_seg = 0;
    std::uint8_t* m_addr = nullptr;
    std::size_t m_size = 0;
    std::atomic<bool> m_refused = false; // the server refused a segment: it keeps refusing

    std::thread m_worker;
    std::mutex m_lock;
    Made m_prepared; // under m_lock, from the worker
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_cancel = false; // set under m_lock
    std::condition_variable m_cancelled;
};
