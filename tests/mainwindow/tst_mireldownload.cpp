/*
 * Runs TMirelDownload against three local servers: a plain one, one with a certificate of the
 * test's own CA that also works as a proxy, and one with a self-signed certificate. Transports 1
 * and 3 are either called directly through TryTransport or chosen by Download and DownloadToFile,
 * and TakeTried tells which were tried. The results are judged by the return value, the target
 * file, the data and the progress reports. The servers and certificates are made once and shared
 * by the tests; the remembered transport, the tried list and the stall limit are static state that
 * outlives a test.
 */
#include "mainwindow/tmireldownload.h"
#include "platform/registrystore.h"
#include "tests/common/httptestserver.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives a marker, so a comparison can tell it from an empty file.
QByteArray fileContent(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Predictable content with a period of 23 bytes, 'a' to 'w' and again from 'a'. The period does
// not divide a power of two, so a lost or doubled block shifts the pattern: 4096 % 23 is 2, and
// what follows would be two letters off.
QByteArray body(int size)
{
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char('a' + i % 23);
    return data;
}

// Sets or removes an environment variable for the life of the object.
class TEnv
{
public:
    // The old state is read in the initializers, before the body overwrites the variable.
    TEnv(const char *name, const QByteArray &value)
        : fName(name)
        , fOld(qgetenv(name))
        , fHad(qEnvironmentVariableIsSet(name))
    {
        qputenv(name, value);
    }
    ~TEnv()
    {
        // qgetenv returns an empty array both for an unset and for an empty variable, so fHad
        // decides whether to restore or to remove.
        if (fHad)
            qputenv(fName, fOld);
        else
            qunsetenv(fName);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the string literals used here
    // do.
    const char *fName;
    QByteArray fOld;
    bool fHad;
};

} // namespace

class TestMirelDownload : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void remembersTheTransportThatWorks();
    void cancelLeavesNoFileWithEitherTransport();
    void answersForWhatServersDo_data();
    void answersForWhatServersDo();
    void aStalledServerEndsTheTransfer();
    void aKilledDownloadLeavesNoTarget();

private:
    // Declared first and so destroyed last, after the servers. The tests share this folder and use
    // different file names in it.
    QTemporaryDir fDir;
    TTestCertificates fCerts;
    THttpTestServer fHttp;
    THttpTestServer fHttps;
    THttpTestServer fSelfSigned;
};

void TestMirelDownload::initTestCase()
{
    QVERIFY(fDir.isValid());
    // Comes before the first registry access of the tests, so the values they write go to a file
    // in the temporary folder.
    Platform::SetRegistryFile(fDir.filePath(QStringLiteral("registry.ini")));
    // The certificate files must exist before the two TLS servers start, as their paths are passed
    // on the command line.
    QVERIFY2(fCerts.Make(), "openssl could not make the test certificates");
    QVERIFY(fHttp.Start());
    QVERIFY(fHttps.Start({QStringLiteral("--cert"),
                          fCerts.CertFile(),
                          QStringLiteral("--key"),
                          fCerts.KeyFile(),
                          QStringLiteral("--proxy")}));
    QVERIFY(fSelfSigned.Start({QStringLiteral("--cert"),
                               fCerts.SelfSignedCertFile(),
                               QStringLiteral("--key"),
                               fCerts.SelfSignedKeyFile()}));
    for (THttpTestServer *server : {&fHttp, &fHttps, &fSelfSigned}) {
        QVERIFY(server->Put(QStringLiteral("doc.xml"), "<doc/>"));
        // 3 << 20 is 3145728 bytes; answersForWhatServersDo compares with a body of the same size.
        QVERIFY(server->Put(QStringLiteral("big.bin"), body(3 << 20)));
    }
    // Makes the certificate of fHttps acceptable. The self-signed one is still expected to be
    // refused.
    TMirelDownload::SetCAFile(fCerts.CAFile());
}

void TestMirelDownload::cleanup()
{
    // Called only to empty the list, so that the next test compares nothing but its own attempts.
    TMirelDownload::TakeTried();
    // Ends the one-second limit that aStalledServerEndsTheTransfer sets, which would otherwise
    // hold for the tests after it.
    TMirelDownload::SetStallSeconds(0);
}

