/*
 * Carries out file operations on an FTP site: fetching, uploading, renaming, deleting, making
 * folders and files, and changing permissions. Each operation opens a connection of its own, apart
 * from the browsing one, works through the items of the source folder over it and closes it at the
 * end. Item paths are relative to the site's start folder, so that folder must be known before the
 * first command that names an item. Where a list of items is processed, a failed item is logged
 * and turns the result into orError while the loop goes on. Changes are told to the change hub
 * item by item, so the lists follow the work without a new listing. The byte count last seen by
 * the progress callback is shared state and starts again at 0 with each transferred file.
 */
#include "archives/ftp/tzelvoftpsiteoperation.h"

#include "archives/ftp/tzelvoftp.h"
#include "archives/ftp/tzelvoftpsite.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvostoragefile.h"
#include "filesystem/tzelvovirtualfile.h"
#include "foundation/languages.h"
#include "foundation/pathhelpers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTemporaryFile>

#include <algorithm>

namespace {

QString operationLogText(int id, const QStringList &args)
{
    return FormatLangText(GetLangText(id), args);
}

// The part before the last "/": "docs/a.txt" gives "docs". A path without "/" gives an empty
// string, which stands for the start folder of the site.
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Trailing slashes of folder are dropped first, so "docs/" and "docs" both give "docs/a.txt". An
// empty folder gives the bare name: an item of the start folder must stay "a.txt", relative to it,
// and not become "/a.txt".
QString joined(const QString &folder, const QString &name)
{
    QString base = folder;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base.isEmpty() ? name : base + u'/' + name;
}

// Decides between ASCII and binary when the site detects the type by itself. Just the last suffix
// counts, in any letter case: "A.TXT" is text, "a.txt.gz" is not. A name missing from the list
// goes as binary, which leaves the bytes as they are, while an ASCII transfer may convert line
// ends.
bool isTextName(const QString &name)
{
    static const QStringList extensions = {QStringLiteral("txt"),
                                           QStringLiteral("php"),
                                           QStringLiteral("ini"),
                                           QStringLiteral("xml"),
                                           QStringLiteral("csv"),
                                           QStringLiteral("html"),
                                           QStringLiteral("bat"),
                                           QStringLiteral("pas"),
                                           QStringLiteral("cpp"),
                                           QStringLiteral("cs"),
                                           QStringLiteral("srt"),
                                           QStringLiteral("url"),
                                           QStringLiteral("rc")};
    return extensions.contains(QFileInfo(name).suffix().toLower());
}

// "755" read as octal digits into the nine letters of a listing.
QString permissionLetters(int digits)
{
    // For octal 755 the shifts 6, 3 and 0 take out 7, 5 and 5. In 5 the masks 4 and 1 hit and 2
    // does not, which gives "r-x", and the whole becomes "rwxr-xr-x". Bits above the lowest nine
    // are left out.
    static const char letters[] = "rwx";
    QString result;
    for (int shift = 6; shift >= 0; shift -= 3) {
        const int bits = (digits >> shift) & 7;
        for (int i = 0; i < 3; ++i)
            result += (bits & (4 >> i)) ? QChar::fromLatin1(letters[i]) : u'-';
    }
    return result;
}

// Tells the change hub; the hub takes owned items.
void report(std::unique_ptr<TZelvoFile> item,
            TZelvoUpdateType type,
            TZelvoHighLight highLight = hlNone,
            quint32 delay = 0)
{
    if (!item)
        return;
    GlobalContainers()->Update(item.release(), type, highLight, -1, true, delay);
}

// For items that belong to a source folder. Callers go on reading the item after this call, as
// OperationRename does for its size and date, so ownership stays with the folder: the item is not
// released, and false is passed where report passes true.
void reportCopy(const TZelvoFile *item, TZelvoUpdateType type)
{
    if (item)
        GlobalContainers()->Update(const_cast<TZelvoFile *>(item), type, hlNone, -1, false);
}

} // namespace

// Takes a TZelvoFTPSite and hands it to the base as the storage; the cast in Site() relies on
// this.
TZelvoFTPSiteOperation::TZelvoFTPSiteOperation(TZelvoFTPSite *site, TZelvoProgress *progress)
    : TZelvoStorageOperation(site, progress)
{}

TZelvoFTPSiteOperation::~TZelvoFTPSiteOperation() = default;

