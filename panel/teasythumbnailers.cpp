/*
 * Reads the .thumbnailer entries of the data folders into a list with an index by MIME type, and
 * runs an entry's program to draw a picture of a file. The constructor fills fEntries and fByType
 * through readFolder, folder by folder; after that Find only looks things up. Run is static and
 * works from its arguments alone, apart from the process-wide slot count. It takes a slot, makes a
 * temporary folder, starts the program and polls it until it ends, is cancelled or runs out of
 * time. Scope guards remove the folder and give the slot back.
 */
#include "panel/teasythumbnailers.h"

#include "platform/rawfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QMimeType>
#include <QScopeGuard>
#include <QSet>
#include <QStandardPaths>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

// Thumbnailers are whole programs (document and video decoders); more than two at once would
// take the machine from the user while a folder of videos scrolls by.
constexpr int kMaxRunning = 2;
// How often a running program is looked at for its end, a timeout or a cancel.
constexpr auto kPollInterval = std::chrono::milliseconds(10);

struct TRunSlots
{
    std::mutex lock;
    std::condition_variable freed;
    int running = 0; // guarded by lock
};

// A local static is initialised once even when several threads make the first call together, so
// they all count in the same object.
TRunSlots &runSlots()
{
    static TRunSlots runners;
    return runners;
}

// A null flag means the caller cannot cancel.
bool cancelled(const std::atomic<bool> *cancel)
{
    return cancel && cancel->load(std::memory_order_acquire);
}

// A desktop entry's string value: \s, \n, \t, \r and \\ stand for their characters.
QString unescapeValue(const QString &value)
{
    QString result;
    result.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        // A backslash at the very end has nothing after it to escape and stays in the text.
        if (c != u'\\' || i + 1 == value.size()) {
            result += c;
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case 's':
            result += u' ';
            break;
        case 'n':
            result += u'\n';
            break;
        case 't':
            result += u'\t';
            break;
        case 'r':
            result += u'\r';
            break;
        case '\\':
            result += u'\\';
            break;
        default:
            // Left for the Exec quoting rules (\" inside quotes).
            result += c;
            result += next;
        }
    }
    return result;
}

// The program as an executable file: an absolute path as it is, a bare name from PATH.
QString findProgram(const QString &program)
{
    if (program.isEmpty())
        return QString();
    if (program.startsWith(u'/')) {
        const QByteArray bytes = Platform::PathBytes(program);
        return ::access(bytes.constData(), X_OK) == 0 ? program : QString();
    }
    if (program.contains(u'/'))
        return QString(); // a relative path would depend on our working folder
    return QStandardPaths::findExecutable(program);
}

// Works in bytes, so a path that is not valid UTF-8 reaches the program unchanged. "-s%s" with
// size 128 becomes "-s128". Text put in is not scanned again: a "%s" inside the path stays as it
// is. A lone "%" at the end is kept.
QByteArray substitute(const QString &argument,
                      const QByteArray &path,
                      const QByteArray &uri,
                      const QByteArray &output,
                      int size)
{
    QByteArray result;
    for (qsizetype i = 0; i < argument.size(); ++i) {
        const QChar c = argument[i];
        if (c != u'%' || i + 1 == argument.size()) {
            result += QString(c).toUtf8();
            continue;
        }
        switch (argument[++i].unicode()) {
        case 'i':
            result += path;
            break;
        case 'u':
            result += uri;
            break;
        case 'o':
            result += output;
            break;
        case 's':
            result += QByteArray::number(size);
            break;
        case '%':
            result += '%';
            break;
        default:
            break; // field codes a thumbnailer has no use for are dropped
        }
    }
    return result;
}

// Expects a program that has not been waited for yet; returns once it has ended.
void killGroup(pid_t pid)
{
    // The program leads a process group of its own, so what it started dies with it.
    ::kill(-pid, SIGKILL);
    // Collects the killed program, which would otherwise stay behind as a zombie. A signal that
    // interrupts the wait only starts it again.
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

} // namespace

TEasyThumbnailers::TEasyThumbnailers(const QStringList &dataFolders)
{
    // One set for all folders: this is how a file name met in an earlier folder hides the same
    // name in a later one.
    QSet<QString> seen;
    for (const QString &folder : dataFolders.isEmpty() ? DefaultDataFolders() : dataFolders)
        readFolder(folder + QStringLiteral("/thumbnailers"), seen);
}

