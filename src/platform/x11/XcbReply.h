#pragma once

#include <cstdlib>
#include <memory>

#include <xcb/xcb.h>

// An xcb reply, event or error, which xcb hands out to be freed with free(). Held in this
// pointer from the moment it arrives, it is freed on every path.
struct XcbFree
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, XcbFree>;

// A connection of our own to the display, closed with it.
struct XcbDisconnect
{
    void operator()(xcb_connection_t* c) const { xcb_disconnect(c); }
};
using XcbConnection = std::unique_ptr<xcb_connection_t, XcbDisconnect>;
