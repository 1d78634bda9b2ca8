#include "platform/x11/X11WindowSystem.h"

#include "platform/a11y/AtspiControlLocator.h"
#include "platform/x11/PixelConvert.h"
#include "platform/x11/ShmSegment.h"
#include "platform/x11/X11Backdrops.h"
#include "platform/x11/X11ClipboardServer.h"
#include "platform/x11/X11InputGrab.h"
#include "platform/x11/X11Strips.h"
#include "platform/x11/X11WindowCanvas.h"
#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSysInfo>
#include <QThreadPool>
#include <QTimer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

// Error policy: every request about a window may fail because the window vanished
// (BadWindow, BadMatch, BadDrawable). Such requests are made with a reply or checked, the
// error is freed and the answer is empty; the X error never reaches a default handler.
// Requests on the root window or our own resources fail only on a broken connection, which
// also gives empty answers.

namespace {

template <class ReplyFn, class Cookie>
auto Fetch(xcb_connection_t* c, ReplyFn replyFn, Cookie cookie)
{
    xcb_generic_error_t* error = nullptr;
    auto* reply = replyFn(c, cookie, &error);
    std::free(error);
    return Reply<std::remove_pointer_t<decltype(reply)>>(reply);
}

bool Succeeded(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    Reply<xcb_generic_error_t> error(xcb_request_check(c, cookie));
    return !error;
}

void DropPendingEvents(xcb_connection_t* c)
{
    while (Reply<xcb_generic_event_t>(xcb_poll_for_event(c)))
        ;
}

// The next event of the connection, or none once deadline passes; sleeps in poll().
xcb_generic_event_t* NextEvent(xcb_connection_t* c, std::chrono::steady_clock::time_point deadline)
{
    for (;;) {
        if (xcb_generic_event_t* event = xcb_poll_for_event(c))
            return event;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || xcb_connection_has_error(c))
            return nullptr;
        pollfd fd{xcb_get_file_descriptor(c), POLLIN, 0};
        if (poll(&fd, 1, int(left.count()) + 1) < 0 && errno != EINTR)
            return nullptr;
    }
}

enum Atom : std::size_t
{
    NetActiveWindow,
    NetClientListStacking,
    NetFrameExtents,
    GtkFrameExtents,
    WmState,
    NetWmState,
    NetWmStateMaximizedVert,
    NetWmStateMaximizedHorz,
    NetWmStateHidden,
    NetWmStateSkipTaskbar,
    NetWmWindowType,
    TypeDesktop,
    TypeDock,
    TypeToolbar,
    TypeMenu,
    TypeUtility,
    TypeSplash,
    TypeDialog,
    TypeDropdownMenu,
    TypePopupMenu,
    TypeTooltip,
    TypeNotification,
    TypeCombo,
    TypeDnd,
    TypeNormal,
    NetWmPid,
    WmClientMachine,
    NetWmName,
    Utf8String,
    NetWorkarea,
    NetCurrentDesktop,
    WmProtocols,
    NetWmPing,
    AtSpiBus,
    NetWmCmScreen,
    AtomCount
};

constexpr std::array<const char*, AtomCount - 1> kAtomNames = {
    "_NET_ACTIVE_WINDOW",
    "_NET_CLIENT_LIST_STACKING",
    "_NET_FRAME_EXTENTS",
    "_GTK_FRAME_EXTENTS",
    "WM_STATE",
    "_NET_WM_STATE",
    "_NET_WM_STATE_MAXIMIZED_VERT",
    "_NET_WM_STATE_MAXIMIZED_HORZ",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_SKIP_TASKBAR",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_DESKTOP",
    "_NET_WM_WINDOW_TYPE_DOCK",
    "_NET_WM_WINDOW_TYPE_TOOLBAR",
    "_NET_WM_WINDOW_TYPE_MENU",
    "_NET_WM_WINDOW_TYPE_UTILITY",
    "_NET_WM_WINDOW_TYPE_SPLASH",
    "_NET_WM_WINDOW_TYPE_DIALOG",
    "_NET_WM_WINDOW_TYPE_DROPDOWN_MENU",
    "_NET_WM_WINDOW_TYPE_POPUP_MENU",
    "_NET_WM_WINDOW_TYPE_TOOLTIP",
    "_NET_WM_WINDOW_TYPE_NOTIFICATION",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_WINDOW_TYPE_DND",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_PID",
    "WM_CLIENT_MACHINE",
    "_NET_WM_NAME",
    "UTF8_STRING",
    "_NET_WORKAREA",
    "_NET_CURRENT_DESKTOP",
    "WM_PROTOCOLS",
    "_NET_WM_PING",
    "AT_SPI_BUS",
};

const xcb_screen_t* ScreenOf(xcb_connection_t* c, int screenNumber)
{
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    return it.data;
}

// How far beyond a window a compositor's shadow may reach. Compositors do not publish
// their shadow settings; the copy is trimmed afterwards to where the shadow really shows.
constexpr int kShadowReach = 24;
// A grab through the socket at least this large has a shared segment made for the next.
constexpr std::size_t kShmAfterBytes = std::size_t(4) << 20;
// ... written through from this long after that grab.
constexpr auto kShmAfterGrabStart = std::chrono::milliseconds(60);
// The spare picture block for the next grab of a burst is made this long after a grab.
constexpr int kReserveAfterMs = 150;
// A backdrop that has not shown after this long is copied as it is.
constexpr auto kBackdropShowLimit = std::chrono::milliseconds(300);
constexpr auto kBackdropPoll = std::chrono::milliseconds(4);
// How long a window that we redirected gets to repaint what other windows covered.
constexpr auto kRepaintLimit = std::chrono::milliseconds(300);
constexpr auto kRepaintPoll = std::chrono::milliseconds(15);

// Maps the pixels of a screen grab of that size ahead, on a worker.
void ReserveSnapshotBuffer(QSize size)
{
    QThreadPool::globalInstance()->start(
        [size] { Bitmap32::ReserveBuffer(size.width(), size.height(), Bitmap32::Format24); });
}

bool SamePixelsSize(const Bitmap32& a, const Bitmap32& b)
{
    return !a.IsEmpty() && !b.IsEmpty() && a.width() == b.width() && a.height() == b.height() &&
           a.format() == b.format();
}

