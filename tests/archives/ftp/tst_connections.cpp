// How the FTP client reaches a real server on 127.0.0.1: TLS in its three modes, the question
// about a certificate nobody vouches for and the trusted one kept in the site file, IPv6, the
// proxy login forms and the HTTP CONNECT proxy. Test certificates are made by openssl at start.
#include "archives/ftp/tzelvoftp.h"
#include "archives/ftp/tzelvoftpconfig.h"
#include "tests/common/ftptestserver.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// A file that cannot be opened reads as empty bytes, the same as an empty file. The comparisons in
// roundTrip() still catch a missing file, because their payload is not empty.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Truncating matters because roundTrip() writes the same up.bin for each connection of a test. A
// short write counts as a failure, so a full disk does not pass as a good fixture.
bool writeAll(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
           && file.write(bytes) == bytes.size();
}

// Support is found out by binding rather than by creating a socket alone, since a kernel can offer
// AF_INET6 while the loopback interface has no such address.
bool ipv6Loopback()
{
    const int fd = ::socket(AF_INET6, SOCK_STREAM, 0);
    if (fd < 0)
        return false;
    // Value initialisation leaves the port at 0, so the kernel picks a free one and the probe
    // cannot collide with a running service.
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

// What the certificate callback installed by attach() saw, and what it is to answer. One instance
// serves whichever clients a test attaches, so a test with several connections resets it between
// them to count from 0 again.
struct TQuestion
{
    int Count = 0;
    // Refusing is the default, so a test that does not expect a question fails to connect when one
    // comes, instead of passing by accident.
    bool Answer = false;
    QStringList Last; // host, offered fingerprint, trusted one
};

} // namespace

// libcurl 7.88 loses its copy of the FTP account on each request over a kept connection (the
// firewall-ID login below has one); a full unwind lets the suppression name the call.
extern "C" const char *__lsan_default_suppressions();
// The leak checker's runtime looks this function up by its plain C name, hence extern "C". Without
// the sanitizer nothing calls it. The text holds one pattern per line, and "leak:" drops reports
// whose allocation stack has a matching function.
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:curl_multi_perform\n";
}
extern "C" const char *__asan_default_options();
// Read by the address sanitizer at start-up, before main. The default fast unwinder follows frame
// pointers and can stop at a library built without them. The stack would then miss the frame the
// suppression above matches on, at the price of slower allocations here.
extern "C" const char *__asan_default_options()
{
    return "fast_unwind_on_malloc=0";
}

class tst_Connections : public QObject
{
    Q_OBJECT

    QTemporaryDir fCerts;
    // Local side of the transfers: roundTrip() keeps up.bin and down.bin here, apart from the
    // server's root, so that a download cannot be mistaken for the file the server holds.
    QTemporaryDir fLocal;
    // Status and message lines of the attached clients, in the order they came. The tests search
    // them for passwords that must not be shown to the user.
    QStringList fLog;
    TQuestion fQuestion;

    // Absolute path of a file in the certificate folder, for users that do not run in that folder:
    // the test server, fingerprint() and the CA setting.
    QString cert(const QString &name) const { return fCerts.filePath(name); }

    // Runs one openssl command to its end and tells whether it worked. The working folder is the
    // certificate folder, so the callers pass bare names such as ca.pem and the results land there
    // too.
    bool openssl(const QStringList &arguments)
    {
        QProcess process;
        process.setWorkingDirectory(fCerts.path());
        process.start(QStringLiteral("openssl"), arguments);
        // waitForFinished() also gives false when the program could not be started, so a machine
        // without openssl ends here with a warning and a failed initTestCase() rather than with
        // missing files later.
        if (!process.waitForFinished(30000) || process.exitCode() != 0) {
            qWarning() << "openssl" << arguments << process.readAllStandardError();
            return false;
        }
        return true;
    }

