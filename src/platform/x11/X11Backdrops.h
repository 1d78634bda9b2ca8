#pragma once

#include "imaging/Rect.h"
#include "platform/WindowSystem.h"

#include <array>
#include <optional>

#include <QPoint>
#include <QRegion>

#include <xcb/xcb.h>

// The white and the black backdrop: override-redirect windows of our own that take no
// input, made on first use and destroyed with this object. Between captures both are
// unmapped and unshaped.
class X11Backdrops
{
public:
    X11Backdrops(xcb_connection_t* c, const xcb_screen_t* screen);
    ~X11Backdrops();
    X11Backdrops(const X11Backdrops&) = delete;
    X11Backdrops& operator=(const X11Backdrops&) = delete;

    // Makes both windows on the first call; false when they cannot be made. Never waits.
    bool available();
    // Shapes the backdrop to region (relative to rect; none = all of it), puts it over rect
    // directly below sibling (a child of the root) and maps it. False, with the backdrop
    // hidden again, when sibling is gone.
    bool show(BackdropColor color, xcb_window_t sibling, const Rect& rect,
              const std::optional<QRegion>& region);
    // Hides the backdrop and the marker.
    void hide(BackdropColor color);
    // A one-pixel window of that pixel value above everything at point, shown together with
    // a backdrop: once the screen shows it, the compositor has drawn the backdrop too.
    void showMarker(QPoint point, std::uint32_t pixel);

private:
    xcb_window_t make(std::uint32_t pixel);

    xcb_connection_t* m_c;
    const xcb_screen_t* m_screen;
    bool m_tried = false;
    std::array<xcb_window_t, 3> m_windows{}; // white, black, marker
};
