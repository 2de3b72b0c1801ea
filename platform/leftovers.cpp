/*
 * Builds the names of a process's temporaries so that a later run can recognise them, and finishes
 * or removes those whose process is gone. The naming functions and ParseLeftover are two halves of
 * one format, so a change to one needs the same change in the other. DeadLeftovers turns a folder
 * listing into entries, filling in a rename's two names from the record WriteRenameRecord made,
 * and FinishLeftover or RemoveLeftover then acts on one entry. Nothing is kept in memory between
 * calls: the names and records on disk carry it all.
 */
#include "platform/leftovers.h"

#include "platform/entrypaths.h"
#include "platform/filewriter.h"
#include "platform/rawfiles.h"

#include <QSet>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

namespace {

constexpr char kStart[] = ".zelvo-";
constexpr std::size_t kStartLength = sizeof(kStart) - 1;
constexpr char kRenameWord[] = "rename";
constexpr char kRecordSuffix[] = ".names";
constexpr char kReplacedSuffix[] = ".replaced";
constexpr char kArchiveSuffix[] = ".tmp";
// A record holds two names of at most a path each.
constexpr qint64 kRecordMaxSize = 2 * 4096 + 1;

bool allDigits(const QByteArray &text)
{
    // The loop alone would accept an empty text, which split gives for doubled or trailing dashes.
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    return true;
}

bool allLetters(const QByteArray &text)
{
    if (text.isEmpty())
        return false;
    for (const char c : text)
        if (c < 'a' || c > 'z')
            return false;
    return true;
}

// "<archive>.zelvo-<pid>[-<n>].tmp"
bool parseArchiveUpdate(const QByteArray &name, Leftover &leftover)
{
    if (!name.endsWith(kArchiveSuffix))
        return false;
    // The last marker counts, since the archive's own name may contain one too. At position 0 no
    // archive name would be left in front of it.
    const qsizetype start = name.lastIndexOf(kStart);
    if (start <= 0)
        return false;
    // For "a.zip.zelvo-12-3.tmp" start is 5, so this takes the 20 - 5 - 7 - 4 = 4 bytes from 12
    // on: "12-3", giving pid 12 and original "a.zip".
    const QByteArray middle = name.mid(start + qsizetype(kStartLength),
                                       name.size() - start - qsizetype(kStartLength)
                                           - qsizetype(sizeof(kArchiveSuffix) - 1));
    const QList<QByteArray> parts = middle.split('-');
    if (parts.size() > 2 || !allDigits(parts.first())
        || (parts.size() == 2 && !allDigits(parts[1])))
        return false;
    leftover.kind = Leftover::Kind::ArchiveUpdate;
    leftover.pid = parts.first().toLongLong();
    leftover.original = name.left(start);
    return true;
}

} // namespace

QByteArray TemporaryPrefix(const char *word)
{
    // ParseLeftover knows a word only by its being all lower-case a to z; one with a digit or a
    // dash in it would not be read back.
    QByteArray prefix = kStart;
    if (word)
        prefix.append(word).append('-');
    return prefix + QByteArray::number(qint64(::getpid())) + '-';
}

QByteArray TemporaryEntryName(const QByteArray &suffix, const char *word)
{
    return TemporaryPrefix(word) + QByteArray::number(RandomNameBits(), 36) + suffix;
}

QByteArray ArchiveUpdateName(const QByteArray &archiveName, int counter)
{
    QByteArray name = archiveName + kStart + QByteArray::number(qint64(::getpid()));
    // Counter 0 gives the plain name without a number, the form with a single part that
    // parseArchiveUpdate also accepts.
    if (counter > 0)
        name += '-' + QByteArray::number(counter);
    return name + kArchiveSuffix;
}

QByteArray RenameAsideName(int counter)
{
    return TemporaryPrefix(kRenameWord) + QByteArray::number(counter);
}

QByteArray RenameRecordName(const QByteArray &asideName)
{
    return asideName + kRecordSuffix;
}

