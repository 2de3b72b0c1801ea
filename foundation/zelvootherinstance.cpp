#include "foundation/zelvootherinstance.h"

#include "foundation/settingsfolder.h"
#include "foundation/tmsgdlgtype.h"
#include "foundation/ttreefilernode.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QPointer>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QThread>
#include <QtEndian>

#include <exception>
#include <memory>

bool SplashEnabled = true;

namespace ZelvoOtherInstance {

// The block's layout (little-endian).
constexpr qsizetype kBlockSize = 8204;
constexpr qsizetype kHandleOffset = 0;
constexpr qsizetype kMarkerOffset = 8;
constexpr qsizetype kCommandLineOffset = 12;
constexpr qsizetype kCommandLineUnits = 4096; // NUL included

// A frame on the socket: a little-endian uint32 count of UTF-16 code units, then the units. Only
// processes of the user reach the socket; the cap (the longest command line Windows allows)
// keeps a broken peer from making the running copy collect memory without end.
constexpr quint32 kMaxFrameUnits = 32767;
constexpr char kReceipt = '\x06';

// A live copy accepts at once (the kernel queues the connection even while its main thread is
// busy), so a refused or missing socket is known without waiting; the timeouts only bound the
// rare slow case.
constexpr int kConnectTimeoutMs = 2000;
constexpr int kWriteTimeoutMs = 5000;
constexpr int kReceiptTimeoutMs = 5000;
// Longer than one hand-over can take (connect, write, receipt), so waiting copies get their turn.
constexpr int kGuardTimeoutMs = 15000;
constexpr int kGuardPollMs = 5;
// The running copy may end between the check and the hand-over: the check is then run again.
constexpr int kAttempts = 3;

struct State
{
    std::unique_ptr<QSharedMemory> block; // held while this copy is the running copy
    QPointer<QLocalServer> server;        // child of the application object
    std::function<void(const QString &)> handler;
    QStringList pending;
    bool flushQueued = false;
    std::function<int()> ask;
};

State &state()
{
    static State instance;
    return instance;
}

QString runtimeFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = GetProgramTempFolder(); // also private to the user
    return folder;
}

// Removes characters of code 32 or below at both ends, as command lines are trimmed.
QString trimBlanks(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 32)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 32)
        --end;
    return text.mid(start, end - start);
}

// Serialises the choice of the first copy and the writes into the block between processes. The
// lock file names its owner's process: one left by a crashed copy is stale and taken over.
class Guard
{
public:
    Guard()
        : fLock(runtimeFolder() + QStringLiteral("/Zelvo50Mapping.lock"))
    {
        // QLockFile's own waiting doubles its pauses up to seconds; copies that queue here
        // should follow each other closely.
        QElapsedTimer waited;
        waited.start();
        while (!(fLocked = fLock.tryLock(0))) {
            if (fLock.error() != QLockFile::LockFailedError || waited.elapsed() > kGuardTimeoutMs)
                break;
            QThread::msleep(kGuardPollMs);
        }
        if (!fLocked)
            qWarning("Single-instance lock not taken (error %d); checking without it",
                     int(fLock.error()));
    }
    ~Guard() { release(); }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

    void release()
    {
        if (fLocked)
            fLock.unlock();
        fLocked = false;
    }

private:
    QLockFile fLock;
    bool fLocked = false;
};

void flushPending()
{
    State &s = state();
    s.flushQueued = false;
    while (s.handler && !s.pending.isEmpty()) {
        const QString line = s.pending.takeFirst();
        try {
            s.handler(line);
        } catch (const std::exception &error) {
            qWarning("Handing over \"%s\" failed: %s", qPrintable(line), error.what());
        }
    }
}

// Every line goes through the pending list, so lines keep their order also when the handler
// is set while some wait.
void queueFlush()
{
    State &s = state();
    if (s.flushQueued || !s.handler || s.pending.isEmpty() || !QCoreApplication::instance())
        return;
    s.flushQueued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &flushPending, Qt::QueuedConnection);
}

void receiveFrom(QLocalSocket *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    QObject::connect(socket, &QLocalSocket::readyRead, socket, [socket, buffer] {
        buffer->append(socket->readAll());
        if (buffer->size() < 4)
            return;
        const quint32 units = qFromLittleEndian<quint32>(buffer->constData());
        if (units > kMaxFrameUnits) {
            qWarning("Refused a hand-over of %u code units", units);
            buffer->clear();
            socket->abort();
            return;
        }
        const qsizetype frameSize = 4 + qsizetype(units) * 2;
        if (buffer->size() < frameSize)
            return;
        QString line(qsizetype(units), Qt::Uninitialized);
        const char *data = buffer->constData() + 4;
        for (qsizetype i = 0; i < line.size(); ++i)
            line[i] = QChar(qFromLittleEndian<quint16>(data + 2 * i));
        // One frame per connection: whatever follows is ignored.
        buffer->clear();
        socket->write(&kReceipt, 1);
        socket->flush();
        socket->disconnectFromServer();
        state().pending.append(trimBlanks(line));
        queueFlush();
    });
}