    // A key and a certificate: self-signed, or signed by the test authority, for the names.
    bool makeCertificate(const QString &name, const QString &altNames, bool byAuthority)
    {
        // Arguments shared by both kinds of certificate: a new P-256 key, left without a
        // passphrase by -nodes so that nobody has to be asked for one when it is loaded.
        const QStringList key{QStringLiteral("-newkey"),
                              QStringLiteral("ec"),
                              QStringLiteral("-pkeyopt"),
                              QStringLiteral("ec_paramgen_curve:prime256v1"),
                              QStringLiteral("-nodes"),
                              QStringLiteral("-keyout"),
                              name + QStringLiteral(".key"),
                              QStringLiteral("-subj"),
                              QStringLiteral("/CN=") + name};
        // With -x509 the request command signs with its own new key and can take the alternative
        // names directly, so one command is enough.
        if (!byAuthority)
            return openssl(QStringList{QStringLiteral("req"), QStringLiteral("-x509")} + key
                           + QStringList{QStringLiteral("-days"),
                                         QStringLiteral("2"),
                                         QStringLiteral("-addext"),
                                         QStringLiteral("subjectAltName=") + altNames,
                                         QStringLiteral("-out"),
                                         name + QStringLiteral(".pem")});
        // Signing by the authority takes three steps joined by &&, so the first failure stops the
        // rest. For "good" they leave good.key and good.csr, then good.ext, then good.pem. The
        // names go through the extension file because "x509 -req" does not carry them over from
        // the request by itself. ca.pem and ca.key must exist already.
        const QString extensions = name + QStringLiteral(".ext");
        return openssl(QStringList{QStringLiteral("req")} + key
                       + QStringList{QStringLiteral("-out"), name + QStringLiteral(".csr")})
               && writeAll(cert(extensions), "subjectAltName=" + altNames.toLatin1() + '\n')
               && openssl({QStringLiteral("x509"),
                           QStringLiteral("-req"),
                           QStringLiteral("-in"),
                           name + QStringLiteral(".csr"),
                           QStringLiteral("-CA"),
                           QStringLiteral("ca.pem"),
                           QStringLiteral("-CAkey"),
                           QStringLiteral("ca.key"),
                           QStringLiteral("-CAcreateserial"),
                           QStringLiteral("-days"),
                           QStringLiteral("2"),
                           QStringLiteral("-extfile"),
                           extensions,
                           QStringLiteral("-out"),
                           name + QStringLiteral(".pem")});
    }

    // Gives the SHA-256 fingerprint in the form the client reports: upper-case hex pairs with
    // colons between them. The tests take it from openssl so that the client's own calculation is
    // compared with an independent one.
    QString fingerprint(const QString &name)
    {
        QProcess process;
        process.start(QStringLiteral("openssl"),
                      {QStringLiteral("x509"),
                       QStringLiteral("-in"),
                       cert(name + QStringLiteral(".pem")),
                       QStringLiteral("-noout"),
                       QStringLiteral("-fingerprint"),
                       QStringLiteral("-sha256")});
        process.waitForFinished(10000);
        const QByteArray out = process.readAllStandardOutput().trimmed();
        // openssl prints a label, an equals sign and then the digest, so the text after the first
        // '=' is kept. Were there no '=', indexOf() would give -1 and the whole output would be
        // kept, which then fails the comparison.
        return QString::fromLatin1(out.mid(out.indexOf('=') + 1)).toUpper();
    }

    // Server switches for one TLS mode with the named certificate and its key. The paths are
    // absolute because the server process is not started in the certificate folder by this class.
    QStringList tlsSwitches(const QString &mode, const QString &name) const
    {
        return {QStringLiteral("--tls"),
                mode,
                QStringLiteral("--cert"),
                cert(name + QStringLiteral(".pem")),
                QStringLiteral("--key"),
                cert(name + QStringLiteral(".key"))};
    }

    // Gives a client the defaults of these tests: the server's address, the login that
    // startServer() sets up, and callbacks that write into fLog and fQuestion. Tests change single
    // fields afterwards, so attach() has to come first or it would overwrite them. The TLS mode is
    // left alone.
    void attach(TZelvoFTP &ftp, const TFtpTestServer &server)
    {
        ftp.Host = QStringLiteral("127.0.0.1");
        ftp.Port = server.Port();
        ftp.ReadTimeout = 60000; // a safety net: a loaded machine answers late
        ftp.Username = QStringLiteral("u");
        ftp.Password = QStringLiteral("s3cret-pw");
        ftp.OnStatus = [this](const QString &line) {
            fLog.append(line);
        };
        ftp.OnMessage = [this](const QString &line) {
            fLog.append(line);
        };
        // The return value is the user's decision. The question is recorded before answering, so a
        // refused connection can still be checked for which fingerprints were shown.
        ftp.OnCertificateQuestion
            = [this](const QString &host, const QString &offered, const QString &trusted) {
                  ++fQuestion.Count;
                  fQuestion.Last = {host, offered, trusted};
                  return fQuestion.Answer;
              };
    }