TZelvoFTPSite *TZelvoFTPSiteOperation::Site() const
{
    return static_cast<TZelvoFTPSite *>(Storage());
}

// Finds out by changing into path, so a success leaves the connection standing in that folder. Any
// FTP error counts as "not a folder", also one that has nothing to do with path.
bool TZelvoFTPSiteOperation::isRemoteFolder(TZelvoFTP &client, const QString &path)
{
    try {
        client.ChangeDir(Site()->RemotePathBytes(path, client));
        return true;
    } catch (const EZelvoFTPError &) {
        return false;
    }
}

// Without a progress object the line is dropped; the operation's result still tells of the
// failure.
void TZelvoFTPSiteOperation::logError(const QString &line)
{
    if (Progress())
        Progress()->SafeLog(line);
}

// Gives a connected client with the start folder known, or null once the reason has been logged,
// so callers just return orError. With transfers set, as the download and upload ask for it, the
// client also reports its bytes to the progress and can be stopped in the middle of a file.
std::unique_ptr<TZelvoFTP> TZelvoFTPSiteOperation::open(bool transfers)
{
    auto client = std::make_unique<TZelvoFTP>();
    TZelvoFTPSite *site = Site();
    // Also while nothing arrives: a stalled transfer ends at once, without its retries.
    client->IsAborted = [this] {
        return Aborted();
    };
    if (transfers) {
        site->HookClient(*client, true);
        client->OnWork = [this, raw = client.get()](qint64 count) {
            // The client counts from the start of the file, the progress wants the increase:
            // counts of 4096 and then 10240 are passed on as 4096 and 6144. The count is kept
            // after that, and OperationPut reads the last one as the size of the uploaded file.
            DoProgress(QString(), count - fLastWorkCount, 0, {poDeltaProgress});
            if (Aborted())
                raw->Abort();
            fLastWorkCount = count;
        };
    }
    // The order matters: the settings bring the host and the login that the connection needs. When
    // the password question is cancelled, the second call is skipped and nothing is connected.
    if (!site->CopySettings(*client) || !site->OpenConnection(*client)) {
        logError(QStringLiteral("Error connecting to \"%1\"\n%2")
                     .arg(client->Host, site->ErrorMessage()));
        return nullptr;
    }
    // A site object made anew (freed while idle, or never browsed) has not learnt its start
    // folder: the items' paths are inside it, never at the server's root.
    if (!site->LearnStartFolder(*client)) {
        logError(QStringLiteral("Error connecting to \"%1\"\n%2")
                     .arg(client->Host, site->ErrorMessage()));
        // The connection is up at this point, so it is ended properly and its callbacks are taken
        // off, instead of just being dropped.
        close(std::move(client));
        return nullptr;
    }
    return client;
}

// Takes the client over and destroys it on return; null is accepted. An error while disconnecting
// is logged and goes no further, because the outcome of the operation is settled by then.
void TZelvoFTPSiteOperation::close(std::unique_ptr<TZelvoFTP> client)
{
    if (!client)
        return;
    try {
        client->Disconnect();
    } catch (const EZelvoFTPError &error) {
        logError(QStringLiteral("Error closing FTP folder \n%1").arg(error.Message()));
    }
    // The callbacks hold a pointer to this operation, and the hook ties the client to the site.
    // They are taken off after Disconnect, so the closing exchange still runs with them in place.
    client->OnWork = nullptr;
    client->IsAborted = nullptr;
    Site()->HookClient(*client, false);
}

// Called before each file, since the client keeps the type of the file before. A type fixed by the
// site wins over the name; with ttAutoDetect "a.txt" goes as ASCII and "a.zip" as binary.
void TZelvoFTPSiteOperation::setTransferType(TZelvoFTP &client, const QString &name)
{
    switch (Site()->TransferType()) {
    case ttASCII:
    case ttBinary:
        client.TransferType = Site()->TransferType();
        break;
    case ttAutoDetect:
        client.TransferType = isTextName(name) ? ttASCII : ttBinary;
        break;
    }
}

// The path of an item below the source folder: folder "sub/" and name "a.txt" give "sub/a.txt".
// Get and Put append it to their destination, which is how a copied tree keeps its shape.
QString TZelvoFTPSiteOperation::relativePath(TZelvoFolder *sourceFolder, int index)
{
    QString folder = sourceFolder->GetRelativeFolder(index);
    while (folder.endsWith(u'/'))
        folder.chop(1);
    return joined(folder, sourceFolder->GetFiles(index)->GetName());
}

