#pragma once

#include "tests/common/rawtempdir.h"

#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QStringList>

// A real FTP server for a test: tests/common/ftpserver.py under Debian's /usr/bin/python3 (the
// first python3 on PATH may lack pyftpdlib) on a free port, serving a temporary root folder and
// logging every command it receives. Stopped by its process id when the object goes.
class TFtpTestServer
{
public:
    TFtpTestServer();
    ~TFtpTestServer();

    // Starts with the switches of ftpserver.py (--root and --log are added); false when it did
    // not report its port within five seconds.
    bool Start(const QStringList &switches = {});
    void Stop();
    int Port() const { return fPort; }
    // The HTTP CONNECT proxy's port (started with --connect-proxy), else 0.
    int ProxyPort() const { return fProxyPort; }
    QString Root() const { return fDir.path() + QStringLiteral("/root"); }
    QString Folder() const { return fDir.path(); }
    // The commands received so far, one a line.
    QByteArray Log() const;
    // Whether the server is installed (python3-pyftpdlib).
    static bool Available();
    // The server's script; ZELVO_FTP_SERVER_SCRIPT names a copy for a test that drops root for
    // another user (the source tree may be private to its owner).
    static QString ScriptPath();

private:
    RawTempDir fDir;
    QProcess fProcess;
    int fPort = 0;
    int fProxyPort = 0;
};