bool SamePixels(const Bitmap32& a, const Bitmap32& b)
{
    return SamePixelsSize(a, b) &&
           std::memcmp(a.bits(), b.bits(), std::size_t(a.stride()) * std::size_t(a.height())) == 0;
}

// Copies the pixels of source outside keep into target (Format24 pictures of one size).
void CopyOutside(const Bitmap32& source, Bitmap32& target, const QRegion& keep)
{
    if (!SamePixelsSize(source, target))
        return;
    const QRegion outside = QRegion(0, 0, target.width(), target.height()).subtracted(keep);
    for (const QRect& r : outside)
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(target.scanLine(y) + std::size_t(r.left()) * 3,
                        source.scanLine(y) + std::size_t(r.left()) * 3, std::size_t(r.width()) * 3);
}

class X11WindowSystem final : public WindowSystem
{
public:
    X11WindowSystem(xcb_connection_t* c, int screenNumber, ScreenGrabMethod method);

    WindowId activeWindow() override;
    std::vector<WindowId> topLevelWindows() override;
    std::vector<WindowId> children(WindowId window) override;
    WindowId parent(WindowId window) override;
    std::optional<Rect> windowRect(WindowId window) override;
    std::optional<Rect> clientRect(WindowId window) override;
    std::optional<Margins> clientFrameExtents(WindowId window) override;
    std::optional<QRegion> shapeRegion(WindowId window) override;
    std::optional<WindowStyle> style(WindowId window) override;
    WindowType windowType(WindowId window) override;
    WindowId owner(WindowId window) override;
    std::optional<std::uint32_t> processId(WindowId window) override;
    std::uint32_t ownProcessId() override { return std::uint32_t(getpid()); }
    QString windowClass(WindowId window) override;
    QString title(WindowId window) override;
    QString programName(WindowId window) override;
    std::vector<Monitor> monitors() override;
    Rect virtualScreen() override;
    std::optional<Rect> workArea() override;
    bool compositorRunning() override;
    PointerState pointer() override;
    bool movePointer(QPoint position) override;
    std::unique_ptr<InputGrab> grabInput(WindowId window, QString* error) override
    {
        return grabInputOnQtConnection(window, error);
    }
    CursorState cursor() override;
    bool grabScreen(const Rect& rect, Bitmap32& target) override;
    std::optional<QRgb> screenPixel(QPoint position) override;
    std::optional<Margins> compositorShadowReach() override;
    bool backdropAvailable() override { return m_backdrops.available(); }
    bool grabOverBackdrop(BackdropColor color, WindowId below, const Rect& backdropRect,
                          const std::optional<QRegion>& region, const Rect& captureRect,
                          Bitmap32& target) override;
    std::optional<WindowPixels> windowPixels(WindowId window, bool onlyOwnAlpha) override;
    bool grabScreenImage(const Rect& rect, QImage& target) override;
    bool responds(WindowId window, int timeoutMs) override;
    bool activate(WindowId window) override;
    bool waitUntilHidden(WindowId window, int timeoutMs) override;
    void releaseIdleResources() override { m_shm.release(); }
    void prepareScreenGrab() override;
    std::unique_ptr<ControlLocator> controlLocator() override;
    std::unique_ptr<WindowCanvas> windowCanvas(WindowId window) override
    {
        return createWindowCanvasOnQtConnection(window);
    }

private:
    xcb_connection_t* c() const { return m_connection.get(); }
    // Format-32 items of a property of the given type; none when missing, of another type
    // or format, or when the window is gone.
    std::optional<std::vector<std::uint32_t>>
    cardinals(xcb_window_t w, xcb_atom_t property, xcb_atom_t type, std::uint32_t maxItems = 64);
    // Format-8 bytes of a property and its type; none when missing or of another format.
    std::optional<std::pair<QByteArray, xcb_atom_t>> bytes(xcb_window_t w, xcb_atom_t property);
    bool hasWmState(xcb_window_t w);
    std::optional<xcb_window_t> parentOf(xcb_window_t w);
    // The root's child that holds w: the window manager's frame of a managed window.
    std::optional<xcb_window_t> frameOf(xcb_window_t w);
    // The window whose rectangle stands for w: its frame when managed, else itself.
    std::optional<xcb_window_t> outerOf(xcb_window_t w);
    std::optional<Rect> outerRect(xcb_window_t w);
    std::optional<QRegion> boundingShape(xcb_window_t w);
    std::vector<xcb_atom_t> atomList(xcb_window_t w, Atom property);
    // One screen pixel as 0xRRGGBB.
    std::optional<std::uint32_t> pixelAt(QPoint point);
    // The pixels of a window's off-screen image: ARGB32 straight alpha; null when unreadable.
    QImage readPixmap(xcb_pixmap_t pixmap, int width, int height, int depth);
    // Reads area into target, converted to 24 bits or (xrgb) kept as 32-bit pixels.
    bool grabInto(const Rect& area, std::uint8_t* target, std::size_t targetStride, bool xrgb);

    XcbConnection m_connection;
    xcb_window_t m_root = 0;
    std::array<xcb_atom_t, AtomCount> m_atoms{};
    bool m_hasShape = false;
    bool m_hasXfixes = false;
    bool m_hasRandr = false;
    bool m_useShm = false;
    bool m_shmAfterGrab = false;
    bool m_burstStarted = false; // the last grab went through the socket and made a segment
    bool m_useGetImage = false;
    bool m_pixelsSupported = false;
    bool m_hasComposite = false;
    ShmSegment m_shm;
    X11Backdrops m_backdrops;
    // The last copy over the white backdrop: the screen as it was for the black one that
    // follows.
    Bitmap32 m_lastBackdropCopy;
    Rect m_lastBackdropRect;
    Bitmap32 m_backdropScratch;
    // Pictures on the clipboard are served off the interface thread; null off Qt's X11.
    std::unique_ptr<X11ClipboardServer> m_clipboardServer = X11ClipboardServer::Create();
};

