#pragma once

#include "platform/ControlLocator.h"

#include <atomic>
#include <deque>
#include <memory>
#include <optional>

#include <QObject>
#include <QString>
#include <QThread>

class AtspiLookup;

// Controls found through the AT-SPI accessibility bus. The bus is reached and asked on a
// thread of its own, so that a slow or absent bus never holds up the pointer: the first
// question starts the thread and the connection; without a bus every later answer until
// the next Reset is None at once. Answers are kept per window and area, and the bus is
// asked again only when the pointer leaves what is known; while one lookup runs, only the
// newest point waits. Meant to live as long as the program: its thread and connection
// serve selection after selection, and only its end waits for a question under way.
class AtspiControlLocator final : public ControlLocator
{
public:
    // busAddress: the accessibility bus, empty to ask the session bus for it.
    explicit AtspiControlLocator(QString busAddress);
    ~AtspiControlLocator() override;
    AtspiControlLocator(const AtspiControlLocator&) = delete;
    AtspiControlLocator& operator=(const AtspiControlLocator&) = delete;

    Result controlAt(const ControlWindow& window, QPoint screenPoint) override;
    void setAnswerHandler(std::function<void()> handler) override
    {
        m_handler = std::move(handler);
    }
    void Reset() override;

private:
    struct Request
    {
        ControlWindow window;
        QPoint point;
    };
    // What a lookup found out: area is the control, or an area without one.
    struct Known
    {
        WindowId window = NoWindow;
        Rect area;
        bool control = false;
    };
    struct Reply
    {
        bool busAbsent = false;
        Known known;
    };

    std::optional<Known> Lookup(WindowId window, QPoint point) const;
    void Send(const Request& request);
    void Receive(const Reply& reply, int generation);
    static Reply Ask(AtspiLookup& lookup, const Request& request);

    QString m_address;
    std::function<void()> m_handler;
    std::deque<Known> m_known; // newest first
    bool m_absent = false;
    bool m_busy = false;
    std::optional<Request> m_waiting;
    int m_generation = 0; // answers to questions of an earlier one are stale

    std::atomic<bool> m_stop{false};
    std::unique_ptr<QThread> m_thread;
    QObject* m_worker = nullptr;           // lives on m_thread
    std::unique_ptr<AtspiLookup> m_lookup; // used on m_thread only
    QObject m_context;                     // receives the answers on this thread
};
