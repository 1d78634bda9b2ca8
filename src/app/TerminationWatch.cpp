/*
 * Carries signals from the handler to the event loop through a non-blocking pipe. The constructor
 * publishes the write end in g_writeFd before it installs the handlers, and the destructor
 * restores the default handling before it closes the pipe, so that a handler finds an open
 * descriptor.
 */
#include "app/TerminationWatch.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>

namespace {

constexpr int kSignals[] = {SIGTERM, SIGHUP, SIGINT};

// Written by the handler only; -1 while no watch exists.
volatile std::sig_atomic_t g_writeFd = -1;

void OnSignal(int signal)
{
    // write may change errno just before the interrupted code reads its own.
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe already holds a wake-up; losing this byte loses nothing.
    [[maybe_unused]] const ssize_t n = ::write(g_writeFd, &byte, 1);
    errno = savedErrno;
}

} // namespace

TerminationWatch::TerminationWatch(std::function<void(int)> onSignal, QObject* parent)
    : QObject(parent), m_onSignal(std::move(onSignal))
{
    // A second watch stops here, with no notifier and both pipe ends still -1.
    if (g_writeFd >= 0 || ::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    g_writeFd = m_pipe[1];
    struct sigaction action
    {
    };
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(m_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationWatch::OnReadable);
}

TerminationWatch::~TerminationWatch()
{
    // An inactive watch must not take down the handlers of the active one.
    if (m_notifier) {
        struct sigaction action
        {
        };
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        for (int signal : kSignals)
            ::sigaction(signal, &action, nullptr);
        g_writeFd = -1;
    }
    m_notifier.reset();
    for (int fd : m_pipe)
        if (fd >= 0)
            ::close(fd);
}

void TerminationWatch::OnReadable()
{
    // Further signals leave the pipe readable, so the notifier fires again. A failed read gives -1
    // and the loop does not run.
    unsigned char numbers[16];
    const ssize_t n = ::read(m_pipe[0], numbers, sizeof(numbers));
    for (ssize_t i = 0; i < n; ++i)
        m_onSignal(numbers[i]);
}