    // A round trip through the connection: upload, list, download, all by content.
    void roundTrip(TZelvoFTP &ftp, const TFtpTestServer &server)
    {
        // The explicit length of 25 takes in the literal's closing NUL after its 24 characters.
        // The payload thus holds the bytes 0, 1 and 255, which a text-mode or string-based
        // transfer would damage.
        const QByteArray payload("payload \x01\xFF over the line", 25);
        const QString up = fLocal.filePath(QStringLiteral("up.bin"));
        QVERIFY(writeAll(up, payload));
        // The server's "/" is its root folder on this disk, so the upload can be checked directly
        // in the file system, without trusting the client's own download.
        ftp.Put(up, "/up.bin");
        QCOMPARE(readAll(server.Root() + QStringLiteral("/up.bin")), payload);
        // A listing is asked for explicitly after the upload, and the entry is searched by name
        // because other files may stand in the same folder.
        ftp.ForceList("/");
        bool listed = false;
        for (const TFTPListItem &item : ftp.DirectoryListing())
            listed = listed || item.RawName == "up.bin";
        QVERIFY(listed);
        const QString down = fLocal.filePath(QStringLiteral("down.bin"));
        ftp.ForceGet("/up.bin", down);
        QCOMPARE(readAll(down), payload);
    }

    // Starts a server that knows the login used by attach(), plus the given switches. The caller
    // owns the result and the tests put it straight into a unique_ptr. A server that did not start
    // is deleted here and reported as a null pointer.
    TFtpTestServer *startServer(const QStringList &switches)
    {
        auto *server = new TFtpTestServer;
        if (!server->Start(QStringList{QStringLiteral("--user"), QStringLiteral("u:s3cret-pw")}
                           + switches)) {
            delete server;
            return nullptr;
        }
        return server;
    }

private Q_SLOTS:
    // Runs once before the tests, and a skip here skips the whole class. The authority comes first
    // because makeCertificate() signs with its key. The CA:TRUE and keyCertSign extensions are
    // what allow that certificate to vouch for others.
    void initTestCase()
    {
        if (!TFtpTestServer::Available())
            QSKIP("python3-pyftpdlib is not installed (scripts/setup installs it)");
        QVERIFY(openssl({QStringLiteral("req"),
                         QStringLiteral("-x509"),
                         QStringLiteral("-newkey"),
                         QStringLiteral("ec"),
                         QStringLiteral("-pkeyopt"),
                         QStringLiteral("ec_paramgen_curve:prime256v1"),
                         QStringLiteral("-nodes"),
                         QStringLiteral("-keyout"),
                         QStringLiteral("ca.key"),
                         QStringLiteral("-subj"),
                         QStringLiteral("/CN=Zelvo test authority"),
                         QStringLiteral("-days"),
                         QStringLiteral("2"),
                         QStringLiteral("-addext"),
                         QStringLiteral("basicConstraints=critical,CA:TRUE"),
                         QStringLiteral("-addext"),
                         QStringLiteral("keyUsage=critical,keyCertSign,cRLSign"),
                         QStringLiteral("-out"),
                         QStringLiteral("ca.pem")}));
        // This one passes every check a client makes: signed by the authority, and carrying the
        // loopback address under which attach() connects as an IP name.
        QVERIFY(makeCertificate(
            QStringLiteral("good"), QStringLiteral("IP:127.0.0.1,DNS:localhost"), true));
        // Signed just as well, but its only alternative name is a foreign DNS name, so the host
        // check is the one thing that can fail.
        QVERIFY(makeCertificate(
            QStringLiteral("wronghost"), QStringLiteral("DNS:wrong.example"), true));
        // Two self-signed certificates with the same alternative name but separate keys. Their
        // fingerprints differ, which lets a test swap one for the other on what looks like the
        // same host.
        QVERIFY(makeCertificate(QStringLiteral("selfA"), QStringLiteral("IP:127.0.0.1"), false));
        QVERIFY(makeCertificate(QStringLiteral("selfB"), QStringLiteral("IP:127.0.0.1"), false));
        // The authority stands in for the system's.
        qputenv("ZELVO_FTP_CA_FILE", QFile::encodeName(cert(QStringLiteral("ca.pem"))));
    }
    // Qt Test calls this before each test function and before each data row, so neither log lines
    // nor an accepted certificate question carry over from one row to the next.
    void init()
    {
        fLog.clear();
        fQuestion = TQuestion();
    }

