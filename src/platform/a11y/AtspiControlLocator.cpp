/*
 * Tells which control lies under a screen point without making the caller wait for the bus.
 * controlAt answers from what is known, or says Pending and passes the question to a worker
 * thread, where Ask finds the window's frame and walks it. The reply comes back through m_context
 * to Receive, which stores it and calls the handler, so that the caller can ask again. One request
 * is under way at a time and only the newest other one waits. Reset raises a generation number, by
 * which replies to earlier questions are recognised and dropped.
 */
#include "platform/a11y/AtspiControlLocator.h"

#include "platform/a11y/AtspiBus.h"

#include <map>

namespace {

// Answers kept for one selection; older ones are asked again.
constexpr std::size_t kKnownAnswers = 64;
// More than any desktop runs; the rest of a longer list is not read.
constexpr int kMaxApplications = 512;
constexpr int kMaxFrames = 256;

} // namespace

// The bus side of the locator; everything in it runs on the locator's thread.
class AtspiLookup
{
public:
    AtspiLookup(QString address, const std::atomic<bool>* stop)
        : m_address(std::move(address)), m_stop(stop)
    {
    }

    // The bus is made at first use and so on the worker thread, as connecting blocks. One that
    // failed to connect is kept and gives null until Forget, so it is not tried again for every
    // point.
    AtspiBus* bus()
    {
        if (!m_bus)
            m_bus = std::make_unique<AtspiBus>(m_address, m_stop);
        return m_bus->isConnected() ? m_bus.get() : nullptr;
    }

    struct Frame
    {
        AccessibleRef frame;
        bool windowCoords = false;
    };

    // The accessible frame that shows window; looked up once per window.
    std::optional<Frame> FrameOf(AtspiBus& bus, const ControlWindow& window)
    {
        // A window without a frame is remembered too, and not searched for again until Forget.
        const auto cached = m_frames.find(window.window);
        if (cached != m_frames.end())
            return cached->second;
        std::optional<Frame> found;
        // The list costs a call for itself and one more for each application, so later windows
        // share it. An application whose process is unknown is left out, as it could not be
        // matched.
        if (!m_applications) {
            m_applications.emplace();
            for (const AccessibleRef& app : bus.applications(kMaxApplications))
                if (const std::optional<std::uint32_t> pid = bus.processOf(app.service))
                    m_applications->push_back({app, *pid});
        }
        // MatchFrame compares on the screen, so window-relative extents are moved by this origin
        // first.
        const QPoint origin = WindowOrigin(window.client, window.frame.left, window.frame.top);
        std::vector<Frame> frames;
        std::vector<std::optional<Rect>> extents;
        for (const auto& [app, pid] : *m_applications) {
            if (pid != window.processId)
                continue;
            const bool windowCoords = bus.reportsWindowCoords(app);
            // A frame that does not say whether it is showing stays a candidate, since an empty
            // optional is not equal to false.
            for (const AccessibleRef& frame : bus.children(app, kMaxFrames)) {
                // Toolkits keep hidden windows in the tree, often where a shown one is now.
                if (bus.showing(frame) == false)
                    continue;
                std::optional<Rect> r = bus.extents(frame, windowCoords ? AccessibleCoords::Window
                                                                        : AccessibleCoords::Screen);
                if (r && windowCoords)
                    r = r->translated(origin.x(), origin.y());
                // Both lists grow together, even when the extents are unknown, so the index from
                // MatchFrame fits frames as well.
                frames.push_back({frame, windowCoords});
                extents.push_back(r);
            }
        }
        const int best = MatchFrame(extents, window.client);
        if (best >= 0)
            found = frames[std::size_t(best)];
        m_frames[window.window] = found;
        return found;
    }

    // Forgets the windows and applications; a bus that was not there is looked for again.
    void Forget()
    {
        m_frames.clear();
        m_applications.reset();
        if (m_bus && !m_bus->isConnected())
            m_bus.reset();
    }

private:
    QString m_address;
    const std::atomic<bool>* m_stop;
    std::unique_ptr<AtspiBus> m_bus;
    // Unset means not asked yet; an empty list means asked, with nothing found.
    std::optional<std::vector<std::pair<AccessibleRef, std::uint32_t>>> m_applications;
    std::map<WindowId, std::optional<Frame>> m_frames;
};

AtspiControlLocator::AtspiControlLocator(QString busAddress) : m_address(std::move(busAddress)) {}

AtspiControlLocator::~AtspiControlLocator()
{
    if (!m_thread)
        return;
    // A lookup under way gives up at its next call; the bus goes on its own thread.
    m_stop = true;
    // This queues behind a lookup under way and destroys the bus on the thread that used it,
    // before the event loop ends.
    QMetaObject::invokeMethod(m_worker, [this] {
        m_lookup.reset();
        QThread::currentThread()->quit();
    });
    // After the wait nothing on the other thread uses this object any more, and the worker can be
    // deleted from here.
    m_thread->wait();
    delete m_worker;
}

