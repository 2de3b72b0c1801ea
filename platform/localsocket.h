#pragma once

#include <QByteArray>
#include <QObject>

#include <sys/types.h>

class QSocketNotifier;

// Local stream sockets (AF_UNIX) named by a path, for talking to another process of the same
// user. Both ends make sure that the process at the other end runs as this user (SO_PEERCRED):
// a socket that someone else put at the name is never talked to, and nobody else's connection is
// taken. A path must fit the socket address (at most 107 bytes).
namespace Platform {

// The client side: blocking calls, each bounded by a time-out, for use before an event loop runs.
// Any thread, one at a time.
class LocalClient
{
public:
    LocalClient() = default;
    ~LocalClient();
    LocalClient(const LocalClient &) = delete;
    LocalClient &operator=(const LocalClient &) = delete;

    // Connects to the socket at path. False at once when nothing listens there, or the entry is
    // not a socket of this user (a link is not followed); false after timeoutMs when the
    // listener's queue stays full.
    bool connectTo(const QByteArray &path, int timeoutMs);
    bool isConnected() const { return fFd >= 0; }
    // Writes all of data; false when the peer has gone, or when it took nothing for timeoutMs.
    bool writeAll(const QByteArray &data, int timeoutMs);

    enum class ReadResult {
        Read,    // byte holds what came
        Closed,  // the peer closed the connection (or it failed) before sending anything
        TimedOut // nothing came within timeoutMs; still connected
    };
    ReadResult readByte(char &byte, int timeoutMs);
    void close();

private:
    int fFd = -1;
};

// One connection a LocalServer accepted, read on the thread that owns it.
class LocalConnection : public QObject
{
    Q_OBJECT

public:
    ~LocalConnection() override;

    // What has arrived since the last call.
    QByteArray readAll();
    // Writes without waiting; false when not all of data went (the peer has gone, or its queue is
    // full).
    bool write(const QByteArray &data);
    // Closes at once; what was written still reaches the peer. No signal follows.
    void close();
    bool isOpen() const { return fFd >= 0; }

Q_SIGNALS:
    void readyRead();
    // The peer closed the connection or it failed; emitted once, after a last readyRead.
    void closed();

private:
    friend class LocalServer;
    LocalConnection(int fd, QObject *parent);
    void receive();

    int fFd = -1;
    QSocketNotifier *fNotifier = nullptr;
    QByteArray fBuffer;
};

// Listens on a socket in the file system that only its owner may use.
class LocalServer : public QObject
{
    Q_OBJECT

public:
    explicit LocalServer(QObject *parent = nullptr);
    // Stops listening (see close).
    ~LocalServer() override;

    // Listens at path; the socket file is made with the mode 0700 in a private folder beside
    // path and then renamed over it, so no other user ever finds it open, and whatever lay at
    // path (a dead server's socket, a link) is replaced, never followed. 0 or an errno.
    int listen(const QByteArray &path);
    bool isListening() const { return fFd >= 0; }
    // Stops listening and removes the socket file, unless another file has taken its place since.
    // Accepted connections stay open.
    void close();

Q_SIGNALS:
    // A new connection from a process of this user, child of this server; who takes it deletes
    // it (deleteLater) when done.
    void newConnection(Platform::LocalConnection *connection);

private:
    void acceptAll();

    int fFd = -1;
    QSocketNotifier *fNotifier = nullptr;
    QByteArray fPath;
    dev_t fDevice = 0; // the socket file as made, to remove it only while it is still there
    ino_t fInode = 0;
};

} // namespace Platform