// The blocks build on each other through the static transport, while each block's proxy variable
// is gone when its scope ends.
void TestMirelDownload::remembersTheTransportThatWorks()
{
    const QString target = fDir.filePath(QStringLiteral("choice.xml"));
    {
        // An unknown value: both are tried, the proxy way first (its proxy is dead here).
        QVERIFY(Platform::WriteRegistryValue(
            TMirelDownload::RegistryKey(), TMirelDownload::RegistryValue(), 2));
        // The stored 2 is not taken over: the transport is 0, meaning undecided, and does not
        // count as coming from the registry.
        TMirelDownload::LoadTransport();
        QCOMPARE(TMirelDownload::Transport(), 0);
        QVERIFY(!TMirelDownload::FromRegistry());
        // Nothing answers on the closed port, so transport 1 fails at the proxy and 3 reaches the
        // server without it. That gives the tried list {1, 3} and leaves 3 as the choice.
        const TEnv proxy("http_proxy",
                         QByteArray("http://127.0.0.1:") + QByteArray::number(fHttps.ClosedPort()));
        QVERIFY(TMirelDownload::DownloadToFile(fHttp.Url(QStringLiteral("/doc.xml")), target));
        QCOMPARE(TMirelDownload::TakeTried(), (QList<int>{1, 3}));
        QCOMPARE(TMirelDownload::Transport(), 3);
        QCOMPARE(fileContent(target), QByteArray("<doc/>"));
    }
    {
        // Remembered 3, but the server is reachable only through the proxy: 3 fails, the
        // detection starts over and finds 1, which is written at exit.
        QVERIFY(Platform::WriteRegistryValue(
            TMirelDownload::RegistryKey(), TMirelDownload::RegistryValue(), 3));
        // Loading again marks the 3 as coming from the registry. This matters below: a choice from
        // the registry is given up when it fails, one found in this run is kept.
        TMirelDownload::LoadTransport();
        QVERIFY(TMirelDownload::FromRegistry());
        const TEnv proxy("https_proxy",
                         QByteArray("http://127.0.0.1:") + QByteArray::number(fHttps.ProxyPort()));
        // The address names a closed port, so a direct connection cannot succeed and only the
        // proxy can deliver the document.
        const QString behindProxy
            = QStringLiteral("https://127.0.0.1:%1/doc.xml").arg(fHttps.ClosedPort());
        QByteArray data;
        QVERIFY(TMirelDownload::Download(behindProxy, data));
        QCOMPARE(data, QByteArray("<doc/>"));
        // The remembered 3 comes first, then the detection starts with 1 and stops there because
        // it works.
        QCOMPARE(TMirelDownload::TakeTried(), (QList<int>{3, 1}));
        // Shows that the data really came through the proxy's tunnel.
        QVERIFY(fHttps.Log().contains("PROXY CONNECT 127.0.0.1:"));
        QCOMPARE(TMirelDownload::Transport(), 1);
        QVERIFY(!TMirelDownload::FromRegistry());

        // Found in this run, it stays when it fails later.
        QVERIFY(!TMirelDownload::Download(fHttp.Url(QStringLiteral("/missing.xml")), data));
        // A single entry: the failure did not start the detection again, unlike the failure of the
        // remembered 3 above.
        QCOMPARE(TMirelDownload::TakeTried(), (QList<int>{1}));
        QCOMPARE(TMirelDownload::Transport(), 1);
        // Replaces the 3 that this block stored at its start, so the 1 read back can only come
        // from this call.
        TMirelDownload::SaveTransport();
        QCOMPARE(Platform::ReadRegistryValue(TMirelDownload::RegistryKey(),
                                             TMirelDownload::RegistryValue())
                     .toInt(),
                 1);
    }
}

