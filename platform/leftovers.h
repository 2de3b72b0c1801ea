#pragma once

#include <QByteArray>
#include <QList>

#include <cstddef>

// What a killed run of the program leaves in a folder, told apart by name. Every temporary the
// program names carries the id of the process writing it:
//   .zelvo-<pid>-<random><suffix>            a file being written (copy, split, conversion, ...);
//   .zelvo-<word>-<pid>-<random><suffix>     the same for one kind of work (extract, link, ...);
//   .zelvo-<pid>-<random>.replaced           an old file set aside while a copy replaced it;
//   .zelvo-rename-<pid>-<n>                  an entry renamed aside in the middle of a swap, with
//   .zelvo-rename-<pid>-<n>.names            its record: its own name, NUL, the path it goes to;
//   <archive>.zelvo-<pid>[-<n>].tmp          the new content of an archive being updated.
// A process that still runs is left alone; another user's process counts as running.
namespace Platform {

struct Leftover
{
    enum class Kind { Partial, ReplacedAside, RenameAside, RenameRecord, ArchiveUpdate };
    Kind kind = Kind::Partial;
    QByteArray name;     // the entry in its folder
    qint64 pid = 0;      // the process that made it
    QByteArray original; // a rename: the entry's own name; an archive update: the archive's name
    QByteArray target;   // a rename: the path it was going to (empty when the record is lost)
};

// ".zelvo-<pid>-" (or ".zelvo-<word>-<pid>-") for a temporary of this process.
QByteArray TemporaryPrefix(const char *word = nullptr);
// A fresh name: TemporaryPrefix(word) + random letters + suffix; the caller retries on EEXIST.
QByteArray TemporaryEntryName(const QByteArray &suffix, const char *word = nullptr);
// The name an archive update writes beside archiveName (a name or a path); counter > 0 for the
// next free one.
QByteArray ArchiveUpdateName(const QByteArray &archiveName, int counter);
// The hidden name a rename steps aside to, and the name of its record.
QByteArray RenameAsideName(int counter);
QByteArray RenameRecordName(const QByteArray &asideName);

// A test of one listed name, cheap enough to run on every name of a folder.
bool MayBeLeftover(const char *name, std::size_t length);
// The leftover a name stands for (nothing read from the disk).
bool ParseLeftover(const QByteArray &name, Leftover &leftover);
bool ProcessRunning(qint64 pid);

// Of names listed in folder, the leftovers of processes no longer running that belong to the
// user; a rename's record is read into its entry and not given on its own.
QList<Leftover> DeadLeftovers(const QByteArray &folder, const QList<QByteArray> &names);

// Before a rename steps aside: the record of where asidePath's entry comes from and goes to.
int WriteRenameRecord(const QByteArray &asidePath,
                      const QByteArray &originalName,
                      const QByteArray &targetPath);
void RemoveRenameRecord(const QByteArray &asidePath);

// Finishes what the killed run was doing: an entry renamed aside takes its target when that is
// free, else its own name, else a free name beside its own; anything unfinished is removed; an
// old file set aside stays. The entry's path afterwards goes to placed (empty when removed).
int FinishLeftover(const QByteArray &folder,
                   const Leftover &leftover,
                   QByteArray *placed = nullptr);
// Removes the leftover (and a rename's record).
int RemoveLeftover(const QByteArray &folder, const Leftover &leftover);

} // namespace Platform
