#pragma once

#include <functional>
#include <memory>

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, SIGHUP and SIGINT into a call on the UI thread. The handler only writes
// the signal's number to a pipe; the work (saving, closing) runs from the event loop. One
// object at a time; the default handling comes back when it is destroyed.
class TerminationWatch : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TerminationWatch)

public:
    explicit TerminationWatch(std::function<void(int signal)> onSignal, QObject* parent = nullptr);
    ~TerminationWatch() override;

    // False when the pipe or a handler could not be set up.
    bool IsActive() const { return m_notifier != nullptr; }

private:
    void OnReadable();

    std::function<void(int)> m_onSignal;
    int m_pipe[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> m_notifier;
};