QStringList TEasyThumbnailers::DefaultDataFolders()
{
    return QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
}

// Tries the type's own name first, then its aliases in their order. The result points into
// fEntries, so it is valid only as long as this object lives.
const TEasyThumbnailers::TEntry *TEasyThumbnailers::Find(const QMimeType &type) const
{
    if (!type.isValid())
        return nullptr;
    auto found = fByType.constFind(type.name());
    if (found == fByType.constEnd()) {
        for (const QString &alias : type.aliases()) {
            found = fByType.constFind(alias);
            if (found != fByType.constEnd())
                break;
        }
    }
    return found == fByType.constEnd() ? nullptr : &fEntries[*found];
}

void TEasyThumbnailers::readFolder(const QString &folder, QSet<QString> &seen)
{
    // Sorting by name makes the winner for a type independent of the order in which the file
    // system lists the files.
    const QStringList names = QDir(folder).entryList(
        {QStringLiteral("*.thumbnailer")}, QDir::Files | QDir::Readable, QDir::Name);
    for (const QString &name : names) {
        if (seen.contains(name))
            continue;
        // Marked before the file is opened or checked, so an entry that is left out further down
        // still hides later ones of its name.
        seen.insert(name);
        QFile file(folder + u'/' + name);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
            continue;
        bool inEntry = false;
        QString tryExec;
        QString exec;
        QString types;
        while (!file.atEnd()) {
            const QString line = QString::fromUtf8(file.readLine()).trimmed();
            if (line.isEmpty() || line.startsWith(u'#'))
                continue;
            if (line.startsWith(u'[')) {
                // Another group's header switches this off again, so that keys of the same name in
                // other groups are passed over.
                inEntry = line == u"[Thumbnailer Entry]";
                continue;
            }
            const qsizetype equals = line.indexOf(u'=');
            if (!inEntry || equals < 0)
                continue;
            const QString key = line.left(equals).trimmed();
            const QString value = unescapeValue(line.mid(equals + 1).trimmed());
            // A key given twice keeps its last value.
            if (key == u"TryExec")
                tryExec = value;
            else if (key == u"Exec")
                exec = value;
            else if (key == u"MimeType")
                types = value;
        }
        TEntry entry;
        entry.fileName = file.fileName();
        entry.exec = SplitExec(exec);
        // An empty TryExec sets no condition; one that names a program must lead to an executable,
        // even though Exec's program is looked up on its own below.
        if (entry.exec.isEmpty() || (!tryExec.isEmpty() && findProgram(tryExec).isEmpty()))
            continue;
        entry.program = findProgram(entry.exec.first());
        if (entry.program.isEmpty())
            continue;
        // Skipping empty parts allows for a closing semicolon: "image/png;image/jpeg;" gives two
        // types.
        entry.mimeTypes = types.split(u';', Qt::SkipEmptyParts);
        // The place the entry takes when it is appended below. Nothing may leave the loop body in
        // between, or the index would point at the wrong entry. Indexes also stay right when the
        // growing list moves its entries.
        const int index = int(fEntries.size());
        for (const QString &type : std::as_const(entry.mimeTypes)) {
            if (!fByType.contains(type))
                fByType.insert(type, index);
        }
        fEntries.append(entry);
    }
}

