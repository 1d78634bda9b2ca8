/*
 * Drives one X connection for the tests: it makes plain windows whose pixels are known, acts on
 * them through the window manager, and reads positions and pixels back from the server. Calls that
 * change something end in a round trip through sync(), so the server has handled them before the
 * test goes on. That says nothing about the window manager, a separate client, so steps depending
 * on it also poll with WaitUntil() or sleep briefly. The windows made and the state of the Ctrl
 * key are remembered, and the destructor undoes both on the shared display.
 */
#include "x11/support/X11TestDesktop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

#include <QProcess>
#include <QStringList>

#include <xcb/shape.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

namespace {

// A keysym, which names a key's meaning; XTest wants a keycode, so setCtrl() looks that up in the
// server's keyboard mapping.
constexpr std::uint32_t kControlL = 0xFFE3;

} // namespace

X11TestDesktop::X11TestDesktop()
{
    int screen = 0;
    m_c = xcb_connect(nullptr, &screen);
    // xcb_connect() returns an object even on failure, so the error has to be asked for, and the
    // failed connection still has to be released. m_c then stays null, which is what ok() reports
    // and the destructor checks.
    if (xcb_connection_has_error(m_c)) {
        xcb_disconnect(m_c);
        m_c = nullptr;
        return;
    }
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root;
}

X11TestDesktop::~X11TestDesktop()
{
    if (!m_c)
        return;
    // A key pressed through XTest stays down in the server after this client has gone, and would
    // turn later key presses and clicks on the display into Ctrl combinations.
    if (m_ctrlDown)
        setCtrl(false);
    for (xcb_window_t w : m_windows)
        xcb_destroy_window(m_c, w);
    // Makes sure the destroy requests have been carried out before the connection closes, so the
    // next test doesn't meet these windows.
    sync();
    xcb_disconnect(m_c);
}

xcb_atom_t X11TestDesktop::atom(const char* name)
{
    // The 0 is only_if_exists: a name the server doesn't know yet is created, so a result of 0
    // means the request failed. Each call is a round trip.
    Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : 0;
}

void X11TestDesktop::setProperty(xcb_window_t window, const char* name, xcb_atom_t type, int format,
                                 const void* data, int count)
{
    // count is in items of the given format, not bytes: four 32-bit values are format 32 and count
    // 4, while text is format 8 and its byte length.
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, window, atom(name), type, std::uint8_t(format),
                        std::uint32_t(count), data);
}

