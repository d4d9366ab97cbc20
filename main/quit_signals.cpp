/*
 * Carries SIGINT and SIGTERM out of signal context: the handler writes a byte into a socket pair,
 * the notifier on the other end wakes the Qt event loop, and _on_signal runs the callback there as
 * ordinary code.
 */
#include "main/quit_signals.h"

#include <QSocketNotifier>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace vyx {

namespace {

// The handler may only write to a descriptor: the GUI thread reads it.
int g_signal_fds[2] = {-1, -1};

void on_quit_signal(int) {
    // The interrupted code may be about to read errno, which write can change.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(g_signal_fds[0], &byte, 1);
    errno = saved;
}

void set_handler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

}  // namespace

QuitSignals::QuitSignals(std::function<void()> on_quit) : _on_quit(std::move(on_quit)) {
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signal_fds) != 0) return;
    _notifier = new QSocketNotifier(g_signal_fds[1], QSocketNotifier::Read, this);
    connect(_notifier, &QSocketNotifier::activated, this, &QuitSignals::_on_signal);
    // Installed last, once the descriptors the handler writes to exist.
    set_handler(&on_quit_signal);
}

QuitSignals::~QuitSignals() {
    if (_notifier == nullptr) return;
    // Handlers go first, so no signal writes to a closed descriptor.
    set_handler(SIG_DFL);
    ::close(g_signal_fds[0]);
    ::close(g_signal_fds[1]);
    g_signal_fds[0] = g_signal_fds[1] = -1;
}

void QuitSignals::_on_signal() {
    char bytes[16];
    // The socket is non-blocking: read fails once drained, ending the loop.
    while (::read(g_signal_fds[1], bytes, sizeof bytes) > 0) {
    }
    // A second signal while quitting ends the process the default way.
    set_handler(SIG_DFL);
    if (_on_quit) _on_quit();
}

}  // namespace vyx