bool MayBeLeftover(const char *name, std::size_t length)
{
    // The length is tested first because memcmp reads that many bytes. A pass is only a hint: any
    // name ending in ".tmp" gets through, and ParseLeftover decides.
    if (length > kStartLength && std::memcmp(name, kStart, kStartLength) == 0)
        return true;
    constexpr std::size_t suffixLength = sizeof(kArchiveSuffix) - 1;
    return length > suffixLength
           && std::memcmp(name + length - suffixLength, kArchiveSuffix, suffixLength) == 0;
}

bool ParseLeftover(const QByteArray &name, Leftover &leftover)
{
    leftover = Leftover();
    leftover.name = name;
    if (!name.startsWith(kStart))
        return parseArchiveUpdate(name, leftover);
    // .zelvo-[<word>-]<pid>-<rest>
    const QList<QByteArray> parts = name.mid(qsizetype(kStartLength)).split('-');
    qsizetype at = 0;
    QByteArray word;
    // A word counts only if a pid and a rest can follow it: "extract-12-ab" has three parts, so
    // the pid is at 1, while in "12-ab" it is at 0.
    if (parts.size() > 2 && allLetters(parts[0])) {
        word = parts[0];
        at = 1;
    }
    // An archive's own name may begin with the marker: ".zelvo-notes.zelvo-12.tmp" has no pid in
    // this place but is still an update of ".zelvo-notes".
    if (parts.size() < at + 2 || !allDigits(parts[at]))
        return parseArchiveUpdate(name, leftover);
    leftover.pid = parts[at].toLongLong();
    // Dashes after the pid belong to the rest, so the split is undone there: "12-ab-c.zip" gives
    // "ab-c.zip".
    const QByteArray rest = parts.mid(at + 1).join('-');
    if (rest.isEmpty())
        return false;
    // Just "<n>" and "<n>.names" are special after this word; any other rest falls through and is
    // classed by its ending, like the other temporaries.
    if (word == kRenameWord) {
        if (allDigits(rest)) {
            leftover.kind = Leftover::Kind::RenameAside;
            return true;
        }
        if (rest.endsWith(kRecordSuffix)
            && allDigits(rest.chopped(qsizetype(sizeof(kRecordSuffix) - 1)))) {
            leftover.kind = Leftover::Kind::RenameRecord;
            return true;
        }
    }
    leftover.kind
        = rest.endsWith(kReplacedSuffix) ? Leftover::Kind::ReplacedAside : Leftover::Kind::Partial;
    return true;
}