    // Each row pairs what the server offers with what the client demands. "prot" is the data
    // protection command expected in the server's log, empty when none may appear. "notAvailable"
    // says whether the client must report that it went on without TLS. The mode travels as an int
    // and is cast back in tls().
    void tls_data()
    {
        QTest::addColumn<QString>("serverTls");
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("encryptData");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QByteArray>("prot");
        QTest::addColumn<bool>("notAvailable");
        QTest::newRow("explicit when available") << "explicit" << int(wutUseExplicitTLS) << true
                                                 << true << QByteArray("PROT P") << false;
        QTest::newRow("explicit required, data secured")
            << "explicit" << int(wutUseRequireTLS) << true << true << QByteArray("PROT P") << false;
        QTest::newRow("explicit required, data clear")
            << "explicit" << int(wutUseRequireTLS) << false << true << QByteArray("PROT C")
            << false;
        QTest::newRow("implicit, data secured") << "implicit" << int(wutUseImplicitTLS) << true
                                                << true << QByteArray("PROT P") << false;
        QTest::newRow("implicit, data clear") << "implicit" << int(wutUseImplicitTLS) << false
                                              << true << QByteArray("PROT C") << false;
        // The same server without TLS is met twice: here the mode only prefers encryption, so the
        // connection goes on in the clear and the callback has to fire.
        QTest::newRow("no TLS when available: plain, told")
            << "none" << int(wutUseExplicitTLS) << true << true << QByteArray() << true;
        // Where TLS is required the attempt must fail instead, and before any login command.
        QTest::newRow("no TLS when required: nothing sent")
            << "none" << int(wutUseRequireTLS) << true << false << QByteArray() << false;
    }
    void tls()
    {
        QFETCH(QString, serverTls);
        QFETCH(int, mode);
        QFETCH(bool, encryptData);
        QFETCH(bool, ok);
        QFETCH(QByteArray, prot);
        QFETCH(bool, notAvailable);
        std::unique_ptr<TFtpTestServer> server(startServer(
            serverTls == u"none" ? QStringList() : tlsSwitches(serverTls, QStringLiteral("good"))));
        QVERIFY(server);
        TZelvoFTP ftp;
        attach(ftp, *server);
        ftp.ZelvoUseTLS = TZelvoUseTLS(mode);
        ftp.EncryptDataStream = encryptData;
        int toldNotAvailable = 0;
        ftp.OnTLSNotAvailable = [&] {
            ++toldNotAvailable;
        };
        // Failure rows end inside this block, as there is no connection on which a round trip
        // could run.
        if (!ok) {
            QVERIFY_THROWS_EXCEPTION(EZelvoFTPError, ftp.Connect());
            QVERIFY(!ftp.Connected());
            // Neither the user nor the password went out in the clear.
            QVERIFY(!server->Log().contains("USER"));
            QVERIFY(!server->Log().contains("PASS"));
            return;
        }
        ftp.Connect();
        roundTrip(ftp, *server);
        const QByteArray log = server->Log();
        // The callback may come more than once, since further connections can be opened, so only
        // whether it came at all is compared.
        QCOMPARE(toldNotAvailable > 0, notAvailable);
        QCOMPARE(fQuestion.Count, 0); // the authority vouches for the certificate
        if (prot.isEmpty()) {
            QVERIFY(!log.contains("PROT"));
        } else {
            QVERIFY(log.contains(prot));
            // The opposite level must be absent as well. A client that switched protection between
            // transfers would log both and pass the check above.
            QVERIFY(!log.contains(prot == "PROT P" ? "PROT C" : "PROT P"));
        }
        // Explicit TLS is agreed before the login; implicit TLS needs no AUTH at all.
        if (serverTls == u"explicit")
            QVERIFY(log.indexOf("AUTH TLS") >= 0 && log.indexOf("AUTH TLS") < log.indexOf("USER"));
        // Any AUTH form is ruled out here, not just "AUTH TLS", because with implicit TLS the
        // handshake precedes the first FTP command.
        if (serverTls == u"implicit")
            QVERIFY(!log.contains("AUTH"));
        // The status lines are meant for the user's eyes, so the password must not appear in them
        // even though it was sent.
        QVERIFY(!fLog.join(u'\n').contains(QStringLiteral("s3cret-pw")));
    }

