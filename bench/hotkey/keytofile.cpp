// Times Shift+Print Screen to the PNG file on disk: sends the keys with XTest, waits for a
// .png to appear in the folder (created by rename or closed after writing) with inotify.
// Prints each run in ms on stderr and the median on stdout.
//   bench_keytofile FOLDER RUNS [WARMUP]
#include "HotKeyPress.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <string>
#include <sys/inotify.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include <xcb/xcb.h>

namespace {

constexpr int kTimeoutMs = 10000;
// Time for the program to settle between runs, outside the measurement.
constexpr auto kPause = std::chrono::milliseconds(400);

class Inotify
{
public:
    explicit Inotify(const char* folder) : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        if (m_fd >= 0 && inotify_add_watch(m_fd, folder, IN_MOVED_TO | IN_CLOSE_WRITE) < 0) {
            close(m_fd);
            m_fd = -1;
        }
    }
    ~Inotify()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    Inotify(const Inotify&) = delete;
    Inotify& operator=(const Inotify&) = delete;

    bool ok() const { return m_fd >= 0; }

    void Drain()
    {
        alignas(inotify_event) char buffer[4096];
        while (read(m_fd, buffer, sizeof buffer) > 0) {
        }
    }

    // True when a .png file is finished before the deadline.
    bool WaitForPng(std::chrono::steady_clock::time_point deadline)
    {
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                return false;
            pollfd p{m_fd, POLLIN, 0};
            if (poll(&p, 1, int(left.count())) <= 0)
                continue;
            const ssize_t n = read(m_fd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = event->len ? event->name : "";
                if (name.size() > 4 && name.compare(name.size() - 4, 4, ".png") == 0)
                    return true;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    int m_fd;
};

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s FOLDER RUNS [WARMUP]\n", argv[0]);
        return 2;
    }
    const int runs = std::atoi(argv[2]);
    const int warmup = argc > 3 ? std::atoi(argv[3]) : 1;
    if (runs < 1 || warmup < 0) {
        std::fprintf(stderr, "RUNS must be at least 1 and WARMUP at least 0\n");
        return 2;
    }
    Inotify watch(argv[1]);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (!watch.ok() || xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no folder to watch or no X display\n");
        return 1;
    }
    const ShiftPrint hotKey(c);

    std::vector<double> times;
    for (int i = 0; i < warmup + runs; ++i) {
        watch.Drain();
        const auto t0 = std::chrono::steady_clock::now();
        hotKey.Press();
        if (!watch.WaitForPng(t0 + std::chrono::milliseconds(kTimeoutMs))) {
            std::fprintf(stderr, "run %d: no picture within %d ms\n", i, kTimeoutMs);
            xcb_disconnect(c);
            return 1;
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - t0;
        std::fprintf(stderr, "%s %d: %.1f ms\n", i < warmup ? "warm-up" : "run", i, took.count());
        if (i >= warmup)
            times.push_back(took.count());
        std::this_thread::sleep_for(kPause);
    }
    xcb_disconnect(c);
    std::printf("%.1f\n", Median(times));
    return 0;
}
