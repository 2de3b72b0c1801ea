/*
 * Splits byte paths, counts up numbered names and swaps one entry for another. The replacement
 * picks one of four routes: a plain move when the target cannot be found, the trash, a direct
 * rename between non-folders, or a detour through a side name. The last step that can fail is
 * undone on the trash and side-name routes by putting the old entry back.
 */
#include "platform/entrypaths.h"

#include "platform/rawfiles.h"
#include "platform/trash.h"

#include <cerrno>
#include <cstdio>
#include <limits>
#include <sys/stat.h>

namespace Platform {

namespace {

// The next numbered name after path's own number, whether or not an entry holds it.
QByteArray nextNumberedNameBytes(const QByteArray &path)
{
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(path, folder, name);
    const qsizetype dot = name.lastIndexOf('.');
    // A dot at index 0 does not count, so ".bashrc" becomes ".bashrc(1)".
    const bool hasExtension = dot > 0;
    QByteArray base = hasExtension ? name.left(dot) : name;
    const QByteArray extension = hasExtension ? name.mid(dot) : QByteArray();
    qint64 number = 0;
    if (base.endsWith(')')) {
        const qsizetype open = base.lastIndexOf('(', base.size() - 2);
        if (open >= 0) {
            // For "report(1)" the size is 9 and open is 6, which leaves the one character "1"; the
            // result is then "report(2)". Empty brackets or other characters inside fail the test,
            // so "a()" becomes "a()(1)".
            const QByteArray digits = base.mid(open + 1, base.size() - open - 2);
            bool ok = !digits.isEmpty();
            for (const char c : digits)
                ok = ok && c >= '0' && c <= '9';
            // Also clears ok when the digits overflow 64 bits.
            if (ok)
                number = digits.toLongLong(&ok);
            // A number that cannot be raised stays part of the name and a new count starts.
            ok = ok && number < std::numeric_limits<qint64>::max();
            if (ok)
                base.truncate(open);
            else
                number = 0;
        }
    }
    return JoinPathBytes(folder, base + '(' + QByteArray::number(number + 1) + ')' + extension);
}

} // namespace

QByteArray FolderOfPathBytes(const QByteArray &path)
{
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(path, folder, name);
    return folder;
}

QByteArray NameOfPathBytes(const QByteArray &path)
{
    QByteArray folder;
    QByteArray name;
    SplitPathBytes(path, folder, name);
    return name;
}

QByteArray NextFreeNameBytes(const QByteArray &path)
{
    QByteArray candidate = nextNumberedNameBytes(path);
    // Each round counts on from the last candidate. The answer holds only for the moment of the
    // check, as another process may take the name afterwards.
    while (EntryExists(candidate))
        candidate = nextNumberedNameBytes(candidate);
    return candidate;
}

int ReplaceEntry(const QByteArray &from,
                 const QByteArray &to,
                 const QByteArray &asideName,
                 bool toTrash,
                 TrashEntry *trashed)
{
    struct stat old = {};
    if (StatBytes(to, old, false) != 0)
        return RenameNoReplace(from, to);
    if (toTrash) {
        TrashEntry entry;
        if (const int error = MoveToTrash(to, &entry))
            return error;
        // The old entry is already in the trash here, so a failed move has to bring it back before
        // the error is returned.
        if (const int error = RenameNoReplace(from, to)) {
            RestoreFromTrash(entry);
            return error;
        }
        if (trashed)
            *trashed = entry;
        return 0;
    }
    struct stat incoming = {};
    // Checked before the target is touched, so a missing source leaves it in place. The ENOENT
    // fallback keeps a failure from being returned as 0.
    if (StatBytes(from, incoming, false) != 0)
        return errno ? errno : ENOENT;
    // rename swaps a non-folder in one step, with no moment when the name is absent. It cannot put
    // a file over a folder or the reverse, nor replace a folder that has contents, hence the side
    // name below.
    if (!S_ISDIR(old.st_mode) && !S_ISDIR(incoming.st_mode))
        return std::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    const QByteArray aside = JoinPathBytes(FolderOfPathBytes(to), asideName);
    if (const int error = RenameNoReplace(to, aside))
        return error;
    if (const int error = RenameNoReplace(from, to)) {
        RenameNoReplace(aside, to);
        return error;
    }
    // The old entry is deleted only once the new one holds its name; until then it can still be
    // renamed back.
    RemoveTree(aside);
    return 0;
}

} // namespace Platform
