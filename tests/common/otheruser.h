#pragma once

// Runs part of a test as an ordinary user. The tests run as root, and root passes every permission
// check, so what a folder the user may not read does to the program shows only to another user.
// The work runs in a forked child that takes that user's ids for good; its answer comes back
// through a pipe, and the test checks it in the parent (never QVERIFY in the child).
//
// The child has only the forking thread: fork where no other thread of the test is busy. It may
// start threads of its own.

#include <QByteArray>

#include <cerrno>
#include <fcntl.h>
#include <ftw.h>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace otheruser {

// nobody / nogroup
constexpr uid_t kUid = 65534;
constexpr gid_t kGid = 65534;

// Gives path and everything below it to the other user; links themselves, never followed.
inline bool GiveTree(const QByteArray &path)
{
    return ::nftw(
               path.constData(),
               [](const char *entry, const struct stat *, int, FTW *) {
                   return ::lchown(entry, kUid, kGid);
               },
               32,
               FTW_PHYS)
           == 0;
}

// Runs work as the other user in a child process and answers what it gave back; ran tells whether
// the child took the ids and came to the end of work.
inline QByteArray Run(const std::function<QByteArray()> &work, bool &ran)
{
    ran = false;
    int channel[2];
    if (::pipe2(channel, O_CLOEXEC) != 0)
        return {};
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(channel[0]);
        ::close(channel[1]);
        return {};
    }
    if (pid == 0) {
        ::close(channel[0]);
        // The supplementary groups go first: root's group would still open group-readable folders.
        if (::setgroups(0, nullptr) != 0 || ::setresgid(kGid, kGid, kGid) != 0
            || ::setresuid(kUid, kUid, kUid) != 0)
            ::_exit(100);
        QByteArray answer;
        try {
            answer = work();
        } catch (...) {
            ::_exit(101);
        }
        qsizetype done = 0;
        while (done < answer.size()) {
            const ssize_t n
                = ::write(channel[1], answer.constData() + done, size_t(answer.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                ::_exit(102);
            done += n;
        }
        // No exit handlers: they belong to the parent's test run.
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray answer;
    char buffer[4096];
    while (true) {
        const ssize_t n = ::read(channel[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        answer.append(buffer, n);
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    ran = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return answer;
}

} // namespace otheruser
