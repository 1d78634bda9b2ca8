/*
 * Copies the pixels of one output from the compositor into shared memory and hands them on as an
 * upright QImage. Connect gathers the globals and the outputs' descriptions; outputs() turns these
 * into a list, and copyOutput takes an id from that list. A capture has two waits: first the
 * compositor describes the buffer it wants, then it fills the one given to it. Both run through
 * dispatchUntil, which dispatches events until a flag set by a listener is seen or time runs out.
 * Listeners write through raw pointers to State, Output and FrameState, so these must outlive
 * their proxies.
 */
#include "platform/wayland/ScreenCopy.h"

#include "platform/wayland/WaylandClient.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QTransform>

namespace {

// Limits one whole wait in dispatchUntil, not the gap between two events. A capture waits twice
// and so can take up to twice as long.
constexpr int kReplyTimeoutMs = 5000;
// Larger buffers than any real output are refused before memory is set aside for them.
constexpr std::uint32_t kMaxSide = 16384;

// One screen as its listeners describe it. They keep the object's address, so it is held by
// unique_ptr and does not move when the list grows.
struct Output
{
    // The registry's number for this output: the id callers pass to copyOutput, the key of the
    // kept buffers, and what a removal names.
    std::uint32_t globalName = 0;
    WlPtr<wl_output, wl_output_destroy> output;
    WlPtr<zxdg_output_v1, zxdg_output_v1_destroy> xdgOutput;
    QString name;
    QPoint position; // wl_output geometry, used without xdg-output
    QPoint logicalPos;
    QSize logicalSize; // empty until xdg-output tells it
    // In device pixels, before the transform is applied.
    QSize mode;
    int transform = WL_OUTPUT_TRANSFORM_NORMAL;
    int scale = 1;
};

// A shared-memory buffer the compositor copies into; unmapped and closed when destroyed.
class ShmBuffer
{
public:
    ~ShmBuffer()
    {
        // The Wayland buffer goes before the memory it describes.
        m_buffer.reset();
        if (m_data != MAP_FAILED)
            ::munmap(m_data, m_size);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ShmBuffer() = default;
    ShmBuffer(const ShmBuffer&) = delete;
    ShmBuffer& operator=(const ShmBuffer&) = delete;
    // Called once on a new object. When a step fails, the destructor cleans up what was reached,
    // since -1 and MAP_FAILED mark what was not.
    bool create(wl_shm* shm, std::uint32_t format, int width, int height, int stride)
    {
        m_format = format;
        m_width = width;
        m_height = height;
        m_stride = stride;
        // Within copyOutput's limits the largest stride is 16384 * 4 + 4096 = 69632, and 69632 *
        // 16384 = 1140850688 still fits the int that the pool takes below.
        m_size = std::size_t(stride) * std::size_t(height);
        m_fd = ::memfd_create("vellumo-screencopy", MFD_CLOEXEC);
        if (m_fd < 0 || ::ftruncate(m_fd, off_t(m_size)) != 0)
            return false;
        // Mapped in one go: page by page, the faults cost more than the copy itself.
        m_data =
            ::mmap(nullptr, m_size, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_POPULATE, m_fd, 0);
        if (m_data == MAP_FAILED)
            return false;
        wl_shm_pool* pool = wl_shm_create_pool(shm, m_fd, int(m_size));
        m_buffer.reset(wl_shm_pool_create_buffer(pool, 0, width, height, stride, format));
        // The buffer keeps the pool's memory alive on the compositor's side, so the pool is not
        // needed any longer.
        wl_shm_pool_destroy(pool);
        return m_buffer != nullptr;
    }
    wl_buffer* buffer() const { return m_buffer.get(); }
    const uchar* data() const { return static_cast<const uchar*>(m_data); }
    // All four values have to match: the compositor refuses a buffer that differs from its
    // description, and the reader would misplace the rows.
    bool fits(std::uint32_t format, int width, int height, int stride) const
    {
        return m_buffer && format == m_format && width == m_width && height == m_height &&
               stride == m_stride;
    }

private:
    std::uint32_t m_format = 0;
    int m_width = 0;
    int m_height = 0;
    int m_stride = 0;
    int m_fd = -1;
    void* m_data = MAP_FAILED;
    std::size_t m_size = 0;
    WlPtr<wl_buffer, wl_buffer_destroy> m_buffer;
};

// What the compositor has said about one capture. It lives on copyOutput's stack, and the
// listeners only set fields for the waiting code to test.
struct FrameState
{
    bool haveShm = false;
    std::uint32_t format = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t stride = 0;
    bool buffersDone = false;
    std::uint32_t flags = 0;
    bool ready = false;
    bool failed = false;
};

void OnBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride)
{
    auto* f = static_cast<FrameState*>(data);
    f->haveShm = true;
    f->format = format;
    f->width = width;
    f->height = height;
    f->stride = stride;
}
void OnFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags)
{
    static_cast<FrameState*>(data)->flags = flags;
}
void OnReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t)
{
    static_cast<FrameState*>(data)->ready = true;
}
void OnFailed(void* data, zwlr_screencopy_frame_v1*)
{
    static_cast<FrameState*>(data)->failed = true;
}
// Sent only for copies that wait for damage, which are not asked for here. The entry must still
// exist, as the listener table is called by position.
void OnDamage(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t,
              std::uint32_t)
{
}
void OnDmabuf(void*, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {}
void OnBufferDone(void* data, zwlr_screencopy_frame_v1*)
{
    static_cast<FrameState*>(data)->buffersDone = true;
}
const zwlr_screencopy_frame_v1_listener kFrameListener = {
    OnBuffer, OnFlags, OnReady, OnFailed, OnDamage, OnDmabuf, OnBufferDone,
};

// The QImage format that reads a wl_shm buffer of this format as it lies in memory.
std::optional<QImage::Format> ImageFormat(std::uint32_t shmFormat)
{
    // The names give the order within a little-endian word: XRGB lies in memory as B, G, R, X,
    // which Format_RGB32 reads, and XBGR as R, G, B, X, which is RGBX8888. Other layouts, such as
    // ten bits a channel, are turned down.
    switch (shmFormat) {
    case WL_SHM_FORMAT_XRGB8888:
    case WL_SHM_FORMAT_ARGB8888:
        return QImage::Format_RGB32;
    case WL_SHM_FORMAT_XBGR8888:
    case WL_SHM_FORMAT_ABGR8888:
        return QImage::Format_RGBX8888;
    default:
        return std::nullopt;
    }
}

} // namespace