    // Follows one site through its life: refused, accepted and saved, reconnected in silence, then
    // met with a different certificate. Each stage uses a new client, so what is remembered
    // between them can only come through the site object and its file.
    void certificateQuestion()
    {
        std::unique_ptr<TFtpTestServer> server(
            startServer(tlsSwitches(QStringLiteral("explicit"), QStringLiteral("selfA"))));
        QVERIFY(server);
        const QString fingerprintA = fingerprint(QStringLiteral("selfA"));
        // A SHA-256 digest has 32 bytes, which makes 32 hex pairs and 31 colons. This catches an
        // empty or failed openssl output before it is used as the expected value.
        QVERIFY(fingerprintA.count(u':') == 31);

        // No: refused before the login.
        {
            TZelvoFTP ftp;
            attach(ftp, *server);
            ftp.ZelvoUseTLS = wutUseRequireTLS;
            QVERIFY_THROWS_EXCEPTION(EZelvoFTPCertificateError, ftp.Connect());
            QCOMPARE(fQuestion.Count, 1);
            // The third entry is empty because this client has no earlier fingerprint to compare
            // with.
            QCOMPARE(fQuestion.Last,
                     QStringList({QStringLiteral("127.0.0.1"), fingerprintA, QString()}));
            // A refusal must leave nothing behind, or the next attempt would connect without
            // asking.
            QVERIFY(ftp.TrustedCertificate.isEmpty());
            QVERIFY(!server->Log().contains("USER"));
        }

        // Yes: trusted, and the caller keeps it in the site file.
        QTemporaryDir sites;
        const QString siteFile = sites.filePath(QStringLiteral("Work.ftp"));
        {
            // The refusal above already counted one question, so the counter starts afresh before
            // the answer is turned to yes.
            fQuestion = TQuestion();
            fQuestion.Answer = true;
            TZelvoFTP ftp;
            attach(ftp, *server);
            ftp.ZelvoUseTLS = wutUseRequireTLS;
            ftp.Connect();
            QCOMPARE(fQuestion.Count, 1);
            // After a yes the client itself holds the fingerprint, and from there the caller
            // copies it into the site.
            QCOMPARE(ftp.TrustedCertificate, fingerprintA);
            roundTrip(ftp, *server);
            auto site = TZelvoFTPConfig::CreateUnchecked(siteFile);
            site->Host = QStringLiteral("127.0.0.1");
            site->Port = server->Port();
            site->Anonymous = false;
            site->Username = QStringLiteral("u");
            site->Password = QStringLiteral("s3cret-pw");
            site->UseTLS = wutUseRequireTLS;
            site->TrustedCertificate = ftp.TrustedCertificate;
            // Saving is what makes the trust last: the site object of this block is gone at its
            // end, and the next block reads the file again.
            QVERIFY(site->SaveConfig());
        }

        // The next connection from the site file is silent.
        auto site = TZelvoFTPConfig::CreateUnchecked(siteFile);
        site->LoadConfig();
        // Comparing right after loading separates a fault in storing the value from one in using
        // it during the connection.
        QCOMPARE(site->TrustedCertificate, fingerprintA);
        {
            // The answer falls back to no, so a question asked in spite of the stored fingerprint
            // would break the connection and not merely raise the count.
            fQuestion = TQuestion();
            TZelvoFTP ftp;
            attach(ftp, *server);
            // Applied after attach(), because the TLS mode and the trusted fingerprint come from
            // the site and attach() sets neither.
            QVERIFY(ftp.ApplyConfig(*site));
            ftp.Connect();
            QVERIFY(ftp.Connected());
            QCOMPARE(fQuestion.Count, 0);
        }

        // Another certificate where the trusted one was: asked again with both, refused on No.
        server.reset(startServer(tlsSwitches(QStringLiteral("explicit"), QStringLiteral("selfB"))));
        QVERIFY(server);
        // The argument of reset() is evaluated first, so the new server starts while the old one
        // still runs and needs a port of its own. The site must follow it, or the client would
        // call a server that is gone.
        site->Port = server->Port();
        {
            fQuestion = TQuestion();
            TZelvoFTP ftp;
            attach(ftp, *server);
            QVERIFY(ftp.ApplyConfig(*site));
            QVERIFY_THROWS_EXCEPTION(EZelvoFTPCertificateError, ftp.Connect());
            QCOMPARE(fQuestion.Count, 1);
            // Both fingerprints are passed on, the new one before the trusted one, so the user can
            // be told that the certificate has changed and not just that it is unknown.
            QCOMPARE(fQuestion.Last,
                     QStringList({QStringLiteral("127.0.0.1"),
                                  fingerprint(QStringLiteral("selfB")),
                                  fingerprintA}));
            // Saying no keeps the earlier trust, so the original server would still be accepted
            // without a question.
            QCOMPARE(ftp.TrustedCertificate, fingerprintA);
            QVERIFY(!server->Log().contains("USER"));
        }

        // Pinned is pinned: even a certificate the authority vouches for is asked about.
        server.reset(startServer(tlsSwitches(QStringLiteral("explicit"), QStringLiteral("good"))));
        QVERIFY(server);
        // As above, the port belongs to the newly started server, while the stored fingerprint is
        // still that of the first certificate.
        site->Port = server->Port();
        {
            fQuestion = TQuestion();
            TZelvoFTP ftp;
            attach(ftp, *server);
            QVERIFY(ftp.ApplyConfig(*site));
            // This certificate would pass in tls() without a question. The stored fingerprint
            // alone makes the difference here, and the default answer of no then ends the attempt.
            QVERIFY_THROWS_EXCEPTION(EZelvoFTPCertificateError, ftp.Connect());
            QCOMPARE(fQuestion.Count, 1);
            QVERIFY(!server->Log().contains("USER"));
        }
    }