// inArgument tells an empty argument from none at all: a "" b gives three arguments, the middle
// one empty, while a run of blanks adds nothing. A quote left open reaches to the end of the text.
QStringList TEasyThumbnailers::SplitExec(const QString &exec)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == u'"') {
                quoted = false;
            } else if (c == u'\\' && i + 1 < exec.size()) {
                current += exec[++i];
            } else {
                current += c;
            }
        } else if (c == u' ' || c == u'\t') {
            if (inArgument)
                arguments.append(current);
            current.clear();
            inArgument = false;
        } else if (c == u'"') {
            quoted = true;
            inArgument = true;
        } else if (c == u'\\' && i + 1 < exec.size()) {
            // Outside quotes, too, a backslash takes the next character as it is, so an escaped
            // blank does not split.
            current += exec[++i];
            inArgument = true;
        } else {
            current += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// exitStatus is written only when the program ended by itself or by a signal from elsewhere; after
// trNoSlot, trTimedOut or trCancelled it keeps the caller's value.
TEasyThumbnailers::TRunResult TEasyThumbnailers::Run(const TEntry &entry,
                                                     const QByteArray &path,
                                                     const QByteArray &uri,
                                                     int size,
                                                     int timeoutMs,
                                                     const std::atomic<bool> *cancel,
                                                     QImage &image,
                                                     int *exitStatus)
{
    TRunSlots &runners = runSlots();
    {
        std::unique_lock lock(runners.lock);
        // Setting the cancel flag does not signal the condition, so the wait wakes every 50 ms to
        // look at it. The loop also covers a wakeup without a free slot.
        while (runners.running >= kMaxRunning) {
            if (cancelled(cancel))
                return trNoSlot;
            runners.freed.wait_for(lock, std::chrono::milliseconds(50));
        }
        ++runners.running;
    }
    // Set up only after the slot is taken, so that the trNoSlot return above does not give back a
    // slot it never had. The lock is released before the notification, so the woken thread can
    // take it at once.
    const auto releaseSlot = qScopeGuard([&runners] {
        {
            std::lock_guard lock(runners.lock);
            --runners.running;
        }
        runners.freed.notify_one();
    });

    // The program writes into a private folder of ours; the caller stores the picture itself.
    QByteArray folder = Platform::PathBytes(QDir::tempPath()) + "/zelvo-thumbnail-XXXXXX";
    // mkdtemp writes the name it chose over the XXXXXX in this buffer, so folder holds the real
    // path from here on.
    if (!::mkdtemp(folder.data()))
        return trFailed;
    // Guards run in reverse order: the folder is removed first, then the slot becomes free.
    const auto removeFolder
        = qScopeGuard([&folder] { QDir(Platform::PathText(folder)).removeRecursively(); });
    const QByteArray output = folder + "/thumbnail.png";

    std::vector<QByteArray> arguments;
    for (const QString &argument : entry.exec)
        arguments.push_back(substitute(argument, path, uri, output, size));
    // These pointers lead into arguments, which must stay alive and unchanged until the program is
    // started.
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // With /dev/null as input the program reads end of file instead of waiting for someone to
    // type; what it prints is dropped.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t signalSet;
    sigemptyset(&signalSet);
    // A program inherits blocked and ignored signals from whoever starts it. The empty mask and
    // the default actions keep our settings from changing how it reacts.
    posix_spawnattr_setsigmask(&attributes, &signalSet);
    sigfillset(&signalSet);
    posix_spawnattr_setsigdefault(&attributes, &signalSet);
    // Group 0 makes a new group numbered like the program's own pid, which is what killGroup's
    // negative pid addresses.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(
        &attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    const QByteArray program = Platform::PathBytes(entry.program);
    pid_t pid = 0;
    const int error
        = ::posix_spawn(&pid, program.constData(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself rather than setting errno.
    if (error != 0) {
        qWarning("Cannot start the thumbnailer %s: %s",
                 program.constData(),
                 qUtf8Printable(Platform::ErrorText(error)));
        return trFailed;
    }

    QElapsedTimer clock;
    clock.start();
    int status = 0;
    for (;;) {
        // WNOHANG gives 0 while the program runs. The end is looked at before cancel and timeout,
        // so a program that has just finished still counts as finished.
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            break;
        if (ended < 0 && errno != EINTR)
            return trFailed;
        if (cancelled(cancel)) {
            killGroup(pid);
            return trCancelled;
        }
        // A timeout of 0 stops a program that is still running at the first look.
        if (clock.elapsed() >= timeoutMs) {
            killGroup(pid);
            qWarning("The thumbnailer %s took longer than %d ms for %s and was stopped",
                     program.constData(),
                     timeoutMs,
                     path.constData());
            return trTimedOut;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    // Exit code 3 is reported as 3, an end by signal 9 as -9.
    if (exitStatus)
        *exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return trFailed;
    QImageReader reader(Platform::PathText(output));
    // Read into memory here, before the guard deletes the file. Exit code 0 alone is not enough: a
    // missing or unreadable file gives a null image and so trFailed.
    image = reader.read();
    return image.isNull() ? trFailed : trMade;
}
