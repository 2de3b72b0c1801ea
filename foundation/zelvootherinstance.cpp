#include "foundation/zelvootherinstance.h"

#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/tmsgdlgtype.h"
#include "foundation/ttreefilernode.h"
#include "platform/crashstacks.h"
#include "platform/localsocket.h"
#include "platform/lockfile.h"
#include "platform/rawfiles.h"
#include "platform/startupthread.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
#include <QtEndian>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <exception>
#include <memory>

#include <unistd.h>

bool SplashEnabled = true;

namespace ZelvoOtherInstance {

// Each hand-over taken, for tracing which copy took what ("zelvo.handover.info=true").
Q_LOGGING_CATEGORY(lcHandOver, "zelvo.handover", QtWarningMsg)

// The block's layout (little-endian).
constexpr qsizetype kBlockSize = 8204;
constexpr qsizetype kHandleOffset = 0;
constexpr qsizetype kMarkerOffset = 8;
constexpr qsizetype kCommandLineOffset = 12;
constexpr qsizetype kCommandLineUnits = 4096; // NUL included

// A frame on the socket, every number a little-endian uint32:
//   "ZvHo", the size of the rest, the count of strings (at least 1), then each string as its
//   size and its bytes: the working folder first, then the arguments.
// Only processes of the user reach the socket; the cap (twice the most the system passes to a
// program) keeps a broken peer from making the running copy collect memory without end.
constexpr char kFrameMagic[4] = {'Z', 'v', 'H', 'o'};
constexpr qsizetype kFrameHeaderSize = 8;
constexpr quint32 kMaxFrameBytes = 4 * 1024 * 1024;
constexpr char kReceipt = '\x06';
// A connection that has not brought a whole frame by then is dropped.
constexpr int kFrameTimeoutMs = 10000;
// How long a start that dies of a fatal signal waits for its mark to reach the disk: a save syncs
// the file and its folder, seconds on a busy disk.
constexpr int kMarkWaitOnCrashMs = 5000;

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
    std::unique_ptr<QSharedMemory> block;   // held while this copy is the running copy
    QPointer<Platform::LocalServer> server; // child of the application object
    std::function<void(const TZelvoHandOver &)> handler;
    QList<TZelvoHandOver> pending;
    bool flushQueued = false;
    std::function<int()> ask;
    // Held shared from the moment this copy marks "Starting" until it clears the mark: the mark
    // of a copy that is still starting has a live holder, that of one that died has none.
    std::unique_ptr<Platform::SharedLockFile> starting;
};

// The "Starting" mark's save and its clearing wait for the disk (a save syncs the file and its
// folder), which the start must not: each runs on a thread of its own, the clearing after the mark.
Platform::StartUpThread gMarking;
Platform::StartUpThread gClearing;
// Whether no mark is on its way: a start that dies meanwhile waits for it in its fatal-signal
// handler, or the next start would not know that this one failed.
std::atomic<bool> gMarkSaved{true};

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
// lock goes with the process that holds it, so a crashed copy leaves none behind; a copy that
// hangs while holding it holds the others up for kGuardTimeoutMs at most.
class Guard
{
public:
    Guard()
        : fLock(QFile::encodeName(runtimeFolder()) + "/Zelvo50Mapping.lock")
    {
        // Copies that queue here follow each other closely.
        QElapsedTimer waited;
        waited.start();
        int error = 0;
        while ((error = fLock.tryLock()) == EWOULDBLOCK && waited.elapsed() <= kGuardTimeoutMs)
            QThread::msleep(kGuardPollMs);
        if (error != 0)
            qWarning("Single-instance lock not taken (%s); checking without it",
                     qPrintable(Platform::ErrorText(error)));
    }
    Guard(const Guard &) = delete;
    Guard &operator=(const Guard &) = delete;

    void release() { fLock.unlock(); }

private:
    Platform::LockFile fLock;
};

void flushPending()
{
    State &s = state();
    s.flushQueued = false;
    while (s.handler && !s.pending.isEmpty()) {
        const TZelvoHandOver handOver = s.pending.takeFirst();
        try {
            s.handler(handOver);
        } catch (const std::exception &error) {
            qWarning("Handing over \"%s\" failed: %s",
                     qPrintable(handOver.Arguments.join(u' ')),
                     error.what());
        }
    }
}

// Every hand-over goes through the pending list, so they keep their order also when the handler
// is set while some wait.
void queueFlush()
{
    State &s = state();
    if (s.flushQueued || !s.handler || s.pending.isEmpty() || !QCoreApplication::instance())
        return;
    s.flushQueued = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), &flushPending, Qt::QueuedConnection);
}

