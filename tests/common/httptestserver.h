#pragma once

// A real HTTP or HTTPS server for a test: tests/common/httpserver.py on 127.0.0.1, serving the
// files of a temporary root folder and logging every request. Header only; the server is stopped
// by its process id when the object goes. TTestCertificates makes a test CA with a server
// certificate it signed, and a self-signed one, with the openssl program. The script is found
// through ZELVO_SOURCE_DIR, which the test runner sets.
#include <QByteArray>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <csignal>

class TTestCertificates
{
public:
    // False when openssl is missing or failed.
    bool Make()
    {
        const QString subj = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost");
        const QList<QStringList> steps = {
            {"req",
             "-x509",
             "-newkey",
             "rsa:2048",
             "-nodes",
             "-days",
             "2",
             "-subj",
             "/CN=Test CA",
             "-keyout",
             path("ca.key"),
             "-out",
             CAFile()},
            {"req",
             "-newkey",
             "rsa:2048",
             "-nodes",
             "-subj",
             "/CN=127.0.0.1",
             "-keyout",
             KeyFile(),
             "-out",
             path("server.csr")},
            {"x509",
             "-req",
             "-in",
             path("server.csr"),
             "-CA",
             CAFile(),
             "-CAkey",
             path("ca.key"),
             "-CAcreateserial",
             "-days",
             "2",
             "-extfile",
             path("ext.cnf"),
             "-out",
             CertFile()},
            {"req",
             "-x509",
             "-newkey",
             "rsa:2048",
             "-nodes",
             "-days",
             "2",
             "-subj",
             "/CN=127.0.0.1",
             "-addext",
             subj,
             "-keyout",
             SelfSignedKeyFile(),
             "-out",
             SelfSignedCertFile()},
        };
        QFile ext(path("ext.cnf"));
        if (!fDir.isValid() || !ext.open(QIODevice::WriteOnly))
            return false;
        ext.write(subj.toUtf8() + '\n');
        ext.close();
        for (const QStringList &step : steps) {
            QProcess openssl;
            openssl.setProcessChannelMode(QProcess::MergedChannels);
            openssl.start(QStringLiteral("openssl"), step);
            if (!openssl.waitForFinished(60000) || openssl.exitStatus() != QProcess::NormalExit
                || openssl.exitCode() != 0)
                return false;
        }
        return true;
    }
    QString CAFile() const { return path("ca.pem"); }
    QString CertFile() const { return path("server.pem"); }
    QString KeyFile() const { return path("server.key"); }
    QString SelfSignedCertFile() const { return path("self.pem"); }
    QString SelfSignedKeyFile() const { return path("self.key"); }

private:
    QString path(const char *name) const { return fDir.filePath(QLatin1String(name)); }
    QTemporaryDir fDir;
};

class THttpTestServer
{
public:
    THttpTestServer() { QDir().mkpath(Root()); }
    ~THttpTestServer() { Stop(); }

    // switches: "--cert" F "--key" K for HTTPS, "--proxy" for the CONNECT proxy and the refusing
    // port. False when the server did not report its port.
    bool Start(const QStringList &switches = {})
    {
        Stop();
        fProcess.setStandardErrorFile(fDir.path() + QStringLiteral("/stderr.txt"));
        fProcess.start(QStringLiteral("/usr/bin/python3"),
                       QStringList{qEnvironmentVariable("ZELVO_SOURCE_DIR")
                                       + QStringLiteral("/tests/common/httpserver.py"),
                                   QStringLiteral("--root"),
                                   Root(),
                                   QStringLiteral("--log"),
                                   fDir.path() + QStringLiteral("/requests.log")}
                           + switches);
        // A safety net: Python takes seconds to start on a loaded machine.
        QDeadlineTimer deadline(60000);
        QByteArray out;
        while (!deadline.hasExpired() && fProcess.state() != QProcess::NotRunning) {
            fProcess.waitForReadyRead(100);
            out += fProcess.readAllStandardOutput();
            fClosedPort = value(out, "CLOSED ");
            fProxyPort = value(out, "PROXY ");
            fPort = value(out, "PORT ");
            if (fPort > 0)
                return true;
        }
        return false;
    }
    void Stop()
    {
        if (fProcess.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(fProcess.processId()), SIGKILL);
        fProcess.waitForFinished(30000);
        fPort = 0;
    }
    int Port() const { return fPort; }
    int ProxyPort() const { return fProxyPort; }
    // A port of 127.0.0.1 that refuses connections, reached through the proxy as the server.
    int ClosedPort() const { return fClosedPort; }
    QString Root() const { return fDir.path() + QStringLiteral("/root"); }
    // scheme://127.0.0.1:port + path.
    QString Url(const QString &path, bool https = false) const
    {
        return QStringLiteral("%1://127.0.0.1:%2%3")
            .arg(https ? QStringLiteral("https") : QStringLiteral("http"))
            .arg(fPort)
            .arg(path);
    }
    bool Put(const QString &name, const QByteArray &content) const
    {
        QFile file(Root() + u'/' + name);
        QDir().mkpath(QFileInfo(file).absolutePath());
        return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
    }
    // The requests so far, one a line ("GET /path", "PROXY CONNECT host:port HTTP/1.1").
    QByteArray Log() const
    {
        QFile file(fDir.path() + QStringLiteral("/requests.log"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static int value(const QByteArray &out, const char *key)
    {
        const qsizetype at = out.indexOf(key);
        const qsizetype end = out.indexOf('\n', at);
        if (at < 0 || end < 0)
            return 0;
        const qsizetype from = at + qsizetype(qstrlen(key));
        return out.mid(from, end - from).toInt();
    }
    QTemporaryDir fDir;
    QProcess fProcess;
    int fPort = 0;
    int fProxyPort = 0;
    int fClosedPort = 0;
};
