// Growable blocks keep what was written through every growth, from the heap into a mapping of
// their own and on through remaps; a background thread's priority stays below the main one; and
// a termination signal as a user's session sends it, to a copy of this program started for each
// case: taken on the main thread when its event loop runs, and ending the program when the main
// thread is too busy to take it or when a second one follows the first.
#include "platform/memory.h"
#include "platform/terminationsignals.h"
#include "platform/threadpriority.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <thread>

namespace {

// Fills count values of a block with a pattern that tells each position apart.
void fill(std::uint32_t *values, std::size_t from, std::size_t to)
{
    for (std::size_t i = from; i < to; ++i)
        values[i] = std::uint32_t(i * 2654435761u);
}

bool holds(const std::uint32_t *values, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        if (values[i] != std::uint32_t(i * 2654435761u))
            return false;
    }
    return true;
}

int niceOf(pid_t tid)
{
    errno = 0;
    const int value = getpriority(PRIO_PROCESS, id_t(tid));
    return errno == 0 ? value : -100;
}

} // namespace

class tst_Memory : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void growableKeepsItsValues_data()
    {
        QTest::addColumn<QList<int>>("counts");
        // Sizes in values of four bytes: the heap below a mebibyte, a mapping from there on.
        QTest::newRow("within the heap") << QList<int>{16, 1000, 100000};
        QTest::newRow("heap into a mapping") << QList<int>{1000, 200000, 300000};
        QTest::newRow("mapping grown by remaps") << QList<int>{300000, 1000000, 4000000};
        QTest::newRow("made mapped") << QList<int>{2000000, 2000001};
    }
    void growableKeepsItsValues()
    {
        QFETCH(QList<int>, counts);
        std::uint32_t *values = nullptr;
        std::size_t filled = 0;
        std::size_t bytes = 0;
        for (const int count : counts) {
            const std::size_t newBytes = std::size_t(count) * sizeof(std::uint32_t);
            values
                = static_cast<std::uint32_t *>(Platform::ResizeGrowable(values, bytes, newBytes));
            QVERIFY(values);
            bytes = newBytes;
            QVERIFY2(holds(values, filled), qPrintable(QString::number(count)));
            fill(values, filled, std::size_t(count));
            filled = std::size_t(count);
        }
        // Asked to shrink, a block stays as it is, values and all.
        std::uint32_t *same
            = static_cast<std::uint32_t *>(Platform::ResizeGrowable(values, bytes, bytes / 2));
        QCOMPARE(same, values);
        QVERIFY(holds(values, filled));
        Platform::FreeGrowable(values, bytes);
    }

    void growableRefusesWhatIsNotThere()
    {
        // Far more than any machine maps: the old block is kept and the failure is an exception.
        std::size_t bytes = 4096;
        auto *values = static_cast<std::uint32_t *>(Platform::ResizeGrowable(nullptr, 0, bytes));
        fill(values, 0, bytes / 4);
        QVERIFY_THROWS_EXCEPTION(std::bad_alloc,
                                 Platform::ResizeGrowable(values, bytes, std::size_t(1) << 62));
        QVERIFY(holds(values, bytes / 4));
        Platform::FreeGrowable(values, bytes);
    }

    // The blocks a start makes lie in the heap's first stretch, which the system was asked to
    // back by huge pages, from its first block on; freed, the stretch stays in the heap.
    void startBlocksLieOnHugePages()
    {
        QFile setting(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled"));
        if (!setting.open(QIODevice::ReadOnly) || setting.readAll().contains("[never]"))
            QSKIP("this system gives no huge pages");
        QProcess probe;
        probe.start(QStringLiteral(HEAP_START_PROBE), {});
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        const QByteArray report = probe.readAllStandardOutput().trimmed();
        const QList<QByteArray> words = report.split(' ');
        QVERIFY2(words.size() == 6 && words[1] == "of", report.constData());
        const int total = words[2].toInt();
        QVERIFY2(total > 0 && words[0].toInt() >= total * 95 / 100, report.constData());
        QVERIFY2(report.endsWith("next advised"), report.constData());
    }

    void backgroundThreadsRunBelowTheMainThread()
    {
        const int main = niceOf(getpid());
        QVERIFY(main != -100);
        if (main >= 19)
            QSKIP("the process runs at the lowest priority already");
        int lowered = -100;
        int again = -100;
        int child = -100;
        std::thread([&] {
            Platform::LowerCurrentThreadPriority();
            const auto tid = pid_t(syscall(SYS_gettid));
            lowered = niceOf(tid);
            // Lowered once: a second call, or a thread it starts, does not sink further.
            Platform::LowerCurrentThreadPriority();
            again = niceOf(tid);
            std::thread([&] {
                Platform::LowerCurrentThreadPriority();
                child = niceOf(pid_t(syscall(SYS_gettid)));
            }).join();
        }).join();
        QVERIFY2(lowered > main, qPrintable(QStringLiteral("%1 %2").arg(lowered).arg(main)));
        QCOMPARE(again, lowered);
        QCOMPARE(child, lowered);
        // The main thread itself keeps its priority.
        QCOMPARE(niceOf(getpid()), main);
    }
};

