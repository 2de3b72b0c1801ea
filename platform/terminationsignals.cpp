#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace Platform {

namespace {

// How long the main thread has to take a signal before the watchdog ends the program: enough for
// a main thread that is only slow on a loaded machine, short against a session's logout.
constexpr int kGraceMs = 5000;

int gSignalPipe[2] = {-1, -1}; // [0] written by the handler, [1] read by the main thread
int gWatchPipe[2] = {-1, -1};  // [1] written by the handler, [0] read by the watchdog
int gTakenPipe[2] = {-1, -1};  // [1] written by the main thread, [0] read by the watchdog

// Only async-signal-safe work here: the signal number goes down a socket to the event loop and
// down another to the watchdog.
void terminationSignalArrived(int signal)
{
    const unsigned char byte = static_cast<unsigned char>(signal);
    [[maybe_unused]] ssize_t written = ::write(gSignalPipe[0], &byte, 1);
    written = ::write(gWatchPipe[1], &byte, 1);
}

[[noreturn]] void endBySignal(int signal)
{
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    ::_exit(128 + signal);
}

// Waits for signals on a thread of its own, which the main thread's state cannot hold up: the
// first one must be taken by the main thread within the grace time; any later one ends the
// program at once, as the user or the session insists.
void watch()
{
    bool first = true;
    for (;;) {
        unsigned char signal = 0;
        if (::read(gWatchPipe[0], &signal, 1) != 1)
            return;
        if (!first)
            endBySignal(signal);
        first = false;
        const auto deadline
            = std::chrono::steady_clock::now() + std::chrono::milliseconds(kGraceMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                endBySignal(signal);
            pollfd fds[2] = {{gTakenPipe[0], POLLIN, 0}, {gWatchPipe[0], POLLIN, 0}};
            if (::poll(fds, 2, int(left.count())) <= 0)
                continue;
            if (fds[1].revents & POLLIN) {
                unsigned char again = 0;
                if (::read(gWatchPipe[0], &again, 1) == 1)
                    endBySignal(again);
            }
            unsigned char taken = 0;
            if ((fds[0].revents & POLLIN) && ::read(gTakenPipe[0], &taken, 1) == 1)
                break;
        }
    }
}

} // namespace

void InstallTerminationHandler(std::function<void(int signal)> handler)
{
    if (gSignalPipe[0] >= 0
        || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, gSignalPipe) != 0)
        return;
    if (::pipe2(gWatchPipe, O_CLOEXEC) != 0 || ::pipe2(gTakenPipe, O_CLOEXEC) != 0)
        return;
    ::fcntl(gSignalPipe[0], F_SETFL, O_NONBLOCK);
    ::fcntl(gWatchPipe[1], F_SETFL, O_NONBLOCK);
    auto *notifier
        = new QSocketNotifier(gSignalPipe[1], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [handler] {
        unsigned char byte = 0;
        if (::read(gSignalPipe[1], &byte, 1) != 1)
            return;
        [[maybe_unused]] const ssize_t written = ::write(gTakenPipe[1], &byte, 1);
        if (handler)
            handler(byte);
    });
    std::thread(watch).detach();
    struct sigaction action = {};
    action.sa_handler = terminationSignalArrived;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(signal, &action, nullptr);
}

} // namespace Platform
