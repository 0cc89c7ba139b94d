// SPDX-License-Identifier: GPL-3.0-or-later

#include "ui/shutdownsignals.h"

#include <QSocketNotifier>

#include <cerrno>
#include <csignal>

#include <sys/socket.h>
#include <unistd.h>

namespace
{

// Carries a signal out of its handler into the Qt event loop through a socket pair: the handler
// writes to end 0, a notifier watches end 1 and runs the callback where ordinary Qt code is
// allowed. The pair must exist before the handlers are installed.
int g_pipe[2] = {-1, -1};

extern "C" void onShutdownSignal(int)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = write(g_pipe[0], &byte, 1);
    errno = saved;
}

} // namespace

void watchShutdownSignals(QObject* owner, std::function<void()> onSignal)
{
    if (g_pipe[0] < 0 && socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0)
        return;
    auto* notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [onSignal = std::move(onSignal)] {
        char byte = 0;
        // The byte has to be taken out, or the notifier would keep firing for it.
        [[maybe_unused]] const ssize_t got = read(g_pipe[1], &byte, 1);
        onSignal();
    });
    struct sigaction action {
    };
    action.sa_handler = onShutdownSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}