// Cancels at the first report, once with no target present and once with an old file there. The
// first must not appear and the second must keep its content.
void TestMirelDownload::cancelLeavesNoFileWithEitherTransport()
{
    const QString fresh = fDir.filePath(QStringLiteral("cancelled-new.bin"));
    const QString existing = fDir.filePath(QStringLiteral("cancelled-old.bin"));
    QFile old(existing);
    QVERIFY(old.open(QIODevice::WriteOnly) && old.write("old content") > 0);
    // Closing flushes the text to disk, so the later comparison reads what was written.
    old.close();
    for (int transport : {1, 3}) {
        for (const QString &target : {fresh, existing}) {
            int calls = 0;
            const TMirelDownloadOnProgress cancel
                = [&](QObject *sender, int progress, const QString &, bool &aborted) {
                      // The object passed last to TryTransport has to come back as the sender. A
                      // failing check leaves only the lambda, before the call is counted.
                      QCOMPARE(sender, this);
                      QVERIFY(progress >= 0 && progress <= 1000);
                      ++calls;
                      aborted = true;
                  };
            QVERIFY(!TMirelDownload::TryTransport(transport,
                                                  fHttp.Url(QStringLiteral("/slow/big.bin")),
                                                  nullptr,
                                                  target,
                                                  cancel,
                                                  this));
            // Exactly one call: after aborted was set, no further report may come.
            QCOMPARE(calls, 1);
        }
        QVERIFY(!QFile::exists(fresh));
        QCOMPARE(fileContent(existing), QByteArray("old content"));
    }
    // Through the choosing rules too.
    QVERIFY(!TMirelDownload::DownloadToFile(
        fHttp.Url(QStringLiteral("/big.bin")),
        fresh,
        [](QObject *, int, const QString &, bool &aborted) { aborted = true; },
        this));
    QVERIFY(!QFile::exists(fresh));
    // The temporaries' names begin with a dot, so without QDir::Hidden the list would be empty
    // even if some were left.
    QVERIFY(QDir(fDir.path())
                .entryList({QStringLiteral(".zelvo-*")}, QDir::Hidden | QDir::Files)
                .isEmpty());
}

// "which" selects server and scheme, "ok" is the expected result, and "progress" says whether the
// callback is expected to be called at all.
void TestMirelDownload::answersForWhatServersDo_data()
{
    QTest::addColumn<QString>("which");
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("progress");
    QTest::newRow("plain") << "http"
                           << "/big.bin" << true << true;
    QTest::newRow("https, test CA") << "https"
                                    << "/big.bin" << true << true;
    QTest::newRow("not found") << "http"
                               << "/missing.bin" << false << false;
    // Without a length there is no total to measure against, so the transfer succeeds but reports
    // no progress.
    QTest::newRow("no length") << "http"
                               << "/nolength/big.bin" << true << false;
    QTest::newRow("redirect to http") << "http"
                                      << "/redirect?to=/big.bin" << true << true;
    // The redirect leads from http to a local file and has to fail, even though such a file
    // normally exists on the machine.
    QTest::newRow("redirect to file") << "http"
                                      << "/redirect?to=file:///etc/passwd" << false << false;
    QTest::newRow("redirect to ftp") << "http"
                                     << "/redirect?to=ftp://127.0.0.1/x" << false << false;
    QTest::newRow("self-signed") << "self"
                                 << "/big.bin" << false << false;
    // Takes the last branch of the test: an https address with the port of the plain server, where
    // no TLS handshake can succeed.
    QTest::newRow("https address, plain server") << "https-on-http"
                                                 << "/big.bin" << false << false;
}