X11WindowSystem::X11WindowSystem(xcb_connection_t* connection, int screenNumber,
                                 ScreenGrabMethod method)
    : m_connection(connection), m_shm(connection),
      m_backdrops(connection, ScreenOf(connection, screenNumber))
{
    const xcb_setup_t* setup = xcb_get_setup(c());
    const xcb_screen_t* screen = ScreenOf(connection, screenNumber);
    m_root = screen->root;

    // The pixel conversion knows one layout: 32 bits per pixel, little-endian, 8-bit R, G, B.
    bool thirtyTwoBits = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
        if (f.data->depth == screen->root_depth)
            thirtyTwoBits = f.data->bits_per_pixel == 32;
    bool rgbMasks = false;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d))
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->visual_id == screen->root_visual)
                rgbMasks = v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                           v.data->blue_mask == 0xFF;
    m_pixelsSupported =
        thirtyTwoBits && rgbMasks && setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;

    std::array<xcb_intern_atom_cookie_t, AtomCount> cookies{};
    for (std::size_t i = 0; i < kAtomNames.size(); ++i)
        cookies[i] =
            xcb_intern_atom(c(), 0, std::uint16_t(std::strlen(kAtomNames[i])), kAtomNames[i]);
    const QByteArray cm = "_NET_WM_CM_S" + QByteArray::number(screenNumber);
    cookies[NetWmCmScreen] = xcb_intern_atom(c(), 0, std::uint16_t(cm.size()), cm.constData());
    for (std::size_t i = 0; i < AtomCount; ++i) {
        auto reply = Fetch(c(), xcb_intern_atom_reply, cookies[i]);
        m_atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    m_hasShape = xcb_get_extension_data(c(), &xcb_shape_id)->present;
    if (xcb_get_extension_data(c(), &xcb_xfixes_id)->present)
        m_hasXfixes =
            bool(Fetch(c(), xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c(), 4, 0)));
    if (xcb_get_extension_data(c(), &xcb_randr_id)->present) {
        auto version =
            Fetch(c(), xcb_randr_query_version_reply, xcb_randr_query_version(c(), 1, 5));
        m_hasRandr = version && (version->major_version > 1 || version->minor_version >= 5);
    }
    const bool shmPresent = xcb_get_extension_data(c(), &xcb_shm_id)->present &&
                            Fetch(c(), xcb_shm_query_version_reply, xcb_shm_query_version(c()));
    // Unless asked for, a segment is made only after a large grab through the socket and
    // used by the grabs that follow until the program idles.
    m_useShm = shmPresent && method == ScreenGrabMethod::SharedMemory;
    m_shmAfterGrab = shmPresent && method == ScreenGrabMethod::Auto;
    m_useGetImage = method != ScreenGrabMethod::SharedMemory;
    if (xcb_get_extension_data(c(), &xcb_composite_id)->present) {
        auto version =
            Fetch(c(), xcb_composite_query_version_reply, xcb_composite_query_version(c(), 0, 4));
        m_hasComposite = version && (version->major_version > 0 || version->minor_version >= 2);
    }
}

std::optional<std::vector<std::uint32_t>> X11WindowSystem::cardinals(xcb_window_t w,
                                                                     xcb_atom_t property,
                                                                     xcb_atom_t type,
                                                                     std::uint32_t maxItems)
{
    if (w == 0 || property == XCB_ATOM_NONE)
        return std::nullopt;
    auto reply = Fetch(c(), xcb_get_property_reply,
                       xcb_get_property(c(), 0, w, property, type, 0, maxItems));
    if (!reply || reply->type != type || reply->format != 32)
        return std::nullopt;
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::vector<std::uint32_t>(data, data + count);
}

std::optional<std::pair<QByteArray, xcb_atom_t>> X11WindowSystem::bytes(xcb_window_t w,
                                                                        xcb_atom_t property)
{
    if (w == 0 || property == XCB_ATOM_NONE)
        return std::nullopt;
    auto reply = Fetch(c(), xcb_get_property_reply,
                       xcb_get_property(c(), 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 4096));
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 8)
        return std::nullopt;
    const char* data = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::make_pair(QByteArray(data, xcb_get_property_value_length(reply.get())),
                          reply->type);
}

