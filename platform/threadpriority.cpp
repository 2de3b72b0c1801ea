#include "platform/threadpriority.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace Platform {
namespace {
// Enough for the window's thread to get most of a contended processor (weights 1024 to 335).
constexpr int kBackgroundNiceSteps = 5;
} // namespace

void LowerCurrentThreadPriority()
{
    // On Linux the nice value belongs to the thread named by its id; the process id names the
    // main thread. Relative to that one, so that a thread lowered already stays where it is.
    const auto tid = id_t(syscall(SYS_gettid));
    errno = 0;
    const int main = getpriority(PRIO_PROCESS, id_t(getpid()));
    const int current = getpriority(PRIO_PROCESS, tid);
    if (errno != 0)
        return;
    const int wanted = std::min(main + kBackgroundNiceSteps, 19);
    if (current < wanted)
        (void)setpriority(PRIO_PROCESS, tid, wanted);
}

} // namespace Platform
