#pragma once

// A session bus of the test's own: dbus-daemon started with the session configuration, its
// address read from the daemon itself. Header only. Set DBUS_SESSION_BUS_ADDRESS to address()
// before anything in the process opens the session bus (Qt opens it once, at first use).
#include <QByteArray>

#include <csignal>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

class TPrivateBus
{
public:
    bool start()
    {
        int fds[2];
        if (::pipe(fds) != 0)
            return false;
        fPid = ::fork();
        if (fPid == 0) {
            ::close(fds[0]);
            const std::string fd = "--print-address=" + std::to_string(fds[1]);
            ::execlp("dbus-daemon",
                     "dbus-daemon",
                     "--session",
                     "--nofork",
                     "--nopidfile",
                     fd.c_str(),
                     static_cast<char *>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        if (fPid < 0) {
            ::close(fds[0]);
            return false;
        }
        std::string line;
        pollfd in{fds[0], POLLIN, 0};
        char c = 0;
        while (::poll(&in, 1, 20000) == 1 && ::read(fds[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(fds[0]);
        fAddress = QByteArray::fromStdString(line);
        return !fAddress.isEmpty();
    }
    ~TPrivateBus()
    {
        if (fPid > 0) {
            ::kill(fPid, SIGTERM);
            ::waitpid(fPid, nullptr, 0);
        }
    }
    QByteArray address() const { return fAddress; }

private:
    pid_t fPid = -1;
    QByteArray fAddress;
};
