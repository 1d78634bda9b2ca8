/*
 * Offers the program's own clipboard data a second time through the compositor's clipboard control
 * protocol, over a Wayland connection of its own. Create binds what is needed and ties two signals
 * to the state: a readable socket dispatches Wayland events, and a clipboard change calls offer(),
 * which announces the formats. The data moves only when a reader asks: the compositor's send event
 * hands over a pipe, and a PipeWriter fills it from the event loop. The listeners hold a raw
 * pointer to State, so State has to stay at its address until its proxies are gone.
 */
#include "platform/wayland/ClipboardMirror.h"

#include "platform/wayland/WaylandClient.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

#include <algorithm>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QClipboard>
#include <QMimeData>
#include <QObject>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

namespace {

// A reader that takes longer than this gets the pipe closed on it.
constexpr int kWriteTimeoutMs = 30000;

// Writes one answer into the pipe a reader gave, as fast as the reader takes it, without
// ever blocking the program; closes the pipe when done, on error or after the time-out.
class PipeWriter final : public QObject
{
public:
    // Takes over the descriptor and closes it in the destructor. The object deletes itself when
    // finished, and the parent deletes it earlier if the mirror goes first.
    PipeWriter(int fd, QByteArray bytes, QObject* parent)
        : QObject(parent), m_fd(fd), m_bytes(std::move(bytes)),
          m_notifier(fd, QSocketNotifier::Write, this)
    {
        ::fcntl(m_fd, F_SETFL, ::fcntl(m_fd, F_GETFL) | O_NONBLOCK);
        QObject::connect(&m_notifier, &QSocketNotifier::activated, this, [this] { writeSome(); });
        // This runs even if half the bytes are out: the destructor then closes the pipe and the
        // reader sees the end of the data.
        QTimer::singleShot(kWriteTimeoutMs, this, [this] { deleteLater(); });
        // A short answer is usually done here, without waiting for the notifier. Finishing inside
        // the constructor is allowed because deleteLater only acts once the event loop is back.
        writeSome();
    }
    ~PipeWriter() override { ::close(m_fd); }

private:
    void writeSome()
    {
        // A reader that went away must not end the program with SIGPIPE.
        struct sigaction ignore = {};
        struct sigaction old = {};
        // The signal's handling belongs to the whole process, so the old setting is kept and put
        // back right after the loop.
        ignore.sa_handler = SIG_IGN;
        ::sigaction(SIGPIPE, &ignore, &old);
        // With 100000 bytes and a pipe that holds 65536, the first pass writes 65536 and then
        // meets EAGAIN; m_done stays at 65536 and the notifier brings the remaining 34464 later.
        while (m_done < m_bytes.size()) {
            const ssize_t n =
                ::write(m_fd, m_bytes.constData() + m_done, std::size_t(m_bytes.size() - m_done));
            if (n > 0) {
                m_done += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && errno == EAGAIN)
                break;
            m_done = m_bytes.size(); // the reader is gone
        }
        ::sigaction(SIGPIPE, &old, nullptr);
        if (m_done >= m_bytes.size()) {
            // A pipe with room would go on waking the notifier until the deferred deletion. An
            // empty answer comes here at once, since 0 >= 0, and just closes the pipe.
            m_notifier.setEnabled(false);
            deleteLater();
        }
    }

    int m_fd;
    QByteArray m_bytes;
    qsizetype m_done = 0;
    QSocketNotifier m_notifier;
};

} // namespace

// The connection is declared first and so destroyed last, which also holds when Create gives up
// halfway and drops the state.
struct ClipboardMirror::State
{
    WlPtr<wl_display, wl_display_disconnect> display;
    WlPtr<wl_registry, wl_registry_destroy> registry;
    WlPtr<wl_seat, wl_seat_destroy> seat;
    WlPtr<zwlr_data_control_manager_v1, zwlr_data_control_manager_v1_destroy> manager;
    WlPtr<zwlr_data_control_device_v1, zwlr_data_control_device_v1_destroy> device;
    WlPtr<zwlr_data_control_source_v1, zwlr_data_control_source_v1_destroy> source;
    // Becomes null by itself when the clipboard deletes the data, so send() never reads a dead
    // object.
    QPointer<const QMimeData> offered; // what source stands for
    // The formats as they were announced; send() answers no others.
    QStringList formats;
    QClipboard* clipboard = nullptr;
    std::unique_ptr<QObject> owner; // the notifier, writers and connections go with it

    void offer();
    void send(const char* mimeType, int fd);
    // Runs when another program takes the clipboard or the device ends. Forgetting the data as
    // well lets offer() announce the same object again later.
    void cancelled()
    {
        source.reset();
        offered.clear();
    }
};

namespace {

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t)
{
    auto* s = static_cast<ClipboardMirror::State*>(data);
    // With several seats the first one named is kept.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !s->seat)
        s->seat.reset(
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1)));
    else if (std::strcmp(interface, zwlr_data_control_manager_v1_interface.name) == 0)
        s->manager.reset(static_cast<zwlr_data_control_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_data_control_manager_v1_interface, 1)));
}
void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