bool X11WindowSystem::hasWmState(xcb_window_t w)
{
    auto reply =
        Fetch(c(), xcb_get_property_reply,
              xcb_get_property(c(), 0, w, m_atoms[WmState], XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
    return reply && reply->type != XCB_ATOM_NONE;
}

std::optional<xcb_window_t> X11WindowSystem::parentOf(xcb_window_t w)
{
    if (w == 0)
        return std::nullopt;
    auto reply = Fetch(c(), xcb_query_tree_reply, xcb_query_tree(c(), w));
    if (!reply)
        return std::nullopt;
    return reply->parent;
}

std::optional<xcb_window_t> X11WindowSystem::frameOf(xcb_window_t w)
{
    for (int depth = 0; depth < 32; ++depth) {
        const std::optional<xcb_window_t> up = parentOf(w);
        if (!up || *up == 0)
            return std::nullopt;
        if (*up == m_root)
            return w;
        w = *up;
    }
    return std::nullopt;
}

std::optional<xcb_window_t> X11WindowSystem::outerOf(xcb_window_t w)
{
    if (w == 0 || w == m_root)
        return std::nullopt;
    return hasWmState(w) ? frameOf(w) : std::optional<xcb_window_t>(w);
}

std::optional<Rect> X11WindowSystem::outerRect(xcb_window_t w)
{
    auto geometry = Fetch(c(), xcb_get_geometry_reply, xcb_get_geometry(c(), w));
    auto origin = Fetch(c(), xcb_translate_coordinates_reply,
                        xcb_translate_coordinates(c(), w, m_root, 0, 0));
    if (!geometry || !origin)
        return std::nullopt;
    const int border = geometry->border_width;
    return Rect(origin->dst_x - border, origin->dst_y - border,
                origin->dst_x + geometry->width + border,
                origin->dst_y + geometry->height + border);
}

WindowId X11WindowSystem::activeWindow()
{
    const auto active = cardinals(m_root, m_atoms[NetActiveWindow], XCB_ATOM_WINDOW, 1);
    if (!active || active->empty() || active->front() == m_root)
        return NoWindow;
    return active->front();
}

std::vector<WindowId> X11WindowSystem::topLevelWindows()
{
    auto tree = Fetch(c(), xcb_query_tree_reply, xcb_query_tree(c(), m_root));
    if (!tree)
        return {};
    const xcb_window_t* rootChildren = xcb_query_tree_children(tree.get());
    const int count = xcb_query_tree_children_length(tree.get());

    // Managed clients are listed by the window manager; map each one's frame back to it.
    std::vector<std::pair<xcb_window_t, xcb_window_t>> frameToClient;
    const auto clients = cardinals(m_root, m_atoms[NetClientListStacking], XCB_ATOM_WINDOW, 65536)
                             .value_or(std::vector<std::uint32_t>{});
    for (std::uint32_t client : clients)
        if (const std::optional<xcb_window_t> frame = frameOf(client))
            frameToClient.emplace_back(*frame, client);

    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    cookies.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i)
        cookies.push_back(xcb_get_window_attributes(c(), rootChildren[i]));

    std::vector<WindowId> result;
    for (int i = count - 1; i >= 0; --i) {
        auto attributes = Fetch(c(), xcb_get_window_attributes_reply, cookies[std::size_t(i)]);
        const xcb_window_t child = rootChildren[i];
        const auto managed = std::find_if(frameToClient.begin(), frameToClient.end(),
                                          [&](const auto& fc) { return fc.first == child; });
        if (managed != frameToClient.end()) {
            result.push_back(managed->second);
            continue;
        }
        if (!attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT ||
            attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            continue;
        // Pop-ups bypass the window manager; without one, every mapped window counts.
        if (attributes->override_redirect || clients.empty())
            result.push_back(child);
    }
    return result;
}

std::vector<WindowId> X11WindowSystem::children(WindowId window)
{
    if (window == 0)
        return {};
    auto tree = Fetch(c(), xcb_query_tree_reply, xcb_query_tree(c(), window));
    if (!tree)
        return {};
    const xcb_window_t* ids = xcb_query_tree_children(tree.get());
    std::vector<WindowId> result(ids, ids + xcb_query_tree_children_length(tree.get()));
    std::reverse(result.begin(), result.end()); // the server lists bottom first
    return result;
}

WindowId X11WindowSystem::parent(WindowId window)
{
    if (window == 0 || hasWmState(window))
        return NoWindow;
    const std::optional<xcb_window_t> up = parentOf(window);
    return up && *up != m_root ? *up : NoWindow;
}

std::unique_ptr<ControlLocator> X11WindowSystem::controlLocator()
{
    // The accessibility bus's launcher names the bus on the root window; without the
    // property the locator asks the session bus.
    QString address;
    if (const auto property = bytes(m_root, m_atoms[AtSpiBus]))
        address = QString::fromUtf8(property->first.split('\0').front());
    return std::make_unique<AtspiControlLocator>(address);
}

std::optional<Rect> X11WindowSystem::windowRect(WindowId window)
{
    const std::optional<xcb_window_t> outer = outerOf(window);
    return outer ? outerRect(*outer) : std::nullopt;
}

std::optional<Rect> X11WindowSystem::clientRect(WindowId window)
{
    if (window == 0)
        return std::nullopt;
    auto geometry = Fetch(c(), xcb_get_geometry_reply, xcb_get_geometry(c(), window));
    auto origin = Fetch(c(), xcb_translate_coordinates_reply,
                        xcb_translate_coordinates(c(), window, m_root, 0, 0));
    if (!geometry || !origin)
        return std::nullopt;
    return Rect(origin->dst_x, origin->dst_y, origin->dst_x + geometry->width,
                origin->dst_y + geometry->height);
}

std::optional<Margins> X11WindowSystem::clientFrameExtents(WindowId window)
{
    const auto extents = cardinals(window, m_atoms[GtkFrameExtents], XCB_ATOM_CARDINAL, 4);
    if (!extents || extents->size() != 4)
        return std::nullopt;
    // The property lists left, right, top, bottom. Any client may set it: values beyond
    // X's 16-bit coordinates are nonsense and would overflow the rectangle arithmetic.
    const auto& e = *extents;
    if (std::any_of(e.begin(), e.end(), [](std::uint32_t v) { return v > 0x7FFF; }))
        return std::nullopt;
    return Margins{int(e[0]), int(e[2]), int(e[1]), int(e[3])};
}

std::optional<QRegion> X11WindowSystem::boundingShape(xcb_window_t w)
{
    auto extents = Fetch(c(), xcb_shape_query_extents_reply, xcb_shape_query_extents(c(), w));
    if (!extents || !extents->bounding_shaped)
        return std::nullopt;
    auto rects = Fetch(c(), xcb_shape_get_rectangles_reply,
                       xcb_shape_get_rectangles(c(), w, XCB_SHAPE_SK_BOUNDING));
    if (!rects)
        return std::nullopt;
    QRegion region;
    const xcb_rectangle_t* r = xcb_shape_get_rectangles_rectangles(rects.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(rects.get()); ++i)
        region += QRect(r[i].x, r[i].y, r[i].width, r[i].height);
    return region;
}

std::optional<QRegion> X11WindowSystem::shapeRegion(WindowId window)
{
    if (!m_hasShape)
        return std::nullopt;
    const std::optional<xcb_window_t> outer = outerOf(window);
    const std::optional<Rect> rect = outer ? outerRect(*outer) : std::nullopt;
    if (!rect)
        return std::nullopt;
    // Shapes are relative to the inside of a window's border; ours to its outer corner.
    std::optional<QRegion> shape;
    if (std::optional<QRegion> own = boundingShape(*outer)) {
        const std::optional<Rect> inside = clientRect(*outer);
        if (inside)
            shape = own->translated(inside->left - rect->left, inside->top - rect->top);
    } else if (*outer != window) {
        const std::optional<Rect> inside = clientRect(window);
        std::optional<QRegion> client = boundingShape(window);
        if (client && inside)
            shape = client->translated(inside->left - rect->left, inside->top - rect->top);
    }
    if (!shape || *shape == QRegion(0, 0, rect->width(), rect->height()))
        return std::nullopt;
    return shape;
}

std::vector<xcb_atom_t> X11WindowSystem::atomList(xcb_window_t w, Atom property)
{
    return cardinals(w, m_atoms[property], XCB_ATOM_ATOM).value_or(std::vector<std::uint32_t>{});
}

WindowType X11WindowSystem::windowType(WindowId window)
{
    static constexpr std::pair<Atom, WindowType> kTypes[] = {
        {TypeNormal, WindowType::Normal},      {TypeDesktop, WindowType::Desktop},
        {TypeDock, WindowType::Dock},          {TypeMenu, WindowType::Menu},
        {TypeDropdownMenu, WindowType::Menu},  {TypePopupMenu, WindowType::Menu},
        {TypeCombo, WindowType::Combo},        {TypeDialog, WindowType::Dialog},
        {TypeUtility, WindowType::Utility},    {TypeToolbar, WindowType::Toolbar},
        {TypeSplash, WindowType::Other},       {TypeTooltip, WindowType::Other},
        {TypeNotification, WindowType::Other}, {TypeDnd, WindowType::Other},
    };
    // The first type this list knows wins, as the property is ordered by preference.
    for (xcb_atom_t type : atomList(window, NetWmWindowType))
        for (const auto& [atom, known] : kTypes)
            if (type == m_atoms[atom])
                return known;
    // Untyped transient windows are dialogs by convention.
    return owner(window) != NoWindow && hasWmState(window) ? WindowType::Dialog
                                                           : WindowType::Normal;
}

std::optional<WindowStyle> X11WindowSystem::style(WindowId window)
{
    const std::optional<xcb_window_t> outer = outerOf(window);
    if (!outer)
        return std::nullopt;
    auto attributes =
        Fetch(c(), xcb_get_window_attributes_reply, xcb_get_window_attributes(c(), *outer));
    const std::optional<xcb_window_t> up = parentOf(*outer);
    if (!attributes || !up)
        return std::nullopt;

    WindowStyle style;
    style.visible = attributes->map_state == XCB_MAP_STATE_VIEWABLE;
    style.child = *up != m_root;
    if (style.child)
        return style;

    const bool popup = attributes->override_redirect;
    const std::vector<xcb_atom_t> states = atomList(window, NetWmState);
    const auto has = [&](Atom a) {
        return std::find(states.begin(), states.end(), m_atoms[a]) != states.end();
    };
    style.minimized = has(NetWmStateHidden);
    style.maximized = has(NetWmStateMaximizedVert) && has(NetWmStateMaximizedHorz);
    style.toolWindow = has(NetWmStateSkipTaskbar);

    const WindowType type = windowType(window);
    if (popup ||
        (type != WindowType::Normal && type != WindowType::Dialog && type != WindowType::Desktop))
        style.toolWindow = true;

    if (!popup) {
        const auto extents = cardinals(window, m_atoms[NetFrameExtents], XCB_ATOM_CARDINAL, 4);
        const bool decorated = extents && std::any_of(extents->begin(), extents->end(),
                                                      [](std::uint32_t v) { return v > 0; });
        style.framed = decorated || clientFrameExtents(window).has_value();
    }
    if (style.framed) {
        // WM_SIZE_HINTS: flags, x, y, width, height, min w/h, max w/h, ...
        const auto hints = cardinals(window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 18);
        constexpr std::uint32_t minSize = 1u << 4, maxSize = 1u << 5;
        const bool fixed = hints && hints->size() >= 9 && ((*hints)[0] & minSize) &&
                           ((*hints)[0] & maxSize) && (*hints)[5] == (*hints)[7] &&
                           (*hints)[6] == (*hints)[8];
        style.resizable = !fixed;
    }
    return style;
}

WindowId X11WindowSystem::owner(WindowId window)
{
    const auto owner = cardinals(window, XCB_ATOM_WM_TRANSIENT_FOR, XCB_ATOM_WINDOW, 1);
    if (!owner || owner->empty() || owner->front() == m_root || owner->front() == window)
        return NoWindow;
    return owner->front();
}

std::optional<std::uint32_t> X11WindowSystem::processId(WindowId window)
{
    const auto pid = cardinals(window, m_atoms[NetWmPid], XCB_ATOM_CARDINAL, 1);
    if (!pid || pid->empty() || pid->front() == 0)
        return std::nullopt;
    // A process id means nothing on another machine.
    if (const auto machine = bytes(window, m_atoms[WmClientMachine])) {
        const QByteArray name = machine->first.split('\0').front();
        if (!name.isEmpty() && name != QSysInfo::machineHostName().toLocal8Bit())
            return std::nullopt;
    }
    return pid->front();
}

QString X11WindowSystem::windowClass(WindowId window)
{
    const auto value = bytes(window, XCB_ATOM_WM_CLASS);
    if (!value)
        return {};
    const QList<QByteArray> parts = value->first.split('\0'); // instance, class
    return parts.size() >= 2 ? QString::fromLocal8Bit(parts[1]) : QString();
}

QString X11WindowSystem::title(WindowId window)
{
    if (const auto name = bytes(window, m_atoms[NetWmName]);
        name && name->second == m_atoms[Utf8String])
        return QString::fromUtf8(name->first);
    const auto name = bytes(window, XCB_ATOM_WM_NAME);
    if (!name)
        return {};
    return name->second == m_atoms[Utf8String] ? QString::fromUtf8(name->first)
                                               : QString::fromLatin1(name->first);
}

std::vector<Monitor> X11WindowSystem::monitors()
{
    if (!m_hasRandr)
        return {};
    auto reply = Fetch(c(), xcb_randr_get_monitors_reply, xcb_randr_get_monitors(c(), m_root, 1));
    if (!reply)
        return {};
    std::vector<Monitor> result;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        const xcb_randr_monitor_info_t* m = it.data;
        result.push_back({Rect(m->x, m->y, m->x + m->width, m->y + m->height), m->primary != 0});
    }
    return result;
}

Rect X11WindowSystem::virtualScreen()
{
    auto geometry = Fetch(c(), xcb_get_geometry_reply, xcb_get_geometry(c(), m_root));
    return geometry ? Rect(0, 0, geometry->width, geometry->height) : Rect();
}

std::optional<Rect> X11WindowSystem::workArea()
{
    const auto areas = cardinals(m_root, m_atoms[NetWorkarea], XCB_ATOM_CARDINAL, 4 * 64);
    if (!areas || areas->size() < 4)
        return std::nullopt;
    const auto desktop = cardinals(m_root, m_atoms[NetCurrentDesktop], XCB_ATOM_CARDINAL, 1);
    std::size_t index = desktop && !desktop->empty() ? desktop->front() : 0;
    if (index * 4 + 4 > areas->size())
        index = 0;
    const auto* a = areas->data() + index * 4;
    return Rect(int(a[0]), int(a[1]), int(a[0] + a[2]), int(a[1] + a[3]));
}

bool X11WindowSystem::compositorRunning()
{
    if (m_atoms[NetWmCmScreen] == XCB_ATOM_NONE)
        return false;
    auto owner = Fetch(c(), xcb_get_selection_owner_reply,
                       xcb_get_selection_owner(c(), m_atoms[NetWmCmScreen]));
    return owner && owner->owner != 0;
}

PointerState X11WindowSystem::pointer()
{
    auto reply = Fetch(c(), xcb_query_pointer_reply, xcb_query_pointer(c(), m_root));
    if (!reply)
        return {};
    return {QPoint(reply->root_x, reply->root_y), (reply->mask & XCB_MOD_MASK_CONTROL) != 0};
}

bool X11WindowSystem::movePointer(QPoint position)
{
    return Succeeded(c(), xcb_warp_pointer_checked(c(), XCB_NONE, m_root, 0, 0, 0, 0,
                                                   std::int16_t(position.x()),
                                                   std::int16_t(position.y())));
}

QString X11WindowSystem::programName(WindowId window)
{
    const std::optional<std::uint32_t> pid = processId(window);
    if (!pid)
        return {};
    const QString proc = QStringLiteral("/proc/%1/").arg(*pid);
    const QString exe = QFileInfo(proc + QStringLiteral("exe")).symLinkTarget();
    if (!exe.isEmpty())
        return QFileInfo(exe).fileName();
    // Another user's process hides its program file but not its name.
    QFile comm(proc + QStringLiteral("comm"));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.read(256)).trimmed();
}

