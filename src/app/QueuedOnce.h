#pragma once

#include <functional>

#include <QObject>
#include <QPointer>

// A call queued on the event loop of context; requests made while it is still queued join
// it, so a burst of equal requests costs one run. Dropped with context.
class QueuedOnce
{
public:
    QueuedOnce(QObject& context, std::function<void()> call);

    void Request();

private:
    QPointer<QObject> m_context;
    std::function<void()> m_call;
    bool m_queued = false;
};
