#include "platform/x11/X11ClipboardServer.h"

#include "platform/DeferredMimeData.h"
#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <poll.h>
#include <sys/eventfd.h>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QClipboard>
#include <QGuiApplication>
#include <QHash>
#include <QMimeData>

#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// A requester that takes no piece for this long is given up.
constexpr auto kStalledTransfer = std::chrono::seconds(30);
// Answers up to this size go in one property; larger ones in pieces of this size, so
// neither side ever holds a second copy of a large picture. Measured on a 4 MB PNG: one
// request costs the server and the requester a fresh 4 MB buffer each, pieces reuse theirs.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;

struct Request
{
    xcb_window_t requestor = 0;
    xcb_atom_t selection = 0;
    xcb_atom_t target = 0;
    xcb_atom_t property = 0;
    xcb_timestamp_t time = 0;
};

// An answer sent in pieces: each piece waits until the requester deleted the last.
struct Transfer
{
    Request request;
    QByteArray bytes;
    std::size_t sent = 0;
    Clock::time_point deadline;
};

class EventFd
{
public:
    EventFd() : m_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
    ~EventFd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    EventFd(const EventFd&) = delete;
    EventFd& operator=(const EventFd&) = delete;

    int fd() const { return m_fd; }
    void Signal() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(m_fd, &one, sizeof one);
    }
    void Clear() const
    {
        std::uint64_t count = 0;
        [[maybe_unused]] const ssize_t n = ::read(m_fd, &count, sizeof count);
    }

private:
    int m_fd;
};

} // namespace

class X11ClipboardServer::Sender
{
public:
    // Null when no connection to the display can be made.
    static std::shared_ptr<Sender> Start()
    {
        XcbConnection c(xcb_connect(nullptr, nullptr));
        if (!c || xcb_connection_has_error(c.get()))
            return nullptr;
        auto sender = std::shared_ptr<Sender>(new Sender(std::move(c)));
        if (sender->m_wake.fd() < 0 || sender->m_incr == XCB_ATOM_NONE)
            return nullptr;
        sender->m_thread = std::thread([s = sender.get()] { s->Run(); });
        return sender;
    }

