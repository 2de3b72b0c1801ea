#pragma once

#include <QByteArray>
#include <QString>

#include <sys/types.h>

namespace Platform {

// Whether the process's mount table may have changed since the last look, without reading it.
// The kernel marks an open proc mountinfo file as exceptional (POLLPRI) after every mount and
// unmount, and a poll clears the mark. Any other file (a test's fixture) cannot tell: it always
// answers true, as does a file that could not be opened. A process that moves to another mount
// namespace has its new table read. Not thread-safe: the caller locks.
class MountTablePoll
{
public:
    explicit MountTablePoll(const QString &mountInfoFile);
    ~MountTablePoll();

    MountTablePoll(const MountTablePoll &) = delete;
    MountTablePoll &operator=(const MountTablePoll &) = delete;

    // True on the first call, and afterwards when a mount or unmount came since the last call.
    bool Changed();

private:
    void open();

    const QByteArray fFileName;
    int fFd = -1;
    bool fProc = false;
    bool fAsked = false;
    ino_t fNamespace = 0;
};

} // namespace Platform
