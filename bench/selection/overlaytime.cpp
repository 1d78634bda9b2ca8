// Times a selection overlay from its trigger to the first picture on screen: the trigger is
// the hot key sent with XTest ("keys") or a command started for each run ("command"); the
// overlay counts as shown once a probe pixel on the pointer's row, 200 pixels right of the
// pointer, differs from what it was before (a crosshair line or a dimmed copy lies there).
// Each run ends with Escape and waits until the pixel is back, then waits IDLE ms (400 by
// default; more than the program's 3 s idle release gives the cold case). Prints each run
// in ms on stderr and the median on stdout.
//   bench_overlaytime [--idle MS] keys RUNS WARMUP KEYSYM...      (modifier keysyms first)
//   bench_overlaytime [--idle MS] command RUNS WARMUP PROGRAM ARGS...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kTimeout = std::chrono::seconds(10);
constexpr auto kPause = std::chrono::milliseconds(400);
constexpr xcb_keysym_t kEscape = 0xFF1B;

struct Free
{
    void operator()(void* p) const { std::free(p); }
};

class Display
{
public:
    Display() : m_c(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_c))
            return;
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_root = screen->root;
        m_width = screen->width_in_pixels;
        m_height = screen->height_in_pixels;
        m_symbols = xcb_key_symbols_alloc(m_c);
    }
    ~Display()
    {
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_c);
    }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return m_symbols != nullptr; }
    int width() const { return m_width; }
    int height() const { return m_height; }

    std::uint32_t Pixel(int x, int y)
    {
        std::unique_ptr<xcb_get_image_reply_t, Free> reply(
            xcb_get_image_reply(m_c,
                                xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root,
                                              std::int16_t(x), std::int16_t(y), 1, 1, ~0u),
                                nullptr));
        if (!reply || xcb_get_image_data_length(reply.get()) < 4)
            return 0;
        std::uint32_t pixel;
        std::memcpy(&pixel, xcb_get_image_data(reply.get()), 4);
        return pixel & 0xFFFFFF;
    }

    void Key(xcb_keysym_t keysym, bool down)
    {
        std::unique_ptr<xcb_keycode_t, Free> codes(xcb_key_symbols_get_keycode(m_symbols, keysym));
        if (codes && codes.get()[0] != XCB_NO_SYMBOL)
            xcb_test_fake_input(m_c, down ? XCB_KEY_PRESS : XCB_KEY_RELEASE, codes.get()[0],
                                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }
    void Keys(const std::vector<xcb_keysym_t>& keys)
    {
        for (xcb_keysym_t k : keys)
            Key(k, true);
        for (auto it = keys.rbegin(); it != keys.rend(); ++it)
            Key(*it, false);
        xcb_flush(m_c);
    }
    void Move(int x, int y)
    {
        xcb_test_fake_input(m_c, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root, std::int16_t(x),
                            std::int16_t(y), 0);
        xcb_flush(m_c);
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    int m_width = 0;
    int m_height = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

bool WaitFor(Display& d, int x, int y, std::uint32_t pixel, bool equal)
{
    const auto deadline = Clock::now() + kTimeout;
    while (Clock::now() < deadline)
        if ((d.Pixel(x, y) == pixel) == equal)
            return true;
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    auto idle = kPause;
    if (argc > 2 && std::strcmp(argv[1], "--idle") == 0) {
        idle = std::chrono::milliseconds(std::atoi(argv[2]));
        argc -= 2;
        argv += 2;
    }
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s keys|command RUNS WARMUP ...\n", argv[0]);
        return 2;
    }
    const bool command = std::strcmp(argv[1], "command") == 0;
    const int runs = std::atoi(argv[2]);
    const int warmup = std::atoi(argv[3]);
    std::vector<xcb_keysym_t> keys;
    if (!command)
        for (int i = 4; i < argc; ++i)
            keys.push_back(xcb_keysym_t(std::strtoul(argv[i], nullptr, 0)));

    Display d;
    if (!d.ok())
        return 1;
    const int px = d.width() / 2;
    const int py = d.height() / 2;
    d.Move(px, py);
    std::this_thread::sleep_for(kPause);
    const int probeX = px + 200;
    const std::uint32_t before = d.Pixel(probeX, py);

    std::vector<double> times;
    for (int i = 0; i < warmup + runs; ++i) {
        const auto start = Clock::now();
        pid_t child = 0;
        if (command) {
            if (posix_spawnp(&child, argv[4], nullptr, nullptr, argv + 4, environ) != 0)
                return 1;
        } else {
            d.Keys(keys);
        }
        if (!WaitFor(d, probeX, py, before, false)) {
            std::fprintf(stderr, "run %d: the overlay did not show\n", i);
            return 1;
        }
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::this_thread::sleep_for(kPause);
        d.Keys({kEscape});
        WaitFor(d, probeX, py, before, true);
        if (child > 0)
            waitpid(child, nullptr, 0);
        std::this_thread::sleep_for(idle);
        if (i >= warmup) {
            times.push_back(ms);
            std::fprintf(stderr, "%.1f\n", ms);
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("%.1f\n", times[times.size() / 2]);
    return 0;
}
