// A second start that forwards "/fullscreen" to a running instance, against a minimal client
// that connects and writes the same frame, alternated in one run. The bench itself plays
// the running instance: it holds the instance lock and reads each frame.
//   build/bin/forward_bench --benchmark_min_time=3
// Counters: reference_ms and vellumo_ms per start, ratio = vellumo / reference.
#include "launch/InstanceClient.h"
#include "launch/InstanceWire.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <optional>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include <benchmark/benchmark.h>

extern char** environ;

namespace {

// Listens where a running instance would and checks every frame it is sent.
class FakeInstance
{
public:
    FakeInstance()
    {
        char dir[] = "/tmp/vellumo-forward-bench-XXXXXX";
        if (!::mkdtemp(dir))
            return;
        m_dir = dir;
        ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        m_path = InstanceSocketPath();
        m_lock.emplace(m_path);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        m_path.copy(addr.sun_path, sizeof(addr.sun_path) - 1);
        m_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (!m_lock->Held() ||
            ::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
            ::listen(m_fd, 64) != 0)
            return;
        m_thread = std::thread([this] { Serve(); });
    }
    ~FakeInstance()
    {
        ::shutdown(m_fd, SHUT_RDWR);
        if (m_thread.joinable())
            m_thread.join();
        ::close(m_fd);
        ::unlink(m_path.c_str());
        ::unlink(InstanceLockPath(m_path).c_str());
        m_lock.reset();
        ::rmdir(m_dir.c_str());
    }

    bool Ready() const { return m_thread.joinable(); }
    const std::string& Path() const { return m_path; }
    int Good() const { return m_good; }
    int Bad() const { return m_bad; }

private:
    void Serve()
    {
        const std::string expected = EncodeMessage({MSG_FORWARD_COMMANDLINE, 1, 0, {}});
        for (;;) {
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                return;
            std::string frame;
            char buffer[64];
            ssize_t n;
            while ((n = ::read(client, buffer, sizeof(buffer))) > 0)
                frame.append(buffer, std::size_t(n));
            ::close(client);
            ++(frame == expected ? m_good : m_bad);
        }
    }

    std::string m_dir;
    std::string m_path;
    std::optional<InstanceLock> m_lock;
    int m_fd = -1;
    std::thread m_thread;
    std::atomic<int> m_good{0};
    std::atomic<int> m_bad{0};
};

// Runs a program to its end; its duration in seconds, or a negative value on failure.
double Run(const char* program, const char* argument)
{
    char* argv[] = {const_cast<char*>(program), const_cast<char*>(argument), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? took.count() : -1;
}

void BM_SecondStartForwardingFullScreen(benchmark::State& state)
{
    FakeInstance instance;
    if (!instance.Ready()) {
        state.SkipWithError("cannot play the running instance");
        return;
    }
    double reference = 0;
    double vellumo = 0;
    for (auto _ : state) {
        const double r = Run(MINIMAL_FORWARD, instance.Path().c_str());
        const double v = Run(VELLUMO_PROGRAM, "/fullscreen");
        if (r < 0 || v < 0) {
            state.SkipWithError("a start failed");
            return;
        }
        reference += r;
        vellumo += v;
        state.SetIterationTime(r + v);
    }
    const double n = double(state.iterations());
    state.counters["reference_ms"] = 1000 * reference / n;
    state.counters["vellumo_ms"] = 1000 * vellumo / n;
    state.counters["ratio"] = vellumo / reference;
    // Give the server a moment for the last frames, then check all arrived intact.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (instance.Bad() != 0 || instance.Good() != 2 * int(n))
        state.SkipWithError("frames were lost or malformed");
}
BENCHMARK(BM_SecondStartForwardingFullScreen)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