// The working folder, as bytes; empty when it is gone or cannot be named.
QByteArray workingFolder()
{
    char *folder = ::getcwd(nullptr, 0);
    if (!folder)
        return {};
    QByteArray result(folder);
    std::free(folder);
    return result.startsWith('/') ? result : QByteArray();
}

void appendNumber(QByteArray &frame, quint32 value)
{
    char bytes[4];
    qToLittleEndian<quint32>(value, bytes);
    frame.append(bytes, 4);
}

// The frame for the arguments; empty when it would exceed the cap.
QByteArray encodeFrame(const QByteArray &folder, const QList<QByteArray> &arguments)
{
    qint64 size = 4 + 4 + qint64(folder.size());
    for (const QByteArray &argument : arguments)
        size += 4 + argument.size();
    if (size > kMaxFrameBytes)
        return {};
    QByteArray frame;
    frame.reserve(kFrameHeaderSize + size);
    frame.append(kFrameMagic, 4);
    appendNumber(frame, quint32(size));
    appendNumber(frame, quint32(1 + arguments.size()));
    appendNumber(frame, quint32(folder.size()));
    frame.append(folder);
    for (const QByteArray &argument : arguments) {
        appendNumber(frame, quint32(argument.size()));
        frame.append(argument);
    }
    return frame;
}

// The hand-over a whole frame's body holds, or false when the body is not exactly one
// well-formed list: a working folder that is empty or absolute, strings without NUL (a program's
// arguments cannot hold one) that end where the body ends.
bool decodeFrame(const QByteArray &body, TZelvoHandOver &handOver)
{
    qsizetype at = 0;
    auto number = [&body, &at](quint32 &value) {
        if (body.size() - at < 4)
            return false;
        value = qFromLittleEndian<quint32>(body.constData() + at);
        at += 4;
        return true;
    };
    quint32 count = 0;
    if (!number(count) || count == 0 || count > quint32(body.size() / 4))
        return false;
    QList<QByteArray> strings;
    for (quint32 i = 0; i < count; ++i) {
        quint32 size = 0;
        if (!number(size) || size > quint64(body.size() - at))
            return false;
        QByteArray string = body.mid(at, qsizetype(size));
        if (string.contains('\0'))
            return false;
        strings.append(std::move(string));
        at += size;
    }
    if (at != body.size())
        return false;
    handOver.RawWorkingFolder = strings.takeFirst();
    if (!handOver.RawWorkingFolder.isEmpty() && !handOver.RawWorkingFolder.startsWith('/'))
        return false;
    for (QByteArray &argument : strings) {
        // Switches begin with "/" as absolute paths do; without a folder a relative path stays
        // as it came.
        if (!argument.isEmpty() && !argument.startsWith('/')
            && !handOver.RawWorkingFolder.isEmpty())
            argument = Platform::JoinPathBytes(handOver.RawWorkingFolder, argument);
        handOver.Arguments.append(Platform::PathText(argument));
    }
    handOver.RawArguments = std::move(strings);
    return true;
}

void refuse(Platform::LocalConnection *socket, const char *why)
{
    qWarning("Refused a hand-over: %s", why);
    socket->close();
    socket->deleteLater();
}

void receiveFrom(Platform::LocalConnection *socket)
{
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &Platform::LocalConnection::closed, socket, &QObject::deleteLater);
    // A peer that stops half-way is not waited for; whatever it sent is dropped with it.
    auto *deadline = new QTimer(socket);
    deadline->setSingleShot(true);
    QObject::connect(deadline, &QTimer::timeout, socket, [socket] {
        refuse(socket, "the message did not arrive whole");
    });
    deadline->start(kFrameTimeoutMs);
    QObject::connect(
        socket, &Platform::LocalConnection::readyRead, socket, [socket, buffer, deadline] {
            if (!deadline->isActive())
                return; // taken or refused already
            buffer->append(socket->readAll());
            if (buffer->size() < kFrameHeaderSize)
                return;
            if (!buffer->startsWith(QByteArrayView(kFrameMagic, 4))) {
                deadline->stop();
                refuse(socket, "not a hand-over message");
                return;
            }
            const quint32 size = qFromLittleEndian<quint32>(buffer->constData() + 4);
            if (size > kMaxFrameBytes) {
                deadline->stop();
                refuse(socket, "the message is too long");
                return;
            }
            const qsizetype frameSize = kFrameHeaderSize + qsizetype(size);
            if (buffer->size() < frameSize)
                return;
            deadline->stop();
            TZelvoHandOver handOver;
            // One frame per connection, and the sender waits for the receipt before it sends more.
            if (buffer->size() != frameSize
                || !decodeFrame(buffer->mid(kFrameHeaderSize, size), handOver)) {
                buffer->clear();
                refuse(socket, "a malformed message");
                return;
            }
            buffer->clear();
            // A sender that has gone already finds its hand-over taken all the same.
            socket->write(QByteArray(1, kReceipt));
            socket->close();
            socket->deleteLater();
            qCInfo(lcHandOver) << "Handed over from" << handOver.RawWorkingFolder << ":"
                               << handOver.RawArguments;
            state().pending.append(std::move(handOver));
            queueFlush();
        });
}