    ~Sender() { Stop(); }
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Any thread. Empty bytes refuse the request.
    void Answer(const Request& request, QByteArray bytes)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stopped)
                return;
            m_incoming.emplace_back(request, std::move(bytes));
        }
        m_wake.Signal();
    }

    void Stop()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_stopped = true;
        }
        m_wake.Signal();
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    explicit Sender(XcbConnection c) : m_c(std::move(c))
    {
        // In bytes, less the property request's own header.
        m_maxRequest = std::size_t(xcb_get_maximum_request_length(c_())) * 4 - 64;
        Reply<xcb_intern_atom_reply_t> incr(
            xcb_intern_atom_reply(c_(), xcb_intern_atom(c_(), 0, 4, "INCR"), nullptr));
        m_incr = incr ? incr->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    xcb_connection_t* c_() const { return m_c.get(); }

    void Run()
    {
        for (;;) {
            pollfd fds[2] = {{xcb_get_file_descriptor(c_()), POLLIN, 0}, {m_wake.fd(), POLLIN, 0}};
            // Stalled transfers are looked at once a second.
            ::poll(fds, 2, m_transfers.empty() ? -1 : 1000);
            m_wake.Clear();
            std::vector<std::pair<Request, QByteArray>> incoming;
            {
                std::lock_guard<std::mutex> guard(m_lock);
                if (m_stopped)
                    return;
                incoming.swap(m_incoming);
            }
            for (auto& [request, bytes] : incoming)
                Begin(request, std::move(bytes));
            while (Reply<xcb_generic_event_t> event{xcb_poll_for_event(c_())})
                Handle(event.get());
            if (xcb_connection_has_error(c_()))
                return; // the display is gone: nothing can be answered any more
            DropStalled();
            xcb_flush(c_());
        }
    }

    void Begin(const Request& r, QByteArray bytes)
    {
        if (bytes.isEmpty()) {
            Notify(r, XCB_ATOM_NONE);
            return;
        }
        const std::size_t size = std::size_t(bytes.size());
        if (size <= std::min(kPieceBytes, m_maxRequest)) {
            xcb_change_property(c_(), XCB_PROP_MODE_REPLACE, r.requestor, r.property, r.target, 8,
                                std::uint32_t(size), bytes.constData());
            Notify(r, r.property);
            return;
        }
        // A requester that asks again into the same property gave up the earlier answer.
        std::erase_if(m_transfers, [&r](const Transfer& t) {
            return t.request.requestor == r.requestor && t.request.property == r.property;
        });
        // The requester's deletions must reach us from before it can see the INCR.
        Watch(r.requestor, true);
        const std::uint32_t total = std::uint32_t(std::min<std::size_t>(size, UINT32_MAX));
        xcb_change_property(c_(), XCB_PROP_MODE_REPLACE, r.requestor, r.property, m_incr, 32, 1,
                            &total);
        Notify(r, r.property);
        m_transfers.push_back({r, std::move(bytes), 0, Clock::now() + kStalledTransfer});
    }

    void Handle(const xcb_generic_event_t* event)
    {
        switch (event->response_type & 0x7F) {
        case 0: { // an error: a requester window that went away ends its transfers
            const auto* error = reinterpret_cast<const xcb_generic_error_t*>(event);
            if (error->error_code == XCB_WINDOW)
                DropWindow(error->resource_id);
            break;
        }
        case XCB_DESTROY_NOTIFY:
            DropWindow(reinterpret_cast<const xcb_destroy_notify_event_t*>(event)->window);
            break;
        case XCB_PROPERTY_NOTIFY: {
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (p->state != XCB_PROPERTY_DELETE)
                break;
            const auto it =
                std::find_if(m_transfers.begin(), m_transfers.end(), [p](const Transfer& t) {
                    return t.request.requestor == p->window && t.request.property == p->atom;
                });
            if (it != m_transfers.end())
                SendPiece(it);
            break;
        }
        default:
            break;
        }
    }

    // The next piece; the empty one after the last ends the transfer.
    void SendPiece(std::vector<Transfer>::iterator it)
    {
        Transfer& t = *it;
        const std::size_t n =
            std::min({kPieceBytes, m_maxRequest, std::size_t(t.bytes.size()) - t.sent});
        xcb_change_property(c_(), XCB_PROP_MODE_REPLACE, t.request.requestor, t.request.property,
                            t.request.target, 8, std::uint32_t(n), t.bytes.constData() + t.sent);
        t.sent += n;
        t.deadline = Clock::now() + kStalledTransfer;
        if (n == 0) {
            const xcb_window_t window = t.request.requestor;
            m_transfers.erase(it);
            Unwatch(window);
        }
    }

    void DropWindow(xcb_window_t window)
    {
        std::erase_if(m_transfers,
                      [window](const Transfer& t) { return t.request.requestor == window; });
    }

    void DropStalled()
    {
        const Clock::time_point now = Clock::now();
        std::vector<xcb_window_t> windows;
        std::erase_if(m_transfers, [&](const Transfer& t) {
            if (t.deadline > now)
                return false;
            windows.push_back(t.request.requestor);
            return true;
        });
        for (xcb_window_t w : windows)
            Unwatch(w);
    }

    // Events of a requester's window come to this connection only while a transfer to it
    // runs; the requester's own selection of events is its own.
    void Watch(xcb_window_t window, bool on)
    {
        const std::uint32_t mask =
            on ? XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY : 0;
        xcb_change_window_attributes(c_(), window, XCB_CW_EVENT_MASK, &mask);
    }
    void Unwatch(xcb_window_t window)
    {
        if (std::none_of(m_transfers.begin(), m_transfers.end(),
                         [window](const Transfer& t) { return t.request.requestor == window; }))
            Watch(window, false);
    }

    void Notify(const Request& r, xcb_atom_t property)
    {
        // Sent events are always 32 bytes.
        char buffer[32] = {};
        auto* e = reinterpret_cast<xcb_selection_notify_event_t*>(buffer);
        e->response_type = XCB_SELECTION_NOTIFY;
        e->time = r.time;
        e->requestor = r.requestor;
        e->selection = r.selection;
        e->target = r.target;
        e->property = property;
        xcb_send_event(c_(), 0, r.requestor, XCB_EVENT_MASK_NO_EVENT, buffer);
    }

    XcbConnection m_c;
    std::size_t m_maxRequest = 0;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    EventFd m_wake;
    std::thread m_thread;

    std::mutex m_lock;
    bool m_stopped = false;
    std::vector<std::pair<Request, QByteArray>> m_incoming;

    std::vector<Transfer> m_transfers; // the thread's own
};