CursorState X11WindowSystem::cursor()
{
    if (!m_hasXfixes)
        return {};
    auto reply = Fetch(c(), xcb_xfixes_get_cursor_image_reply, xcb_xfixes_get_cursor_image(c()));
    if (!reply)
        return {};
    CursorState state;
    state.position = QPoint(reply->x, reply->y);
    state.hotSpot = QPoint(reply->xhot, reply->yhot);
    const int count = xcb_xfixes_get_cursor_image_cursor_image_length(reply.get());
    if (reply->width == 0 || reply->height == 0 || count < reply->width * reply->height)
        return state;
    QImage image(reply->width, reply->height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return state;
    const std::uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(reply.get());
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(image.scanLine(y), pixels + std::size_t(y) * reply->width,
                    std::size_t(reply->width) * 4);
    state.image = std::move(image);
    state.showing = true;
    return state;
}

bool X11WindowSystem::grabInto(const Rect& area, std::uint8_t* target, std::size_t targetStride,
                               bool xrgb)
{
    const std::size_t sourceStride = std::size_t(area.width()) * 4;
    const std::size_t size = sourceStride * std::size_t(area.height());
    // Rows of the server's picture into the target, from the target row `y` on.
    const auto convert = [&](const std::uint8_t* source, int y, int height) {
        std::uint8_t* line = target + targetStride * std::size_t(y);
        if (xrgb)
            CopyXrgbOpaque(source, sourceStride, line, targetStride, area.width(), height);
        else
            ConvertXrgbTo24(source, sourceStride, line, targetStride, area.width(), height);
    };
    // A server that refuses the shared segment (a remote display) keeps refusing it.
    if (m_useShm && !m_shm.ensure(size))
        m_useShm = false;
    if (m_useShm || (m_shmAfterGrab && m_shm.ready(size))) {
        auto reply =
            Fetch(c(), xcb_shm_get_image_reply,
                  xcb_shm_get_image(c(), m_root, std::int16_t(area.left), std::int16_t(area.top),
                                    std::uint16_t(area.width()), std::uint16_t(area.height()), ~0u,
                                    XCB_IMAGE_FORMAT_Z_PIXMAP, m_shm.seg(), 0));
        if (reply && reply->size >= size) {
            convert(m_shm.data(), 0, area.height());
            return true;
        }
    }
    if (!m_useGetImage || !ReadInStrips(c(), m_root, area.toQRect(), convert))
        return false;
    // Small reads (a pixel, a window corner) are quick through the socket either way.
    if (m_shmAfterGrab && size >= kShmAfterBytes) {
        const Rect screen = virtualScreen();
        // The grab is followed by the window being shown and painted: that goes first.
        m_shm.prepare(m_root, QSize(screen.width(), screen.height()), kShmAfterGrabStart);
        m_burstStarted = true;
    }
    return true;
}

void X11WindowSystem::prepareScreenGrab()
{
    if (!m_shmAfterGrab || !m_pixelsSupported)
        return;
    const Rect screen = virtualScreen();
    const QSize size(screen.width(), screen.height());
    if (std::size_t(size.width()) * std::size_t(size.height()) * 4 < kShmAfterBytes)
        return;
    m_shm.prepare(m_root, size, std::chrono::milliseconds(0));
    ReserveSnapshotBuffer(size);
}

bool X11WindowSystem::grabScreen(const Rect& rect, Bitmap32& target)
{
    if (rect.isEmpty() || !m_pixelsSupported) {
        target.Release();
        return false;
    }
    if (target.IsEmpty() || target.width() != rect.width() || target.height() != rect.height() ||
        target.format() != Bitmap32::Format24) {
        if (!target.CreateUncleared(rect.width(), rect.height(), Bitmap32::Format24))
            return false;
    }
    // The server refuses reads beyond the root window: read the part on screen, black elsewhere.
    const Rect area = rect.intersected(virtualScreen());
    if (area != rect)
        std::memset(target.bits(), 0, std::size_t(target.stride()) * std::size_t(target.height()));
    if (area.isEmpty())
        return true;
    std::uint8_t* origin =
        target.scanLine(area.top - rect.top) + std::size_t(area.left - rect.left) * 3;
    if (!grabInto(area, origin, std::size_t(target.stride()), false)) {
        target.Release();
        return false;
    }
    // The snapshot keeps this picture: the next grab of a burst finds its own mapped. Made
    // once the window has shown: mapping it holds the address space lock for a while.
    if (std::exchange(m_burstStarted, false)) {
        const QSize size(rect.width(), rect.height());
        QTimer::singleShot(kReserveAfterMs, [size] { ReserveSnapshotBuffer(size); });
    }
    return true;
}

std::optional<Margins> X11WindowSystem::compositorShadowReach()
{
    if (!compositorRunning())
        return std::nullopt;
    return Margins{kShadowReach, kShadowReach, kShadowReach, kShadowReach};
}

std::optional<std::uint32_t> X11WindowSystem::pixelAt(QPoint point)
{
    Bitmap32 one;
    if (!grabScreen(Rect(point.x(), point.y(), point.x() + 1, point.y() + 1), one))
        return std::nullopt;
    const std::uint8_t* p = one.scanLine(0);
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16;
}

std::optional<QRgb> X11WindowSystem::screenPixel(QPoint position)
{
    if (!virtualScreen().contains(position.x(), position.y()))
        return std::nullopt;
    const std::optional<std::uint32_t> pixel = pixelAt(position);
    if (!pixel)
        return std::nullopt;
    return QRgb(0xFF000000u | *pixel);
}

bool X11WindowSystem::grabOverBackdrop(BackdropColor color, WindowId below,
                                       const Rect& backdropRect,
                                       const std::optional<QRegion>& region,
                                       const Rect& captureRect, Bitmap32& target)
{
    const std::optional<xcb_window_t> frame = outerOf(below);
    if (!frame) {
        target.Release();
        return false;
    }
    // A pixel of the screen outside the copy: a marker shown there together with the
    // backdrop tells when the compositor has drawn a frame that holds both.
    const Rect screen = virtualScreen();
    std::optional<QPoint> marker;
    for (const QPoint corner :
         {QPoint(screen.left, screen.top), QPoint(screen.right - 1, screen.top),
          QPoint(screen.left, screen.bottom - 1), QPoint(screen.right - 1, screen.bottom - 1)})
        if (!captureRect.contains(corner.x(), corner.y()) && !marker)
            marker = corner;
    const std::optional<std::uint32_t> under = marker ? pixelAt(*marker) : std::nullopt;
    const std::uint32_t markerPixel = under == 0xFFFFFFu ? 0x000000u : 0xFFFFFFu;

    // The screen without the backdrop, where the backdrop leaves gaps or no marker helps:
    // the copy over white when the black backdrop follows it, else a fresh copy.
    Bitmap32 before;
    if (color == BackdropColor::Black && m_lastBackdropRect == captureRect)
        before = std::move(m_lastBackdropCopy);
    m_lastBackdropCopy.Release();
    m_lastBackdropRect = Rect();
    if ((region || !under) && before.IsEmpty() && !grabScreen(captureRect, before)) {
        target.Release();
        return false;
    }
    if (!m_backdrops.show(color, *frame, backdropRect, region)) {
        target.Release();
        return false;
    }
    if (under)
        m_backdrops.showMarker(*marker, markerPixel);

    const auto deadline = std::chrono::steady_clock::now() + kBackdropShowLimit;
    const auto expired = [&] { return std::chrono::steady_clock::now() >= deadline; };
    if (under) {
        while (pixelAt(*marker).value_or(markerPixel) != markerPixel && !expired())
            std::this_thread::sleep_for(kBackdropPoll);
    }
    // Then copy until two copies in a row agree (and differ from the screen before, when
    // there was no marker to watch).
    // The copies alternate between target and a kept buffer, so that a capture allocates
    // no new picture per copy.
    Bitmap32& previous = m_backdropScratch;
    bool ok = false;
    bool settled = false;
    for (bool first = true;; first = false) {
        ok = grabScreen(captureRect, target);
        if (!ok)
            break;
        settled = !first && SamePixels(target, previous) && (under || !SamePixels(target, before));
        if (settled || expired())
            break;
        std::swap(previous, target);
        std::this_thread::sleep_for(kBackdropPoll);
    }
    m_backdrops.hide(color);
    // A compositor may draw a shadow of the shaped backdrop across the gaps it leaves open:
    // those show the screen as it was.
    if (ok && region)
        CopyOutside(before, target,
                    region->translated(backdropRect.left - captureRect.left,
                                       backdropRect.top - captureRect.top));
    // A window that closed while the backdrop showed leaves a copy without it.
    ok = ok && outerRect(*frame).has_value();
    if (!ok) {
        target.Release();
        return false;
    }
    // The black copy that follows needs the screen without a backdrop only where this
    // one did.
    if (color == BackdropColor::White && (region || !under)) {
        m_lastBackdropCopy.CopyFrom(target);
        if (!m_lastBackdropCopy.IsEmpty())
            m_lastBackdropRect = captureRect;
    }
    return true;
}

QImage X11WindowSystem::readPixmap(xcb_pixmap_t pixmap, int width, int height, int depth)
{
    auto reply = Fetch(c(), xcb_get_image_reply,
                       xcb_get_image(c(), XCB_IMAGE_FORMAT_Z_PIXMAP, pixmap, 0, 0,
                                     std::uint16_t(width), std::uint16_t(height), ~0u));
    const std::size_t stride = std::size_t(width) * 4;
    if (!reply || reply->depth != depth ||
        std::size_t(xcb_get_image_data_length(reply.get())) < stride * std::size_t(height))
        return {};
    // Depth 32 holds premultiplied ARGB; depth 24 leaves the top byte undefined.
    QImage image(width, height,
                 depth == 32 ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (image.isNull())
        return {};
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), data + std::size_t(y) * stride, stride);
    return image.convertToFormat(QImage::Format_ARGB32);
}

