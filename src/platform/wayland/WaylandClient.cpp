/*
 * Dispatches a display's waiting events without blocking, following libwayland's order: prepare to
 * read, poll, then either read or cancel.
 */
#include "platform/wayland/WaylandClient.h"

#include <poll.h>
#include <wayland-client.h>

void DispatchWaiting(wl_display* d)
{
    while (wl_display_prepare_read(d) != 0)
        if (wl_display_dispatch_pending(d) < 0)
            return;
    wl_display_flush(d);
    pollfd p{wl_display_get_fd(d), POLLIN, 0};
    if (::poll(&p, 1, 0) <= 0) {
        wl_display_cancel_read(d);
        return;
    }
    if (wl_display_read_events(d) == 0)
        wl_display_dispatch_pending(d);
    wl_display_flush(d);
}
