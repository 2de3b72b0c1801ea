#include "platform/localsocket.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#include <utility>

namespace Platform {

namespace {

// As many connections as copies started together may open before the running one accepts.
constexpr int kLocalListenBacklog = 50;
// While the listener's queue is full, the connect is tried again after this pause.
constexpr int kLocalConnectRetryMs = 10;
// Out of file descriptors: the waiting connections are left until then, instead of the notifier
// waking the thread again at once.
constexpr int kLocalAcceptPauseMs = 200;

bool localAddress(const QByteArray &path, sockaddr_un &address)
{
    address = sockaddr_un{};
    address.sun_family = AF_UNIX;
    if (path.isEmpty() || path.contains('\0') || size_t(path.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    return true;
}

bool localPeerIsThisUser(int fd)
{
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 || size != sizeof peer)
        return false;
    return peer.uid == ::geteuid();
}

void localClose(int &fd)
{
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

// Waits for events on fd up to the time left of timer's timeoutMs; the revents, 0 on time-out.
short localPoll(int fd, short events, const QElapsedTimer &timer, int timeoutMs)
{
    for (;;) {
        const qint64 left = timeoutMs - timer.elapsed();
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, int(qMax<qint64>(left, 0)));
        if (ready > 0)
            return entry.revents;
        if (ready == 0 || errno != EINTR)
            return ready == 0 ? 0 : POLLERR;
    }
}

} // namespace

LocalClient::~LocalClient()
{
    close();
}

bool LocalClient::connectTo(const QByteArray &path, int timeoutMs)
{
    close();
    sockaddr_un address;
    if (!localAddress(path, address))
        return false;
    // Only the user's own socket: the name is not taken through a link, nor from another user.
    struct stat entry
    {
    };
    if (::lstat(path.constData(), &entry) != 0 || !S_ISSOCK(entry.st_mode)
        || entry.st_uid != ::geteuid())
        return false;
    fFd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fFd < 0)
        return false;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (::connect(fFd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0)
            break;
        // EAGAIN: the listener's queue is full; it may be accepting just now.
        if ((errno != EAGAIN && errno != EINTR) || timer.elapsed() >= timeoutMs) {
            close();
            return false;
        }
        if (errno == EAGAIN)
            ::usleep(kLocalConnectRetryMs * 1000);
    }
    // The socket file was ours, but a listener of another user may have been bound to it and the
    // file handed over since.
    if (!localPeerIsThisUser(fFd)) {
        close();
        return false;
    }
    return true;
}

bool LocalClient::writeAll(const QByteArray &data, int timeoutMs)
{
    if (fFd < 0)
        return false;
    qsizetype done = 0;
    QElapsedTimer stalled;
    stalled.start();
    while (done < data.size()) {
        const ssize_t sent = ::send(
            fFd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent > 0) {
            done += sent;
            stalled.restart();
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN)
            return false;
        const short events = localPoll(fFd, POLLOUT, stalled, timeoutMs);
        if (events == 0 || (events & (POLLERR | POLLHUP)))
            return false;
    }
    return true;
}

LocalClient::ReadResult LocalClient::readByte(char &byte, int timeoutMs)
{
    if (fFd < 0)
        return ReadResult::Closed;
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        const ssize_t got = ::recv(fFd, &byte, 1, MSG_DONTWAIT);
        if (got == 1)
            return ReadResult::Read;
        if (got == 0 || (errno != EAGAIN && errno != EINTR))
            return ReadResult::Closed;
        if (errno == EINTR)
            continue;
        if (localPoll(fFd, POLLIN, timer, timeoutMs) == 0 || timer.elapsed() >= timeoutMs)
            return ReadResult::TimedOut;
    }
}

void LocalClient::close()
{
    localClose(fFd);
}

LocalConnection::LocalConnection(int fd, QObject *parent)
    : QObject(parent)
    , fFd(fd)
    , fNotifier(new QSocketNotifier(fd, QSocketNotifier::Read, this))
{
    connect(fNotifier, &QSocketNotifier::activated, this, &LocalConnection::receive);
}

LocalConnection::~LocalConnection()
{
    close();
}