void TestMirelDownload::answersForWhatServersDo()
{
    QFETCH(QString, which);
    QFETCH(QString, path);
    QFETCH(bool, ok);
    QFETCH(bool, progress);
    QString url;
    if (which == QLatin1String("http"))
        url = fHttp.Url(path);
    else if (which == QLatin1String("https"))
        url = fHttps.Url(path, true);
    else if (which == QLatin1String("self"))
        url = fSelfSigned.Url(path, true);
    else
        url = fHttp.Url(path, true);
    const QString target = fDir.filePath(QStringLiteral("answer.bin"));
    // Removes what an earlier row may have left, so that the file's existence speaks for this row
    // alone.
    QFile::remove(target);
    for (int transport : {1, 3}) {
        QList<int> seen;
        const TMirelDownloadOnProgress record = [&](QObject *, int value, const QString &, bool &) {
            seen.append(value);
        };
        QCOMPARE(TMirelDownload::TryTransport(transport, url, nullptr, target, record, nullptr),
                 ok);
        QCOMPARE(QFile::exists(target), ok);
        if (ok) {
            QCOMPARE(fileContent(target), body(3 << 20));
            // Otherwise transport 3 would find the file of transport 1 and the existence check
            // would prove nothing.
            QFile::remove(target);
        }
        QCOMPARE(!seen.isEmpty(), progress);
        if (progress) {
            QCOMPARE(seen.last(), 1000);
            // Equal neighbours pass, so a value may be repeated but must not go back.
            QVERIFY(std::is_sorted(seen.begin(), seen.end()));
        }
        // The old content shows that a failed download empties the array instead of leaving it as
        // it was.
        QByteArray data = "stale";
        // The second way to receive: with an array and an empty target the content goes to memory,
        // and an empty callback is accepted.
        QCOMPARE(TMirelDownload::TryTransport(transport, url, &data, QString(), {}, nullptr), ok);
        QCOMPARE(data, ok ? body(3 << 20) : QByteArray());
    }
}

void TestMirelDownload::aStalledServerEndsTheTransfer()
{
    TMirelDownload::SetStallSeconds(1);
    const QString target = fDir.filePath(QStringLiteral("stalled.bin"));
    for (int transport : {1, 3}) {
        // No callback is given, so nothing here could cancel the transfer; it has to end by the
        // stall limit.
        QVERIFY(!TMirelDownload::TryTransport(
            transport, fHttp.Url(QStringLiteral("/stall")), nullptr, target, {}, nullptr));
        QVERIFY(!QFile::exists(target));
    }
}

// A child process downloads and is killed in the middle with SIGKILL, which gives it no chance to
// clean up. The target may therefore not exist under its own name before the transfer is complete.
void TestMirelDownload::aKilledDownloadLeavesNoTarget()
{
    const QString target = fDir.filePath(QStringLiteral("killed/target.bin"));
    QVERIFY(QDir().mkpath(QFileInfo(target).absolutePath()));
    // The child reports through this pipe that data is flowing, so the kill does not come before
    // the transfer has begun.
    int ready[2];
    QVERIFY(::pipe(ready) == 0);
    const QString url = fHttp.Url(QStringLiteral("/slow/big.bin"));
    const pid_t child = ::fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        ::close(ready[0]);
        TMirelDownload::TryTransport(
            3,
            url,
            nullptr,
            target,
            [&](QObject *, int progress, const QString &, bool &) {
                // Progress 0 does not count, as no content need have arrived by then. The
                // descriptor check lets only the first report write.
                if (progress > 0 && ready[1] >= 0) {
                    (void)!::write(ready[1], "x", 1);
                    ::close(ready[1]);
                    ready[1] = -1;
                }
            },
            nullptr);
        ::_exit(0);
    }
    ::close(ready[1]);
    char c = 0;
    // Blocks until the byte comes. If the child ends without writing, read returns 0 because the
    // parent has closed its own write end, so the test fails instead of hanging.
    const bool started = ::read(ready[0], &c, 1) == 1;
    ::close(ready[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    // The checks wait until the child is killed and reaped, since a failing one returns at once
    // and would leave it running.
    QVERIFY(started);
    // Had the child finished the download and reached _exit, it would not count as signalled and
    // the test would have shown nothing.
    QVERIFY(WIFSIGNALED(status));
    QVERIFY(!QFile::exists(target));
    // What a file system without nameless files makes the writer leave is a marked temporary.
    for (const QString &left :
         QDir(QFileInfo(target).absolutePath()).entryList(QDir::Files | QDir::Hidden))
        QVERIFY2(left.startsWith(QLatin1String(".zelvo-")), qPrintable(left));
}

QTEST_GUILESS_MAIN(TestMirelDownload)
#include "tst_mireldownload.moc"
