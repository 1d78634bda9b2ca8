/*
 * Splits an area into strips, sends a GetImage request for each before reading any reply, then
 * hands the pixels to the callback from top to bottom.
 */
#include "platform/x11/X11Strips.h"

#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <vector>

bool ReadInStrips(xcb_connection_t* c, xcb_drawable_t drawable, const QRect& area,
                  const std::function<void(const std::uint8_t* rows, int y, int height)>& take)
{
    if (area.isEmpty())
        return true;
    const std::size_t stride = std::size_t(area.width()) * 4;
    // A row of 1920 pixels takes 7680 bytes, so a strip has 136 rows, and an area 1080 high makes
    // seven full strips and one of 128. A row longer than a megabyte still gets a strip of its
    // own.
    const int rows = std::max(1, int((std::size_t(1) << 20) / stride));
    std::vector<xcb_get_image_cookie_t> strips;
    strips.reserve(std::size_t((area.height() + rows - 1) / rows));
    for (int y = 0; y < area.height(); y += rows)
        strips.push_back(xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable,
                                       std::int16_t(area.left()), std::int16_t(area.top() + y),
                                       std::uint16_t(area.width()),
                                       std::uint16_t(std::min(rows, area.height() - y)), ~0u));
    bool complete = true;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        // An error (a drawable gone) is the caller's failed read, never an event.
        xcb_generic_error_t* error = nullptr;
        Reply<xcb_get_image_reply_t> reply(xcb_get_image_reply(c, strips[i], &error));
        std::free(error);
        // After a failure the loop only collects the remaining replies, which xcb would otherwise
        // keep queued.
        if (!complete)
            continue;
        const int y = int(i) * rows;
        const int height = std::min(rows, area.height() - y);
        if (!reply ||
            std::size_t(xcb_get_image_data_length(reply.get())) < stride * std::size_t(height)) {
            complete = false;
            continue;
        }
        take(xcb_get_image_data(reply.get()), y, height);
    }
    return complete;
}