    void wrongHostName()
    {
        // The authority signed it, for another name: asked, never accepted silently.
        std::unique_ptr<TFtpTestServer> server(
            startServer(tlsSwitches(QStringLiteral("implicit"), QStringLiteral("wronghost"))));
        QVERIFY(server);
        TZelvoFTP ftp;
        attach(ftp, *server);
        ftp.ZelvoUseTLS = wutUseImplicitTLS;
        QVERIFY_THROWS_EXCEPTION(EZelvoFTPCertificateError, ftp.Connect());
        QCOMPARE(fQuestion.Count, 1);
        // value() gives an empty string when the list is shorter, so a missing question shows up
        // as a failed comparison and not as an access beyond the end.
        QCOMPARE(fQuestion.Last.value(1), fingerprint(QStringLiteral("wronghost")));
        QVERIFY(!server->Log().contains("USER"));
        // Trusting it by its fingerprint works where the name does not match.
        fQuestion.Answer = true;
        // The same client object tries again after its refused attempt, which also shows that a
        // failed Connect() leaves it usable.
        ftp.Connect();
        roundTrip(ftp, *server);
    }

    // An IPv6 address is written in brackets in a URL but often typed without them. Both spellings
    // must reach the same server.
    void ipv6_data()
    {
        QTest::addColumn<QString>("host");
        QTest::newRow("bare") << "::1";
        QTest::newRow("in brackets") << "[::1]";
    }
    void ipv6()
    {
        QFETCH(QString, host);
        // Without this probe a machine or container with IPv6 switched off would report a failed
        // test instead of a skipped one.
        if (!ipv6Loopback())
            QSKIP("no IPv6 loopback on this machine");
        TFtpTestServer server;
        QVERIFY(server.Start({QStringLiteral("--host"),
                              QStringLiteral("::1"),
                              QStringLiteral("--user"),
                              QStringLiteral("u:s3cret-pw")}));
        TZelvoFTP ftp;
        attach(ftp, server);
        // Replaces the IPv4 host that attach() has just set, so it has to stand after that call.
        ftp.Host = host;
        ftp.UseIPv6 = true;
        ftp.Connect();
        roundTrip(ftp, server);
        // The classic PASV reply has room for an IPv4 address only, so data connections over IPv6
        // need the extended command.
        QVERIFY(server.Log().contains("EPSV"));
    }