namespace {

constexpr int kTimeout = 120000; // a safety net only

// The copy: installs the handler, says so, then runs its event loop (or keeps its main thread
// busy and never returns to it). The handler prints what it took; "quit" ends the loop there,
// "stay" keeps the program running as a Cancel to the closing question does.
int runChild(int argc, char **argv, const char *mode)
{
    QCoreApplication app(argc, argv);
    const bool quit = std::strcmp(mode, "quit") == 0;
    Platform::InstallTerminationHandler([quit](int signal) {
        std::printf("taken %d\n", signal);
        std::fflush(stdout);
        if (quit)
            QCoreApplication::exit(3);
    });
    std::printf("ready\n");
    std::fflush(stdout);
    if (std::strcmp(mode, "busy") == 0) {
        for (;;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return app.exec();
}

} // namespace

class TestTerminationSignals : public QObject
{
    Q_OBJECT

private slots:
    void ending_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<int>("count");
        QTest::addColumn<bool>("killed");
        QTest::addColumn<QByteArray>("output");
        QTest::newRow("taken by the event loop, which closes")
            << "quit" << 1 << false << QByteArray("ready\ntaken 15\n");
        QTest::newRow("busy main thread") << "busy" << 1 << true << QByteArray("ready\n");
        QTest::newRow("a second one after the first was taken")
            << "stay" << 2 << true << QByteArray("ready\ntaken 15\n");
    }
    void ending()
    {
        QFETCH(QString, mode);
        QFETCH(int, count);
        QFETCH(bool, killed);
        QFETCH(QByteArray, output);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), mode});
        QVERIFY(child.waitForStarted(kTimeout));
        QByteArray seen;
        while (!seen.contains("ready\n") && child.waitForReadyRead(kTimeout))
            seen += child.readAllStandardOutput();
        QCOMPARE(seen, QByteArray("ready\n"));
        ::kill(pid_t(child.processId()), SIGTERM);
        if (count == 2) {
            while (!seen.contains("taken") && child.waitForReadyRead(kTimeout))
                seen += child.readAllStandardOutput();
            QVERIFY(seen.contains("taken"));
            ::kill(pid_t(child.processId()), SIGTERM);
        }
        QVERIFY(child.waitForFinished(kTimeout));
        seen += child.readAllStandardOutput();
        // A second signal may be taken too before it ends the program.
        QVERIFY2(seen.startsWith(output) && (killed || seen == output), seen.constData());
        QCOMPARE(child.exitStatus(), killed ? QProcess::CrashExit : QProcess::NormalExit);
        if (!killed)
            QCOMPARE(child.exitCode(), 3);
    }
};

int main(int argc, char **argv)
{
    if (argc == 3 && std::strcmp(argv[1], "--child") == 0)
        return runChild(argc, argv, argv[2]);
    QCoreApplication app(argc, argv);
    tst_Memory memory;
    TestTerminationSignals termination;
    const int failed = QTest::qExec(&memory, argc, argv);
    return QTest::qExec(&termination, argc, argv) + failed;
}

#include "tst_memory.moc"
