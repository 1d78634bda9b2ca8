#include "app/QueuedOnce.h"

#include <QMetaObject>

QueuedOnce::QueuedOnce(QObject& context, std::function<void()> call)
    : m_context(&context), m_call(std::move(call))
{
}

void QueuedOnce::Request()
{
    if (m_queued || !m_context)
        return;
    m_queued = true;
    QMetaObject::invokeMethod(
        m_context.data(),
        [this] {
            // Cleared first: a request made by the call itself queues a new run.
            m_queued = false;
            m_call();
        },
        Qt::QueuedConnection);
}