// Other programs' offers are never read: each is let go when the compositor names it.
void OnDataOffer(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1*) {}
void OnSelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    if (offer)
        zwlr_data_control_offer_v1_destroy(offer);
}
// The device is of no more use after this event. As only Create makes one, offer() returns early
// from here on and the mirroring is over.
void OnFinished(void* data, zwlr_data_control_device_v1*)
{
    auto* s = static_cast<ClipboardMirror::State*>(data);
    s->cancelled();
    s->device.reset();
}
void OnPrimarySelection(void*, zwlr_data_control_device_v1*, zwlr_data_control_offer_v1* offer)
{
    // Null means that there is no selection now, so there is nothing to let go.
    if (offer)
        zwlr_data_control_offer_v1_destroy(offer);
}
const zwlr_data_control_device_v1_listener kDeviceListener = {OnDataOffer, OnSelection, OnFinished,
                                                              OnPrimarySelection};

void OnSend(void* data, zwlr_data_control_source_v1*, const char* mimeType, int32_t fd)
{
    static_cast<ClipboardMirror::State*>(data)->send(mimeType, fd);
}
void OnCancelled(void* data, zwlr_data_control_source_v1*)
{
    static_cast<ClipboardMirror::State*>(data)->cancelled();
}
const zwlr_data_control_source_v1_listener kSourceListener = {OnSend, OnCancelled};

} // namespace

// Announces the present clipboard data, replacing the earlier source. No bytes are sent here, only
// the names of the formats.
void ClipboardMirror::State::offer()
{
    // Only what this program put there: the clipboard changing to another program's data
    // is that program's own offer.
    const QMimeData* data = clipboard->ownsClipboard() ? clipboard->mimeData() : nullptr;
    // Compares the objects, not their contents: a repeated change signal for the same data makes
    // no second source.
    if (!device || !data || data == offered)
        return;
    const QStringList now = data->formats();
    if (now.isEmpty())
        return;
    // The old source is destroyed before the new one becomes the selection. Its cancelled event
    // would otherwise reach cancelled(), which does not look at which source is meant and would
    // drop the new one.
    source.reset(zwlr_data_control_manager_v1_create_data_source(manager.get()));
    zwlr_data_control_source_v1_add_listener(source.get(), &kSourceListener, this);
    // The protocol allows formats to be added only before the source is set as the selection.
    for (const QString& format : now)
        zwlr_data_control_source_v1_offer(source.get(), format.toUtf8().constData());
    zwlr_data_control_device_v1_set_selection(device.get(), source.get());
    // Nothing waits for a reply here, so without the flush the requests could sit in the buffer
    // until something else sends them.
    wl_display_flush(display.get());
    offered = data;
    formats = now;
}

// Answers one reader. The descriptor is ours to close, so a writer is made even when there is
// nothing to write; otherwise the reader would wait for an end that never comes.
void ClipboardMirror::State::send(const char* mimeType, int fd)
{
    const QString format = QString::fromUtf8(mimeType);
    // The data may be gone with the next copy; the reader then gets an empty answer.
    QByteArray bytes;
    if (offered && formats.contains(format))
        bytes = offered->data(format);
    new PipeWriter(fd, std::move(bytes), owner.get());
}

std::unique_ptr<ClipboardMirror> ClipboardMirror::Create(QClipboard& clipboard)
{
    auto state = std::make_unique<State>();
    state->display.reset(wl_display_connect(nullptr));
    if (!state->display)
        return nullptr;
    state->registry.reset(wl_display_get_registry(state->display.get()));
    wl_registry_add_listener(state->registry.get(), &kRegistryListener, state.get());
    // The globals arrive during this round trip. Both the seat and the manager are needed to get a
    // device.
    if (wl_display_roundtrip(state->display.get()) < 0 || !state->seat || !state->manager)
        return nullptr;
    state->device.reset(
        zwlr_data_control_manager_v1_get_data_device(state->manager.get(), state->seat.get()));
    zwlr_data_control_device_v1_add_listener(state->device.get(), &kDeviceListener, state.get());
    // Takes in the device's first events before the notifier exists, and shows whether the
    // connection still works.
    if (wl_display_roundtrip(state->display.get()) < 0)
        return nullptr;

    state->clipboard = &clipboard;
    state->owner = std::make_unique<QObject>();
    // The raw pointer stays good when the unique_ptr moves into the mirror. The lambdas below have
    // owner as their context, so they are disconnected when owner goes, before the rest of the
    // state.
    State* s = state.get();
    auto* notifier = new QSocketNotifier(wl_display_get_fd(s->display.get()), QSocketNotifier::Read,
                                         s->owner.get());
    QObject::connect(notifier, &QSocketNotifier::activated, s->owner.get(),
                     [s] { DispatchWaiting(s->display.get()); });
    // Only changes are followed: what was on the clipboard before this point is not offered until
    // the next change.
    QObject::connect(&clipboard, &QClipboard::dataChanged, s->owner.get(), [s] { s->offer(); });
    return std::unique_ptr<ClipboardMirror>(new ClipboardMirror(std::move(state)));
}

ClipboardMirror::ClipboardMirror(std::unique_ptr<State> state) : m_state(std::move(state)) {}

ClipboardMirror::~ClipboardMirror()
{
    // The writers and the notifier first, then everything bound before the connection.
    m_state->owner.reset();
    // The display itself closes last, when m_state is destroyed after this body.
    m_state->source.reset();
    m_state->device.reset();
    m_state->manager.reset();
    m_state->seat.reset();
    m_state->registry.reset();
}