// Leaves the source list as it is. The operations need its folder entries: Get and Put make
// folders from them, so empty ones arrive too, and Delete collects them to remove them after their
// files.
bool TZelvoFTPSiteOperation::DoExpandSourceFiles(TZelvoStorageOperationType,
                                                 bool &doRemoveFileFolders)
{
    doRemoveFileFolders = false;
    return true;
}

// Fetches the items one after the other over a single connection. A failed file leaves orError as
// the result and the loop goes on; only an abort, or crAbort as the answer to a question, ends it
// early.
TZelvoOperationResult TZelvoFTPSiteOperation::OperationGet(TZelvoFolder *sourceFolder,
                                                           const QString &destination,
                                                           const QString &specification)
{
    std::unique_ptr<TZelvoFTP> client = open(true);
    if (!client)
        return orError;
    TZelvoOperationResult result = orSuccess;
    // crOneYes means that nothing is settled yet. Only crAllYes and crAllNo are kept here, and
    // they silence the question for the rest of the operation.
    TConfirmationResult remembered = crOneYes;
    QString madeFolder;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        if (Aborted()) {
            result = orAborted;
            break;
        }
        TZelvoFile *item = sourceFolder->GetFiles(i);
        const QString relative = relativePath(sourceFolder, i);
        QString target = joined(destination, relative);
        // A specification other than empty, "*" or "*.*" is a new name for the last part of the
        // path: "out/docs/a.txt" with "b.txt" becomes "out/docs/b.txt". The folder part stays.
        if (!specification.isEmpty() && specification != QLatin1String("*.*")
            && specification != QLatin1String("*"))
            target = joined(parentOf(target), specification);
        const bool isLink = item->GetAttributes().contains(waLink);
        if (item->IsFolder() && !isLink) {
            // mkpath also succeeds for a folder that is there already, so isDir is asked first;
            // otherwise an existing folder would be reported as added.
            if (!QFileInfo(target).isDir() && QDir().mkpath(target))
                report(DiskFileFromPath(target), utAdded);
            continue;
        }
        // Files of one folder come together: the folder is made (or found) once.
        if (const QString folder = parentOf(target); folder != madeFolder) {
            QDir().mkpath(folder);
            madeFolder = folder;
        }
        if (QFileInfo::exists(target)) {
            const QDateTime localDate = QFileInfo(target).lastModified();
            // Equal dates count as not newer and are skipped. An item without a valid date cannot
            // be compared and goes on to the overwrite question.
            if (NewerOnly() && item->GetDate().isValid() && item->GetDate() <= localDate) {
                if (Progress())
                    Progress()->SafeLog(*item, pltSkipped);
                continue;
            }
            TConfirmationResult answer = remembered;
            if (answer != crAllYes && answer != crAllNo)
                answer
                    = DoGetConfirmation(ctOverwrite,
                                        nullptr,
                                        item,
                                        otCopy,
                                        {crOneYes, crOneNo, crAllYes, crAllNo, crAbort, crRename});
            if (answer == crAllYes || answer == crAllNo)
                remembered = answer;
            if (answer == crAbort) {
                result = orAborted;
                break;
            }
            if (answer == crOneNo || answer == crAllNo)
                continue;
            if (answer == crRename) {
                // Repeated until a name is free, as the numbered name may be taken too.
                while (QFileInfo::exists(target))
                    target = NextNumberedName(target);
            }
        }
        // Must be reset before the transfer: with the last count of the file before left in place,
        // the first increase would come out too small or even negative.
        fLastWorkCount = 0;
        DoProgress(item->GetName(), 0, 1, {poDeltaProgress, poStartFile2});
        Site()->AddLog(operationLogText(40656, {item->GetVirtualPath()}));
        setTransferType(*client, item->GetName());
        try {
            // A link is fetched as a file: the server follows it.
            // A link's listed size is its own, not its target's.
            client->ForceGet(Site()->RemotePathBytes(item->GetVirtualPath(), *client),
                             target,
                             item->GetDate(),
                             isLink ? -1 : item->GetSize());
            report(DiskFileFromPath(target), utAdded);
        } catch (const EZelvoFTPError &error) {
            // Asked only after the transfer has failed, so a link to a file costs no extra
            // command. For a link to a folder an empty local folder stands in, and the continue
            // keeps this from counting as an error.
            if (isLink && isRemoteFolder(*client, item->GetVirtualPath())) {
                // A link to a folder cannot be fetched as a file: it is not followed.
                QDir().mkpath(target);
                Site()->AddLog(QStringLiteral("Link not followed: %1").arg(item->GetVirtualPath()));
                continue;
            }
            logError(QStringLiteral("Error getting file %1 \n%2")
                         .arg(item->GetVirtualPath(), error.Message()));
            result = orError;
            if (Aborted()) {
                result = orAborted;
                break;
            }
        }
    }
    close(std::move(client));
    return result;
}

