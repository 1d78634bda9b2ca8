#pragma once

#include <functional>
#include <map>
#include <memory>

class QTimer;

// Numbered timers of a window. Starting a running timer restarts it with the new interval;
// a timer repeats until it is killed. The owner's handler gets the id.
class TimerHost
{
public:
    virtual ~TimerHost() = default;
    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void KillTimer(int id) = 0;
    virtual bool IsTimerRunning(int id) const = 0;
};

// QTimer-backed; runs on the thread that owns it.
class QtTimers final : public TimerHost
{
public:
    explicit QtTimers(std::function<void(int id)> handler);
    ~QtTimers() override;

    void StartTimer(int id, int milliseconds) override;
    void KillTimer(int id) override;
    bool IsTimerRunning(int id) const override;

private:
    std::function<void(int)> m_handler;
    std::map<int, std::unique_ptr<QTimer>> m_timers;
};