bool ProcessRunning(qint64 pid)
{
    // To kill, 0 and negative numbers mean process groups, and a number too wide for pid_t would
    // be cut down to some other process's id.
    if (pid <= 0 || pid != qint64(pid_t(pid)))
        return false;
    // Signal 0 delivers nothing and only tests that the process exists; EPERM means it does but
    // may not be signalled by this user.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}

QList<Leftover> DeadLeftovers(const QByteArray &folder, const QList<QByteArray> &names)
{
    QList<Leftover> found;
    QSet<QByteArray> asides;
    for (const QByteArray &name : names) {
        Leftover leftover;
        // If the system has given a dead run's pid to a new process, the entry is held back until
        // that one ends too.
        if (!ParseLeftover(name, leftover) || leftover.pid == qint64(::getpid())
            || ProcessRunning(leftover.pid))
            continue;
        // Only the user's own: what another user planted in a shared folder is not offered.
        struct stat info;
        if (StatBytes(JoinPathBytes(folder, name), info, false) != 0 || info.st_uid != ::geteuid())
            continue;
        if (leftover.kind == Leftover::Kind::RenameAside) {
            // Noted even if the record is then refused, so the record is not listed apart from its
            // entry.
            asides.insert(name);
            // The record says where Finish moves the user's file: one another user wrote, or one
            // naming a place outside the folder as the entry's own name, is not followed.
            const QByteArray recordPath = JoinPathBytes(folder, RenameRecordName(name));
            struct stat recordInfo;
            QByteArray record;
            if (StatBytes(recordPath, recordInfo, false) == 0 && S_ISREG(recordInfo.st_mode)
                && recordInfo.st_uid == ::geteuid()
                && ReadSmallFileAt(AT_FDCWD, recordPath, kRecordMaxSize, record) == 0
                && record.count('\0') == 1) {
                // The one NUL parts the names: "a.txt", NUL, "/d/b.txt" gives original "a.txt" and
                // target "/d/b.txt". When a check fails both stay empty, and FinishLeftover leaves
                // the entry where it is.
                const qsizetype split = record.indexOf('\0');
                const QByteArray original = record.left(split);
                if (!original.contains('/') && original != "." && original != "..") {
                    leftover.original = original;
                    leftover.target = record.mid(split + 1);
                }
            }
        }
        found.append(leftover);
    }
    // A record whose entry is listed goes with it.
    found.removeIf([&asides](const Leftover &leftover) {
        // Done after the loop because a record may be listed before its entry. One whose entry is
        // not listed stays, to be removed on its own.
        return leftover.kind == Leftover::Kind::RenameRecord
               && asides.contains(leftover.name.chopped(qsizetype(std::strlen(kRecordSuffix))));
    });
    return found;
}

int WriteRenameRecord(const QByteArray &asidePath,
                      const QByteArray &originalName,
                      const QByteArray &targetPath)
{
    FileWriter writer;
    if (const int error = writer.PinFolder(FolderOfPathBytes(asidePath)))
        return error;
    // Only a killed process is guarded against: a crash of the system may lose the record.
    writer.SetDurable(false);
    // DeadLeftovers reads this layout back and accepts exactly one NUL, so neither name may
    // contain one.
    QByteArray content = originalName;
    content.append('\0').append(targetPath);
    if (const int error = writer.Create(0600))
        return error;
    if (const int error = writer.Write(content))
        return error;
    return writer.CommitReplacing(RenameRecordName(NameOfPathBytes(asidePath)));
}

void RemoveRenameRecord(const QByteArray &asidePath)
{
    RemoveEntry(
        JoinPathBytes(FolderOfPathBytes(asidePath), RenameRecordName(NameOfPathBytes(asidePath))));
}

int FinishLeftover(const QByteArray &folder, const Leftover &leftover, QByteArray *placed)
{
    const QByteArray path = JoinPathBytes(folder, leftover.name);
    // Set first, so that a return without a move, a failed one included, reports where the entry
    // still lies.
    if (placed)
        *placed = path;
    switch (leftover.kind) {
    case Leftover::Kind::ReplacedAside:
        return 0; // which name it had is not known: it stays for the user to look at
    case Leftover::Kind::RenameAside: {
        if (leftover.original.isEmpty())
            return 0;
        const QByteArray own = JoinPathBytes(folder, leftover.original);
        QList<QByteArray> choices;
        if (!leftover.target.isEmpty())
            choices.append(leftover.target);
        choices.append(own);
        int error = EEXIST;
        for (const QByteArray &choice : std::as_const(choices)) {
            // Any error, not just a taken name, leads on to the next choice: a target whose folder
            // has gone still lets the entry return to its own name.
            error = RenameNoReplace(path, choice);
            if (error == 0) {
                if (placed)
                    *placed = choice;
                break;
            }
        }
        // This is the error of the last choice, the entry's own name. If both target and own name
        // are taken, a free name is tried once; other errors go to the caller.
        if (error == EEXIST) {
            const QByteArray free = NextFreeNameBytes(own);
            error = RenameNoReplace(path, free);
            if (error == 0 && placed)
                *placed = free;
        }
        // The record goes only once the entry has its place, so after a failure the same finish
        // can be tried again.
        if (error == 0)
            RemoveEntry(JoinPathBytes(folder, RenameRecordName(leftover.name)));
        return error;
    }
    case Leftover::Kind::Partial:
    case Leftover::Kind::RenameRecord:
    case Leftover::Kind::ArchiveUpdate:
        if (placed)
            placed->clear();
        return RemoveLeftover(folder, leftover);
    }
    return 0;
}

int RemoveLeftover(const QByteArray &folder, const Leftover &leftover)
{
    const int error = RemoveTree(JoinPathBytes(folder, leftover.name));
    // Entry first, record second: if the removal fails, the record still tells where the entry
    // belongs.
    if (error == 0 && leftover.kind == Leftover::Kind::RenameAside)
        RemoveEntry(JoinPathBytes(folder, RenameRecordName(leftover.name)));
    // An entry that has already gone counts as removed.
    return error == ENOENT ? 0 : error;
}

} // namespace Platform
