#pragma once

// Other programs' work on every processor: one child process per processor this process may use,
// pinned to it and spinning at the default priority, from construction until destruction. Used
// where a measure must show how the program fares beside a fully busy machine (the processes share
// the caller's session, hence its scheduling group).

#include <csignal>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

class TBusyLoad
{
public:
    TBusyLoad()
    {
        cpu_set_t allowed;
        CPU_ZERO(&allowed);
        if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0)
            return;
        const pid_t parent = ::getpid();
        for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
            if (!CPU_ISSET(cpu, &allowed))
                continue;
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Only async-signal-safe calls here: the parent has other threads.
                ::prctl(PR_SET_PDEATHSIG, SIGKILL);
                if (::getppid() != parent)
                    ::_exit(0);
                cpu_set_t one;
                CPU_ZERO(&one);
                CPU_SET(cpu, &one);
                ::sched_setaffinity(0, sizeof one, &one);
                volatile unsigned long spin = 0;
                for (;;)
                    spin = spin + 1;
            }
            if (pid > 0)
                fChildren.push_back(pid);
        }
    }
    ~TBusyLoad()
    {
        for (const pid_t pid : fChildren)
            ::kill(pid, SIGKILL);
        for (const pid_t pid : fChildren)
            ::waitpid(pid, nullptr, 0);
    }
    TBusyLoad(const TBusyLoad &) = delete;
    TBusyLoad &operator=(const TBusyLoad &) = delete;

    // The number of busy processes (the processors this process may use).
    int count() const { return int(fChildren.size()); }

private:
    std::vector<pid_t> fChildren;
};