    // Each row gives a proxy type and the exact login the proxy has to see for user "u" at
    // ftp.example, port 2121. Where a proxy login exists it is user "fw", so the rows show how the
    // two names and the two passwords are merged.
    void proxyLogins_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("loginUser"); // how the proxy sees the login
        QTest::addColumn<QString>("loginPassword");
        QTest::addColumn<QString>("account"); // the ACCT it asks for, if any
        QTest::addColumn<QString>("proxyUser");
        QTest::addColumn<QString>("proxyPassword");
        // The site lies behind the proxy (the test server): its name is only text.
        QTest::newRow("user@site") << int(fpcmUserSite) << "u@ftp.example:2121"
                                   << "s3cret-pw" << QString() << QString() << QString();
        // Both logins travel joined in a single exchange: the proxy's user is put between the
        // site's user and the host, and its password follows the site's after an '@'.
        QTest::newRow("user@fwuser@site, pass@fwpass")
            << int(fpcmUserPass) << "u@fw@ftp.example:2121"
            << "s3cret-pw@fw-pw" << QString() << "fw"
            << "fw-pw";
        // Only the names are combined here, with a blank. The site's password goes out alone and
        // the proxy's own is sent as the reply to the account question.
        QTest::newRow("user@site fwuser, ACCT fwpass")
            << int(fpcmUserHostFireWallID) << "u@ftp.example:2121 fw"
            << "s3cret-pw"
            << "fw-pw"
            << "fw"
            << "fw-pw";
        // The order is turned round in this form: the proxy's user and password lead, and '$'
        // separates the parts.
        QTest::newRow("fwuser$user$site, fwpass$pass")
            << int(fpcmNovellBorder) << "fw$u$ftp.example:2121"
            << "fw-pw$s3cret-pw" << QString() << "fw"
            << "fw-pw";
    }
    void proxyLogins()
    {
        QFETCH(int, type);
        QFETCH(QString, loginUser);
        QFETCH(QString, loginPassword);
        QFETCH(QString, account);
        QFETCH(QString, proxyUser);
        QFETCH(QString, proxyPassword);
        TFtpTestServer server;
        // The server is given the merged text as its one account. A client that joins the parts in
        // another way is refused, so a working login already proves the format.
        QStringList switches{QStringLiteral("--user"), loginUser + u':' + loginPassword};
        if (!account.isEmpty())
            switches += {QStringLiteral("--account"), loginUser + u':' + account};
        QVERIFY(server.Start(switches));
        TZelvoFTP ftp;
        attach(ftp, server);
        // Host and port name the site behind the proxy. The actual connection goes to the address
        // and port in ProxySettings, which are the test server's.
        ftp.Host = QStringLiteral("ftp.example");
        ftp.Port = 2121;
        ftp.ProxySettings = {TZelvoFTPProxyType(type),
                             QStringLiteral("127.0.0.1"),
                             proxyUser,
                             proxyPassword,
                             server.Port()};
        ftp.Connect();
        roundTrip(ftp, server);
        const QByteArray log = server.Log();
        QVERIFY(log.contains("USER " + loginUser.toUtf8() + '\n'));
        // For rows without an account the text becomes "ACCT" with nothing behind it, and that
        // must be missing too.
        QCOMPARE(log.contains("ACCT " + account.toUtf8() + '\n'), !account.isEmpty());
        const QString shown = fLog.join(u'\n');
        QVERIFY(!shown.contains(QStringLiteral("s3cret-pw")));
        // An empty string is contained in any text, so the rows without a proxy password have to
        // be left out of this check.
        QVERIFY(proxyPassword.isEmpty() || !shown.contains(proxyPassword));
    }

    // These proxies take a complete login of their own before the site's begins. An empty
    // siteCommand means that no extra command names the site: either its USER line carries the
    // host or the firewall knows the target by itself.
    void firewallLoginsFirst_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<QString>("kind");        // the firewall the test server plays
        QTest::addColumn<QString>("siteCommand"); // what names the site after the firewall's login
        QTest::addColumn<QString>("siteUser");    // the site's USER then
        QTest::addColumn<QString>("account");     // the ACCT the site asks for, if any
        QTest::newRow("SITE") << int(fpcmSite) << "site"
                              << "SITE ftp.example:2121"
                              << "u" << QString();
        QTest::newRow("OPEN, ACCT") << int(fpcmOpen) << "open"
                                    << "OPEN ftp.example:2121"
                                    << "u"
                                    << "acc";
        QTest::newRow("USER user@site after the firewall's")
            << int(fpcmUserSite) << "usersite" << QString() << "u@ftp.example:2121" << QString();
        QTest::newRow("transparent")
            << int(fpcmTransparent) << "transparent" << QString() << "u" << QString();
    }
    // Checks the order of the commands three times: after a refused site login, on the good
    // connection, and on the one that libcurl opens by itself once the server has hung up.
    void firewallLoginsFirst()
    {
        QFETCH(int, type);
        QFETCH(QString, kind);
        QFETCH(QString, siteCommand);
        QFETCH(QString, siteUser);
        QFETCH(QString, account);
        TFtpTestServer server;
        // The server plays firewall and site in one. It is told to drop the connection after a
        // NOOP and to log the closing, which the last part of the test waits for.
        QStringList switches{QStringLiteral("--user"),
                             siteUser + QStringLiteral(":s3cret-pw"),
                             QStringLiteral("--firewall"),
                             kind + QStringLiteral(":fw:fw-pw"),
                             QStringLiteral("--hang-up-after"),
                             QStringLiteral("NOOP"),
                             QStringLiteral("--log-close")};
        if (!account.isEmpty())
            switches += {QStringLiteral("--account"), siteUser + u':' + account};
        QVERIFY(server.Start(switches));
        TZelvoFTP ftp;
        attach(ftp, server);
        ftp.Host = QStringLiteral("ftp.example");
        ftp.Port = 2121;
        ftp.Account = account;
        ftp.ProxySettings = {TZelvoFTPProxyType(type),
                             QStringLiteral("127.0.0.1"),
                             QStringLiteral("fw"),
                             QStringLiteral("fw-pw"),
                             server.Port()};

        // A refused site login: the next attempt starts again at the firewall's.
        ftp.Password = QStringLiteral("wrong");
        // The firewall's password is right and only the site's is wrong, so the failure comes
        // after the first stage of the login has succeeded.
        QVERIFY_THROWS_EXCEPTION(EZelvoFTPReplyError, ftp.Connect());
        ftp.Password = QStringLiteral("s3cret-pw");
        ftp.Connect();
        roundTrip(ftp, server);
        const QByteArray log = server.Log();
        QVERIFY2(log.startsWith("USER fw\nPASS fw-pw\n"), log.constData());
        // Builds the expected site part as one block of adjacent lines. For the OPEN row it reads
        // OPEN, USER, PASS and ACCT, in that order with nothing between them.
        QByteArray siteLogin = "USER " + siteUser.toUtf8() + "\nPASS s3cret-pw\n";
        if (!siteCommand.isEmpty())
            siteLogin.prepend(siteCommand.toUtf8() + '\n');
        if (!account.isEmpty())
            siteLogin += "ACCT " + account.toUtf8() + '\n';
        // The refused attempt put a firewall login at position 0. The last one must lie further
        // on, or the second attempt would have skipped it.
        const qsizetype again = log.lastIndexOf("USER fw\nPASS fw-pw\n");
        QVERIFY2(again > 0, log.constData());
        QVERIFY2(log.indexOf(siteLogin, again) > again, log.constData());
        // Once per connection: the kept connection does not log in again.
        QCOMPARE(log.count("USER fw\n"), 2);
        QCOMPARE(log.count("USER " + siteUser.toUtf8() + '\n'), 2);

        // The firewall hangs up; libcurl's new connection logs in to the site too.
        const qsizetype closed = server.Log().count("(closed)");
        // This sets off the arranged hang-up. The closing is logged by another process, so the
        // next line polls for it and compares with the count taken before.
        ftp.Noop();
        QTRY_VERIFY_WITH_TIMEOUT(server.Log().count("(closed)") > closed, 30000);
        ftp.ForceList("/");
        // The up.bin from the round trip is still on the server, so finding it proves that the new
        // connection reached the site and not only the firewall.
        QVERIFY(std::any_of(ftp.DirectoryListing().cbegin(),
                            ftp.DirectoryListing().cend(),
                            [](const TFTPListItem &item) { return item.RawName == "up.bin"; }));
        // Cutting at the length of the earlier snapshot leaves only the lines of the reconnect, so
        // the two older logins cannot satisfy the check below.
        const QByteArray after = server.Log().mid(log.size());
        // A missing site login gives -1, which cannot be greater than any position, so its absence
        // fails as well as a wrong order.
        QVERIFY2(after.indexOf(siteLogin) > after.indexOf("USER fw\nPASS fw-pw\n"),
                 after.constData());
        const QString shown = fLog.join(u'\n');
        QVERIFY(!shown.contains(QStringLiteral("s3cret-pw")));
        QVERIFY(!shown.contains(QStringLiteral("fw-pw")));
    }

    // Here the proxy speaks HTTP and does not touch the FTP login. Host and port stay those of the
    // real server, and only ProxySettings point to the proxy's separate port.
    void httpProxy()
    {
        TFtpTestServer server;
        QVERIFY(server.Start({QStringLiteral("--user"),
                              QStringLiteral("u:s3cret-pw"),
                              QStringLiteral("--connect-proxy"),
                              QStringLiteral("pu:proxy-pw")}));
        QVERIFY(server.ProxyPort() > 0);
        TZelvoFTP ftp;
        attach(ftp, server);
        ftp.ProxySettings = {fpcmHttpProxyWithFtp,
                             QStringLiteral("127.0.0.1"),
                             QStringLiteral("pu"),
                             QStringLiteral("proxy-pw"),
                             server.ProxyPort()};
        ftp.Connect();
        roundTrip(ftp, server);
        const QByteArray log = server.Log();
        // The control connection and each passive data connection go through the tunnel.
        const QByteArray tunnel = "PROXY CONNECT 127.0.0.1:" + QByteArray::number(server.Port());
        QVERIFY(log.contains(tunnel));
        // Four tunnels are the least a round trip needs: one for the control connection and one
        // each for the upload, the listing and the download.
        QVERIFY(log.count("PROXY CONNECT") >= 4);
        QVERIFY(log.contains("PROXY-LOGIN pu:proxy-pw"));
        // Neither password shows, nor the proxy login's base64.
        const QString shown = fLog.join(u'\n');
        // An empty log would pass the three searches below without showing anything, so it is
        // ruled out first.
        QVERIFY(!shown.isEmpty());
        QVERIFY(!shown.contains(QStringLiteral("s3cret-pw")));
        QVERIFY(!shown.contains(QStringLiteral("proxy-pw")));
        // HTTP basic authentication sends user and password as base64, which anyone can turn back.
        // The encoded form must therefore stay out of the log just like the plain one.
        QVERIFY(!shown.contains(QString::fromLatin1(QByteArray("pu:proxy-pw").toBase64())));

        // A wrong proxy password: refused by the proxy, nothing reaches the server.
        const QByteArray before = server.Log();
        TZelvoFTP refused;
        attach(refused, server);
        // The settings are copied from the client that worked and only the password is changed, so
        // nothing else can explain the refusal.
        refused.ProxySettings = ftp.ProxySettings;
        refused.ProxySettings.Password = QStringLiteral("wrong");
        QVERIFY_THROWS_EXCEPTION(EZelvoFTPError, refused.Connect());
        QVERIFY(!server.Log().mid(before.size()).contains("USER"));
    }
};

// Makes a QCoreApplication without a GUI, runs the slots and returns the number of failures. The
// moc output is included below because the Q_OBJECT class is defined in this source file and not
// in a header.
QTEST_GUILESS_MAIN(tst_Connections)
#include "tst_connections.moc"