// A picture of its own from a view of the buffer, which goes away after the copy. The
// alpha byte of an ARGB buffer says nothing about a screen: it is set opaque, as
// Format_RGB32 wants.
QImage ToRgb32(const QImage& view)
{
    // A change of format always makes new memory, so the result does not hang on the view.
    if (view.format() != QImage::Format_RGB32)
        return view.convertToFormat(QImage::Format_RGB32);
    // A null image here means that there was no memory; the caller tests for it.
    QImage image(view.size(), QImage::Format_RGB32);
    if (image.isNull())
        return image;
    for (int y = 0; y < view.height(); ++y) {
        const auto* from = reinterpret_cast<const std::uint32_t*>(view.constScanLine(y));
        auto* to = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        // For example 0x00336699 becomes 0xFF336699.
        for (int x = 0; x < view.width(); ++x)
            to[x] = from[x] | 0xFF000000u;
    }
    return image;
}

namespace {

// Turns a buffer in the output's own orientation upright.
QImage Upright(QImage image, int transform)
{
    // Values 0 to 3 are quarter turns and 4 to 7 the same turns with a flip. A transform of 5 is
    // mirrored left to right, becomes 1, and is then turned by -90 degrees.
    if (transform >= WL_OUTPUT_TRANSFORM_FLIPPED) {
        image = image.mirrored(true, false);
        transform -= WL_OUTPUT_TRANSFORM_FLIPPED;
    }
    if (transform == WL_OUTPUT_TRANSFORM_NORMAL)
        return image;
    // A 1920x1080 buffer with transform 1 comes out as 1080x1920; transformed() shifts the result
    // so that it starts at 0,0 again.
    return image.transformed(QTransform().rotate(-90.0 * transform));
}

} // namespace

// Everything that belongs to one connection. The display is declared first and so closes last,
// also when Connect fails and drops the state without the destructor below.
struct ScreenCopy::State
{
    WlPtr<wl_display, wl_display_disconnect> display;
    WlPtr<wl_registry, wl_registry_destroy> registry;
    WlPtr<wl_shm, wl_shm_destroy> shm;
    WlPtr<zxdg_output_manager_v1, zxdg_output_manager_v1_destroy> xdgOutputs;
    WlPtr<zwlr_screencopy_manager_v1, zwlr_screencopy_manager_v1_destroy> screencopy;
    std::vector<std::unique_ptr<Output>> outputs;
    // The last buffer the compositor copied into, per output: used again while the output's
    // buffer description stays the same, so that neither side maps and faults in fresh pages
    // on every capture. Dropped when idle.
    std::map<std::uint32_t, std::unique_ptr<ShmBuffer>> buffers;