std::optional<WindowPixels> X11WindowSystem::windowPixels(WindowId window, bool onlyOwnAlpha)
{
    const std::optional<xcb_window_t> outer = outerOf(window);
    if (!m_hasComposite || !m_pixelsSupported || !outer)
        return std::nullopt;
    auto geometry = Fetch(c(), xcb_get_geometry_reply, xcb_get_geometry(c(), *outer));
    if (!geometry || (geometry->depth != 24 && geometry->depth != 32) ||
        (onlyOwnAlpha && geometry->depth != 32))
        return std::nullopt;
    const int width = geometry->width + 2 * geometry->border_width;
    const int height = geometry->height + 2 * geometry->border_width;

    // A compositor already keeps every window off screen; otherwise we do, for this copy
    // only, and the window repaints what was covered.
    const bool compositor = compositorRunning();
    const bool redirected = Succeeded(
        c(), xcb_composite_redirect_window_checked(c(), *outer, XCB_COMPOSITE_REDIRECT_AUTOMATIC));
    const xcb_pixmap_t pixmap = xcb_generate_id(c());
    const bool named =
        Succeeded(c(), xcb_composite_name_window_pixmap_checked(c(), *outer, pixmap));
    QImage image;
    if (named) {
        image = readPixmap(pixmap, width, height, geometry->depth);
        if (redirected && !compositor) {
            const auto deadline = std::chrono::steady_clock::now() + kRepaintLimit;
            for (QImage previous; !image.isNull() && image != previous &&
                                  std::chrono::steady_clock::now() < deadline;) {
                std::this_thread::sleep_for(kRepaintPoll);
                previous = std::move(image);
                image = readPixmap(pixmap, width, height, geometry->depth);
            }
        }
        xcb_free_pixmap(c(), pixmap);
    }
    if (redirected)
        xcb_composite_unredirect_window(c(), *outer, XCB_COMPOSITE_REDIRECT_AUTOMATIC);
    xcb_flush(c());
    if (image.isNull())
        return std::nullopt;
    return WindowPixels{std::move(image), geometry->depth == 32};
}