xcb_window_t X11TestDesktop::create(const Spec& spec)
{
    const xcb_window_t w = xcb_generate_id(m_c);
    if (spec.argb) {
        const xcb_visualid_t visual = argbVisual();
        if (!visual)
            return 0;
        const xcb_colormap_t colormap = xcb_generate_id(m_c);
        xcb_create_colormap(m_c, XCB_COLORMAP_ALLOC_NONE, colormap, m_root, visual);
        // The server reads the values in ascending order of the mask bits: background, border,
        // override-redirect, colormap. Border and colormap can't be left out here: their defaults
        // come from the parent, and a window whose depth differs from the root's is then refused
        // with a BadMatch error.
        const std::uint32_t values[] = {spec.rgb, 0, spec.overrideRedirect ? 1u : 0u, colormap};
        xcb_create_window(
            m_c, 32, w, m_root, std::int16_t(spec.rect.x()), std::int16_t(spec.rect.y()),
            std::uint16_t(spec.rect.width()), std::uint16_t(spec.rect.height()), 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
            XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_OVERRIDE_REDIRECT | XCB_CW_COLORMAP,
            values);
        xcb_free_colormap(m_c, colormap); // the window keeps it
    } else {
        const std::uint32_t values[] = {spec.rgb, spec.overrideRedirect ? 1u : 0u};
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, w, m_root, std::int16_t(spec.rect.x()),
                          std::int16_t(spec.rect.y()), std::uint16_t(spec.rect.width()),
                          std::uint16_t(spec.rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT,
                          values);
    }
    // Recorded before the wait below, so a window that never shows, for which 0 is returned, is
    // still destroyed at the end.
    m_windows.push_back(w);
    // Title, class, type and the other properties are set before the window is mapped, because the
    // window manager reads them when it takes the window over.
    if (!spec.title.empty()) {
        setProperty(w, "_NET_WM_NAME", atom("UTF8_STRING"), 8, spec.title.data(),
                    int(spec.title.size()));
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            std::uint32_t(spec.title.size()), spec.title.data());
    }
    if (!spec.windowClass.empty()) {
        // WM_CLASS holds two strings, instance and class, each ended by a null byte. For the class
        // "Foo" this is "test\0Foo\0", 9 bytes, so the length must come from value.size() and not
        // from strlen().
        const std::string value = "test" + std::string(1, '\0') + spec.windowClass + '\0';
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            std::uint32_t(value.size()), value.data());
    }
    if (spec.transientFor)
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR,
                            XCB_ATOM_WINDOW, 32, 1, &spec.transientFor);
    if (spec.pid)
        setProperty(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &*spec.pid, 1);
    if (!spec.type.empty()) {
        const xcb_atom_t type = atom(("_NET_WM_WINDOW_TYPE_" + spec.type).c_str());
        setProperty(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, 32, &type, 1);
    }
    // Program-given position, so the window manager places the window where asked.
    std::uint32_t hints[18] = {};
    // The first field of WM_SIZE_HINTS says which others count: bits 0 and 2 for a user-given and
    // a program-given position, bits 4 and 5 for minimum and maximum size. The sizes below are
    // filled in regardless, but are ignored unless fixedSize sets their bits; equal minimum and
    // maximum then forbid resizing.
    hints[0] = (1u << 0) | (1u << 2) | (spec.fixedSize ? (1u << 4) | (1u << 5) : 0u);
    hints[1] = std::uint32_t(spec.rect.x());
    hints[2] = std::uint32_t(spec.rect.y());
    hints[5] = hints[7] = std::uint32_t(spec.rect.width());
    hints[6] = hints[8] = std::uint32_t(spec.rect.height());
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    xcb_map_window(m_c, w);
    sync();

    const xcb_atom_t extents = atom("_NET_FRAME_EXTENTS");
    const bool shown = WaitUntil([&] {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, w), nullptr));
        if (!attributes || attributes->map_state != XCB_MAP_STATE_VIEWABLE)
            return false;
        // The window manager leaves override-redirect windows alone, so no frame extents would
        // ever appear and being viewable is enough.
        if (spec.overrideRedirect)
            return true;
        Reply<xcb_get_property_reply_t> frame(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, w, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr));
        // The extents are four numbers, one for each side of the frame. Until the window manager
        // has written them the property is missing and value_len is 0.
        return frame && frame->value_len == 4;
    });
    // Let the window manager finish drawing its decorations.
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sync();
    return shown ? w : 0;
}

// Returns the first TrueColor visual of depth 32, or 0 when the screen offers none, which makes
// create() fail for an argb window.
xcb_visualid_t X11TestDesktop::argbVisual()
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
    for (auto d = xcb_screen_allowed_depths_iterator(screen); d.rem; xcb_depth_next(&d)) {
        if (d.data->depth != 32)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v))
            if (v.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR)
                return v.data->visual_id;
    }
    return 0;
}

// Draws straight into the window once. Nothing repaints it, so a part that is covered and
// uncovered again may return as the background pixel.
void X11TestDesktop::fill(xcb_window_t window, const QRect& rect, std::uint32_t pixel)
{
    const xcb_gcontext_t gc = xcb_generate_id(m_c);
    xcb_create_gc(m_c, gc, window, XCB_GC_FOREGROUND, &pixel);
    const xcb_rectangle_t r{std::int16_t(rect.x()), std::int16_t(rect.y()),
                            std::uint16_t(rect.width()), std::uint16_t(rect.height())};
    xcb_poly_fill_rectangle(m_c, window, gc, 1, &r);
    xcb_free_gc(m_c, gc);
    sync();
}