// Uploads the items over a single connection, making the folders they need on the way. With silent
// set the overwrite answer is crAllYes from the start, so existing files are replaced without a
// question; NewerOnly still skips those that are not older.
TZelvoOperationResult TZelvoFTPSiteOperation::OperationPut(TZelvoFolder *sourceFolder,
                                                           const QString &destination,
                                                           const QString &specification,
                                                           bool silent)
{
    std::unique_ptr<TZelvoFTP> client = open(true);
    if (!client)
        return orError;
    TZelvoFTPSite *site = Site();
    TZelvoOperationResult result = orSuccess;
    QSet<QString> madeFolders; // known to exist (found or made)
    QSet<QString> created;     // made by this operation: known empty, never listed
    TConfirmationResult remembered = silent ? crAllYes : crOneYes;
    bool datesUnset = false; // told once
    const auto makeFolders = [&](const QString &folder) {
        // Walks up from folder to the destination, or to the first folder already dealt with, and
        // puts each one in front, so that parents are made before children. For "docs/x/y" under
        // destination "docs" the list is "docs/x", "docs/x/y". The destination itself is neither
        // looked up nor made.
        QStringList missing;
        for (QString f = folder; !f.isEmpty() && f != destination && !madeFolders.contains(f);
             f = parentOf(f))
            missing.prepend(f);
        for (const QString &f : std::as_const(missing)) {
            // A folder inside one made just now cannot be there yet: no listing.
            if (!created.contains(parentOf(f)) && site->FindRemoteItem(*client, f)) {
                madeFolders.insert(f);
                continue;
            }
            site->AddLog(operationLogText(40658, {f}));
            try {
                client->MakeDir(site->RemotePathBytes(f, *client));
                created.insert(f);
                report(
                    TZelvoStorageFile::CreateAs(
                        *site, f, 0, {waFolder}, QDateTime::currentDateTime(), QString(), ftNone),
                    utAdded);
            } catch (const EZelvoFTPError &error) {
                logError(QStringLiteral("Error creating FTP folder \"%1\"").arg(f));
                result = orError;
            }
            // Noted after a failure too, so the next file in this folder does not try to make it
            // again. The folder then stays out of created, and its files are still looked up on
            // the server.
            madeFolders.insert(f);
        }
    };
    for (int i = 0; i < sourceFolder->Count() && result != orAborted; ++i) {
        if (Aborted()) {
            result = orAborted;
            break;
        }
        TZelvoFile *item = sourceFolder->GetFiles(i);
        const QString relative = relativePath(sourceFolder, i);
        QString target = joined(destination, relative);
        if (!specification.isEmpty() && specification != QLatin1String("*.*")
            && specification != QLatin1String("*"))
            target = joined(parentOf(target), specification);
        if (item->IsFolder()) {
            makeFolders(target);
            continue;
        }
        const QString folder = parentOf(target);
        // A file may come without an entry for its folder before it, so the folder is ensured here
        // as well. For a folder already noted in madeFolders this costs no command.
        makeFolders(folder);
        std::unique_ptr<TZelvoFile> existing;
        // In a folder made by this operation nothing can exist yet, which saves a listing for each
        // file of a newly uploaded tree.
        if (!created.contains(folder))
            existing = site->FindRemoteItem(*client, target);
        if (existing) {
            if (NewerOnly() && item->GetDate() <= existing->GetDate()) {
                if (Progress())
                    Progress()->SafeLog(*existing, pltSkipped);
                continue;
            }
            TConfirmationResult answer = remembered;
            if (answer != crAllYes && answer != crAllNo)
                answer
                    = DoGetConfirmation(ctOverwrite,
                                        existing.get(),
                                        item,
                                        otCopy,
                                        {crOneYes, crOneNo, crAllYes, crAllNo, crAbort, crRename});
            if (answer == crAllYes || answer == crAllNo)
                remembered = answer;
            if (answer == crAbort) {
                result = orAborted;
                break;
            }
            if (answer == crOneNo || answer == crAllNo) {
                if (Progress())
                    Progress()->SafeLog(*existing, pltSkipped);
                continue;
            }
            if (answer == crRename) {
                // Each candidate name is looked up on the server, since one free locally may be
                // taken there. The renamed upload replaces nothing, so no overwrite is logged.
                while (site->FindRemoteItem(*client, target))
                    target = NextNumberedName(target);
            } else {
                if (Progress())
                    Progress()->SafeLog(*existing, pltOverwrite);
                // Replaced through a temporary name by ForcePut: never deleted first.
                site->AddLog(operationLogText(40657, {target}));
            }
        }
        fLastWorkCount = 0;
        DoProgress(target, 0, 1, {poDeltaProgress, poStartFile2});
        setTransferType(*client, item->GetName());
        site->AddLog(operationLogText(40659, {target}));
        const QByteArray remote = site->RemotePathBytes(target, *client);
        try {
            client->ForcePut(item->GetFileSystemPath(), remote);
        } catch (const EZelvoFTPError &error) {
            logError(QStringLiteral("Error writing \"%1\"\n%2").arg(target, error.Message()));
            // orAborted ends the loop through its condition, orError lets the next file have its
            // turn. Either way the date and the report below are skipped, so a failed upload is
            // not shown as added.
            result = Aborted() ? orAborted : orError;
            continue;
        }
        // Setting the date has its own try because the file is already in place: a failure here is
        // logged but does not change the result. A return of false, with no exception, means the
        // server lacks the command, which is noted once and not for each file.
        try {
            // MFMT takes UTC: no bias to add.
            if (!client->SetModTime(remote,
                                    QFileInfo(item->GetFileSystemPath()).lastModified().toUTC())
                && !datesUnset) {
                datesUnset = true;
                site->AddLog(QStringLiteral("The server does not offer MFMT: uploads keep the "
                                            "time of their upload"));
            }
        } catch (const EZelvoFTPError &error) {
            logError(QStringLiteral("Error setting date for \"%1\": %2")
                         .arg(QFileInfo(target).fileName(), error.Message()));
        }
        // The new item is built from what is known here, without asking the server again: the size
        // is the last count of the progress callback, the date that of the local file.
        report(TZelvoStorageFile::CreateAs(*site,
                                           target,
                                           fLastWorkCount,
                                           {},
                                           QFileInfo(item->GetFileSystemPath()).lastModified(),
                                           QString(),
                                           ftNone),
               utAdded);
        // Checked after the report, so a file that was completed before the abort still shows up
        // in the list.
        if (Aborted())
            result = orAborted;
    }
    close(std::move(client));
    // Reached after errors and aborts too, since part of the files may have arrived by then.
    report(TZelvoStorageFile::CreateAs(
               *site, destination, 0, {waFolder}, QDateTime::currentDateTime(), QString(), ftNone),
           utRefresh);
    return result;
}