std::optional<AtspiControlLocator::Known> AtspiControlLocator::Lookup(WindowId window,
                                                                      QPoint point) const
{
    for (const Known& k : m_known)
        if (k.window == window && k.area.contains(point.x(), point.y()))
            return k;
    return std::nullopt;
}

ControlLocator::Result AtspiControlLocator::controlAt(const ControlWindow& window,
                                                      QPoint screenPoint)
{
    // Without a bus every question gets None until Reset, and a window without a process id could
    // not be matched to an application.
    if (m_absent || window.window == NoWindow || window.processId == 0)
        return {Answer::None, {}};
    if (const std::optional<Known> known = Lookup(window.window, screenPoint))
        return known->control ? Result{Answer::Control, known->area} : Result{Answer::None, {}};
    const Request request{window, screenPoint};
    // While point A is being looked up, B waits; if C comes before A is answered, it replaces B,
    // which is never sent.
    if (m_busy)
        m_waiting = request;
    else
        Send(request);
    return {Answer::Pending, {}};
}

void AtspiControlLocator::Reset()
{
    // m_busy is left alone: the old request still runs, and its reply clears the flag in Receive.
    ++m_generation;
    m_known.clear();
    m_absent = false;
    m_waiting.reset();
    // The worker takes its calls in order, so this runs after the lookup under way and before any
    // sent later.
    if (m_thread)
        QMetaObject::invokeMethod(m_worker, [this] { m_lookup->Forget(); });
}

void AtspiControlLocator::Send(const Request& request)
{
    // The thread starts with the first request. The worker has no parent, because Qt does not move
    // an object that has one to another thread.
    if (!m_thread) {
        m_thread = std::make_unique<QThread>();
        m_thread->setObjectName(QStringLiteral("accessibility"));
        m_worker = new QObject;
        m_worker->moveToThread(m_thread.get());
        m_lookup = std::make_unique<AtspiLookup>(m_address, &m_stop);
        m_thread->start();
    }
    m_busy = true;
    // Copied now, as m_generation may have moved on by the time the reply arrives.
    const int generation = m_generation;
    QMetaObject::invokeMethod(m_worker, [this, request, generation] {
        const Reply reply = Ask(*m_lookup, request);
        QMetaObject::invokeMethod(&m_context,
                                  [this, reply, generation] { Receive(reply, generation); });
    });
}

AtspiControlLocator::Reply AtspiControlLocator::Ask(AtspiLookup& lookup, const Request& request)
{
    Reply reply;
    AtspiBus* bus = lookup.bus();
    if (!bus) {
        reply.busAbsent = true;
        return reply;
    }
    const ControlWindow& w = request.window;
    // Set before the first return that gets stored, so that a "no control" answer is filed under
    // its window.
    reply.known.window = w.window;
    const std::optional<AtspiLookup::Frame> frame = lookup.FrameOf(*bus, w);
    if (!frame) {
        // Nothing of the window is accessible: no control anywhere in it.
        reply.known.area = w.client;
        return reply;
    }
    // For screen coordinates the origin is zero and changes nothing. Otherwise, with origin (126,
    // 60), point (150, 90) is asked as (24, 30), and a control from (10, 20) to (60, 40) comes
    // back as (136, 80) to (186, 100).
    const QPoint origin =
        frame->windowCoords ? WindowOrigin(w.client, w.frame.left, w.frame.top) : QPoint();
    const std::optional<Rect> control =
        FindControl(*bus, frame->frame, request.point - origin,
                    frame->windowCoords ? AccessibleCoords::Window : AccessibleCoords::Screen,
                    frame->windowCoords);
    if (control) {
        // The part outside the client area is cut off, so the stored area cannot answer for points
        // there. The test that follows is needed because the point may lie in the part cut away.
        const Rect onScreen = control->translated(origin.x(), origin.y()).intersected(w.client);
        if (onScreen.contains(request.point.x(), request.point.y())) {
            reply.known.area = onScreen;
            reply.known.control = true;
            return reply;
        }
    }
    // Only this point is known to hold none: a container may hold controls elsewhere.
    reply.known.area =
        Rect(request.point.x(), request.point.y(), request.point.x() + 1, request.point.y() + 1);
    return reply;
}

void AtspiControlLocator::Receive(const Reply& reply, int generation)
{
    // Cleared for outdated replies too; otherwise no later request would be sent.
    m_busy = false;
    if (generation != m_generation) {
        // Asked before the last Reset: what is waiting now is asked afresh.
    } else if (reply.busAbsent) {
        m_absent = true;
        m_waiting.reset();
    } else {
        // The newest goes first and is found first by Lookup; the 65th answer pushes out the
        // oldest.
        m_known.push_front(reply.known);
        if (m_known.size() > kKnownAnswers)
            m_known.pop_back();
    }
    if (m_waiting) {
        const Request next = *m_waiting;
        m_waiting.reset();
        // The answer just stored may cover the waiting point, as when both lie on one button, and
        // then no second walk is made.
        if (!Lookup(next.window.window, next.point))
            Send(next);
    }
    // Called after outdated replies as well, so a caller that was told Pending gets a chance to
    // ask again.
    if (m_handler)
        m_handler();
}