    void addXdgOutput(Output& out);
    bool dispatchUntil(const std::function<bool()>& done);
};

namespace {

void OutGeometry(void* data, wl_output*, int32_t x, int32_t y, int32_t, int32_t, int32_t,
                 const char*, const char*, int32_t transform)
{
    auto* o = static_cast<Output*>(data);
    o->position = QPoint(x, y);
    // Kept to the eight known values, because Upright and outputs() calculate with it.
    o->transform = std::clamp(transform, 0, 7);
}
void OutMode(void* data, wl_output*, std::uint32_t flags, int32_t width, int32_t height, int32_t)
{
    // A compositor may list further modes the screen could use; only the current one describes its
    // pixels.
    if (flags & WL_OUTPUT_MODE_CURRENT)
        static_cast<Output*>(data)->mode = QSize(width, height);
}
void OutDone(void*, wl_output*) {}
void OutScale(void* data, wl_output*, int32_t factor)
{
    // outputs() divides by the scale, so it must not be zero.
    static_cast<Output*>(data)->scale = std::max(1, factor);
}
void OutName(void* data, wl_output*, const char* name)
{
    static_cast<Output*>(data)->name = QString::fromUtf8(name);
}
void OutDescription(void*, wl_output*, const char*) {}
const wl_output_listener kOutputListener = {OutGeometry, OutMode, OutDone,
                                            OutScale,    OutName, OutDescription};

void XdgPosition(void* data, zxdg_output_v1*, int32_t x, int32_t y)
{
    static_cast<Output*>(data)->logicalPos = QPoint(x, y);
}
void XdgSize(void* data, zxdg_output_v1*, int32_t width, int32_t height)
{
    // In the desktop's own units, which may follow a fractional scale: 3840x2160 at 1.5 is
    // 2560x1440, which the whole-number wl_output scale cannot express.
    static_cast<Output*>(data)->logicalSize = QSize(width, height);
}
void XdgDone(void*, zxdg_output_v1*) {}
void XdgName(void* data, zxdg_output_v1*, const char* name)
{
    static_cast<Output*>(data)->name = QString::fromUtf8(name);
}
void XdgDescription(void*, zxdg_output_v1*, const char*) {}
const zxdg_output_v1_listener kXdgOutputListener = {XdgPosition, XdgSize, XdgDone, XdgName,
                                                    XdgDescription};

// Binds what the capture needs as the registry names it, and also runs for a screen plugged in
// later. Each version is capped at what the listener tables here cover, since a newer one could
// send events without an entry.
void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    auto* s = static_cast<ScreenCopy::State*>(data);
    if (std::strcmp(interface, wl_output_interface.name) == 0) {
        auto out = std::make_unique<Output>();
        out->globalName = name;
        out->output.reset(static_cast<wl_output*>(
            wl_registry_bind(registry, name, &wl_output_interface, std::min(version, 4u))));
        // The listener gets the address of the Output itself, which stays the same when the
        // unique_ptr moves into the list.
        wl_output_add_listener(out->output.get(), &kOutputListener, out.get());
        // The globals come in no fixed order. An output named after the manager gets its
        // xdg-output here; those named before it get theirs when the manager arrives.
        if (s->xdgOutputs)
            s->addXdgOutput(*out);
        s->outputs.push_back(std::move(out));
    } else if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        s->shm.reset(static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1)));
    } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0) {
        s->xdgOutputs.reset(static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
            registry, name, &zxdg_output_manager_v1_interface, std::min(version, 3u))));
        for (auto& out : s->outputs)
            s->addXdgOutput(*out);
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        s->screencopy.reset(static_cast<zwlr_screencopy_manager_v1*>(wl_registry_bind(
            registry, name, &zwlr_screencopy_manager_v1_interface, std::min(version, 3u))));
    }
}
// The number may belong to any kind of global; if it is not an output's, neither line finds
// anything.
void OnGlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* s = static_cast<ScreenCopy::State*>(data);
    std::erase_if(s->outputs, [name](const auto& out) { return out->globalName == name; });
    s->buffers.erase(name);
}
const wl_registry_listener kRegistryListener = {OnGlobal, OnGlobalRemove};

} // namespace

// Needs xdgOutputs to be bound, which both callers see to. A second call for the same output does
// nothing.
void ScreenCopy::State::addXdgOutput(Output& out)
{
    if (out.xdgOutput)
        return;
    out.xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(xdgOutputs.get(), out.output.get()));
    zxdg_output_v1_add_listener(out.xdgOutput.get(), &kXdgOutputListener, &out);
}