// The display this copy shows its windows on, as it goes into the socket's name.
QByteArray displaySuffix()
{
    QByteArray display = qgetenv("WAYLAND_DISPLAY");
    if (display.isEmpty()) {
        display = qgetenv("DISPLAY");
        // ":0" and ":0.0" are one display; only the screen differs.
        const qsizetype colon = display.lastIndexOf(':');
        const qsizetype dot = display.indexOf('.', colon + 1);
        if (colon >= 0 && dot > colon)
            display.truncate(dot);
    }
    if (display.isEmpty())
        return {};
    QByteArray encoded = display.toPercentEncoding(":");
    if (encoded.size() > 40)
        encoded = QCryptographicHash::hash(display, QCryptographicHash::Sha1).toHex().left(16);
    return ' ' + encoded;
}

bool startListening()
{
    const QString name = OtherInstanceServerName();
    auto *server = new Platform::LocalServer(QCoreApplication::instance());
    // Under the guard nobody answers on this name, so a file there is a dead copy's (or not a
    // socket of this user at all): listen puts the new socket in its place.
    if (const int error = server->listen(QFile::encodeName(name))) {
        qWarning("Cannot listen for hand-overs on %s: %s",
                 qPrintable(name),
                 qPrintable(Platform::ErrorText(error)));
        delete server;
        return false;
    }
    QObject::connect(server, &Platform::LocalServer::newConnection, server, &receiveFrom);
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
Election elect(std::unique_ptr<Platform::LocalClient> &socket)
{
    socket = std::make_unique<Platform::LocalClient>();
    if (socket->connectTo(QFile::encodeName(OtherInstanceServerName()), kConnectTimeoutMs))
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

// Under the guard: writes the line into the block, in its fixed layout, and sends the frame.
HandOver handOver(Platform::LocalClient &socket, const QString &line, const QByteArray &frame)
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

    if (!socket.writeAll(frame, kWriteTimeoutMs))
        return HandOver::Lost;
    char receipt = 0;
    switch (socket.readByte(receipt, kReceiptTimeoutMs)) {
    case Platform::LocalClient::ReadResult::Read:
        return receipt == kReceipt ? HandOver::Done : HandOver::Lost;
    case Platform::LocalClient::ReadResult::TimedOut:
        // Still connected: the copy lives but its main thread is busy; the frame waits in the
        // connection and is read when it gets to it.
        return HandOver::Done;
    case Platform::LocalClient::ReadResult::Closed:
        break;
    }
    return HandOver::Lost;
}

QString startupFile()
{
    return GetSettingsFile(QStringLiteral("Startup"), QStringLiteral(".xml"));
}

std::unique_ptr<Platform::SharedLockFile> startingLock()
{
    return std::make_unique<Platform::SharedLockFile>(
        Platform::PathBytes(GetSettingsFile(QStringLiteral("Startup"), QStringLiteral(".lock"))));
}

} // namespace ZelvoOtherInstance

QString OtherInstanceBlockKey()
{
    return ZelvoOtherInstance::runtimeFolder() + QStringLiteral("/Zelvo50Mapping");
}

QString OtherInstanceServerName()
{
    return ZelvoOtherInstance::runtimeFolder() + QStringLiteral("/Zelvo 5 Sendback")
           + QString::fromLatin1(ZelvoOtherInstance::displaySuffix());
}

