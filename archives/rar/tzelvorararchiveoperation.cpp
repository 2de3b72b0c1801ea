#include "archives/rar/tzelvorararchiveoperation.h"

#include "archives/library/safeextraction.h"
#include "archives/rar/tzelvorararchive.h"
#include "archives/rar/unrarbinding.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvostoragefile.h"
#include "foundation/pathhelpers.h"
#include "operations/toperationgeneric.h"
#include "platform/rawfiles.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

#include <sys/stat.h>

using namespace Archives;

namespace raroperation {

QString withSlash(const QString &path)
{
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Whether anything (a link too) is at path (in the entry names' form).
bool entryExists(const QString &path)
{
    struct stat info = {};
    return ::lstat(SevenzipNameBytes(path).constData(), &info) == 0;
}

void reportDisk(const QString &path, TZelvoUpdateType type)
{
    if (std::unique_ptr<TZelvoFile> item = DiskFileFromPath(path))
        GlobalContainers()->Update(item.release(), type, hlNone, -1, true, 0);
}

struct THandleGuard
{
    Unrar::HANDLE Handle = nullptr;
    ~THandleGuard()
    {
        if (Handle)
            Unrar::RARCloseArchive(Handle);
    }
};

} // namespace raroperation

TZelvoRarArchiveOperation::TZelvoRarArchiveOperation(TZelvoRarArchive *storage,
                                                     TZelvoProgress *progress)
    : TZelvoArchiveOperation(storage, progress)
{}

TZelvoRarArchive *TZelvoRarArchiveOperation::Archive() const
{
    return static_cast<TZelvoRarArchive *>(Storage());
}

void TZelvoRarArchiveOperation::log(const QString &line)
{
    if (Progress())
        Progress()->SafeLog(line);
}

TZelvoOperationResult TZelvoRarArchiveOperation::OperationGet(TZelvoFolder *sourceFolder,
                                                              const QString &destination,
                                                              const QString &specification)
{
    using namespace raroperation;
    TZelvoRarCallbackData callback{Archive(), this, Archive()->ResetVolumes()};
    const QByteArray name = Platform::PathBytes(Storage()->Path());
    Unrar::RAROpenArchiveDataEx open;
    open.ArcName = name.constData();
    open.OpenMode = Unrar::RAR_OM_EXTRACT;
    THandleGuard guard{Unrar::RAROpenArchiveEx(&open)};
    if (!guard.Handle || open.OpenResult != Unrar::ERAR_SUCCESS) {
        const QString why = open.OpenResult == Unrar::ERAR_MISSING_PASSWORD
                                ? Unrar::DecryptionUnsupportedText()
                                : QStringLiteral("Cannot open archive %1")
                                      .arg(QFileInfo(Storage()->Path()).fileName());
        Storage()->SetErrorMessage(why);
        log(why);
        return orFatal;
    }

    // The chosen files by path, and the chosen folders whose every entry is wanted.
    QString prefix;
    QSet<QString> files;
    QSet<QString> folders;
    if (sourceFolder) {
        prefix = withSlash(InsidePath(sourceFolder->Folder()));
        for (int i = 0; i < sourceFolder->Count(); ++i) {
            const TZelvoFile *item = sourceFolder->GetFiles(i);
            (item->IsFolder() ? folders : files).insert(item->GetVirtualPath());
        }
    }
    const auto chosen = [&](const QString &inside) {
        if (files.remove(inside))
            return true;
        for (QString above = inside; !above.isEmpty(); above = parentOf(above)) {
            if (folders.contains(above))
                return true;
        }
        return false;
    };
    const QString root = withSlash(destination);
    Unrar::RARSetCallback(guard.Handle, &RarCallback, std::intptr_t(&callback));
    TZelvoOperationResult result = orSuccess;
    // Every item of the top chosen: the whole archive, whose entries that the listing left out
    // for climbing above it are named as not written. (Without a choice the guard names them.)
    if (sourceFolder && prefix.isEmpty()) {
        const std::shared_ptr<const TZelvoArchiveListing> listing = Archive()->CurrentListing();
        bool whole = true;
        for (qsizetype i = listing->TopFirst; whole && i >= 0;
             i = listing->Entries[size_t(i)].Next) {
            const QString top = listing->NameOf(i).toString();
            whole = files.contains(top) || folders.contains(top);
        }
        for (const QString &name : whole ? listing->Refused : QStringList()) {
            log(QStringLiteral("The entry \"%1\" names a folder above the destination and was "
                               "not written")
                    .arg(SevenzipDisplayName(name)));
            result = orError;
        }
    }
    Unrar::RARHeaderDataEx header;
    const QString destinationText = destination.isEmpty() ? QStringLiteral(".") : destination;
    const QByteArray destinationBytes = SevenzipNameBytes(destinationText);
    // Files written, by entry, to their outputs below the destination: hard links to them are
    // made as links. A link to an entry not written gets a copy of its data afterwards.
    QHash<QString, QString> writtenBelow;
    struct TLinkCopy
    {
        QString Below;
        QString Shown;
        QString Linked;
    };
    QList<TLinkCopy> copies;
    const auto makeLink
        = [&](const QString &targetBelow, const QString &below, const QString &shown) {
              QString why;
              if (Unrar::RARMakeHardLink(destinationBytes, targetBelow, below, why)) {
                  reportDisk(shown, utAdded);
                  return true;
              }
              log(why);
              result = orError;
              return false;
          };
    for (;;) {
        if (sourceFolder && files.isEmpty() && folders.isEmpty())
            break; // every chosen entry is out: no further header (or volume) is read
        const int read = Unrar::RARReadHeaderEx(guard.Handle, &header);
        if (read == Unrar::ERAR_END_ARCHIVE)
            break;
        if (read != Unrar::ERAR_SUCCESS) {
            if (Aborted()) {
                result = orAborted;
            } else {
                const QString why = Unrar::RARGetLastError(guard.Handle);
                log(why.isEmpty() ? QStringLiteral("The archive is damaged") : why);
                result = orError;
            }
            break;
        }
        QString inside;
        const bool named = NormalisedEntryPath(header.FileNameW, inside);
        if (sourceFolder ? !named || !chosen(inside) : false) {
            Unrar::RARProcessFileW(guard.Handle, Unrar::RAR_SKIP, nullptr, nullptr);
            continue;
        }
        // Without a choice a name the listing left out still reaches the guard, which refuses
        // it with its reason.
        QString relative = named ? inside : header.FileNameW;
        if (!prefix.isEmpty() && relative.startsWith(prefix))
            relative = relative.mid(prefix.size());
        const bool directory = header.Flags & Unrar::RHDF_DIRECTORY;
        QString target = root + relative;
        if (!directory) {
            target = TOperationGeneric::GenerateFilePath(target, specification);
            if (named && entryExists(target)) {
                std::unique_ptr<TZelvoFile> source = Archive()->CreateArchiveFile(header);
                std::unique_ptr<TZelvoFile> existing
                    = DiskFileFromPath(SevenzipDisplayName(target));
                TZelvoOperationResult answer = orSuccess;
                bool mustRename = false;
                if (!CheckDestination(
                        sourceFolder, nullptr, source.get(), existing.get(), answer, mustRename)) {
                    if (answer == orAborted || answer == orFatal || Aborted()) {
                        result = Aborted() ? orAborted : answer;
                        break;
                    }
                    if (!TOperationGeneric::DecideByMark(
                            source.get(), answer, NonStop(), mustRename)) {
                        Unrar::RARProcessFileW(guard.Handle, Unrar::RAR_SKIP, nullptr, nullptr);
                        continue;
                    }
                }
                if (mustRename) {
                    while (entryExists(target))
                        target = NextNumberedName(target);
                    // The decision named the taken name; the log names the one written.
                    if (Progress())
                        Progress()->SafeLog(SevenzipDisplayName(target), pltRename);
                }
            }
        }
        // The mask renames the file in its folder: the output stays below the destination.
        const QString below = target.startsWith(root) ? target.mid(root.size()) : relative;
        const QString shown = SevenzipDisplayName(target);
        if (!directory && !header.HardLink.isEmpty()) {
            Unrar::RARProcessFileW(guard.Handle, Unrar::RAR_SKIP, nullptr, nullptr);
            QString linked;
            if (!NormalisedEntryPath(SevenzipNameText(header.HardLink), linked)) {
                log(QStringLiteral("%1: the entry it links to, \"%2\", names a folder above the "
                                   "destination")
                        .arg(shown, SevenzipDisplayName(SevenzipNameText(header.HardLink))));
                result = orError;
            } else if (writtenBelow.contains(linked)) {
                if (makeLink(writtenBelow.value(linked), below, shown) && named)
                    writtenBelow.insert(inside, below);
            } else {
                copies.append({below, shown, linked});
            }
            continue;
        }
        DoProgress(shown, 0, 0, {poStartFile2});
        const int written
            = Unrar::RARProcessFileW(guard.Handle,
                                     Unrar::RAR_EXTRACT,
                                     reinterpret_cast<const char16_t *>(destinationText.utf16()),
                                     reinterpret_cast<const char16_t *>(below.utf16()));
        DoProgress(QString(), 0, 1, {poDeltaProgress});
        if (written == Unrar::ERAR_SUCCESS) {
            DoProgress(shown, -1, 0, {poStartFile2});
            reportDisk(shown, utAdded);
            if (named && !directory)
                writtenBelow.insert(inside, below);
            continue;
        }
        if (Aborted()) {
            result = orAborted;
            break;
        }
        const QString why = Unrar::RARGetLastError(guard.Handle);
        result = orError;
        if (Unrar::RARLastErrorIsEncryption(guard.Handle)) {
            // Nothing of the entry is written; the entries after it still are.
            const QString line = QStringLiteral("%1: %2").arg(SevenzipDisplayName(inside), why);
            log(line);
            if (Progress())
                Progress()->SafeShowMessage(line, TMsgDlgType::mtError);
            continue;
        }
        // Named, and the reading goes on: a damaged entry loses only itself, as long as the
        // headers after it can be read.
        log(named && !why.contains(SevenzipDisplayName(inside))
                ? QStringLiteral("%1: %2").arg(SevenzipDisplayName(inside), why)
                : why);
    }
    if (!copies.isEmpty() && result != orAborted && result != orFatal && !Aborted()) {
        // Once more through the archive for the data of the entries linked to: the first link
        // to each gets it, the others link to that copy.
        QHash<QString, QList<int>> byLinked;
        for (int i = 0; i < copies.size(); ++i)
            byLinked[copies[i].Linked].append(i);
        TZelvoRarCallbackData again{Archive(), this, Archive()->ResetVolumes()};
        Unrar::RAROpenArchiveDataEx reopen;
        reopen.ArcName = name.constData();
        reopen.OpenMode = Unrar::RAR_OM_EXTRACT;
        THandleGuard second{Unrar::RAROpenArchiveEx(&reopen)};
        if (second.Handle && reopen.OpenResult == Unrar::ERAR_SUCCESS) {
            Unrar::RARSetCallback(second.Handle, &RarCallback, std::intptr_t(&again));
            while (!byLinked.isEmpty() && !Aborted()
                   && Unrar::RARReadHeaderEx(second.Handle, &header) == Unrar::ERAR_SUCCESS) {
                QString inside;
                const auto found
                    = NormalisedEntryPath(header.FileNameW, inside) && header.HardLink.isEmpty()
                          ? byLinked.constFind(inside)
                          : byLinked.cend();
                if (found == byLinked.cend()) {
                    Unrar::RARProcessFileW(second.Handle, Unrar::RAR_SKIP, nullptr, nullptr);
                    continue;
                }
                const QList<int> links = *found;
                byLinked.remove(inside);
                const TLinkCopy &first = copies[links.first()];
                DoProgress(first.Shown, 0, 0, {poStartFile2});
                const int written = Unrar::RARProcessFileW(
                    second.Handle,
                    Unrar::RAR_EXTRACT,
                    reinterpret_cast<const char16_t *>(destinationText.utf16()),
                    reinterpret_cast<const char16_t *>(first.Below.utf16()));
                if (written != Unrar::ERAR_SUCCESS) {
                    log(QStringLiteral("%1: %2").arg(first.Shown,
                                                     Unrar::RARGetLastError(second.Handle)));
                    result = orError;
                    continue;
                }
                reportDisk(first.Shown, utAdded);
                for (qsizetype i = 1; i < links.size(); ++i)
                    makeLink(first.Below, copies[links[i]].Below, copies[links[i]].Shown);
            }
        }
        for (auto it = byLinked.cbegin(); it != byLinked.cend() && !Aborted(); ++it) {
            for (const int index : it.value())
                log(QStringLiteral("%1 was not written: the entry it links to, \"%2\", was not "
                                   "found")
                        .arg(copies[index].Shown, SevenzipDisplayName(it.key())));
            result = orError;
        }
    }
    if (result == orSuccess && Aborted())
        result = orAborted;
    reportDisk(destination, utChanged);
    reportDisk(destination, utRefresh);
    return result;
}