// Dispatches events until done() holds; false when the connection fails or the compositor
// stays silent past the deadline.
bool ScreenCopy::State::dispatchUntil(const std::function<bool()>& done)
{
    wl_display* d = display.get();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kReplyTimeoutMs);
    while (!done()) {
        // Nonzero means that events are already queued. They must be dispatched first, or poll
        // would wait on the socket for something that has already been read.
        while (wl_display_prepare_read(d) != 0) {
            if (wl_display_dispatch_pending(d) < 0)
                return false;
            // The queued events may have been the ones awaited; going on to poll would then wait
            // for nothing.
            if (done())
                return true;
        }
        // Requests made before the call may still be in the buffer, and the compositor cannot
        // answer what it has not received.
        wl_display_flush(d);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        pollfd p{wl_display_get_fd(d), POLLIN, 0};
        // The time left shrinks with each round, so a compositor that keeps sending other events
        // cannot stretch the wait.
        if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0) {
            // A prepared read must be either carried out or cancelled, or other readers of this
            // display would be held up.
            wl_display_cancel_read(d);
            return false;
        }
        if (wl_display_read_events(d) < 0 || wl_display_dispatch_pending(d) < 0)
            return false;
    }
    return true;
}

// Null only when the connection fails. A compositor without screen copy still gives an object, and
// available() then tells the difference.
std::unique_ptr<ScreenCopy> ScreenCopy::Connect()
{
    auto state = std::make_unique<State>();
    state->display.reset(wl_display_connect(nullptr));
    if (!state->display)
        return nullptr;
    state->registry.reset(wl_display_get_registry(state->display.get()));
    wl_registry_add_listener(state->registry.get(), &kRegistryListener, state.get());
    // The globals, then the outputs' first descriptions.
    if (wl_display_roundtrip(state->display.get()) < 0 ||
        wl_display_roundtrip(state->display.get()) < 0)
        return nullptr;
    return std::unique_ptr<ScreenCopy>(new ScreenCopy(std::move(state)));
}

ScreenCopy::ScreenCopy(std::unique_ptr<State> state) : m_state(std::move(state)) {}

ScreenCopy::~ScreenCopy()
{
    // A moved-from object holds no state.
    if (!m_state)
        return;
    // Everything bound goes before the connection does.
    m_state->buffers.clear();
    // Each Output drops its xdg-output before the wl_output it was made from, by the order of its
    // members.
    m_state->outputs.clear();
    m_state->screencopy.reset();
    m_state->xdgOutputs.reset();
    m_state->shm.reset();
    m_state->registry.reset();
}

// Frees the mapped pages between captures; the next copyOutput finds no entry and makes a fresh
// buffer.
void ScreenCopy::releaseBuffers()
{
    m_state->buffers.clear();
}

// Screen copy alone is not enough: wl_shm provides the memory the compositor writes to.
bool ScreenCopy::available() const
{
    return m_state->screencopy && m_state->shm;
}

// Lists the screens with pixel sizes as the user sees them and rectangles in the desktop's units.
// The ids hold until the output is removed.
std::vector<WaylandOutput> ScreenCopy::outputs()
{
    // Changes arrive as events: what is waiting is read without asking the compositor.
    DispatchWaiting(m_state->display.get());
    std::vector<WaylandOutput> list;
    for (const auto& out : m_state->outputs) {
        QSize pixels = out->mode;
        // Odd transforms are the quarter turns to the side: a mode of 1920x1080 with transform 1
        // is seen as 1080x1920.
        if (out->transform % 2 == 1)
            pixels.transpose();
        WaylandOutput o;
        o.id = out->globalName;
        o.name = out->name;
        o.pixels = pixels;
        o.scale = out->scale;
        // Without xdg-output the size is worked out from the scale, so 3840x2160 at scale 2 counts
        // as 1920x1080. Size and position are both taken from the same source, so that they fit
        // together.
        const QSize size = out->logicalSize.isEmpty() ? pixels / out->scale : out->logicalSize;
        const QPoint at = out->logicalSize.isEmpty() ? out->position : out->logicalPos;
        o.logical = Rect::fromQRect(QRect(at, size));
        // An output that has not told its size yet is left out; a later call lists it once its
        // events are in.
        if (!o.logical.isEmpty())
            list.push_back(o);
    }
    return list;
}