bool startListening()
{
    const QString name = OtherInstanceServerName();
    auto *server = new QLocalServer(QCoreApplication::instance());
    server->setSocketOptions(QLocalServer::UserAccessOption);
    // Under the guard nobody answers on this name, so a socket file there is a dead copy's.
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
        qWarning("Cannot listen for hand-overs on %s: %s",
                 qPrintable(name),
                 qPrintable(server->errorString()));
        delete server;
        return false;
    }
    QObject::connect(server, &QLocalServer::newConnection, server, [server] {
        while (QLocalSocket *socket = server->nextPendingConnection())
            receiveFrom(socket);
    });
    state().server = server;
    return true;
}

// Creates the block, or takes over one that a crashed copy left (nobody answered on the socket
// when this is called), and writes this copy's header into it.
bool takeBlock()
{
    auto block = std::make_unique<QSharedMemory>();
    block->setNativeKey(OtherInstanceBlockKey());
    bool ok = block->create(kBlockSize);
    if (!ok && block->error() == QSharedMemory::AlreadyExists) {
        // A fresh object: after a failed create Qt's object keeps an error that makes attach fail.
        block = std::make_unique<QSharedMemory>();
        block->setNativeKey(OtherInstanceBlockKey());
        ok = block->attach();
        if (ok && block->size() < kBlockSize) {
            // Not of this layout: drop it (it goes when the last process detaches) and start anew.
            block = std::make_unique<QSharedMemory>();
            block->setNativeKey(OtherInstanceBlockKey());
            ok = block->create(kBlockSize);
        }
    }
    if (!ok) {
        qWarning("Single-instance block not available: %s", qPrintable(block->errorString()));
        return false;
    }
    auto *data = static_cast<char *>(block->data());
    qToLittleEndian<qint64>(QCoreApplication::applicationPid(), data + kHandleOffset);
    qToLittleEndian<qint32>(1, data + kMarkerOffset);
    qToLittleEndian<quint16>(0, data + kCommandLineOffset);
    state().block = std::move(block);
    return true;
}

enum class Election { First, Running, Failed };

// Under the guard: a copy runs when its socket answers (socket then holds the connection);
// otherwise this copy becomes the running copy.
Election elect(std::unique_ptr<QLocalSocket> &socket)
{
    socket = std::make_unique<QLocalSocket>();
    socket->connectToServer(OtherInstanceServerName());
    if (socket->waitForConnected(kConnectTimeoutMs))
        return Election::Running;
    socket.reset();
    // Without the block (its System V key may clash with another program's) the socket still
    // carries the hand-over; only the block's record of the last line is missing.
    if (!takeBlock())
        qWarning("Single-instance block not available; handing over through the socket only");
    if (!startListening()) {
        // The block alone would make later copies hand over to nobody; without the socket this
        // is a copy of its own.
        state().block.reset();
        return Election::Failed;
    }
    return Election::First;
}

enum class HandOver { Done, Lost };

// Under the guard: writes the line into the block, in its fixed layout, and sends it.
HandOver handOver(QLocalSocket &socket, const QString &line)
{
    // The block keeps a record of the last line; the line itself travels over the
    // socket, so a block that cannot be attached (System V keys made from file names can clash
    // with another program's) does not stop a hand-over to a copy that answers.
    QSharedMemory block;
    block.setNativeKey(OtherInstanceBlockKey());
    if (block.attach() && block.size() >= kBlockSize) {
        const qsizetype units = qMin(line.size(), kCommandLineUnits - 1);
        auto *data = static_cast<char *>(block.data()) + kCommandLineOffset;
        for (qsizetype i = 0; i < units; ++i)
            qToLittleEndian<quint16>(line.at(i).unicode(), data + 2 * i);
        qToLittleEndian<quint16>(0, data + 2 * units);
    }
    if (block.isAttached())
        block.detach();

    const qsizetype sent = qMin(line.size(), qsizetype(kMaxFrameUnits));
    QByteArray frame(4 + 2 * sent, Qt::Uninitialized);
    qToLittleEndian<quint32>(quint32(sent), frame.data());
    for (qsizetype i = 0; i < sent; ++i)
        qToLittleEndian<quint16>(line.at(i).unicode(), frame.data() + 4 + 2 * i);
    if (socket.write(frame) != frame.size())
        return HandOver::Lost;
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kWriteTimeoutMs))
            return HandOver::Lost;
    }
    if (socket.waitForReadyRead(kReceiptTimeoutMs)) {
        char receipt = 0;
        if (socket.read(&receipt, 1) == 1 && receipt == kReceipt)
            return HandOver::Done;
    }
    // Still connected: the copy lives but its main thread is busy; the line waits in the
    // connection and is read when it gets to it.
    return socket.state() == QLocalSocket::ConnectedState ? HandOver::Done : HandOver::Lost;
}