class X11ClipboardServer::Filter final : public QAbstractNativeEventFilter
{
public:
    Filter(xcb_connection_t* qt, std::weak_ptr<Sender> sender)
        : m_qt(qt), m_sender(std::move(sender)), m_clipboard(Intern(QStringLiteral("CLIPBOARD")))
    {
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_SELECTION_REQUEST)
            return false;
        const auto* req = reinterpret_cast<const xcb_selection_request_event_t*>(event);
        // Old clients that name no property, and the protocol's own targets, stay with Qt.
        if (req->selection != m_clipboard || req->property == XCB_ATOM_NONE)
            return false;
        QClipboard* clipboard = QGuiApplication::clipboard();
        if (!clipboard->ownsClipboard())
            return false;
        const QMimeData* data = clipboard->mimeData();
        const auto* deferred = dynamic_cast<const DeferredMimeData*>(data);
        if (!deferred)
            return false;
        const QString format = FormatOf(*data, req->target);
        if (format.isEmpty())
            return false;
        const Request request{req->requestor, req->selection, req->target, req->property,
                              req->time};
        deferred->WhenReady(format, [sender = m_sender, request](const QByteArray& bytes) {
            if (const std::shared_ptr<Sender> s = sender.lock())
                s->Answer(request, bytes);
        });
        return true;
    }

private:
    // The offered format the target names; empty for any other target.
    QString FormatOf(const QMimeData& data, xcb_atom_t target)
    {
        for (const QString& format : data.formats())
            if (Intern(format) == target)
                return format;
        return {};
    }

    // Atoms are the same for every connection; each name is asked for once.
    xcb_atom_t Intern(const QString& name)
    {
        const auto known = m_atoms.constFind(name);
        if (known != m_atoms.constEnd())
            return *known;
        const QByteArray latin = name.toLatin1();
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            m_qt, xcb_intern_atom(m_qt, 0, std::uint16_t(latin.size()), latin.constData()),
            nullptr));
        const xcb_atom_t atom = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        m_atoms.insert(name, atom);
        return atom;
    }

    xcb_connection_t* m_qt;
    std::weak_ptr<Sender> m_sender;
    QHash<QString, xcb_atom_t> m_atoms;
    xcb_atom_t m_clipboard;
};

std::unique_ptr<X11ClipboardServer> X11ClipboardServer::Create()
{
    auto* app = qGuiApp;
    auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    std::shared_ptr<Sender> sender = Sender::Start();
    if (!sender)
        return nullptr;
    auto filter = std::make_unique<Filter>(x11->connection(), sender);
    app->installNativeEventFilter(filter.get());
    return std::unique_ptr<X11ClipboardServer>(
        new X11ClipboardServer(std::move(sender), std::move(filter)));
}

X11ClipboardServer::X11ClipboardServer(std::shared_ptr<Sender> sender,
                                       std::unique_ptr<Filter> filter)
    : m_sender(std::move(sender)), m_filter(std::move(filter))
{
}

X11ClipboardServer::~X11ClipboardServer()
{
    if (QCoreApplication* app = QCoreApplication::instance())
        app->removeNativeEventFilter(m_filter.get());
    m_sender->Stop();
}
