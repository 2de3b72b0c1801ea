// The single-instance check between real processes: instance_helper runs the check as the
// program's start does. Every test has its own settings folder and runtime folder.
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "foundation/zelvootherinstance.h"
#include "platform/localsocket.h"
#include "platform/lockfile.h"
#include "platform/rawfiles.h"
#include "tests/common/temptree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QtEndian>

#include <csignal>
#include <memory>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 30000;
// Every copy runs on this display unless a test says otherwise.
const QString kDisplay = QStringLiteral(":90");

// Shell text that sets v to bytes of any kind: printf from octal escapes, the "x" keeping command
// substitution from eating trailing line breaks.
QString shellValue(const QByteArray &bytes)
{
    QString line = QStringLiteral(" v=$(printf '");
    for (const char c : bytes)
        line += QStringLiteral("\\%1").arg(uint(uchar(c)), 3, 8, QChar(u'0'));
    return line + QStringLiteral("x'); v=\"${v%x}\";");
}

// A shell line that starts the helper in folder (when given) with arguments of any bytes:
// QProcess passes text only.
QString startLine(const QList<QByteArray> &params, const QByteArray &folder)
{
    QString line;
    if (!folder.isEmpty())
        line += shellValue(folder) + QStringLiteral(" cd \"$v\" || exit 9;");
    line += QStringLiteral(" set --;");
    for (const QByteArray &param : params)
        line += shellValue(param) + QStringLiteral(" set -- \"$@\" \"$v\";");
    return line + QStringLiteral(" exec \"$0\" \"$@\"");
}

QList<QByteArray> bytesOf(const QStringList &params)
{
    QList<QByteArray> result;
    for (const QString &param : params)
        result.append(param.toUtf8());
    return result;
}

// One running copy of the helper and what it has written so far.
class Copy
{
public:
    // Runs in folder, or in the test's own working folder. Its messages go to the test's own
    // error output unless kept for errors().
    Copy(const QProcessEnvironment &environment,
         const QList<QByteArray> &params,
         const QByteArray &folder = QByteArray(),
         bool keepErrors = false)
    {
        fProcess.setProcessEnvironment(environment);
        fProcess.setProcessChannelMode(keepErrors ? QProcess::SeparateChannels
                                                  : QProcess::ForwardedErrorChannel);
        fProcess.start(QStringLiteral("/bin/sh"),
                       {QStringLiteral("-c"),
                        startLine(params, folder),
                        QStringLiteral(ZELVO_INSTANCE_HELPER)});
    }
    Copy(const QProcessEnvironment &environment, const QStringList &params, bool keepErrors = false)
        : Copy(environment, bytesOf(params), QByteArray(), keepErrors)
    {}
    ~Copy()
    {
        if (fProcess.state() != QProcess::NotRunning) {
            fProcess.kill();
            fProcess.waitForFinished(kWaitMs);
        }
    }

    QProcess &process() { return fProcess; }

    // The lines written so far.
    QStringList lines()
    {
        fOutput += fProcess.readAllStandardOutput();
        QStringList result = QString::fromUtf8(fOutput).split(u'\n');
        result.removeLast(); // an unfinished line
        return result;
    }

    // Waits until a line starting with prefix is written; it, or a null string.
    QString waitFor(const QString &prefix, int count = 1)
    {
        QElapsedTimer timer;
        timer.start();
        for (;;) {
            QStringList found;
            for (const QString &line : lines()) {
                if (line.startsWith(prefix))
                    found << line;
            }
            if (found.size() >= count)
                return found.at(count - 1);
            if (timer.elapsed() > kWaitMs)
                return QString();
            if (!fProcess.waitForReadyRead(200) && fProcess.state() == QProcess::NotRunning) {
                fOutput += fProcess.readAllStandardOutput();
                if (fProcess.bytesAvailable() == 0 && lines().filter(prefix).size() < count)
                    return QString();
            }
        }
    }

    QStringList received()
    {
        return lines().filter(QRegularExpression(QStringLiteral("^RECEIVED ")));
    }

    bool quit()
    {
        fProcess.write("quit\n");
        return fProcess.waitForFinished(kWaitMs) && fProcess.exitCode() == 0;
    }

    bool finished() { return fProcess.waitForFinished(kWaitMs) && fProcess.exitCode() == 0; }

    // The messages written so far, when kept.
    QString errors()
    {
        fErrors += fProcess.readAllStandardError();
        return QString::fromUtf8(fErrors);
    }

private:
    QProcess fProcess;
    QByteArray fOutput;
    QByteArray fErrors;
};

