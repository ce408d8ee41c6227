/*
 * Turns SIGINT and SIGTERM into a stop request for the posting through a pipe. The handler records
 * the first signal's number and writes a byte to the pipe; a socket notifier on the read end wakes
 * the event loop, which drains the pipe and calls check() to pass the stop on.
 */
#include "batch/stopsignals.h"

#include "submission/formposter.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Shared with the handler, which may touch nothing else.
volatile sig_atomic_t g_received = 0;
int g_pipe[2] = {-1, -1};
struct sigaction g_previous[2];
const int kSignals[2] = {SIGINT, SIGTERM};

extern "C" void onStopSignal(int signalNumber)
{
    const int saved = errno;
    if (g_received == 0)
        g_received = signalNumber;
    const char byte = char(signalNumber);
    // A failed write, as when the pipe could not be made, is ignored; errno is restored so the
    // interrupted code sees its own.
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

StopSignals::StopSignals(PostStop *stop) : m_stop(stop)
{
    g_received = 0;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        g_pipe[0] = g_pipe[1] = -1;
    if (g_pipe[0] >= 0) {
        m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::onReadable);
    }
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // A second signal takes the usual way: the program ends at once.
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &action, &g_previous[i]);
}

StopSignals::~StopSignals()
{
    // The previous handlers are restored before the pipe is closed, so no handler writes to a
    // closed descriptor.
    for (int i = 0; i < 2; ++i)
        ::sigaction(kSignals[i], &g_previous[i], nullptr);
    delete m_notifier;
    m_notifier = nullptr;
    for (int &fd : g_pipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
}

int StopSignals::received() const { return g_received; }

void StopSignals::check()
{
    if (g_received != 0 && m_stop)
        m_stop->request();
}

void StopSignals::onReadable()
{
    char bytes[16];
    while (::read(g_pipe[0], bytes, sizeof bytes) > 0) {
    }
    check();
}

// The shell convention: SIGINT, number 2, gives 130.
int ExitStatusForSignal(int signalNumber) { return 128 + signalNumber; }

const char *SignalName(int signalNumber)
{
    switch (signalNumber) {
    case SIGINT: return "SIGINT";
    case SIGTERM: return "SIGTERM";
    }
    return "a signal";
}