// Gives newName to the last part of each item's path, so an item stays in its folder: "docs/a.txt"
// with "b.txt" becomes "docs/b.txt".
TZelvoOperationResult TZelvoFTPSiteOperation::OperationRename(TZelvoFolder *sourceFolder,
                                                              const QString &newName)
{
    std::unique_ptr<TZelvoFTP> client = open(false);
    if (!client)
        return orError;
    TZelvoOperationResult result = orSuccess;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        TZelvoFile *item = sourceFolder->GetFiles(i);
        const QString from = Site()->RemotePath(item->GetVirtualPath());
        const QString to = Site()->RemotePath(joined(parentOf(item->GetVirtualPath()), newName));
        DoProgress(item->GetName(), 0, 0, {poStartFile2});
        try {
            client->Rename(client->EncodeText(from), client->EncodeText(to));
            // Reported only once the server has accepted the rename: the old item goes first, then
            // the new one comes with the size, attributes and date of the old.
            reportCopy(item, utDeleted);
            DoProgress(QString(), item->GetSize(), 1, {poDeltaProgress});
            report(TZelvoStorageFile::CreateAs(*Site(),
                                               joined(parentOf(item->GetVirtualPath()), newName),
                                               item->GetSize(),
                                               item->GetAttributes(),
                                               item->GetDate(),
                                               item->GetSpecAttributes(),
                                               ftNone),
                   utAdded);
        } catch (const EZelvoFTPError &error) {
            logError(QStringLiteral("Error renaming \"%1\" to \"%2\"\n%3")
                         .arg(from, to, error.Message()));
            result = orError;
        }
    }
    close(std::move(client));
    return result;
}

