/*
 * Keeps one repeating QTimer per id, made and connected at its first start and reused by later
 * ones.
 */
#include "frame/Timers.h"

#include <QTimer>

QtTimers::QtTimers(std::function<void(int)> handler) : m_handler(std::move(handler)) {}

QtTimers::~QtTimers() = default;

void QtTimers::StartTimer(int id, int milliseconds)
{
    auto& timer = m_timers[id];
    if (!timer) {
        timer = std::make_unique<QTimer>();
        QObject::connect(timer.get(), &QTimer::timeout, [this, id] { m_handler(id); });
    }
    timer->start(milliseconds);
}

void QtTimers::KillTimer(int id)
{
    auto it = m_timers.find(id);
    // Stopped but not erased, so a handler can kill the very timer whose timeout is calling it.
    if (it != m_timers.end())
        it->second->stop();
}

bool QtTimers::IsTimerRunning(int id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}
