// Full-screen capture into a Bitmap32 through shared memory and through GetImage, beside a
// plain memcpy of the server's 32-bit frame in the same run as the yardstick. On the
// 1920x1080 screen with a compositor running, a Window capture with the native shadow
// (two copies over backdrops) against the same capture without it.
#include "capture/Capture.h"
#include "platform/x11/X11WindowSystem.h"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <signal.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

namespace {

// A private X server of one size, found through -displayfd and stopped on destruction.
class PrivateXServer
{
public:
    // Returns only when the server has reported its display number or closed the pipe. Any failure
    // leaves the display name empty, which is what main tests.
    PrivateXServer(int width, int height)
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        // If fork fails, m_pid stays -1, the read below meets end of file at once and the
        // destructor has nothing to stop.
        m_pid = fork();
        if (m_pid == 0) {
            close(fds[0]);
            // Xvfb's own messages go to /dev/null so that they don't mix with the benchmark's
            // report.
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
            // The write end is handed over by number. A descriptor from pipe() stays open across
            // exec, so Xvfb can write to it directly.
            const std::string fd = std::to_string(fds[1]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(),
                   "-noreset", "-nolisten", "tcp", static_cast<char*>(nullptr));
            // Reached only when exec fails. _exit leaves the stdio buffers and exit handlers
            // inherited from the parent alone; exit would run them a second time in the child.
            _exit(127);
        }
        // The parent must drop its copy of the write end. Otherwise the read below would never see
        // end of file when Xvfb fails to start, and the program would hang.
        close(fds[1]);
        char number[16] = {};
        std::size_t got = 0;
        // The number may arrive in pieces, so reading goes on until a newline, end of file or an
        // error. At most 15 bytes are taken, which keeps the last zero of the array as the
        // terminator that strchr needs.
        while (got + 1 < sizeof number) {
            const ssize_t n = read(fds[0], number + got, sizeof number - 1 - got);
            if (n <= 0)
                break;
            got += std::size_t(n);
            if (std::strchr(number, '\n'))
                break;
        }
        close(fds[0]);
        // For example, "99\n" becomes ":99".
        if (got > 0)
            m_display = ":" + std::string(number, std::strcspn(number, "\n"));
    }
    ~PrivateXServer()
    {
        if (m_pid > 0) {
            // Waiting after the signal reaps the child, so the server is really gone when the
            // destructor returns.
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    // A copy would signal and wait for the same process a second time.
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    const std::string& display() const { return m_display; }

private:
    pid_t m_pid = -1;
    std::string m_display;
};

// A compositor drawing shadows on a private server, stopped on destruction.
class PrivateCompositor
{
public:
    // Returns straight after the fork, without knowing whether picom runs. The caller has to poll
    // for the compositor before it relies on shadows.
    explicit PrivateCompositor(const std::string& display)
    {
        m_pid = fork();
        if (m_pid == 0) {
            const int devnull = open("/dev/null", O_WRONLY);
            dup2(devnull, STDOUT_FILENO);
            dup2(devnull, STDERR_FILENO);
            // Set after the fork, so only the child sees the new DISPLAY and the benchmark's own
            // environment stays as it was.
            setenv("DISPLAY", display.c_str(), 1);
            // The empty configuration file keeps the user's picom settings from influencing the
            // figures.
            execlp("picom", "picom", "--config", "/dev/null", "--backend", "xrender", "-c",
                   static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~PrivateCompositor()
    {
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            waitpid(m_pid, nullptr, 0);
        }
    }
    PrivateCompositor(const PrivateCompositor&) = delete;
    PrivateCompositor& operator=(const PrivateCompositor&) = delete;

private:
    pid_t m_pid = -1;
};

// One plain window, announced as the active one (there is no window manager).
class ActiveWindow
{
public:
    // Creates and maps the window, then names it in a root window property, as a window manager
    // would. If the connection fails, no window is made and nothing is reported.
    ActiveWindow(const std::string& display, int x, int y, int width, int height)
    {
        int screenNumber = 0;
        m_c = xcb_connect(display.c_str(), &screenNumber);
        // xcb_connect returns a connection object even on failure, so the destructor can pass it
        // to xcb_disconnect in either case.
        if (xcb_connection_has_error(m_c))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t background = 0x3366CC;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, std::int16_t(x),
                          std::int16_t(y), std::uint16_t(width), std::uint16_t(height), 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                          &background);
        xcb_map_window(m_c, m_window);
        static constexpr char kName[] = "_NET_ACTIVE_WINDOW";
        // The length leaves out the terminating zero, and the 0 before it has the atom created if
        // no client has used the name yet.
        xcb_intern_atom_reply_t* atom =
            xcb_intern_atom_reply(m_c, xcb_intern_atom(m_c, 0, sizeof kName - 1, kName), nullptr);
        if (atom)
            xcb_change_property(m_c, XCB_PROP_MODE_REPLACE, screen->root, atom->atom,
                                XCB_ATOM_WINDOW, 32, 1, &m_window);
        std::free(atom);
        // The reply isn't used; waiting for it is the point. The server handles a connection's
        // requests in order, so the window and the property exist once this answer is back.
        std::free(xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr));
    }
    // Closing the connection also destroys the window, since the server frees what a client
    // created when it leaves.
    ~ActiveWindow() { xcb_disconnect(m_c); }
    ActiveWindow(const ActiveWindow&) = delete;
    ActiveWindow& operator=(const ActiveWindow&) = delete;

private:
    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_window = 0;
};

void CaptureWindow(benchmark::State& state, WindowSystem* ws, DWORD flags)
{
    AppSettings settings;
    settings.Flags = flags;
    CCapture capture(*ws, settings);
    for (auto _ : state) {
        // The shadow must be present exactly when the flags ask for it. With flags 0 a capture
        // that has a shadow is refused too, as it would time the wrong one of the two cases.
        if (!capture.CaptureWindows(false) ||
            capture.nativeShadow != ((flags & FlagNativeShadow) != 0)) {
            state.SkipWithError("capture failed or gave no shadow");
            break;
        }
        benchmark::DoNotOptimize(capture.image.bits());
    }
}

void Grab(benchmark::State& state, WindowSystem* ws, Rect screen)
{
    Bitmap32 target; // reused, as a repeated capture of one size would
    for (auto _ : state) {
        if (!ws->grabScreen(screen, target)) {
            state.SkipWithError("grab failed");
            break;
        }
        benchmark::DoNotOptimize(target.bits());
        benchmark::ClobberMemory();
    }
    // Four bytes per pixel whatever the bitmap's own format, to match the buffer of Memcpy: 1920 x
    // 1080 x 4 is 8,294,400 bytes per iteration.
    state.SetBytesProcessed(std::int64_t(state.iterations()) * screen.width() * screen.height() *
                            4);
}

void CaptureScreen(benchmark::State& state, WindowSystem* ws)
{
    AppSettings settings;
    CCapture capture(*ws, settings);
    for (auto _ : state) {
        if (!capture.CaptureScreen(false)) {
            state.SkipWithError("capture failed");
            break;
        }
        benchmark::DoNotOptimize(capture.image.bits());
    }
}

void Memcpy(benchmark::State& state, std::size_t bytes)
{
    // Filling both vectors touches their pages before the timing starts, so first-use page faults
    // stay out of the copy's figure.
    std::vector<std::uint8_t> source(bytes, 0x5A);
    std::vector<std::uint8_t> target(bytes, 0);
    for (auto _ : state) {
        std::memcpy(target.data(), source.data(), bytes);
        benchmark::DoNotOptimize(target.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(bytes));
}

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    struct Size
    {
        int width;
        int height;
    };
    // These are destroyed in reverse order on an early return too: the window systems, the window
    // and the compositor go before the servers they are connected to.
    std::vector<std::unique_ptr<PrivateXServer>> servers;
    std::unique_ptr<PrivateCompositor> compositor;
    std::unique_ptr<ActiveWindow> window;
    std::vector<std::unique_ptr<WindowSystem>> systems;
    for (const Size size : {Size{1920, 1080}, Size{3840, 2160}}) {
        auto server = std::make_unique<PrivateXServer>(size.width, size.height);
        if (server->display().empty()) {
            std::fprintf(stderr, "capture_bench: Xvfb did not start\n");
            return 1;
        }
        const std::string name = std::to_string(size.width) + "x" + std::to_string(size.height);
        const Rect screen(0, 0, size.width, size.height);
        // Two connections to the same server, one for each way of grabbing, so both read the same
        // screen.
        auto shm = createX11WindowSystem(server->display().c_str(), ScreenGrabMethod::SharedMemory);
        auto plain = createX11WindowSystem(server->display().c_str(), ScreenGrabMethod::GetImage);
        if (!shm || !plain) {
            std::fprintf(stderr, "capture_bench: cannot connect to %s\n",
                         server->display().c_str());
            return 1;
        }
        // Registering only stores the function and its arguments; nothing runs until
        // RunSpecifiedBenchmarks. The raw pointers passed below must therefore outlive this loop.
        benchmark::RegisterBenchmark(("Memcpy32/" + name).c_str(), Memcpy,
                                     std::size_t(size.width) * size.height * 4)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("GrabShm/" + name).c_str(), Grab, shm.get(), screen)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("GrabGetImage/" + name).c_str(), Grab, plain.get(), screen)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("CaptureScreenShm/" + name).c_str(), CaptureScreen, shm.get())
            ->Unit(benchmark::kMillisecond);
        if (size.width == 1920) {
            compositor = std::make_unique<PrivateCompositor>(server->display());
            // The window is centred, with 320 pixels free at the left and right and 180 above and
            // below, which leaves room for a shadow on every side.
            window = std::make_unique<ActiveWindow>(server->display(), 320, 180, 1280, 720);
            // Polls every 10 ms, up to 500 times, so a compositor that never appears costs about
            // five seconds.
            for (int i = 0; i < 500 && !shm->compositorRunning(); ++i)
                usleep(10'000);
            // A missing compositor only drops the two window benchmarks; the screen figures are
            // still taken.
            if (!shm->compositorRunning()) {
                std::fprintf(stderr, "capture_bench: picom did not start; no window figures\n");
            } else {
                usleep(300'000); // its first full paint
                benchmark::RegisterBenchmark(("CaptureWindow/" + name).c_str(), CaptureWindow,
                                             shm.get(), DWORD(0))
                    ->Unit(benchmark::kMillisecond);
                benchmark::RegisterBenchmark(("CaptureWindowNativeShadow/" + name).c_str(),
                                             CaptureWindow, shm.get(), DWORD(FlagNativeShadow))
                    ->Unit(benchmark::kMillisecond);
            }
        }
        // Moving a unique_ptr leaves the object where it is, so the pointers already given to the
        // benchmarks stay valid.
        servers.push_back(std::move(server));
        systems.push_back(std::move(shm));
        systems.push_back(std::move(plain));
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    window.reset();
    compositor.reset();
    systems.clear(); // disconnect before the servers stop
    return 0;
}
