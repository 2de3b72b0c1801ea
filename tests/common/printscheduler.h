#pragma once

// A print scheduler of the test's own: cupsd on a socket in a temporary folder, reached by the
// print clients of this process and its children through CUPS_SERVER. Its printers are raw
// queues whose backend (the test's, in the scheduler's own program folder) writes each job's
// bytes to <folder>/out/<printer>/job-<id>; CUPS's own file device passes nothing through a raw
// queue without the filters Debian ships apart. Runs as root too (the scheduler then runs as its
// printing user, the owner-only backend as root).
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

class TPrivateScheduler
{
public:
    ~TPrivateScheduler()
    {
        qunsetenv("CUPS_SERVER");
        if (fDaemon.state() != QProcess::NotRunning) {
            fDaemon.terminate();
            if (!fDaemon.waitForFinished()) {
                fDaemon.kill();
                fDaemon.waitForFinished();
            }
        }
    }

    // Starts the scheduler without printers; empty once it takes requests, else why not.
    QString start()
    {
        if (!fFolder.isValid())
            return QStringLiteral("no temporary folder");
        const QString daemon = QStandardPaths::findExecutable(
            QStringLiteral("cupsd"), {QStringLiteral("/usr/sbin"), QStringLiteral("/sbin")});
        if (daemon.isEmpty())
            return QStringLiteral("cupsd is not installed (package cups-daemon)");
        const QString root = fFolder.path();
        QDir(root).mkpath(QStringLiteral("bin/backend"));
        for (const char *sub : {"log", "spool", "cache", "state", "tmp"})
            QDir(root).mkpath(QLatin1String(sub));
        // The scheduler runs its backends through its own helper programs.
        for (const char *sub : {"daemon", "notifier"})
            QFile::link(QStringLiteral("/usr/lib/cups/") + QLatin1String(sub),
                        root + QStringLiteral("/bin/") + QLatin1String(sub));
        const QString backend = root + QStringLiteral("/bin/backend/capture");
        writeFile(backend,
                  "#!/bin/sh\n"
                  "[ $# -eq 0 ] && { echo 'direct capture \"Unknown\" \"Capture\"'; exit 0; }\n"
                  "out=${DEVICE_URI#capture:}\n"
                  // A job shows only whole: written aside, then renamed.
                  "if [ -n \"$6\" ]; then cat \"$6\"; else cat; fi > \"$out/.part-$1\" &&\n"
                  "mv \"$out/.part-$1\" \"$out/job-$1\"\n");
        // Owner-only: run as the scheduler's own user, also when that is root.
        QFile::setPermissions(backend, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        fSocket = root + QStringLiteral("/socket");
        QByteArray conf
            = "Listen " + QFile::encodeName(fSocket)
              + "\n"
                "LogLevel warn\nBrowsing No\nWebInterface No\nDefaultAuthType None\n"
                "<Location />\nOrder allow,deny\nAllow all\n</Location>\n"
                "<Policy default>\n<Limit All>\nOrder deny,allow\n</Limit>\n</Policy>\n";
        const QByteArray r = QFile::encodeName(root);
        QByteArray files = "ServerRoot " + r + "\nRequestRoot " + r + "/spool\nCacheDir " + r
                           + "/cache\nStateDir " + r + "/state\nTempDir " + r + "/tmp\nServerBin "
                           + r + "/bin\nErrorLog " + r + "/log/error_log\nAccessLog " + r
                           + "/log/access_log\nPageLog " + r + "/log/page_log\n";
        // Root runs it as the system's printing user; anyone else runs it as themselves.
        if (::geteuid() != 0) {
            const passwd *user = ::getpwuid(::geteuid());
            const group *own = ::getgrgid(::getegid());
            if (!user || !own)
                return QStringLiteral("this user or group has no name");
            files += QByteArray("User ") + user->pw_name + "\nGroup " + own->gr_name
                     + "\nSystemGroup " + own->gr_name + "\n";
        }
        writeFile(root + QStringLiteral("/cupsd.conf"), conf);
        writeFile(root + QStringLiteral("/cups-files.conf"), files);
        fDaemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        // A session of its own: what the scheduler signals to its group never reaches the test.
        fDaemon.setChildProcessModifier([] { ::setsid(); });
        fDaemon.start(daemon,
                      {QStringLiteral("-f"),
                       QStringLiteral("-c"),
                       root + QStringLiteral("/cupsd.conf"),
                       QStringLiteral("-s"),
                       root + QStringLiteral("/cups-files.conf")});
        if (!fDaemon.waitForStarted())
            return fDaemon.errorString();
        qputenv("CUPS_SERVER", QFile::encodeName(fSocket));
        // lpstat -r says so once the socket takes requests.
        (void)QTest::qWaitFor(
            [this] {
                return fDaemon.state() != QProcess::Running
                       || (run(QStringLiteral("lpstat"), {QStringLiteral("-r")})
                           && fLastOutput.startsWith("scheduler is running"));
            },
            60000);
        if (fDaemon.state() != QProcess::Running)
            return QStringLiteral("cupsd ended at once: ") + log();
        return {};
    }

    // A printer that takes jobs, capturing them.
    bool addPrinter(const QString &name)
    {
        const QString out = fFolder.path() + QStringLiteral("/out/") + name;
        QDir().mkpath(out);
        return run(QStringLiteral("lpadmin"),
                   {QStringLiteral("-p"),
                    name,
                    QStringLiteral("-v"),
                    QStringLiteral("capture:") + out,
                    QStringLiteral("-E"),
                    QStringLiteral("-m"),
                    QStringLiteral("raw")});
    }

    // A client of the scheduler (lpadmin, lpstat, cupsreject); its output in fLastOutput.
    bool run(const QString &program, const QStringList &arguments)
    {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        process.setProcessEnvironment(environment);
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(program, arguments);
        if (!process.waitForFinished() || process.exitCode() != 0) {
            fLastOutput = process.readAll();
            return false;
        }
        fLastOutput = process.readAll();
        return true;
    }

    // The jobs a printer's backend has written, in job order.
    QList<QByteArray> printed(const QString &printer) const
    {
        QDir out(fFolder.path() + QStringLiteral("/out/") + printer);
        QList<QByteArray> jobs;
        for (const QString &name :
             out.entryList({QStringLiteral("job-*")}, QDir::Files, QDir::Name)) {
            QFile file(out.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                jobs << file.readAll();
        }
        return jobs;
    }

    // How many jobs the scheduler has been given, done or not.
    int jobCount()
    {
        if (!run(QStringLiteral("lpstat"),
                 {QStringLiteral("-W"), QStringLiteral("all"), QStringLiteral("-o")}))
            return -1;
        return int(fLastOutput.trimmed().isEmpty() ? 0 : fLastOutput.trimmed().count('\n') + 1);
    }

    QString log() const
    {
        QFile file(fFolder.path() + QStringLiteral("/log/error_log"));
        return file.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(file.readAll()) : QString();
    }

    QByteArray fLastOutput;

private:
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    QTemporaryDir fFolder{QDir::tempPath() + QStringLiteral("/zelvo-cups-XXXXXX")};
    QString fSocket;
    QProcess fDaemon;
};