bool CheckOtherInstance(bool &startNotFinished, const QList<QByteArray> &params)
{
    using namespace ZelvoOtherInstance;
    const QString fileName = startupFile();
    // A "Starting" mark is an unfinished start only when no copy holds the starting lock: one
    // that does is starting at this moment (two sessions started together), not dead. Another
    // user's settings folder (root started on it) is neither locked nor written.
    const bool foreign = IsInForeignSettingsFolder(fileName);
    TTreeFilerNode tree;
    if (QFileInfo::exists(fileName))
        tree.LoadFromXML(fileName);
    // Looked at after the file was read: a copy takes the lock before it marks and keeps it until
    // its main window exists, so a mark read from a live copy still has its holder now.
    std::unique_ptr<Platform::SharedLockFile> starting = startingLock();
    bool held = false;
    if (!foreign) {
        // Without the lock the mark is all there is to go by.
        if (const int error = starting->probe(held))
            qWarning("Starting lock not seen (%s)", qPrintable(Platform::ErrorText(error)));
    }
    const bool nobodyStarting = !foreign && !held;
    int mode = tree.ReadInteger(QStringLiteral("MultipleInstances"), 0);
    startNotFinished = nobodyStarting && tree.ReadInteger(QStringLiteral("Starting"), 0) == 1;
    SplashEnabled = true;
    if (tree.ReadInteger(QStringLiteral("StartingInstances"), 0) == 123)
        SplashEnabled = false;

    QString commandLine;
    for (const QByteArray &param : params)
        commandLine += u' ' + Platform::PathText(param);
    if (!commandLine.isEmpty())
        mode = 1;
    commandLine = trimBlanks(commandLine);
    const QByteArray frame = encodeFrame(workingFolder(), params);
    if (frame.isEmpty()) {
        qWarning("The command line is too long to hand over; starting a copy of its own");
        mode = 0;
    }

    bool asked = false;
    int attempts = 0;
    while (attempts < kAttempts) {
        Guard guard;
        std::unique_ptr<Platform::LocalClient> socket;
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
        const HandOver result = handOver(*socket, commandLine, frame);
        if (result == HandOver::Done)
            return true;
    }

    if (foreign)
        return false;
    // Held before the mark is written, so that the mark never shows without its holder.
    if (const int error = starting->lockShared())
        qWarning("Starting lock not taken (%s)", qPrintable(Platform::ErrorText(error)));
    else
        state().starting = std::move(starting);
    WaitForStartingFlag(); // a check and its clearing run before in this process
    gMarkSaved.store(false);
    Platform::SetFatalSignalWait(&gMarkSaved, kMarkWaitOnCrashMs);
    gMarking.Start([fileName] {
        // Read again: another copy may have changed the file while this one chose.
        TTreeFilerNode current;
        if (QFileInfo::exists(fileName))
            current.LoadFromXML(fileName);
        current.WriteInteger(QStringLiteral("Starting"), 1);
        if (!current.SaveToXML(fileName))
            qWarning("Cannot save %s", qPrintable(fileName));
        gMarkSaved.store(true);
    });
    return false;
}

void ClearStartingFlag()
{
    using namespace ZelvoOtherInstance;
    gMarking.Join(); // a mark saved after its clearing would tell the next start this one failed
    const std::unique_ptr<Platform::SharedLockFile> starting = std::move(state().starting);
    // Another copy that is still starting keeps the mark; it clears it once it is started. Two
    // that finish together may each see the other: each lets go and tries once more, so the
    // last to let go finds the lock free.
    if (starting && starting->tryExclusive() == EWOULDBLOCK) {
        starting->unlock();
        if (starting->tryExclusive() == EWOULDBLOCK)
            return;
    }
    const QString fileName = startupFile();
    if (!QFileInfo::exists(fileName))
        return;
    TTreeFilerNode tree;
    if (!tree.LoadFromXML(fileName))
        return;
    tree.WriteInteger(QStringLiteral("Starting"), 0);
    if (!tree.SaveToXML(fileName))
        qWarning("Cannot save %s", qPrintable(fileName));
}

void ClearStartingFlagAside()
{
    // The mark may still be on its way to the disk: the clearing waits for it, not the window.
    ZelvoOtherInstance::gClearing.Join();
    ZelvoOtherInstance::gClearing.Start(&ClearStartingFlag);
}

void WaitForStartingFlag()
{
    // The clearing joins the mark on its own thread: joined first, the mark is no longer running.
    ZelvoOtherInstance::gClearing.Join();
    ZelvoOtherInstance::gMarking.Join();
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

void SetHandOverHandler(std::function<void(const TZelvoHandOver &handOver)> handler)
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
    WaitForStartingFlag(); // it lets go of the starting lock
    ZelvoOtherInstance::State &s = ZelvoOtherInstance::state();
    delete s.server.data(); // stops listening and removes the socket file
    s.block.reset();
    s.starting.reset();
    s.handler = nullptr;
    s.pending.clear();
    s.flushQueued = false;
}
