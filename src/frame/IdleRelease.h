#pragma once

#include <QObject>
#include <QTimer>

class WindowSystem;

// Some seconds after the last picture buffer was put aside for reuse, gives back everything
// beyond the snapshot and its canvas: the kept buffers, the grab's shared memory and the
// heap's free memory. Lives on the interface thread; buffers released on other threads
// restart the countdown through a queued call.
class IdleRelease : public QObject
{
    Q_OBJECT
public:
    IdleRelease(WindowSystem& windowSystem, int idleMs);
    ~IdleRelease() override;
    Q_DISABLE_COPY_MOVE(IdleRelease)

    // One heap for every thread, set before any thread starts: the heap of a worker thread
    // keeps its freed top resident for good, which the idle release cannot hand back.
    static void shareOneHeap();

    // Starts the countdown again (after a capture, before which nothing was kept yet).
    void touch();
    void releaseNow();

private:
    static void onKept(void* self);

    WindowSystem& m_windowSystem;
    QTimer m_timer;
};
