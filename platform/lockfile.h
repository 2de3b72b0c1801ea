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

// A lock many processes hold together (shared) and one may hold alone, which anybody may look at
// without taking it: an open-file-description lock (F_OFD_SETLK) on a file that is never removed,
// so that every holder locks the same file. The kernel lets go of it when its holder ends, however
// it ends, so a held lock always has a live holder; a failed attempt keeps what was held. The file
// is created 0600 and never through a link. One object per thread.
class SharedLockFile
{
public:
    explicit SharedLockFile(QByteArray path);
    // Lets go.
    ~SharedLockFile();
    SharedLockFile(const SharedLockFile &) = delete;
    SharedLockFile &operator=(const SharedLockFile &) = delete;

    // Whether another holder (another process, or another object) holds it, shared or alone:
    // 0 with held set, or the errno of a failure.
    int probe(bool &held);
    // Holds it together with others, waiting while one holds it alone. 0 or the errno.
    int lockShared();
    // One attempt at holding it alone (a shared hold of this object becomes exclusive, and stays
    // shared when that fails): 0, EWOULDBLOCK when another holds it, or the errno of a failure.
    int tryExclusive();
    // Lets go; the file stays for the next holders.
    void unlock();

private:
    int open();

    QByteArray fPath;
    int fFd = -1;
};

} // namespace Platform