// Counts the times a file is opened, by anybody (inotify).
class OpenWatch
{
public:
    explicit OpenWatch(const QString &path)
        : fFd(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK))
    {
        if (fFd >= 0
            && ::inotify_add_watch(fFd, QFile::encodeName(path).constData(), IN_OPEN) < 0) {
            ::close(fFd);
            fFd = -1;
        }
    }
    ~OpenWatch()
    {
        if (fFd >= 0)
            ::close(fFd);
    }
    OpenWatch(const OpenWatch &) = delete;
    OpenWatch &operator=(const OpenWatch &) = delete;

    bool isValid() const { return fFd >= 0; }

    // Waits until the file has been opened count times since the watch began; false when that
    // did not happen within the safety net.
    bool waitForOpens(int count)
    {
        QDeadlineTimer deadline(kWaitMs);
        while (fOpens < count) {
            pollfd ready{fFd, POLLIN, 0};
            if (::poll(&ready, 1, int(deadline.remainingTime())) <= 0)
                return false;
            alignas(inotify_event) char buffer[4096];
            const ssize_t size = ::read(fFd, buffer, sizeof buffer);
            for (ssize_t at = 0; at < size;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                if (event->mask & IN_OPEN)
                    ++fOpens;
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
        return true;
    }

private:
    int fFd = -1;
    int fOpens = 0;
};

// What the helper writes for a hand-over from folder (by default the test's own working folder,
// where the copies run) with these arguments as taken.
QString receivedLine(const QList<QByteArray> &arguments, QByteArray folder = QByteArray())
{
    if (folder.isEmpty())
        folder = QFile::encodeName(QDir::currentPath());
    QString line = QStringLiteral("RECEIVED x") + QString::fromLatin1(folder.toHex());
    for (const QByteArray &argument : arguments)
        line += QStringLiteral(" x") + QString::fromLatin1(argument.toHex());
    return line;
}

QString receivedLine(const QStringList &arguments)
{
    return receivedLine(bytesOf(arguments));
}

void appendNumber(QByteArray &bytes, quint32 value)
{
    char number[4];
    qToLittleEndian<quint32>(value, number);
    bytes.append(number, 4);
}

// A hand-over message as a later copy sends it: "ZvHo", the size of the rest, the count of
// strings, each string's size and bytes (the working folder first).
QByteArray frameOf(const QList<QByteArray> &strings)
{
    QByteArray body;
    appendNumber(body, quint32(strings.size()));
    for (const QByteArray &string : strings) {
        appendNumber(body, quint32(string.size()));
        body.append(string);
    }
    QByteArray frame("ZvHo");
    appendNumber(frame, quint32(body.size()));
    return frame + body;
}

// How a hand-over of another process ends (its exit code).
enum HandOverEnd {
    kTaken,      // the running copy sent its receipt
    kRefused,    // the connect was refused for want of permission
    kDropped,    // connected, but the running copy closed the connection without a receipt
    kFailed,     // anything else
    kNotDropped, // the child could not take the other user's ids
};

// A listener at path in a child process that accepts nothing until stop: a hung running copy, or
// a decoy that nobody should talk to. It binds as this user; foreign: it listens as the other
// user (a connecting process sees as its peer whoever called listen).
class Decoy
{
public:
    Decoy(const QByteArray &path, bool foreign)
    {
        // Close-on-exec: the copies the test starts must not hold the ends open.
        if (::pipe2(fReport, O_CLOEXEC) != 0 || ::pipe2(fStop, O_CLOEXEC) != 0)
            return;
        fPid = ::fork();
        if (fPid == 0)
            runChild(path, foreign);
        ::close(fReport[1]);
        ::close(fStop[0]);
        fReady = readReport() == 'r';
    }
    ~Decoy()
    {
        if (fPid > 0 && !fStopped) {
            ::kill(fPid, SIGKILL);
            stop();
        }
    }
    Decoy(const Decoy &) = delete;
    Decoy &operator=(const Decoy &) = delete;

    bool isReady() const { return fReady; }
    // The listener still waits for stop (its own safety net has not ended it).
    bool isHanging() const
    {
        siginfo_t info{};
        return ::waitid(P_PID, id_t(fPid), &info, WEXITED | WNOHANG | WNOWAIT) == 0
               && info.si_pid == 0;
    }

    // Ends the listener: 'n' when no connection came, 'c' when one came and nothing arrived on
    // it, 'd' when something did; 0 when the child failed.
    char stop()
    {
        fStopped = true;
        ::close(fStop[1]);
        const char got = readReport();
        ::close(fReport[0]);
        int status = 0;
        ::waitpid(fPid, &status, 0);
        return got;
    }

private:
    // Async-signal-safe calls only: the test process has threads.
    [[noreturn]] void runChild(const QByteArray &path, bool foreign)
    {
        ::close(fReport[0]);
        ::close(fStop[1]);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
            ::_exit(1);
        if (foreign
            && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0
                || ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(2);
        if (::listen(fd, 8) != 0 || ::write(fReport[1], "r", 1) != 1)
            ::_exit(3);
        pollfd stop{fStop[0], POLLIN, 0};
        ::poll(&stop, 1, kWaitMs * 2);
        char outcome = 'n';
        const int connection = ::accept4(fd, nullptr, nullptr, 0);
        if (connection >= 0) {
            outcome = 'c';
            pollfd data{connection, POLLIN, 0};
            char byte = 0;
            if (::poll(&data, 1, 1000) == 1 && ::read(connection, &byte, 1) == 1)
                outcome = 'd';
        }
        ::_exit(::write(fReport[1], &outcome, 1) == 1 ? 0 : 4);
    }

    char readReport()
    {
        pollfd report{fReport[0], POLLIN, 0};
        char got = 0;
        if (::poll(&report, 1, kWaitMs) != 1 || ::read(fReport[0], &got, 1) != 1)
            return 0;
        return got;
    }

    pid_t fPid = -1;
    int fReport[2] = {-1, -1};
    int fStop[2] = {-1, -1};
    bool fReady = false;
    bool fStopped = false;
};

} // namespace

class tst_OtherInstance : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<TempTree> fTree;
    QByteArray fOldRuntime;
    QByteArray fOldDisplay;

    QString settingsFolder() const { return fTree->path(QStringLiteral("settings")); }
    QString runtimeFolder() const { return fTree->path(QStringLiteral("runtime")); }
    QString startupFile() const { return settingsFolder() + QStringLiteral("/Startup.xml"); }
    // The running copy's socket on kDisplay.
    QByteArray socketPath() const
    {
        return QFile::encodeName(runtimeFolder()) + "/Zelvo 5 Sendback :90";
    }

    QString barrier() const { return fTree->path(QStringLiteral("go")); }

    QProcessEnvironment environment(const QByteArray &answer = QByteArray(),
                                    bool stay = false,
                                    bool atBarrier = false,
                                    const QString &display = kDisplay,
                                    const QString &waylandDisplay = QString()) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("WAYLAND_DISPLAY"), waylandDisplay);
        env.insert(QStringLiteral("ZELVO_SETTINGS_DIR"), settingsFolder());
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), runtimeFolder());
        env.remove(QStringLiteral("ZELVO_HELPER_ANSWER"));
        if (!answer.isEmpty())
            env.insert(QStringLiteral("ZELVO_HELPER_ANSWER"), QString::fromLatin1(answer));
        env.insert(QStringLiteral("ZELVO_HELPER_STAY"), stay ? QStringLiteral("1") : QString());
        env.insert(QStringLiteral("ZELVO_HELPER_BARRIER"), atBarrier ? barrier() : QString());
        return env;
    }

    // A first copy that keeps running, once it has started.
    std::unique_ptr<Copy> startFirst() { return startFirst(environment(QByteArray(), true)); }
    std::unique_ptr<Copy> startFirst(const QProcessEnvironment &env)
    {
        auto first = std::make_unique<Copy>(env, QStringList());
        const QString result = first->waitFor(QStringLiteral("RESULT"));
        if (!result.startsWith(QStringLiteral("RESULT start")))
            qWarning("first copy: %s", qPrintable(result));
        return result.startsWith(QStringLiteral("RESULT start")) ? std::move(first) : nullptr;
    }

    void writeStartup(int mode, int starting = 0, int startingInstances = 0)
    {
        TTreeFilerNode tree;
        if (mode >= 0)
            tree.WriteInteger(QStringLiteral("MultipleInstances"), mode);
        tree.WriteInteger(QStringLiteral("Starting"), starting);
        tree.WriteInteger(QStringLiteral("StartingInstances"), startingInstances);
        QVERIFY(tree.SaveToXML(startupFile()));
    }

    int readStartup(const QString &key)
    {
        TTreeFilerNode tree;
        if (!tree.LoadFromXML(startupFile()))
            return -1;
        return tree.ReadInteger(key, -1);
    }

