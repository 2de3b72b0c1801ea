#pragma once

#include "platform/filewriter.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

namespace Platform {
struct TrashEntry;
}

// One regular file written as a copy: the steps every copy of the program takes for a file,
// whichever thread runs them. It asks nothing and shows nothing: each step answers 0 or an errno,
// and what could not be kept of the source comes back as log lines. The file is a nameless file
// (O_TMPFILE) or a hidden ".zelvo-*.part" name in the pinned destination folder; it gets its data,
// its tail cut to the source's length, the source's extended attributes, mode and times, and only
// then its name. Nothing is ever under the name before it is complete; an existing destination is
// replaced only by Name with replace. Each step passes the copy fault seam (filecopyfaults.h).
class TFileCopyUnit
{
public:
    // The names of unfinished copies: kTemporaryPrefix + letters + kTemporarySuffix.
    static constexpr char kTemporaryPrefix[] = ".zelvo-";
    static constexpr char kTemporarySuffix[] = ".part";

    TFileCopyUnit() = default;
    TFileCopyUnit(const TFileCopyUnit &) = delete;
    TFileCopyUnit &operator=(const TFileCopyUnit &) = delete;

    // Creates the unfinished file for destPath in the folder dirFd (held open by the caller for as
    // long as the unit lives) with the permission bits of mode.
    int Create(int dirFd, const QByteArray &destPath, unsigned mode);
    // Reserves size bytes in one piece (files above 1 MiB), so that a full volume shows before any
    // data is written. 0 where the file system cannot reserve space.
    int Preallocate(qint64 size);
    int Descriptor() const { return fWriter.Descriptor(); }
    Platform::FileWriter &Writer() { return fWriter; }

    // Cuts the file to length, then gives it the source's extended attributes (from sourceFd, when
    // not -1), mode and times; notKept receives a line for each that could not be kept.
    int Finish(int sourceFd, const struct stat &sourceStat, qint64 length, QStringList &notKept);
    // Gives the finished file its name. Without replace an entry found there is left alone
    // (EEXIST, the file stays unfinished). With replace the entry goes only now: to the trash
    // (toTrash; trashed receives it) or replaced; a folder is never replaced (EISDIR).
    // destPath: the name given at Create, or another in the same folder.
    int Name(const QByteArray &destPath, bool replace, bool toTrash, Platform::TrashEntry *trashed);
    // Removes the unfinished file.
    void Discard();
    // Whether the last error came from closing the file (a late write error).
    bool FailedAtClose() const;

    // What the copy keeps of a source besides its data, for the entry name in dirFd (an empty
    // name: dirFd itself): the owner (moving only), extended attributes (from sourceFd, when not
    // -1), mode (set-id bits only with the source's owner and group) and times. A line naming shown
    // for each that could not be kept.
    static QStringList KeepAttributes(int sourceFd,
                                      int dirFd,
                                      const QByteArray &name,
                                      const struct stat &sourceStat,
                                      bool moving,
                                      const QString &shown);
    // A fresh hidden name for an entry being made (retry on EEXIST).
    static QByteArray TemporaryName(const char *suffix = kTemporarySuffix);

private:
    Platform::FileWriter fWriter;
    int fDirFd = -1;
    QByteArray fDestPath;
    QByteArray fDestName;
};
