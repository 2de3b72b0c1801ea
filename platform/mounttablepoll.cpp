#include "platform/mounttablepoll.h"

#include <QFile>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Platform {
namespace {

// The process's mount namespace; 0 when unknown.
ino_t mountNamespace()
{
    struct stat entry = {};
    return ::stat("/proc/self/ns/mnt", &entry) == 0 ? entry.st_ino : 0;
}

} // namespace

MountTablePoll::MountTablePoll(const QString &mountInfoFile)
    : fFileName(QFile::encodeName(mountInfoFile))
{
    open();
}

MountTablePoll::~MountTablePoll()
{
    if (fFd >= 0)
        ::close(fFd);
}

void MountTablePoll::open()
{
    if (fFd >= 0)
        ::close(fFd);
    fFd = ::open(fFileName.constData(), O_RDONLY | O_CLOEXEC);
    struct statfs volume = {};
    fProc = fFd >= 0 && ::fstatfs(fFd, &volume) == 0 && volume.f_type == PROC_SUPER_MAGIC;
    fNamespace = fProc ? mountNamespace() : 0;
}

bool MountTablePoll::Changed()
{
    // The mark counts from the open: a change before the first call is in what the caller reads
    // after it.
    const bool first = !fAsked;
    fAsked = true;
    if (!fProc)
        return true;
    // The open file shows the table of the namespace it was opened in: a process that moved to
    // a namespace of its own (as tests do) has another table.
    if (mountNamespace() != fNamespace) {
        open();
        return true;
    }
    // Only the mark is asked for: an unchanged table answers no event at all, a failed poll is
    // taken as a change.
    pollfd entry{fFd, POLLPRI, 0};
    return ::poll(&entry, 1, 0) != 0 || first;
}

} // namespace Platform