bool X11TestDesktop::maximize(xcb_window_t window)
{
    const xcb_atom_t state = atom("_NET_WM_STATE");
    const xcb_atom_t vert = atom("_NET_WM_STATE_MAXIMIZED_VERT");
    const xcb_atom_t horz = atom("_NET_WM_STATE_MAXIMIZED_HORZ");
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = state;
    // The state of a managed window is changed by a request to the root window, not by writing the
    // property. Both directions go in one message, and the 2 in the fourth field presents the
    // request as a direct user action, as from a pager.
    message.data.data32[0] = 1; // add
    message.data.data32[1] = vert;
    message.data.data32[2] = horz;
    message.data.data32[3] = 2;
    xcb_send_event(m_c, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    sync();
    const bool done = WaitUntil([&] {
        Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, window, state, XCB_ATOM_ATOM, 0, 16), nullptr));
        if (!reply)
            return false;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        // The length is in bytes and an atom takes 4. Both atoms must be present, since a window
        // stretched in one direction only isn't maximised.
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        return std::count(atoms, atoms + count, vert) == 1 &&
               std::count(atoms, atoms + count, horz) == 1;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    sync();
    return done;
}

int X11TestDesktop::windowsNamed(const std::string& name, bool mappedOnly)
{
    Reply<xcb_query_tree_reply_t> tree(
        xcb_query_tree_reply(m_c, xcb_query_tree(m_c, m_root), nullptr));
    if (!tree)
        return 0;
    int count = 0;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(
            m_c, xcb_get_window_attributes(m_c, children[i]), nullptr));
        Reply<xcb_get_property_reply_t> title(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 0, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 64),
            nullptr));
        // A child may vanish between the tree query and these requests; its replies are then null
        // and it is skipped.
        if (!attributes || !title ||
            (mappedOnly && attributes->map_state == XCB_MAP_STATE_UNMAPPED))
            continue;
        const char* text = static_cast<const char*>(xcb_get_property_value(title.get()));
        // The property's text has no terminating null byte, so the string is built from its
        // length. At most 64 units of 4 bytes were requested, so names over 256 bytes don't match.
        if (std::string(text, std::size_t(xcb_get_property_value_length(title.get()))) == name)
            ++count;
    }
    return count;
}

void X11TestDesktop::destroy(xcb_window_t window)
{
    xcb_destroy_window(m_c, window);
    // Forgotten here so that the destructor doesn't destroy the same id again.
    std::erase(m_windows, window);
    sync();
}

void X11TestDesktop::setShape(xcb_window_t window, const QRegion& shape)
{
    std::vector<xcb_rectangle_t> rects;
    for (const QRect& r : shape)
        rects.push_back({std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                         std::uint16_t(r.height())});
    // Replaces the whole bounding shape, in the window's own coordinates. An empty region sends no
    // rectangles and leaves nothing of the window visible.
    xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, XCB_CLIP_ORDERING_UNSORTED,
                         window, 0, 0, std::uint32_t(rects.size()), rects.data());
    sync();
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
}

void X11TestDesktop::activate(xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom("_NET_ACTIVE_WINDOW");
    message.data.data32[0] = 2;
    xcb_send_event(m_c, 0, m_root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    sync();
    // Focus is the window manager's decision. The wait's result is dropped, so a refused request
    // just returns after the time-out; activeWindow() tells the outcome.
    WaitUntil([&] { return activeWindow() == window; });
}

xcb_window_t X11TestDesktop::activeWindow()
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        m_c, xcb_get_property(m_c, 0, m_root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr));
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<xcb_window_t*>(xcb_get_property_value(reply.get()));
}

QRect X11TestDesktop::clientRect(xcb_window_t window)
{
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr));
    // The geometry's own position is relative to the parent, which is the frame for a managed
    // window, so the origin is translated to the root. A client at (4, 24) in a frame at (100,
    // 100) gives (104, 124).
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        m_c, xcb_translate_coordinates(m_c, window, m_root, 0, 0), nullptr));
    if (!geometry || !origin)
        return {};
    return QRect(origin->dst_x, origin->dst_y, geometry->width, geometry->height);
}