bool X11WindowSystem::grabScreenImage(const Rect& rect, QImage& target)
{
    if (rect.isEmpty() || !m_pixelsSupported) {
        target = QImage();
        return false;
    }
    if (target.size() != QSize(rect.width(), rect.height()) ||
        target.format() != QImage::Format_RGB32)
        target = QImage(rect.width(), rect.height(), QImage::Format_RGB32);
    if (target.isNull())
        return false;
    const Rect area = rect.intersected(virtualScreen());
    if (area != rect)
        target.fill(Qt::black);
    if (area.isEmpty())
        return true;
    std::uint8_t* origin =
        target.scanLine(area.top - rect.top) + std::size_t(area.left - rect.left) * 4;
    if (!grabInto(area, origin, std::size_t(target.bytesPerLine()), true)) {
        target = QImage();
        return false;
    }
    return true;
}

bool X11WindowSystem::responds(WindowId window, int timeoutMs)
{
    if (!style(window))
        return false;
    const std::vector<xcb_atom_t> protocols = atomList(window, WmProtocols);
    if (std::find(protocols.begin(), protocols.end(), m_atoms[NetWmPing]) == protocols.end())
        return true;

    // The answer is sent to the root window with the substructure redirect mask plus
    // SubstructureNotify (as window managers expect) or StructureNotify (as Qt sends it); it
    // reaches us only when one of them is selected. Nothing else reads this connection's
    // events, so the ones read while waiting can go.
    const std::uint32_t listen =
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(c(), m_root, XCB_CW_EVENT_MASK, &listen);
    DropPendingEvents(c());
    static std::uint32_t serial = 0;
    const std::uint32_t stamp = ++serial;
    xcb_client_message_event_t ping{};
    ping.response_type = XCB_CLIENT_MESSAGE;
    ping.format = 32;
    ping.window = window;
    ping.type = m_atoms[WmProtocols];
    ping.data.data32[0] = m_atoms[NetWmPing];
    ping.data.data32[1] = stamp;
    ping.data.data32[2] = window;
    const bool sent = Succeeded(c(), xcb_send_event_checked(c(), 0, window, XCB_EVENT_MASK_NO_EVENT,
                                                            reinterpret_cast<const char*>(&ping)));
    bool answered = false;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (sent && !answered) {
        Reply<xcb_generic_event_t> event(NextEvent(c(), deadline));
        if (!event)
            break;
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            continue;
        const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event.get());
        answered = message->type == m_atoms[WmProtocols] &&
                   message->data.data32[0] == m_atoms[NetWmPing] &&
                   message->data.data32[1] == stamp && message->data.data32[2] == window;
    }
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c(), m_root, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c());
    return answered;
}