QByteArray LocalConnection::readAll()
{
    return std::exchange(fBuffer, QByteArray());
}

bool LocalConnection::write(const QByteArray &data)
{
    qsizetype done = 0;
    while (fFd >= 0 && done < data.size()) {
        const ssize_t sent = ::send(
            fFd, data.constData() + done, size_t(data.size() - done), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            return false;
        done += sent;
    }
    return done == data.size();
}

void LocalConnection::close()
{
    if (fNotifier)
        fNotifier->setEnabled(false);
    localClose(fFd);
}

void LocalConnection::receive()
{
    bool ended = false;
    const qsizetype before = fBuffer.size();
    char chunk[16384];
    while (fFd >= 0) {
        const ssize_t got = ::recv(fFd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got > 0) {
            fBuffer.append(chunk, got);
            // The reader sees each piece as it comes and may stop before the peer has sent all.
            if (fBuffer.size() - before >= qsizetype(sizeof chunk) * 4)
                break;
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        ended = got == 0 || errno != EAGAIN;
        break;
    }
    QPointer<LocalConnection> alive(this);
    if (fBuffer.size() > before)
        Q_EMIT readyRead();
    if (!alive || !ended || fFd < 0)
        return;
    close();
    Q_EMIT closed();
}

LocalServer::LocalServer(QObject *parent)
    : QObject(parent)
{}

LocalServer::~LocalServer()
{
    close();
}

int LocalServer::listen(const QByteArray &path)
{
    close();
    sockaddr_un address;
    if (!localAddress(path, address) || !path.startsWith('/'))
        return ENAMETOOLONG;
    // Bound in a folder only this user may enter, made private there, then put in place: nobody
    // else can reach the socket before its mode is set (bind gives it the process's umask).
    QByteArray folder = path.left(path.lastIndexOf('/') + 1) + ".lsXXXXXX";
    if (!::mkdtemp(folder.data()))
        return errno;
    const QByteArray bound = folder + "/s";
    int error = 0;
    sockaddr_un boundAddress;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || !localAddress(bound, boundAddress))
        error = fd < 0 ? errno : ENAMETOOLONG;
    else if (::bind(fd, reinterpret_cast<const sockaddr *>(&boundAddress), sizeof boundAddress) != 0
             || ::chmod(bound.constData(), S_IRWXU) != 0 || ::listen(fd, kLocalListenBacklog) != 0
             || ::rename(bound.constData(), path.constData()) != 0)
        error = errno;
    struct stat made
    {
    };
    if (error == 0 && ::lstat(path.constData(), &made) != 0)
        error = errno;
    if (error != 0) {
        ::unlink(bound.constData());
        localClose(fd);
    }
    ::rmdir(folder.constData());
    if (error != 0)
        return error;

    fFd = fd;
    fPath = path;
    fDevice = made.st_dev;
    fInode = made.st_ino;
    fNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(fNotifier, &QSocketNotifier::activated, this, &LocalServer::acceptAll);
    return 0;
}

void LocalServer::close()
{
    if (fFd < 0)
        return;
    // Also called from a slot of its own signal: the notifier may be the sender.
    fNotifier->setEnabled(false);
    fNotifier->deleteLater();
    fNotifier = nullptr;
    struct stat entry
    {
    };
    if (::lstat(fPath.constData(), &entry) == 0 && entry.st_dev == fDevice
        && entry.st_ino == fInode)
        ::unlink(fPath.constData());
    localClose(fFd);
    fPath.clear();
}

void LocalServer::acceptAll()
{
    QPointer<LocalServer> alive(this);
    while (alive && fFd >= 0) {
        int fd = ::accept4(fFd, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                fNotifier->setEnabled(false);
                QTimer::singleShot(kLocalAcceptPauseMs, this, [this] {
                    if (fNotifier)
                        fNotifier->setEnabled(true);
                });
            }
            return;
        }
        if (!localPeerIsThisUser(fd)) {
            qWarning("Refused a local connection to %s from another user", fPath.constData());
            localClose(fd);
            continue;
        }
        Q_EMIT newConnection(new LocalConnection(fd, this));
    }
}

} // namespace Platform