// Calls use at most once, before returning, and only on success. The image may lie directly in the
// shared buffer, which the next capture overwrites, so whatever has to last must be copied inside
// use.
bool ScreenCopy::copyOutput(std::uint32_t id, const std::function<void(const QImage&)>& use,
                            QString* error)
{
    auto fail = [error](const QString& text) {
        if (error)
            *error = text;
        return false;
    };
    if (!available())
        return fail(QStringLiteral("The compositor offers no screen copy."));
    const auto found = std::find_if(m_state->outputs.begin(), m_state->outputs.end(),
                                    [id](const auto& out) { return out->globalName == id; });
    if (found == m_state->outputs.end())
        return fail(QStringLiteral("The screen is gone."));
    Output& out = **found;

    FrameState state;
    // Declared after state and so destroyed before it: no event can reach a FrameState that is
    // gone. The 0 asks for a picture without the pointer.
    WlPtr<zwlr_screencopy_frame_v1, zwlr_screencopy_frame_v1_destroy> frame(
        zwlr_screencopy_manager_v1_capture_output(m_state->screencopy.get(), 0, out.output.get()));
    zwlr_screencopy_frame_v1_add_listener(frame.get(), &kFrameListener, &state);
    // From version 3 on the compositor may describe several kinds of buffer and then says that the
    // list is complete; older ones describe a single one and send no end mark.
    const bool listsBuffers = zwlr_screencopy_frame_v1_get_version(frame.get()) >= 3;
    if (!m_state->dispatchUntil(
            [&] { return state.failed || (listsBuffers ? state.buffersDone : state.haveShm); }) ||
        state.failed || !state.haveShm)
        return fail(QStringLiteral("The compositor did not offer the screen's pixels."));

    const std::optional<QImage::Format> format = ImageFormat(state.format);
    if (!format)
        return fail(QStringLiteral("The screen's pixel format is not supported."));
    // The sides are tested first, so width * 4 cannot overflow in the later tests. At a width of
    // 1920 the stride must lie between 7680 and 11776 and be a multiple of 4.
    if (state.width == 0 || state.height == 0 || state.width > kMaxSide ||
        state.height > kMaxSide || state.stride < state.width * 4 ||
        state.stride > state.width * 4 + 4096 || state.stride % 4 != 0)
        return fail(QStringLiteral("The compositor described an impossible screen buffer."));

    // A reference to the map's entry, which is created empty for a new id. If making the buffer
    // fails, the empty entry stays and the next capture tries again.
    std::unique_ptr<ShmBuffer>& buffer = m_state->buffers[id];
    if (!buffer ||
        !buffer->fits(state.format, int(state.width), int(state.height), int(state.stride))) {
        // The old buffer goes first, so that two full screens are not held at the same time.
        buffer.reset();
        auto fresh = std::make_unique<ShmBuffer>();
        if (!fresh->create(m_state->shm.get(), state.format, int(state.width), int(state.height),
                           int(state.stride)))
            return fail(QStringLiteral("There is not enough memory for the screen's pixels."));
        buffer = std::move(fresh);
    }
    // A frame can be copied only once, which is why each call asks for a new frame even when the
    // buffer is kept.
    zwlr_screencopy_frame_v1_copy(frame.get(), buffer->buffer());
    if (!m_state->dispatchUntil([&] { return state.ready || state.failed; }) || !state.ready) {
        // The compositor may still write into it.
        m_state->buffers.erase(id);
        return fail(QStringLiteral("The compositor did not copy the screen."));
    }

    // Only wraps the buffer, without copying. As the data is const, Qt makes a copy of its own if
    // someone changes the image.
    const QImage view(buffer->data(), int(state.width), int(state.height), qsizetype(state.stride),
                      *format);
    const bool yInvert = state.flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
    // The usual case hands out the buffer as it lies, with no copy at all.
    if (!yInvert && out.transform == WL_OUTPUT_TRANSFORM_NORMAL) {
        use(view);
        return true;
    }
    // Rows stored bottom up are put right first, then the output's transform is undone. A lack of
    // memory in either step shows as a null image.
    QImage upright = Upright(view.mirrored(false, yInvert), out.transform);
    if (upright.isNull())
        return fail(QStringLiteral("There is not enough memory for the screen's pixels."));
    use(upright);
    return true;
}

// For callers that want to keep the picture: the view is turned into an independent Format_RGB32
// image while it is still valid.
QImage ScreenCopy::copyOutput(std::uint32_t id, QString* error)
{
    QImage image;
    const bool copied = copyOutput(
        id, [&image](const QImage& view) { image = ToRgb32(view); }, error);
    // The copy itself went well here, so the other overload set no error; only the memory for the
    // lasting image was lacking.
    if (copied && image.isNull() && error)
        *error = QStringLiteral("There is not enough memory for the screen's pixels.");
    return image;
}