bool X11WindowSystem::waitUntilHidden(WindowId window, int timeoutMs)
{
    // Qt's unmap may still sit in its connection's buffer while this thread waits.
    if (auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr)
        xcb_flush(x11->connection());
    const auto w = xcb_window_t(window);
    // The frame holds the window until the window manager has seen the unmap; without a
    // window manager the window is its own outer window.
    const std::optional<xcb_window_t> outer = frameOf(w);
    if (!outer)
        return true; // gone
    // The manager also moves the activation away from the window: the foreground judged
    // next must not still be the window that is gone.
    const std::uint32_t listen = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    const std::uint32_t rootListen = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_change_window_attributes(c(), *outer, XCB_CW_EVENT_MASK, &listen);
    xcb_change_window_attributes(c(), m_root, XCB_CW_EVENT_MASK, &rootListen);
    DropPendingEvents(c());
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool hidden = false;
    for (;;) {
        // Read after the selection: an unmap that came before it shows here.
        auto attributes =
            Fetch(c(), xcb_get_window_attributes_reply, xcb_get_window_attributes(c(), *outer));
        if ((!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE) &&
            activeWindow() != window) {
            hidden = true;
            break;
        }
        Reply<xcb_generic_event_t> event(NextEvent(c(), deadline));
        if (!event)
            break;
    }
    const std::uint32_t none = XCB_EVENT_MASK_NO_EVENT;
    xcb_change_window_attributes(c(), *outer, XCB_CW_EVENT_MASK, &none);
    xcb_change_window_attributes(c(), m_root, XCB_CW_EVENT_MASK, &none);
    xcb_flush(c());
    return hidden;
}

bool X11WindowSystem::activate(WindowId window)
{
    if (!style(window))
        return false;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_atoms[NetActiveWindow];
    message.data.data32[0] = 2; // source: a pager, which window managers obey
    message.data.data32[1] = XCB_CURRENT_TIME;
    const bool sent =
        Succeeded(c(), xcb_send_event_checked(c(), 0, m_root,
                                              XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                                  XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                              reinterpret_cast<const char*>(&message)));
    const std::uint32_t above = XCB_STACK_MODE_ABOVE;
    const bool raised = Succeeded(
        c(), xcb_configure_window_checked(c(), window, XCB_CONFIG_WINDOW_STACK_MODE, &above));
    return sent && raised;
}

} // namespace

std::unique_ptr<WindowSystem> createX11WindowSystem(const char* displayName,
                                                    ScreenGrabMethod method)
{
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(displayName, &screenNumber);
    if (!connection)
        return nullptr;
    const bool usable = !xcb_connection_has_error(connection) && screenNumber >= 0 &&
                        screenNumber < xcb_setup_roots_iterator(xcb_get_setup(connection)).rem;
    if (!usable) {
        xcb_disconnect(connection);
        return nullptr;
    }
    return std::make_unique<X11WindowSystem>(connection, screenNumber, method);
}