// Works in two passes: files and links are deleted at once, while folders are only collected,
// because a server normally removes a folder only when it is empty. An abort in the first pass
// skips the second; an error does not, and a folder that still holds something then fails with its
// own message.
TZelvoOperationResult TZelvoFTPSiteOperation::OperationDelete(TZelvoFolder *sourceFolder)
{
    std::unique_ptr<TZelvoFTP> client = open(false);
    if (!client)
        return orError;
    TZelvoOperationResult result = orSuccess;
    QStringList folders;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        if (Aborted()) {
            result = orAborted;
            break;
        }
        TZelvoFile *item = sourceFolder->GetFiles(i);
        DoProgress(item->GetName(), 0, 0, {poStartFile2});
        // A link, also to a folder, is removed itself: nothing behind it is touched.
        if (item->IsFolder() && !item->GetAttributes().contains(waLink)) {
            folders.append(item->GetVirtualPath());
            continue;
        }
        const QString remote = Site()->RemotePath(item->GetVirtualPath());
        Site()->AddLog(operationLogText(40654, {remote}));
        try {
            client->Delete(client->EncodeText(remote));
            reportCopy(item, utDeleted);
            DoProgress(QString(), item->GetSize(), 1, {poDeltaProgress});
        } catch (const EZelvoFTPError &error) {
            logError(QStringLiteral("Error deleting file %1 \n%2").arg(remote, error.Message()));
            result = orError;
        }
    }
    // Children before parents.
    std::sort(folders.begin(), folders.end());
    for (qsizetype i = folders.size() - 1; i >= 0 && result != orAborted; --i) {
        const QString &folder = folders.at(i);
        // Without a "/" lastIndexOf gives -1 and mid(0) takes the whole path, which is right for a
        // folder directly in the start folder.
        const QString name = folder.mid(folder.lastIndexOf(u'/') + 1);
        const QString parent = Site()->RemotePath(parentOf(folder));
        DoProgress(name, 0, 0, {poStartFile2});
        Site()->AddLog(operationLogText(40655, {name, parent}));
        try {
            // Changing into the parent first means the bare name is enough for the removal, and
            // the connection does not stand inside the folder being removed.
            client->ChangeDir(client->EncodeText(parent));
            client->RemoveDir(client->EncodeText(name));
            report(TZelvoStorageFile::CreateAs(
                       *Site(), folder, 0, {waFolder}, QDateTime(), QString(), ftNone),
                   utDeleted);
            DoProgress(QString(), 0, 1, {poDeltaProgress});
        } catch (const EZelvoFTPError &error) {
            logError(QStringLiteral("Error deleting \"%1\"\n%2").arg(folder, error.Message()));
            result = orError;
        }
    }
    close(std::move(client));
    // Runs after errors and aborts as well, so the list shows what is really left in the folder.
    reportCopy(sourceFolder->Folder(), utRefresh);
    return result;
}

// On success item is a new object that the caller owns. If the folder turns out to exist already,
// item is set too but the result stays orFatal, so the two cases can be told apart. In other
// failures item is left untouched.
TZelvoOperationResult TZelvoFTPSiteOperation::OperationCreateFolder(TZelvoFolder *sourceFolder,
                                                                    const QString &newFolderName,
                                                                    TZelvoFile *&item)
{
    if (newFolderName.isEmpty())
        return orError;
    std::unique_ptr<TZelvoFTP> client = open(false);
    if (!client)
        return orError;
    DoProgress(newFolderName, 0, 1, {poDeltaProgress, poStartFile2});
    const QString path = joined(sourceFolder->Folder()->GetVirtualPath(), newFolderName);
    TZelvoOperationResult result = orFatal;
    const auto makeItem = [&] {
        item = TZelvoStorageFile::CreateAs(
                   *Site(), path, 0, {waFolder}, QDateTime::currentDateTime(), QString(), ftNone)
                   .release();
    };
    try {
        client->MakeDir(Site()->RemotePathBytes(path, *client));
        makeItem();
        result = orSuccess;
    } catch (const EZelvoFTPReplyError &error) {
        // A 550 may mean it is there already: only a folder actually found gives an item.
        if (error.ReplyCode() == 550) {
            std::unique_ptr<TZelvoFile> found = Site()->FindRemoteItem(*client, path);
            if (found && found->IsFolder())
                makeItem();
        }
        logError(QStringLiteral("Error creating FTP folder \"%1\"").arg(path));
    } catch (const EZelvoFTPError &) {
        logError(QStringLiteral("Error creating FTP folder \"%1\"").arg(path));
    }
    close(std::move(client));
    return result;
}