private Q_SLOTS:
    void initTestCase()
    {
        fOldRuntime = qgetenv("XDG_RUNTIME_DIR");
        fOldDisplay = qgetenv("DISPLAY");
    }

    void init()
    {
        fTree = std::make_unique<TempTree>();
        QVERIFY(fTree->isValid());
        fTree->folder(QStringLiteral("settings"));
        fTree->folder(QStringLiteral("runtime"));
        QFile::setPermissions(runtimeFolder(),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    void cleanup()
    {
        FinalizeOtherInstance();
        qputenv("XDG_RUNTIME_DIR", fOldRuntime);
        qputenv("DISPLAY", fOldDisplay);
        qunsetenv("ZELVO_SETTINGS_DIR");
        ResetProgramPaths();
        fTree.reset();
    }

    // A second copy with a path hands it to the first and ends; it writes nothing to
    // "Startup.xml". The block keeps the command line as text, parameters joined with a blank.
    void secondCopyHandsOverItsPath()
    {
        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        QCOMPARE(readStartup(QStringLiteral("Starting")), 1);
        first->process().write("clear\n");
        QVERIFY(!first->waitFor(QStringLiteral("CLEARED")).isNull());
        QCOMPARE(readStartup(QStringLiteral("Starting")), 0);

        const QString path = fTree->folder(QStringLiteral("a folder with blanks"));
        Copy second(environment(), {path, QStringLiteral("/lang:de")});
        QCOMPARE(second.waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
        QVERIFY(second.finished());
        QCOMPARE(first->waitFor(QStringLiteral("RECEIVED")),
                 receivedLine({path, QStringLiteral("/lang:de")}));
        QCOMPARE(readStartup(QStringLiteral("Starting")), 0);
        QVERIFY(first->quit());
    }

    // What a second copy does while a first runs, by "MultipleInstances" and command line.
    void multipleInstancesModes_data()
    {
        QTest::addColumn<int>("mode"); // -1: no such key
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("asked");
        QTest::addColumn<bool>("handsOver");
        QTest::addColumn<bool>("writesStarting");

        const QStringList none;
        const QStringList path = {QStringLiteral("/tmp")};
        QTest::newRow("default, no parameters")
            << -1 << none << QByteArray() << false << false << true;
        QTest::newRow("0, no parameters") << 0 << none << QByteArray() << false << false << true;
        QTest::newRow("0, a path") << 0 << path << QByteArray() << false << true << false;
        QTest::newRow("1, no parameters") << 1 << none << QByteArray() << false << true << false;
        QTest::newRow("1, a path") << 1 << path << QByteArray() << false << true << false;
        QTest::newRow("2, no parameters, yes")
            << 2 << none << QByteArray("yes") << true << true << false;
        // The user chose to start another copy: it starts without marking "Starting".
        QTest::newRow("2, no parameters, no")
            << 2 << none << QByteArray("no") << true << false << false;
        QTest::newRow("2, a path") << 2 << path << QByteArray("no") << false << true << false;
        QTest::newRow("other value, no parameters")
            << 7 << none << QByteArray() << false << false << true;
    }

    void multipleInstancesModes()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, params);
        QFETCH(QByteArray, answer);
        QFETCH(bool, asked);
        QFETCH(bool, handsOver);
        QFETCH(bool, writesStarting);

        writeStartup(mode);
        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        first->process().write("clear\n");
        QVERIFY(!first->waitFor(QStringLiteral("CLEARED")).isNull());

        Copy second(environment(answer), params);
        const QString result = second.waitFor(QStringLiteral("RESULT"));
        QVERIFY(second.finished());
        QCOMPARE(second.lines().contains(QStringLiteral("ASKED")), asked);
        if (handsOver) {
            QCOMPARE(result, QStringLiteral("RESULT handover"));
            QCOMPARE(first->waitFor(QStringLiteral("RECEIVED")), receivedLine(params));
        } else {
            QCOMPARE(result, QStringLiteral("RESULT start notfinished=0 splash=1"));
        }
        QCOMPARE(readStartup(QStringLiteral("Starting")), writesStarting ? 1 : 0);
        QCOMPARE(readStartup(QStringLiteral("MultipleInstances")), mode);
        QVERIFY(first->quit());
        QVERIFY(first->received().size() == (handsOver ? 1 : 0));
    }

    // Several copies hand over at the same moment: each line arrives once and whole, also one
    // longer than the block holds.
    void racingHandOversArriveWhole()
    {
        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        QSet<QString> expected;
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < 8; ++i) {
            const int length = i == 0 ? 5000 : 2000 + 100 * i;
            const QString param
                = QStringLiteral("/tmp/race %1 ").arg(i) + QString(length, QChar(u'a' + i));
            expected.insert(receivedLine(QStringList{param}));
            copies.push_back(
                std::make_unique<Copy>(environment(QByteArray(), false, true), QStringList{param}));
        }
        for (const auto &copy : copies)
            QVERIFY(!copy->waitFor(QStringLiteral("WAITING")).isNull());
        fTree->file(QStringLiteral("go"));
        for (const auto &copy : copies) {
            QCOMPARE(copy->waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
            QVERIFY(copy->finished());
        }
        QVERIFY(!first->waitFor(QStringLiteral("RECEIVED"), 8).isNull());
        const QStringList received = first->received();
        QCOMPARE(received.size(), 8);
        QCOMPARE(QSet<QString>(received.cbegin(), received.cend()), expected);
        QVERIFY(first->quit());
    }

    // Copies started together while none runs: exactly one becomes the running copy and the
    // others hand their lines to it.
    void simultaneousStartsElectOneCopy()
    {
        std::vector<std::unique_ptr<Copy>> copies;
        for (int i = 0; i < 8; ++i)
            copies.push_back(std::make_unique<Copy>(environment(QByteArray(), true, true),
                                                    QStringList{QStringLiteral("/tmp/%1").arg(i)}));
        for (const auto &copy : copies)
            QVERIFY(!copy->waitFor(QStringLiteral("WAITING")).isNull());
        fTree->file(QStringLiteral("go"));
        Copy *running = nullptr;
        int handedOver = 0;
        for (const auto &copy : copies) {
            const QString result = copy->waitFor(QStringLiteral("RESULT"));
            if (result == QStringLiteral("RESULT handover")) {
                ++handedOver;
                QVERIFY(copy->finished());
            } else {
                QVERIFY2(result.startsWith(QStringLiteral("RESULT start")), qPrintable(result));
                QVERIFY2(!running, "two copies became the running copy");
                running = copy.get();
            }
        }
        QVERIFY(running);
        QCOMPARE(handedOver, 7);
        QVERIFY(!running->waitFor(QStringLiteral("RECEIVED"), 7).isNull());
        QCOMPARE(running->received().size(), 7);
        QVERIFY(running->quit());
    }

    // Two sessions of one user start the program at the same moment: each may see the other's
    // "Starting" mark, but its owner lives and is starting, which is no unfinished start. The
    // last of them to finish starting clears the mark.
    void simultaneousStartsSeeNoUnfinishedStart()
    {
        for (int round = 0; round < 20; ++round) {
            writeStartup(0);
            QFile::remove(barrier());
            std::vector<std::unique_ptr<Copy>> copies;
            for (int i = 0; i < 2; ++i)
                copies.push_back(
                    std::make_unique<Copy>(environment(QByteArray(), true, true), QStringList()));
            for (const auto &copy : copies)
                QVERIFY(!copy->waitFor(QStringLiteral("WAITING")).isNull());
            fTree->file(QStringLiteral("go"));
            for (const auto &copy : copies) {
                const QString result = copy->waitFor(QStringLiteral("RESULT"));
                QVERIFY2(result == QStringLiteral("RESULT start notfinished=0 splash=1"),
                         qPrintable(QStringLiteral("round %1: %2").arg(round).arg(result)));
            }
            QCOMPARE(readStartup(QStringLiteral("Starting")), 1);
            for (const auto &copy : copies) {
                copy->process().write("clear\n");
                QVERIFY(!copy->waitFor(QStringLiteral("CLEARED")).isNull());
            }
            QCOMPARE(readStartup(QStringLiteral("Starting")), 0);
            for (const auto &copy : copies)
                QVERIFY(copy->quit());
        }
    }

    // A first copy that dies leaves its block, socket file and "Starting" = 1 behind: the next
    // copy notices that nobody answers, runs as the first copy and reports the unfinished start;
    // later copies hand over to it.
    void crashedFirstCopyIsTakenOver()
    {
        {
            const std::unique_ptr<Copy> first = startFirst();
            QVERIFY(first);
            first->process().kill();
            QVERIFY(first->process().waitForFinished(kWaitMs));
        }
        QVERIFY(QFileInfo::exists(runtimeFolder() + QStringLiteral("/Zelvo50Mapping")));
        QVERIFY(QFileInfo::exists(runtimeFolder() + QStringLiteral("/Zelvo 5 Sendback :90")));

        Copy next(environment(QByteArray(), true), {QStringLiteral("/tmp")});
        QCOMPARE(next.waitFor(QStringLiteral("RESULT")),
                 QStringLiteral("RESULT start notfinished=1 splash=1"));
        Copy later(environment(), {QStringLiteral("/usr")});
        QCOMPARE(later.waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
        QCOMPARE(next.waitFor(QStringLiteral("RECEIVED")), receivedLine({QStringLiteral("/usr")}));
        QVERIFY(next.quit());

        // A clean end removes the block: the next copy is a first copy again.
        Copy after(environment(), {QStringLiteral("/tmp")});
        QVERIFY(after.waitFor(QStringLiteral("RESULT")).startsWith(QStringLiteral("RESULT start")));
        QVERIFY(after.finished());
    }

    // The lock that serialises the check: a lock file left by a crashed copy does not hold the
    // next one up, while a live holder (also an older copy, which locks through QLockFile) makes
    // it wait until it lets go. Either way the copy takes the lock, never going on without it
    // after waiting out a holder that hangs (which it reports).
    void checkWaitsForTheLockHolderOnly_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("left by a crashed copy") << false;
        QTest::newRow("held by a running check") << true;
    }
    void checkWaitsForTheLockHolderOnly()
    {
        QFETCH(bool, held);
        const QString lockPath = runtimeFolder() + QStringLiteral("/Zelvo50Mapping.lock");
        QLockFile lock(lockPath);
        if (held) {
            QVERIFY(lock.tryLock(0));
        } else {
            // A process id that no process has (beyond the kernel's highest).
            fTree->file(QStringLiteral("runtime/Zelvo50Mapping.lock"), "99999999\nzelvo\nvm\n");
        }
        OpenWatch attempts(lockPath);
        QVERIFY(attempts.isValid());
        Copy copy(environment(QByteArray(), true), {QStringLiteral("/tmp")}, true);
        if (held) {
            // Asked, refused and asked again: the copy waits for the holder.
            QVERIFY(attempts.waitForOpens(2));
            QVERIFY(copy.lines().isEmpty());
            lock.unlock();
        }
        QVERIFY(copy.waitFor(QStringLiteral("RESULT")).startsWith(QStringLiteral("RESULT start")));
        QVERIFY2(!copy.errors().contains(QLatin1String("lock not taken")),
                 qPrintable(copy.errors()));
        // Taken, and removed when let go.
        QVERIFY(!QFileInfo::exists(lockPath));
        QVERIFY(copy.quit());
    }

    // This program's lock and an older copy's (QLockFile) exclude each other both ways.
    void lockExcludesAnOlderCopysLock()
    {
        const QString path = runtimeFolder() + QStringLiteral("/Zelvo50Mapping.lock");
        Platform::LockFile ours(QFile::encodeName(path));
        QCOMPARE(ours.tryLock(), 0);
        QLockFile older(path);
        QVERIFY(!older.tryLock(0));
        ours.unlock();
        QVERIFY(older.tryLock(0));
        QCOMPARE(ours.tryLock(), EWOULDBLOCK);
        older.unlock();
        QCOMPARE(ours.tryLock(), 0);
    }

    // The flags of "Startup.xml", with nobody else running.
    void startupFlags_data()
    {
        QTest::addColumn<int>("starting");
        QTest::addColumn<int>("startingInstances");
        QTest::addColumn<QString>("result");
        QTest::newRow("defaults") << 0 << 0 << "RESULT start notfinished=0 splash=1";
        QTest::newRow("unfinished start") << 1 << 0 << "RESULT start notfinished=1 splash=1";
        QTest::newRow("splash off") << 0 << 123 << "RESULT start notfinished=0 splash=0";
        QTest::newRow("splash on") << 0 << 32 << "RESULT start notfinished=0 splash=1";
    }

    void startupFlags()
    {
        QFETCH(int, starting);
        QFETCH(int, startingInstances);
        QFETCH(QString, result);
        writeStartup(1, starting, startingInstances);
        Copy copy(environment(QByteArray(), true), {QStringLiteral("/tmp")});
        QCOMPARE(copy.waitFor(QStringLiteral("RESULT")), result);
        QCOMPARE(readStartup(QStringLiteral("Starting")), 1);
        copy.process().write("clear\n");
        QVERIFY(!copy.waitFor(QStringLiteral("CLEARED")).isNull());
        QCOMPARE(readStartup(QStringLiteral("Starting")), 0);
        QCOMPARE(readStartup(QStringLiteral("StartingInstances")), startingInstances);
        QVERIFY(copy.quit());
    }

    // The mark is saved aside while the start goes on: a clearing asked for at once (the main
    // window is quick) still comes after it, so the next start sees a finished one.
    void markThenClearingAside()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settingsFolder()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
        ResetProgramPaths();
        bool startNotFinished = true;
        QVERIFY(!CheckOtherInstance(startNotFinished, {}));
        ClearStartingFlagAside();
        WaitForStartingFlag();
        QCOMPARE(readStartup(QStringLiteral("Starting")), 0);

        // And a mark that is only waited for is on the disk.
        FinalizeOtherInstance();
        QVERIFY(!CheckOtherInstance(startNotFinished, {}));
        WaitForStartingFlag();
        QCOMPARE(readStartup(QStringLiteral("Starting")), 1);
    }

    // Without "Startup.xml" the clearing writes nothing.
    void clearStartingFlagWithoutFile()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settingsFolder()));
        ResetProgramPaths();
        ClearStartingFlag();
        QVERIFY(!QFileInfo::exists(startupFile()));
    }

    // The arguments arrive as the list the later copy was given, each whole and as its bytes,
    // relative ones joined to the later copy's working folder ("$F" in the expectations).
    void argumentsTravelAsAList_data()
    {
        QTest::addColumn<QByteArray>("folder"); // below the test folder
        QTest::addColumn<QList<QByteArray>>("params");
        QTest::addColumn<QList<QByteArray>>("expected");

        using List = QList<QByteArray>;
        QTest::newRow("a quoted path with a blank, then a relative name")
            << QByteArray("wd") << List{"/x/a b", "c"} << List{"/x/a b", "$F/c"};
        QTest::newRow("the same words unquoted")
            << QByteArray("wd") << List{"/x/a", "b", "c"} << List{"/x/a", "$F/b", "$F/c"};
        QTest::newRow("relative paths of every shape")
            << QByteArray("wd") << List{"sub/d", "./e", "../f", "-g"}
            << List{"$F/sub/d", "$F/./e", "$F/../f", "$F/-g"};
        QTest::newRow("switches, blanks at the edges, an empty argument")
            << QByteArray("wd") << List{"/lang:de", " lead", "trail ", ""}
            << List{"/lang:de", "$F/ lead", "$F/trail ", ""};
        QTest::newRow("line breaks and tabs inside")
            << QByteArray("wd") << List{"/x/new\nline", "cr\r", "\ttab\r\n"}
            << List{"/x/new\nline", "$F/cr\r", "$F/\ttab\r\n"};
        QTest::newRow("bytes that are not UTF-8")
            << QByteArray("wd") << List{"/x/caf\xe9", "r\xff\xfe"}
            << List{"/x/caf\xe9", "$F/r\xff\xfe"};
        QTest::newRow("characters beyond the basic plane")
            << QByteArray("wd") << List{"\xf0\x9f\x98\x80", "\xc3\xbf"}
            << List{"$F/\xf0\x9f\x98\x80", "$F/\xc3\xbf"};
        QTest::newRow("a working folder that text cannot hold")
            << QByteArray("w \xe9\n<br/>&#10;d") << List{"c"} << List{"$F/c"};
    }
    void argumentsTravelAsAList()
    {
        QFETCH(QByteArray, folder);
        QFETCH(QList<QByteArray>, params);
        QFETCH(QList<QByteArray>, expected);
        const QByteArray root = QFile::encodeName(fTree->path());
        const QByteArray workingFolder = root + '/' + folder;
        QCOMPARE(Platform::MakeFolders(workingFolder), 0);
        const auto scrub = qScopeGuard(
            [&] { Platform::RemoveTree(root + '/' + folder.left(folder.indexOf('/'))); });
        for (QByteArray &argument : expected)
            argument.replace("$F", workingFolder);

        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        Copy second(environment(), params, workingFolder);
        QCOMPARE(second.waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
        QVERIFY(second.finished());
        QCOMPARE(first->waitFor(QStringLiteral("RECEIVED")), receivedLine(expected, workingFolder));
        QVERIFY(first->quit());
        QCOMPARE(first->received().size(), 1);
    }

    // Only the copy on the same display takes a hand-over; one on another display starts.
    void handOverStaysOnItsDisplay_data()
    {
        QTest::addColumn<QString>("firstDisplay");
        QTest::addColumn<QString>("firstWayland");
        QTest::addColumn<QString>("display");
        QTest::addColumn<QString>("wayland");
        QTest::addColumn<bool>("handsOver");

        QTest::newRow("same display") << ":5"
                                      << ""
                                      << ":5"
                                      << "" << true;
        QTest::newRow("another screen of it") << ":5"
                                              << ""
                                              << ":5.1"
                                              << "" << true;
        QTest::newRow("another display") << ":5"
                                         << ""
                                         << ":6"
                                         << "" << false;
        QTest::newRow("a remote display") << ":5"
                                          << ""
                                          << "localhost:5"
                                          << "" << false;
        QTest::newRow("no display") << ":5"
                                    << ""
                                    << ""
                                    << "" << false;
        QTest::newRow("same Wayland display") << ":5"
                                              << "wayland-1"
                                              << ":7"
                                              << "wayland-1" << true;
        QTest::newRow("another Wayland display") << ":5"
                                                 << "wayland-1"
                                                 << ":5"
                                                 << "wayland-2" << false;
        QTest::newRow("Wayland by a long path")
            << ""
            << "/run/user/0/a-rather-long-folder-name-for-a-socket/wayland-0"
            << ""
            << "/run/user/0/a-rather-long-folder-name-for-a-socket/wayland-0" << true;
    }
    void handOverStaysOnItsDisplay()
    {
        QFETCH(QString, firstDisplay);
        QFETCH(QString, firstWayland);
        QFETCH(QString, display);
        QFETCH(QString, wayland);
        QFETCH(bool, handsOver);

        const std::unique_ptr<Copy> first
            = startFirst(environment(QByteArray(), true, false, firstDisplay, firstWayland));
        QVERIFY(first);
        Copy second(environment(QByteArray(), false, false, display, wayland),
                    QStringList{QStringLiteral("/tmp")});
        // The first copy's "Starting" mark is still set, but the first copy lives: no
        // unfinished start.
        QCOMPARE(second.waitFor(QStringLiteral("RESULT")),
                 handsOver ? QStringLiteral("RESULT handover")
                           : QStringLiteral("RESULT start notfinished=0 splash=1"));
        QVERIFY(second.finished());
        if (handsOver)
            QCOMPARE(first->waitFor(QStringLiteral("RECEIVED")),
                     receivedLine({QStringLiteral("/tmp")}));
        QVERIFY(first->quit());
        QCOMPARE(first->received().size(), handsOver ? 1 : 0);
    }

    // Messages that are not one whole hand-over: the running copy takes nothing of them, sends
    // no receipt, drops the connection, and goes on taking hand-overs.
    void malformedMessagesAreRefused_data()
    {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("closeAfter"); // the sender closes right after writing
        QTest::addColumn<bool>("taken");

        const QByteArray valid = frameOf({"/wd", "/tmp/a", "b"});
        QByteArray wrongSize = valid;
        qToLittleEndian<quint32>(quint32(valid.size() - 8 + 2), wrongSize.data() + 4);
        QByteArray countBeyond = valid;
        qToLittleEndian<quint32>(1000, countBeyond.data() + 8);
        QByteArray stringBeyond = valid;
        qToLittleEndian<quint32>(100, stringBeyond.data() + 12);
        QByteArray oldForm(4, '\0');
        qToLittleEndian<quint32>(4, oldForm.data());
        oldForm += QByteArray("/\0t\0m\0p\0", 8);

        QTest::newRow("a whole message is taken") << valid << false << true;
        QTest::newRow("the same, the sender gone at once") << valid << true << true;
        QTest::newRow("not a hand-over") << QByteArray("hello, world\n") << false << false;
        QTest::newRow("the older form") << oldForm << false << false;
        QTest::newRow("longer than any command line")
            << QByteArray("ZvHo\xff\xff\xff\xff", 8) << false << false;
        QTest::newRow("no strings") << frameOf({}) << false << false;
        QTest::newRow("more strings counted than sent") << countBeyond << false << false;
        QTest::newRow("a string longer than the message") << stringBeyond << false << false;
        QTest::newRow("bytes after the last string")
            << wrongSize + QByteArray("zz") << false << false;
        QTest::newRow("two messages in one") << valid + valid << false << false;
        QTest::newRow("a NUL inside an argument")
            << frameOf({"/wd", QByteArray("/tmp/a\0b", 8)}) << false << false;
        QTest::newRow("a relative working folder") << frameOf({"wd", "/tmp/a"}) << false << false;
        QTest::newRow("cut short, then the sender closes")
            << valid.left(valid.size() - 1) << true << false;
        QTest::newRow("cut short, and the sender waits")
            << valid.left(valid.size() - 1) << false << false;
    }
    void malformedMessagesAreRefused()
    {
        QFETCH(QByteArray, message);
        QFETCH(bool, closeAfter);
        QFETCH(bool, taken);

        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        Platform::LocalClient socket;
        QVERIFY(socket.connectTo(socketPath(), kWaitMs));
        QVERIFY(socket.writeAll(message, kWaitMs));
        if (closeAfter) {
            socket.close();
        } else {
            // The running copy answers, or drops a message that stops half-way after a while.
            QByteArray answer;
            char byte = 0;
            Platform::LocalClient::ReadResult result;
            while ((result = socket.readByte(byte, kWaitMs))
                   == Platform::LocalClient::ReadResult::Read)
                answer += byte;
            QCOMPARE(answer, taken ? QByteArray("\x06") : QByteArray());
            QCOMPARE(result, Platform::LocalClient::ReadResult::Closed);
        }

        // Still running, and nothing of the message was taken.
        Copy later(environment(), {QStringLiteral("/usr")});
        QCOMPARE(later.waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
        QVERIFY(!first->waitFor(QStringLiteral("RECEIVED"), taken ? 2 : 1).isNull());
        QVERIFY(first->quit());
        QStringList expected;
        if (taken)
            expected << receivedLine({"/tmp/a", "/wd/b"}, "/wd");
        expected << receivedLine({QStringLiteral("/usr")});
        QCOMPARE(first->received(), expected);
    }

    // Another user can neither reach the socket nor hand anything over, even through a runtime
    // folder that others may pass (the socket's own permissions admit only its owner), nor
    // through a socket file opened to all (the running copy drops the connection unread).
    void socketAdmitsOnlyItsOwner_data()
    {
        QTest::addColumn<bool>("openFolder");
        QTest::addColumn<bool>("openSocket");
        QTest::addColumn<int>("otherUser"); // how the other user's attempt ends
        QTest::newRow("private runtime folder") << false << false << int(kRefused);
        QTest::newRow("runtime folder open to others") << true << false << int(kRefused);
        QTest::newRow("socket file open to others") << true << true << int(kDropped);
    }
    void socketAdmitsOnlyItsOwner()
    {
        QFETCH(bool, openFolder);
        QFETCH(bool, openSocket);
        QFETCH(int, otherUser);
        const std::unique_ptr<Copy> first = startFirst();
        QVERIFY(first);
        // Opened after the start: Qt would not take an open folder as the runtime folder. The
        // test's folder above it becomes passable too.
        if (openFolder) {
            QVERIFY(QFile::setPermissions(runtimeFolder(), QFile::Permissions(0x7755)));
            QCOMPARE(::chmod(QFile::encodeName(fTree->path()).constData(), 0711), 0);
        }
        const QByteArray path = socketPath();
        struct stat st
        {
        };
        QCOMPARE(::stat(path.constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_uid, ::getuid());
        QCOMPARE(int(st.st_mode & 077), 0);
        if (openSocket)
            QCOMPARE(::chmod(path.constData(), 0777), 0);

        // Connects and sends a whole hand-over; async-signal-safe calls only in the child: this
        // process has threads.
        const QByteArray frame = frameOf({"/wd", "/tmp/a", "b"});
        auto handOverAs = [&path, &frame](bool asOtherUser) {
            const pid_t pid = fork();
            if (pid == 0) {
                if (asOtherUser
                    && (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0
                        || setresuid(65534, 65534, 65534) != 0))
                    _exit(kNotDropped);
                sockaddr_un address{};
                address.sun_family = AF_UNIX;
                std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
                const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0)
                    _exit(errno == EACCES ? kRefused : kFailed);
                if (::send(fd, frame.constData(), size_t(frame.size()), MSG_NOSIGNAL)
                    != ssize_t(frame.size()))
                    _exit(kDropped);
                pollfd answer{fd, POLLIN, 0};
                if (::poll(&answer, 1, kWaitMs) != 1)
                    _exit(kFailed);
                char receipt = 0;
                const ssize_t got = ::recv(fd, &receipt, 1, 0);
                _exit(got == 1 && receipt == '\x06' ? kTaken : got <= 0 ? kDropped : kFailed);
            }
            int status = 0;
            if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
                return -1;
            return WEXITSTATUS(status);
        };
        QCOMPARE(handOverAs(true), otherUser);
        // The same call as the owner is taken: the refusal above is the other user's.
        QCOMPARE(handOverAs(false), int(kTaken));
        QVERIFY(!first->waitFor(QStringLiteral("RECEIVED")).isNull());
        QVERIFY(first->quit());
        QCOMPARE(first->received(), QStringList{receivedLine({"/tmp/a", "/wd/b"}, "/wd")});
    }

    // Whatever lies at the socket's name while no copy of this user answers there is replaced by
    // the copy that starts, and never talked to: a link is not followed, a socket file of another
    // user is not used, and a listener of another user gets the connection dropped unwritten.
    void whateverLiesAtTheNameIsReplaced_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<char>("decoyGot"); // see Decoy::stop; 0: no decoy
        QTest::newRow("a dead copy's socket") << "dead" << char(0);
        QTest::newRow("a plain file") << "file" << char(0);
        QTest::newRow("a link to a live socket of this user") << "link" << 'n';
        QTest::newRow("a live socket whose file is another user's") << "chown" << 'n';
        QTest::newRow("a socket another user listens on") << "foreign" << 'c';
    }
    void whateverLiesAtTheNameIsReplaced()
    {
        QFETCH(QString, what);
        QFETCH(char, decoyGot);
        const QByteArray path = socketPath();
        std::unique_ptr<Decoy> decoy;
        if (what == u"dead") {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
            QCOMPARE(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
            ::close(fd);
        } else if (what == u"file") {
            fTree->file(QStringLiteral("runtime/Zelvo 5 Sendback :90"), "not a socket");
        } else if (what == u"link") {
            const QByteArray elsewhere = QFile::encodeName(fTree->path(QStringLiteral("live")));
            decoy = std::make_unique<Decoy>(elsewhere, false);
            QCOMPARE(::symlink(elsewhere.constData(), path.constData()), 0);
        } else {
            decoy = std::make_unique<Decoy>(path, what == u"foreign");
            if (what == u"chown")
                QCOMPARE(::lchown(path.constData(), 65534, 65534), 0);
        }
        QVERIFY(!decoy || decoy->isReady());

        Copy next(environment(QByteArray(), true), {QStringLiteral("/tmp")});
        QVERIFY(next.waitFor(QStringLiteral("RESULT")).startsWith(QStringLiteral("RESULT start")));
        if (decoy)
            QCOMPARE(decoy->stop(), decoyGot);
        struct stat st
        {
        };
        QCOMPARE(::lstat(path.constData(), &st), 0);
        QVERIFY(S_ISSOCK(st.st_mode));
        QCOMPARE(st.st_uid, ::getuid());
        Copy later(environment(), {QStringLiteral("/usr")});
        QCOMPARE(later.waitFor(QStringLiteral("RESULT")), QStringLiteral("RESULT handover"));
        QCOMPARE(next.waitFor(QStringLiteral("RECEIVED")), receivedLine({QStringLiteral("/usr")}));
        QVERIFY(next.quit());
    }

    // A running copy that hangs (its socket takes connections, nobody reads or answers) holds a
    // later copy up for a bounded time only: a command line that fits the connection counts as
    // handed over (the copy reads it once it wakes); one that does not is given up after the
    // write time-out of each attempt, and the later copy starts on its own.
    void hungRunningCopyHoldsUpBriefly_data()
    {
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<QString>("result");
        QTest::newRow("a short command line")
            << QStringList{QStringLiteral("/tmp")} << "RESULT handover";
        // 1.6 MB, more than a local connection buffers.
        QStringList longParams;
        for (int i = 0; i < 16; ++i)
            longParams << QStringLiteral("/") + QString(100000, QChar(u'a' + i));
        QTest::newRow("a command line longer than the connection holds")
            << longParams << "RESULT start notfinished=0 splash=1";
    }
    void hungRunningCopyHoldsUpBriefly()
    {
        QFETCH(QStringList, params);
        QFETCH(QString, result);
        Decoy hung(socketPath(), false);
        QVERIFY(hung.isReady());
        // Started directly: the long arguments do not fit a shell's command text.
        QProcess copy;
        copy.setProcessEnvironment(environment());
        copy.start(QStringLiteral(ZELVO_INSTANCE_HELPER), params);
        QVERIFY(copy.waitForFinished(kWaitMs * 2));
        QCOMPARE(QString::fromUtf8(copy.readAllStandardOutput()).trimmed(), result);
        // Done on its own while the running copy still hangs.
        QVERIFY(hung.isHanging());
        // What was sent waits in the hung copy's queue.
        QCOMPARE(hung.stop(), 'd');
    }

    // This process as the running copy: hand-overs arrive in order through the handler (also
    // those that came before it was set), and the block holds the last command line, shortened
    // to 4,095 units.
    void runningCopyInThisProcess()
    {
        qputenv("ZELVO_SETTINGS_DIR", QFile::encodeName(settingsFolder()));
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtimeFolder()));
        qputenv("DISPLAY", kDisplay.toLatin1());
        ResetProgramPaths();
        bool startNotFinished = true;
        QVERIFY(!CheckOtherInstance(startNotFinished, {}));
        QVERIFY(!startNotFinished);
        QCOMPARE(ReadHandOverCommandLine(), QString());

        // QProcess runs the copies while this process waits in its event loop.
        const QString shortLine = QStringLiteral("/tmp/first");
        const QString longLine = QStringLiteral("/tmp/") + QString(5000, u'x');
        for (const QString &line : {shortLine, longLine}) {
            Copy copy(environment(), {line});
            QElapsedTimer timer;
            timer.start();
            while (copy.process().state() != QProcess::NotRunning && timer.elapsed() < kWaitMs)
                QTest::qWait(20);
            QCOMPARE(copy.lines(), QStringList{QStringLiteral("RESULT handover")});
        }
        QList<TZelvoHandOver> received;
        SetHandOverHandler([&received](const TZelvoHandOver &handOver) { received << handOver; });
        QTRY_COMPARE(received.size(), 2);
        QCOMPARE(received.at(0).Arguments, QStringList{shortLine});
        QCOMPARE(received.at(1).RawArguments, QList<QByteArray>{longLine.toUtf8()});
        QCOMPARE(received.at(1).RawWorkingFolder, QFile::encodeName(QDir::currentPath()));
        QCOMPARE(ReadHandOverCommandLine(), longLine.left(4095));
    }
};

QTEST_GUILESS_MAIN(tst_OtherInstance)
#include "tst_otherinstance.moc"
