#pragma once

#include <cstdlib>
#include <memory>

// An xcb reply, event or error, which xcb hands out to be freed with free(). Held in this
// pointer from the moment it arrives, it is freed on every path.
struct XcbFree
{
    void operator()(void* p) const { std::free(p); }
};
template <typename T> using Reply = std::unique_ptr<T, XcbFree>;