// Creates an empty file by uploading an empty local one. A taken name is numbered before the
// suffix: "a.txt" becomes "a(1).txt", "a.tar.gz" becomes "a.tar(1).gz", and "notes" becomes
// "notes(1)".
TZelvoOperationResult TZelvoFTPSiteOperation::OperationNewFile(TZelvoFolder *sourceFolder,
                                                               const QString &newName)
{
    std::unique_ptr<TZelvoFTP> client = open(false);
    if (!client)
        return orError;
    const QString folder = sourceFolder->Folder()->GetVirtualPath();
    const QFileInfo name(newName);
    const QString suffix = name.suffix().isEmpty() ? QString() : u'.' + name.suffix();
    const QString base = suffix.isEmpty() ? newName : newName.chopped(suffix.size());
    QString chosen;
    // Tries the plain name and then the numbers 1 to 100. If all of them are taken, chosen stays
    // empty, nothing is uploaded and the result remains orError.
    for (int k = 0; k <= 100 && chosen.isEmpty(); ++k) {
        const QString candidate = joined(
            folder, k == 0 ? newName : QStringLiteral("%1(%2)%3").arg(base).arg(k).arg(suffix));
        if (!Site()->FindRemoteItem(*client, candidate))
            chosen = candidate;
    }
    TZelvoOperationResult result = orError;
    if (!chosen.isEmpty()) {
        QTemporaryFile empty;
        const QString remote = Site()->RemotePath(chosen);
        try {
            // A QTemporaryFile has its file and name only after open, so this comes before
            // fileName. A local failure is thrown as an FTP error to share the handler below.
            if (!empty.open())
                throw EZelvoFTPError(empty.errorString());
            client->Put(empty.fileName(), client->EncodeText(remote));
            result = orSuccess;
            // The list starts editing the new name.
            report(TZelvoStorageFile::CreateAs(
                       *Site(), chosen, 0, {}, QDateTime::currentDateTime(), QString(), ftNone),
                   utAdded,
                   hlRename,
                   10);
        } catch (const EZelvoFTPError &error) {
            logError(QStringLiteral("Error creating file \"%1\"\n%2").arg(remote, error.Message()));
        }
    }
    close(std::move(client));
    return result;
}

// Sends the attributes as they were typed, so it is up to the server which forms it accepts. An
// item is updated only after its command went through.
TZelvoOperationResult TZelvoFTPSiteOperation::OperationSetSpecAttr(TZelvoFolder *sourceFolder,
                                                                   const QString &attributes)
{
    std::unique_ptr<TZelvoFTP> client = open(false);
    if (!client)
        return orError;
    TZelvoOperationResult result = orSuccess;
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        TZelvoFile *item = sourceFolder->GetFiles(i);
        const QString remote = Site()->RemotePath(item->GetVirtualPath());
        DoProgress(item->GetName(), 0, 0, {poStartFile2});
        try {
            client->SendCmd(
                "SITE CHMOD " + attributes.toLatin1() + ' ' + client->EncodeText(remote), 200);
            bool numeric = false;
            // Read as octal: "755" gives the bits for "rwxr-xr-x", shown as "drwxr-xr-x" for a
            // folder. Text such as "u+x" is no octal number, so the item keeps its old letters
            // although the server was sent the change.
            const int value = attributes.toInt(&numeric, 8);
            if (auto *inside = dynamic_cast<TZelvoVirtualFile *>(item); inside && numeric)
                inside->SetSpecAttributes((item->IsFolder() ? u'd' : u'-')
                                          + permissionLetters(value));
            DoProgress(QString(), item->GetSize(), 1, {poDeltaProgress});
        } catch (const EZelvoFTPError &error) {
            logError(QStringLiteral("Error setting attributs for \"%1\"\n%2")
                         .arg(remote, error.Message()));
            result = orError;
        }
    }
    close(std::move(client));
    return result;
}