QString startupFile()
{
    return GetSettingsFile(QStringLiteral("Startup"), QStringLiteral(".xml"));
}

} // namespace ZelvoOtherInstance

QString OtherInstanceBlockKey()
{
    return ZelvoOtherInstance::runtimeFolder() + QStringLiteral("/Zelvo50Mapping");
}

QString OtherInstanceServerName()
{
    return ZelvoOtherInstance::runtimeFolder() + QStringLiteral("/Zelvo 5 Sendback");
}

bool CheckOtherInstance(bool &startNotFinished)
{
    return CheckOtherInstance(startNotFinished, QCoreApplication::arguments().mid(1));
}

bool CheckOtherInstance(bool &startNotFinished, const QStringList &params)
{
    using namespace ZelvoOtherInstance;
    const QString fileName = startupFile();
    TTreeFilerNode tree;
    if (QFileInfo::exists(fileName))
        tree.LoadFromXML(fileName);
    int mode = tree.ReadInteger(QStringLiteral("MultipleInstances"), 0);
    startNotFinished = tree.ReadInteger(QStringLiteral("Starting"), 0) == 1;
    SplashEnabled = true;
    if (tree.ReadInteger(QStringLiteral("StartingInstances"), 0) == 123)
        SplashEnabled = false;

    QString commandLine;
    for (const QString &param : params)
        commandLine += u' ' + param;
    if (!commandLine.isEmpty())
        mode = 1;
    commandLine = trimBlanks(commandLine);

    bool asked = false;
    int attempts = 0;
    while (attempts < kAttempts) {
        Guard guard;
        std::unique_ptr<QLocalSocket> socket;
        if (elect(socket) != Election::Running)
            break;
        if (mode == 2 && !asked) {
            // The question may stay open for long: nobody waits for it.
            socket.reset();
            guard.release();
            asked = true;
            const int answer = state().ask ? state().ask() : int(mrNo);
            if (answer == mrNo)
                return false;
            mode = 1;
            continue; // the running copy may have ended while the user answered
        }
        if (mode != 1)
            break;
        ++attempts;
        const HandOver result = handOver(*socket, commandLine);
        if (result == HandOver::Done)
            return true;
    }

    tree.WriteInteger(QStringLiteral("Starting"), 1);
    if (!tree.SaveToXML(fileName))
        qWarning("Cannot save %s", qPrintable(fileName));
    return false;
}

void ClearStartingFlag()
{
    const QString fileName = ZelvoOtherInstance::startupFile();
    if (!QFileInfo::exists(fileName))
        return;
    TTreeFilerNode tree;
    if (!tree.LoadFromXML(fileName))
        return;
    tree.WriteInteger(QStringLiteral("Starting"), 0);
    if (!tree.SaveToXML(fileName))
        qWarning("Cannot save %s", qPrintable(fileName));
}

QString ReadHandOverCommandLine()
{
    using namespace ZelvoOtherInstance;
    QSharedMemory *block = state().block.get();
    if (!block || !block->data())
        return QString();
    const auto *data = static_cast<const char *>(block->constData()) + kCommandLineOffset;
    QString line;
    for (qsizetype i = 0; i < kCommandLineUnits; ++i) {
        const quint16 unit = qFromLittleEndian<quint16>(data + 2 * i);
        if (unit == 0)
            break;
        line += QChar(unit);
    }
    return trimBlanks(line);
}

void SetHandOverHandler(std::function<void(const QString &commandLine)> handler)
{
    ZelvoOtherInstance::state().handler = std::move(handler);
    ZelvoOtherInstance::queueFlush();
}

void SetOtherInstanceQuestion(std::function<int()> ask)
{
    ZelvoOtherInstance::state().ask = std::move(ask);
}

void FinalizeOtherInstance()
{
    ZelvoOtherInstance::State &s = ZelvoOtherInstance::state();
    if (s.server) {
        s.server->close();
        delete s.server.data();
    }
    s.block.reset();
    s.handler = nullptr;
    s.pending.clear();
    s.flushQueued = false;
}
