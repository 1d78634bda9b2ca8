/*
 * Keeps three small X windows, two backdrops and a marker, that are created together on first need
 * and afterwards only reshaped, moved, mapped and unmapped. Either all three exist or none does,
 * so one handle tells whether the set is usable. A backdrop is shown first and the marker after
 * it; hiding takes both away and resets the backdrop's shape for the next use. Requests are
 * buffered by xcb, so each public step that sends them ends with a flush.
 */
#include "platform/x11/X11Backdrops.h"

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include <xcb/shape.h>

namespace {

// Only the two backdrops are reached this way; the marker in slot 2 is addressed directly.
std::size_t IndexOf(BackdropColor color)
{
    return color == BackdropColor::White ? 0 : 1;
}

// Waits for the server's verdict, so it costs a round trip; the cookie must come from a _checked
// request. No error means success, and freeing null is harmless.
bool Checked(xcb_connection_t* c, xcb_void_cookie_t cookie)
{
    xcb_generic_error_t* error = xcb_request_check(c, cookie);
    std::free(error);
    return error == nullptr;
}

// The 0 asks the server to create the atom if it does not exist yet. A failed request yields
// XCB_ATOM_NONE, which callers can test as false.
xcb_atom_t Intern(xcb_connection_t* c, const char* name)
{
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return atom;
}

} // namespace

X11Backdrops::X11Backdrops(xcb_connection_t* c, const xcb_screen_t* screen)
    : m_c(c), m_screen(screen)
{
}

X11Backdrops::~X11Backdrops()
{
    for (xcb_window_t w : m_windows)
        if (w)
            xcb_destroy_window(m_c, w);
    xcb_flush(m_c);
}

// Returns 0 when the server refuses the window. Only the creation is checked; the shape and
// property requests after it are sent without waiting for their outcome.
xcb_window_t X11Backdrops::make(std::uint32_t pixel)
{
    const xcb_window_t w = xcb_generate_id(m_c);
    // Values must follow the order of the mask bits: background pixel first, then
    // override-redirect, where 1 keeps the window manager from placing or framing the window.
    const std::uint32_t values[] = {pixel, 1};
    if (!Checked(m_c,
                 xcb_create_window_checked(m_c, XCB_COPY_FROM_PARENT, w, m_screen->root, 0, 0, 1, 1,
                                           0, XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual,
                                           XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values)))
        return 0;
    // An empty input shape: clicks during the copy go to the windows below.
    xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, w,
                         0, 0, 0, nullptr);
    static constexpr char kTitle[] = "Vellumo";
    xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        sizeof kTitle - 1, kTitle);
    // Compositors that honour it draw no shadow of their own around the backdrop.
    const std::uint32_t noShadow = 0;
    if (const xcb_atom_t shadow = Intern(m_c, "_COMPTON_SHADOW"))
        xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, w, shadow, XCB_ATOM_CARDINAL, 32, 1,
                            &noShadow);
    return w;
}

bool X11Backdrops::available()
{
    if (!m_tried) {
        // Set before the attempt, so a failure is remembered and later calls return false without
        // trying again.
        m_tried = true;
        m_windows = {make(m_screen->white_pixel), make(m_screen->black_pixel),
                     make(m_screen->white_pixel)};
        // One missing window discards the others too; that is why testing the first slot is enough
        // below.
        if (!m_windows[0] || !m_windows[1] || !m_windows[2]) {
            for (xcb_window_t& w : m_windows) {
                if (w)
                    xcb_destroy_window(m_c, w);
                w = 0;
            }
        }
        xcb_flush(m_c);
    }
    return m_windows[0] != 0;
}

bool X11Backdrops::show(BackdropColor color, xcb_window_t sibling, const Rect& rect,
                        const std::optional<QRegion>& region)
{
    if (!available() || rect.isEmpty())
        return false;
    const xcb_window_t w = m_windows[IndexOf(color)];
    // The shape is set before the window is moved and mapped, so it never appears unshaped. An
    // empty region sends no rectangles and leaves nothing visible; without a region the full
    // rectangle stays, which relies on hide having removed any earlier shape.
    if (region) {
        std::vector<xcb_rectangle_t> rects;
        for (const QRect& r : *region)
            rects.push_back({std::int16_t(r.x()), std::int16_t(r.y()), std::uint16_t(r.width()),
                             std::uint16_t(r.height())});
        xcb_shape_rectangles(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING,
                             XCB_CLIP_ORDERING_UNSORTED, w, 0, 0, std::uint32_t(rects.size()),
                             rects.data());
    }
    // Again in mask-bit order. Negative positions survive the cast: a left of -10 is sent as
    // 0xFFFFFFF6, whose low 16 bits the server reads as -10.
    const std::uint32_t values[] = {std::uint32_t(rect.left),
                                    std::uint32_t(rect.top),
                                    std::uint32_t(rect.width()),
                                    std::uint32_t(rect.height()),
                                    sibling,
                                    XCB_STACK_MODE_BELOW};
    const std::uint16_t mask = XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                               XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_SIBLING |
                               XCB_CONFIG_WINDOW_STACK_MODE;
    // Fails when the sibling vanished (or is no longer a child of the root).
    if (!Checked(m_c, xcb_configure_window_checked(m_c, w, mask, values))) {
        // The shape may already have been changed, so hide is needed here to clear it as well as
        // to unmap.
        hide(color);
        return false;
    }
    xcb_map_window(m_c, w);
    xcb_flush(m_c);
    return true;
}

void X11Backdrops::hide(BackdropColor color)
{
    const xcb_window_t w = m_windows[IndexOf(color)];
    if (!w)
        return;
    xcb_unmap_window(m_c, w);
    xcb_unmap_window(m_c, m_windows[2]);
    // A mask of XCB_NONE removes the bounding shape, making the window a plain rectangle again.
    xcb_shape_mask(m_c, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_BOUNDING, w, 0, 0, XCB_NONE);
    xcb_flush(m_c);
}

void X11Backdrops::showMarker(QPoint point, std::uint32_t pixel)
{
    const xcb_window_t w = m_windows[2];
    if (!w)
        return;
    // Changing the background does not repaint a window; the new pixel shows when mapping paints
    // it, so this must come before the map.
    xcb_change_window_attributes(m_c, w, XCB_CW_BACK_PIXEL, &pixel);
    // With no sibling named, XCB_STACK_MODE_ABOVE raises the marker to the top of the whole stack.
    const std::uint32_t values[] = {std::uint32_t(point.x()), std::uint32_t(point.y()), 1, 1,
                                    XCB_STACK_MODE_ABOVE};
    xcb_configure_window(m_c, w,
                         XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH |
                             XCB_CONFIG_WINDOW_HEIGHT | XCB_CONFIG_WINDOW_STACK_MODE,
                         values);
    xcb_map_window(m_c, w);
    xcb_flush(m_c);
}
