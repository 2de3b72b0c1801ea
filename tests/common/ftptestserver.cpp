/*
 * Runs the Python FTP script as a child process and learns its ports from what it prints. Start()
 * ends an earlier run, launches the script with its root and command log inside the temporary
 * folder, and polls the output until the port is known. Stop(), which the destructor calls too,
 * kills a running server and clears both ports. Log() reads the file afresh on each call, so it
 * shows what has been written by then.
 */
#include "tests/common/ftptestserver.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>

#include <csignal>
#include <sys/wait.h>

namespace {
const QString kPython = QStringLiteral("/usr/bin/python3");
} // namespace

TFtpTestServer::TFtpTestServer()
{
    QDir().mkpath(Root());
}

TFtpTestServer::~TFtpTestServer()
{
    Stop();
}

bool TFtpTestServer::Available()
{
    // The import runs in a real interpreter and blocks until it ends; Python exits with a non-zero
    // code when the module is missing.
    return QFile::exists(kPython)
           && QProcess::execute(kPython, {QStringLiteral("-c"), QStringLiteral("import pyftpdlib")})
                  == 0;
}

QString TFtpTestServer::ScriptPath()
{
    return qEnvironmentVariable("ZELVO_FTP_SERVER_SCRIPT",
                                QStringLiteral(ZELVO_SOURCE_DIR "/tests/common/ftpserver.py"));
}

bool TFtpTestServer::Start(const QStringList &switches)
{
    Stop();
    fProcess.setProcessChannelMode(QProcess::SeparateChannels);
    // Errors go to a file, which keeps them out of the port parsing and lets a failed start quote
    // them.
    fProcess.setStandardErrorFile(fDir.path() + QStringLiteral("/stderr.txt"));
    // A folder the server's user can enter: the test's own may be private to another user.
    fProcess.setWorkingDirectory(fDir.path());
    fProcess.start(kPython,
                   QStringList{ScriptPath(),
                               QStringLiteral("--root"),
                               Root(),
                               QStringLiteral("--log"),
                               fDir.path() + QStringLiteral("/commands.log")}
                       + switches);
    // A safety net: Python and its TLS modules take seconds to start on a loaded machine.
    QDeadlineTimer deadline(60000);
    QByteArray out;
    // Waiting in short slices lets a script that exits early end the loop long before the
    // deadline.
    while (!deadline.hasExpired() && fProcess.state() != QProcess::NotRunning) {
        fProcess.waitForReadyRead(100);
        // Output is collected because a line may arrive in pieces; without the check for its
        // newline, "PORT 40" could be taken for the whole of "PORT 40123".
        out += fProcess.readAllStandardOutput();
        // "PROXY <n>" comes before "PORT <n>".
        const qsizetype proxyAt = out.indexOf("PROXY ");
        const qsizetype proxyEnd = out.indexOf('\n', proxyAt);
        if (proxyAt >= 0 && proxyEnd > proxyAt)
            fProxyPort = out.mid(proxyAt + 6, proxyEnd - proxyAt - 6).toInt();
        const qsizetype at = out.indexOf("PORT ");
        const qsizetype end = out.indexOf('\n', at);
        if (at >= 0 && end > at) {
            // For "PORT 40123\n" at 0, end is 10, so five characters from offset 5 give 40123.
            fPort = out.mid(at + 5, end - at - 5).toInt();
            return fPort > 0;
        }
    }
    QFile errors(fDir.path() + QStringLiteral("/stderr.txt"));
    qWarning("The FTP test server did not start: %s",
             errors.open(QIODevice::ReadOnly) ? errors.readAll().right(2000).constData()
                                              : "no output");
    return false;
}

void TFtpTestServer::Stop()
{
    if (fProcess.state() == QProcess::NotRunning)
        return;
    ::kill(pid_t(fProcess.processId()), SIGKILL);
    // Waiting reaps the child and brings the state back to NotRunning, so that Start() can use the
    // same QProcess again.
    fProcess.waitForFinished(30000);
    fPort = 0;
    fProxyPort = 0;
}

QByteArray TFtpTestServer::Log() const
{
    QFile file(fDir.path() + QStringLiteral("/commands.log"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
