/*
 * Lists printers and queues files by running lpstat and lp as child processes and reading their
 * output. Every run goes through one helper, which finds the program, waits for it with a time
 * limit and gathers exit state, output and an error text. The public functions only build
 * arguments and interpret that result. The one piece of shared state is the folder the programs
 * are looked up in, guarded by a mutex because calls may come from several threads.
 */
#include "platform/printservice.h"

#include <QDir>
#include <QMutex>
#include <QProcess>
#include <QStandardPaths>

namespace Platform {

namespace {

QMutex gFolderLock;
QString gClientFolder; // guarded by gFolderLock

// A scheduler that takes connections but never answers keeps a client for its own long timeout.
constexpr int kClientWaitMs = 30'000;

QString clientPath(const QString &name)
{
    QMutexLocker lock(&gFolderLock);
    if (gClientFolder.isEmpty())
        return QStandardPaths::findExecutable(name);
    // With a folder set, findExecutable searches that folder alone and does not fall back to PATH.
    return QStandardPaths::findExecutable(name, {gClientFolder});
}

// ran is true only after a normal exit, so exitCode and out mean something only then. The default
// -1 keeps a run that never finished from looking like success.
struct ClientRun
{
    bool ran = false;
    int exitCode = -1;
    QByteArray out;
    QString error;
};

// Each way to fail leaves a non-empty error, which PrintFile relies on because its empty result
// means success.
ClientRun runClient(const QString &name, const QStringList &arguments)
{
    ClientRun run;
    const QString program = clientPath(name);
    if (program.isEmpty()) {
        run.error = QStringLiteral("%1: not installed").arg(name);
        return run;
    }
    QProcess process;
    // The replies are parsed: untranslated, whatever the user's language.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
    process.setProcessEnvironment(environment);
    // With the null device as input, a client that asks for something reads end of file instead of
    // waiting for an answer.
    process.setStandardInputFile(QProcess::nullDevice());
    process.start(program, arguments);
    if (!process.waitForStarted(kClientWaitMs)) {
        run.error = process.errorString();
        return run;
    }
    if (!process.waitForFinished(kClientWaitMs)) {
        process.kill();
        // Collects the killed child, so that the QProcess is not destroyed while it still runs.
        process.waitForFinished();
        run.error = QStringLiteral("%1 did not answer").arg(name);
        return run;
    }
    run.ran = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.error = QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    // A client may fail without writing anything; the status stands in, for example "lp ended with
    // status 1".
    if (run.ran && run.exitCode != 0 && run.error.isEmpty())
        run.error = QStringLiteral("%1 ended with status %2").arg(name).arg(run.exitCode);
    if (!run.ran)
        run.error = QStringLiteral("%1 crashed").arg(name);
    return run;
}

} // namespace

bool PrintServiceInstalled()
{
    return !clientPath(QStringLiteral("lp")).isEmpty()
           && !clientPath(QStringLiteral("lpstat")).isEmpty();
}

PrinterList ListPrinters()
{
    PrinterList list;
    const ClientRun names = runClient(QStringLiteral("lpstat"), {QStringLiteral("-e")});
    for (const QByteArray &line : names.out.split('\n')) {
        const QString name = QString::fromLocal8Bit(line.trimmed());
        // Splitting at newlines leaves an empty piece after the last one, and empty output gives a
        // single empty piece; neither is a printer.
        if (!name.isEmpty())
            list.Printers << name;
    }
    // Without a scheduler lpstat lists nothing and succeeds: that reads as no printer set up.
    if (!names.ran || names.exitCode != 0) {
        list.Error = names.error;
        return list;
    }
    // "system default destination: NAME", or "no system default destination".
    const ClientRun current = runClient(QStringLiteral("lpstat"), {QStringLiteral("-d")});
    // In "system default destination: Office" the marker is found at 7 and is 21 bytes long, so
    // the name starts at 28. The reply without a default has no colon and does not match.
    const QByteArray marker = "default destination: ";
    for (const QByteArray &line : current.out.split('\n')) {
        const qsizetype at = line.indexOf(marker);
        if (at >= 0) {
            const QString name = QString::fromLocal8Bit(line.mid(at + marker.size()).trimmed());
            // A default that the first query did not list is dropped, so DefaultPrinter is either
            // empty or one of Printers. A failure of this second query leaves it empty without
            // setting Error.
            if (list.Printers.contains(name))
                list.DefaultPrinter = name;
        }
    }
    return list;
}

QString PrintFile(const QString &printer, const QString &path, const QString &title)
{
    // "--" keeps a file whose name starts with a dash a file.
    const ClientRun run = runClient(
        QStringLiteral("lp"),
        {QStringLiteral("-d"), printer, QStringLiteral("-t"), title, QStringLiteral("--"), path});
    if (run.ran && run.exitCode == 0)
        return {};
    return run.error;
}

void SetPrintClientFolder(const QString &folder)
{
    QMutexLocker lock(&gFolderLock);
    gClientFolder = folder;
}

} // namespace Platform
