#pragma once

// An X server of a test's own (Xvfb) and a stand-in for a window manager on it, for the tests that
// need a real display: what a user sees, read back by another client, and real input sent by
// xdotool. Header only, so that only the tests including it link xcb.
#include <QByteArray>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <poll.h>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// In a child just forked: ends it with the test, also when the test crashes or is killed. Left
// running, the server and the window manager hold the test's output open, and ctest waits for
// them until the test's timeout.
inline void EndWithParent(pid_t parent)
{
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (::getppid() != parent)
        ::_exit(1);
}

// An X server of the test's own; the display is chosen by the server.
class TXvfb
{
public:
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        const pid_t parent = ::getpid();
        fPid = ::fork();
        if (fPid == 0) {
            EndWithParent(parent);
            ::close(fds[0]);
            const std::string fd = std::to_string(fds[1]);
            ::execlp("Xvfb",
                     "Xvfb",
                     "-displayfd",
                     fd.c_str(),
                     "-screen",
                     "0",
                     "1024x768x24",
                     "-nolisten",
                     "tcp",
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (fPid < 0) {
            ::close(fds[0]);
            return false;
        }
        std::string number;
        pollfd in{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&in, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close(fds[0]);
        fDisplay = number.empty() ? QByteArray() : ":" + QByteArray::fromStdString(number);
        return !fDisplay.isEmpty();
    }
    ~TXvfb()
    {
        if (fPid <= 0)
            return;
        ::kill(fPid, SIGTERM);
        // A server told to end while it still starts up forgets it and waits for clients for
        // ever: killed after a generous safety net.
        if (const int ended = int(::syscall(SYS_pidfd_open, fPid, 0)); ended >= 0) {
            pollfd gone{ended, POLLIN, 0};
            if (::poll(&gone, 1, 15000) != 1)
                ::kill(fPid, SIGKILL);
            ::close(ended);
        }
        ::waitpid(fPid, nullptr, 0);
    }
    QByteArray display() const { return fDisplay; }

private:
    pid_t fPid = -1;
    QByteArray fDisplay;
};

// The part of a window manager that matters here: it takes over the mapping of new windows and
// maps each one 50 ms after it was asked to, as a desktop's manager does once it has framed it.
// Runs in a child process until killed.
class TMiniWindowManager
{
public:
    bool start(const QByteArray &display)
    {
        // The child connects on its own: a connection shared across fork would be shut down by
        // the parent's disconnect.
        int ready[2];
        if (::pipe(ready) != 0)
            return false;
        const pid_t parent = ::getpid();
        fPid = ::fork();
        if (fPid != 0) {
            ::close(ready[1]);
            char answer = 0;
            const bool started = fPid > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
            ::close(ready[0]);
            return started;
        }
        EndWithParent(parent);
        ::close(ready[0]);
        xcb_connection_t *connection = xcb_connect(display.constData(), nullptr);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        xcb_generic_error_t *error = xcb_request_check(
            connection,
            xcb_change_window_attributes_checked(connection, root, XCB_CW_EVENT_MASK, &mask));
        const char answer = xcb_connection_has_error(connection) || error ? 'n' : 'y';
        if (::write(ready[1], &answer, 1) != 1 || answer != 'y')
            ::_exit(1);
        while (xcb_generic_event_t *event = xcb_wait_for_event(connection)) {
            switch (event->response_type & 0x7f) {
            case XCB_MAP_REQUEST:
                ::usleep(50000);
                xcb_map_window(connection,
                               reinterpret_cast<xcb_map_request_event_t *>(event)->window);
                break;
            case XCB_CONFIGURE_REQUEST: {
                const auto *request = reinterpret_cast<xcb_configure_request_event_t *>(event);
                const uint32_t values[]
                    = {uint32_t(request->x), uint32_t(request->y), request->width, request->height};
                xcb_configure_window(connection,
                                     request->window,
                                     XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y
                                         | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                     values);
                break;
            }
            default:
                break;
            }
            free(event);
            xcb_flush(connection);
        }
        ::_exit(0);
    }
    ~TMiniWindowManager()
    {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }

private:
    pid_t fPid = -1;
};

// Starts the server and the window manager and points this process's Qt at them (the xcb
// platform); call before the application object is made. False, with the reason on stderr, when
// either does not start.
inline bool UseOwnDisplay(TXvfb &xvfb, TMiniWindowManager &windowManager)
{
    if (!xvfb.start()) {
        std::fprintf(stderr, "Cannot start Xvfb\n");
        return false;
    }
    if (!windowManager.start(xvfb.display())) {
        std::fprintf(stderr, "Cannot manage the windows of Xvfb\n");
        return false;
    }
    qputenv("DISPLAY", xvfb.display());
    // This is an X server of its own, whatever session the tests were started from.
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "xcb");
    return true;
}

// The X platform's session-bus connection keeps a buffer of libdbus to the end of the process:
// once per test program that shows windows on a display of its own.
#define ZELVO_OWN_DISPLAY_LEAKS                                                                    \
    extern "C" const char *__lsan_default_suppressions()                                           \
    {                                                                                              \
        return "leak:libdbus-1.so\n";                                                              \
    }

// The main of a test program whose windows go to a display of its own.
#define ZELVO_TEST_MAIN_ON_OWN_DISPLAY(TestClass)                                                  \
    ZELVO_OWN_DISPLAY_LEAKS                                                                        \
    int main(int argc, char **argv)                                                                \
    {                                                                                              \
        TXvfb xvfb;                                                                                \
        TMiniWindowManager windowManager;                                                          \
        if (!UseOwnDisplay(xvfb, windowManager))                                                   \
            return 1;                                                                              \
        QApplication app(argc, argv);                                                              \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
