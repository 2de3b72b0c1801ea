#pragma once

#include <QByteArray>

// An exclusive lock between processes, held on a file through flock. The kernel lets go of it
// when its holder ends, however it ends, so a crashed holder leaves no lock behind. Nothing is
// synced to disk: a lock lives no longer than its holder. The file names its holder (process id,
// program, machine) in the lines QLockFile writes, and QLockFile takes the same flock, so a
// program that locks the same file through QLockFile and this one exclude each other too.
// One object per thread.
namespace Platform {

class LockFile
{
public:
    explicit LockFile(QByteArray path);
    // Unlocks.
    ~LockFile();
    LockFile(const LockFile &) = delete;
    LockFile &operator=(const LockFile &) = delete;

    // One attempt: 0 when this object holds the lock (also when it held it already), EWOULDBLOCK
    // when someone else does, or the errno of a failure.
    int tryLock();
    bool isLocked() const { return fFd >= 0; }
    // Removes the file, then lets go of the lock.
    void unlock();

private:
    QByteArray fPath;
    int fFd = -1;
};

} // namespace Platform
