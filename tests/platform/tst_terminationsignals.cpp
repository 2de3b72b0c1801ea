// A termination signal as a user's session sends it, to a copy of this program started for each
// case: taken on the main thread when its event loop runs, and ending the program when the main
// thread is too busy to take it or when a second one follows the first.
#include "platform/terminationsignals.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <thread>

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
    TestTerminationSignals test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_terminationsignals.moc"