QRect X11TestDesktop::frameRect(xcb_window_t window)
{
    // Climbs from parent to parent until the next one up is the root. A window without a frame is
    // already there and gives its own rectangle.
    xcb_window_t w = window;
    for (;;) {
        Reply<xcb_query_tree_reply_t> tree(
            xcb_query_tree_reply(m_c, xcb_query_tree(m_c, w), nullptr));
        if (!tree)
            return {};
        if (tree->parent == m_root)
            break;
        w = tree->parent;
    }
    Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, w), nullptr));
    const int b = geometry->border_width;
    // X puts the position at the border's outer corner but leaves the border out of the size: a
    // width of 200 with a border of 1 covers 202 pixels.
    return QRect(geometry->x, geometry->y, geometry->width + 2 * b, geometry->height + 2 * b);
}

QImage X11TestDesktop::grabRoot(const QRect& rect)
{
    Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(
        m_c,
        xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, std::int16_t(rect.x()),
                      std::int16_t(rect.y()), std::uint16_t(rect.width()),
                      std::uint16_t(rect.height()), ~0u),
        nullptr));
    if (!reply)
        return {};
    QImage image(rect.size(), QImage::Format_RGB32);
    const std::uint8_t* data = xcb_get_image_data(reply.get());
    // Relies on 4 bytes per pixel and rows without padding, laid out as in Format_RGB32. For a
    // rect 10 pixels wide, row 2 starts at byte 80. The rect must lie within the screen, or the
    // server refuses the request and the image is null.
    for (int y = 0; y < rect.height(); ++y)
        std::memcpy(image.scanLine(y), data + std::size_t(y) * rect.width() * 4,
                    std::size_t(rect.width()) * 4);
    return image;
}

void X11TestDesktop::warpPointer(int x, int y)
{
    xcb_warp_pointer(m_c, XCB_NONE, m_root, 0, 0, 0, 0, std::int16_t(x), std::int16_t(y));
    sync();
}

void X11TestDesktop::fakeMotion(int x, int y)
{
    // A detail of 0 makes the coordinates absolute, here on the root window; 1 would make them
    // relative.
    xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, std::int16_t(x),
                        std::int16_t(y), 0);
    sync();
}

void X11TestDesktop::fakeButton(int button, bool down)
{
    xcb_test_fake_input(m_c, down ? XCB_BUTTON_PRESS : XCB_BUTTON_RELEASE, std::uint8_t(button),
                        XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    sync();
}

void X11TestDesktop::fakeClick(int x, int y, int button)
{
    // The pointer has to arrive first, as the button events carry no position and go to whatever
    // lies under it.
    fakeMotion(x, y);
    fakeButton(button, true);
    fakeButton(button, false);
}

void X11TestDesktop::setCtrl(bool down)
{
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(m_c);
    Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(symbols, kControlL));
    if (codes && codes.get()[0] != XCB_NO_SYMBOL)
        xcb_test_fake_input(m_c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes.get()[0],
                            XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    xcb_key_symbols_free(symbols);
    m_ctrlDown = down;
    sync();
}

// The server handles a connection's requests in order, so the reply to this cheap query proves
// that everything sent before it is done. Waiting for it also flushes xcb's output buffer.
void X11TestDesktop::sync()
{
    Reply<xcb_get_input_focus_reply_t> reply(
        xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
}

bool WaitUntil(const std::function<bool()>& condition, int timeoutMs)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the clock, so it runs at least once, even with a time-out of
    // 0. Time spent inside it counts, but it is not interrupted.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

bool RunTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished() is false both when the program could not start and after 10 s. The exit
    // status comes before the code because the code means nothing after a crash.
    return process.waitForFinished(10000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

QRect BoxOf(const QImage& image, QRgb rgb)
{
    QRect box;
    // Only the image's alpha is masked off, so rgb must come as 0xRRGGBB with a zero top byte.
    // Matches at (2, 3) and (5, 4) give the box at (2, 3), 4 wide and 2 high, whatever colours lie
    // between them.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) == rgb)
                box |= QRect(x, y, 1, 1);
    return box;
}
