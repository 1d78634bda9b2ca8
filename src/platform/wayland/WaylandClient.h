#pragma once

#include <memory>

struct wl_display;

// An owned Wayland object, destroyed through its interface's own destructor request.
template <typename T, void (*Destroy)(T*)> struct WlDeleter
{
    void operator()(T* p) const
    {
        if (p)
            Destroy(p);
    }
};
template <typename T, void (*Destroy)(T*)> using WlPtr = std::unique_ptr<T, WlDeleter<T, Destroy>>;

// Dispatches the events that have arrived on display, without waiting for more, and sends
// what is queued.
void DispatchWaiting(wl_display* display);
