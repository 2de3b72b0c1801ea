/*
 * Extracts, adds, deletes and renames entries of an archive storage by driving the archive
 * library's readers, updaters and compressors. An operation opens its own archive object on the
 * storage's path, hooks callbacks to it, selects or changes items, and leaves the real work to one
 * closing call: ExtractSelected or ExtractAll for reading, Compress for writing. The callbacks run
 * inside those calls and share state with the operation through its fields, so the target folders,
 * the mask and the source folder must be set before extraction starts. Extraction collects the
 * paths it wrote in fOutputs and reports them afterwards. Deleting and renaming are one routine,
 * told apart by an empty new name. Library exceptions end here as result codes, with their text
 * kept in the storage and logged.
 */
#include "archives/storage/tzelvo7ziparchiveoperation.h"

#include "archives/library/jclarchivesettings.h"
#include "archives/library/safeextraction.h"
#include "archives/library/tjclcompressionarchive.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/library/tjclsafecallinterfacedobject.h"
#include "archives/library/tjclsevenzipstreams.h"
#include "archives/storage/tzelvo7ziparchive.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvostoragefile.h"
#include "foundation/pathhelpers.h"
#include "operations/toperationgeneric.h"

#include <QDateTime>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <sys/stat.h>

using namespace Archives;

namespace sevenzipoperation {

const char kNoDriver[] = "Cannot find appropriate compression driver for %1";

// An empty path stays empty, so that a prefix for the archive's top does not turn "a.txt" into
// "/a.txt"; "docs" gives "docs/", and "docs/" stays as it is.
QString withSlash(const QString &path)
{
    return path.isEmpty() || path.endsWith(u'/') ? path : path + u'/';
}

// "a/b/c" gives "a/b" and "a" gives an empty string, which is what ends the loops that climb from
// an entry to the folders above it.
QString parentOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? QString() : path.left(slash);
}

// Whether anything (a link too) is at path (in the packed names' form).
bool entryExists(const QString &path)
{
    // lstat looks at the link itself, so a link whose target is gone still counts as taken; stat
    // would follow it and find nothing. A path that cannot be examined reads as absent.
    struct stat info = {};
    return ::lstat(SevenzipNameBytes(path).constData(), &info) == 0;
}

// An item's path below the collection's base in the packed names' form: from the disk bytes, so
// that a name that is not UTF-8 keeps them (the text shows U+FFFD in their place).
QString packedRelative(TZelvoFolder &collection, int index)
{
    // The text tells how many parts the relative path has, and the same number of parts is then
    // cut from the end of the disk bytes. For "docs/a.txt" below "/home/u" that is two parts: the
    // search steps back to the slash at 12, then to the one at 7, and the bytes from 8 on are
    // "docs/a.txt".
    const QString text = collection.GetRelativePath(index);
    const QByteArray bytes = DiskPathBytes(*collection.GetFiles(index));
    const qsizetype parts = text.count(u'/') + 1;
    qsizetype start = bytes.size();
    // When the bytes run out of slashes, start becomes -1 and the whole of them is taken.
    for (qsizetype found = 0; found < parts && start > 0; ++found)
        start = bytes.lastIndexOf('/', start - 1);
    // The bytes are used just when they show the same path as the text, part for part. An item
    // whose relative path is not the tail of its disk path falls back to the text.
    const QString raw = SevenzipNameText(bytes.mid(start + 1));
    return raw.count(u'/') + 1 == parts && SevenzipDisplayName(raw) == SevenzipDisplayName(text)
               ? raw
               : text;
}

// The item's file-system path in the packed names' form (its own bytes).
QString packedSource(const TZelvoFile &item)
{
    return SevenzipNameText(DiskPathBytes(item));
}

// A null item is passed over without a report. The update call gets the released pointer, so the
// item is no longer owned here afterwards.
void report(std::unique_ptr<TZelvoFile> item, TZelvoUpdateType type, quint32 delay = 0)
{
    if (item)
        GlobalContainers()->Update(item.release(), type, hlNone, -1, true, delay);
}

void reportDisk(const QString &path, TZelvoUpdateType type, quint32 delay = 0)
{
    report(DiskFileFromPath(path), type, delay);
}

} // namespace sevenzipoperation

TZelvo7ZipArchiveOperation::TZelvo7ZipArchiveOperation(TZelvo7ZipArchive *storage,
                                                       TZelvoProgress *progress)
    : TZelvoArchiveOperation(storage, progress)
{}

TZelvo7ZipArchiveOperation::~TZelvo7ZipArchiveOperation() = default;

// The cast holds because the constructor accepts no other kind of storage.
TZelvo7ZipArchive *TZelvo7ZipArchiveOperation::Archive() const
{
    return static_cast<TZelvo7ZipArchive *>(Storage());
}

// Puts the texts the archive object kept before the message of the exception, with empty lines
// between: a kept "A" and the message "B" give "A\r\n\r\n\r\nB". With a null archive, or when the
// message is the one text kept, the message stands alone.
QString TZelvo7ZipArchiveOperation::ComposeArchiveError(const TJclCompressionArchive *archive,
                                                        const QString &message)
{
    QStringList texts = archive ? archive->LastErrors() : QStringList();
    // The exception that carried a kept text out says it once.
    texts.removeAll(message);
    if (texts.isEmpty())
        return message;
    QString result;
    for (const QString &text : texts)
        result += text + QStringLiteral("\r\n");
    return result + QStringLiteral("\r\n\r\n") + message;
}

// An operation may run without a progress object; its lines are then dropped.
void TZelvo7ZipArchiveOperation::log(const QString &line)
{
    if (Progress())
        Progress()->SafeLog(line);
}

QString TZelvo7ZipArchiveOperation::errorText(const TJclCompressionArchive *archive,
                                              const std::exception &error) const
{
    // 7-Zip declines to rewrite an archive it found errors in, with a bare "not implemented".
    const auto *code = dynamic_cast<const EJclSevenzipResultError *>(&error);
    // The same result code from a reader or a new archive keeps its own text: the cast to an
    // updater fails for those, and for a null archive too.
    if (code && code->Result() == Sevenzip::E_NOTIMPL
        && dynamic_cast<const TJclUpdateArchive *>(archive))
        return QStringLiteral("The archive %1 is damaged and cannot be changed")
            .arg(Storage()->Path());
    // The library's own exceptions carry their text as a QString; what() of others is taken as
    // UTF-8.
    const auto *known = dynamic_cast<const EJclCompressionError *>(&error);
    return ComposeArchiveError(archive, known ? known->Message() : QString::fromUtf8(error.what()));
}

// Turns an exception caught around a library call into the operation's result. The caller picks
// the failure code, since the same error may end one operation and only spoil a part of another.
TZelvoOperationResult TZelvo7ZipArchiveOperation::fail(const TJclCompressionArchive *archive,
                                                       const std::exception &error,
                                                       TZelvoOperationResult failure)
{
    // An error that arrives while the operation is being aborted counts as the abort, so no error
    // text is stored or logged for it.
    if (dynamic_cast<const EJclCompressionCancelled *>(&error) || Aborted())
        return orAborted;
    const QString message = errorText(archive, error);
    Storage()->SetErrorMessage(message);
    log(message);
    return failure;
}

// Reports the archive file as it lies on the disk, not an entry inside it.
void TZelvo7ZipArchiveOperation::reportStorageChanged()
{
    sevenzipoperation::reportDisk(Storage()->Path(), utChanged, 100);
    sevenzipoperation::reportDisk(Storage()->Path(), utRefresh, 100);
}

// fileName is a reference, so the mask is applied to the volume's name in place and the library
// goes on with the changed one. The callback holds this operation, so the archive must not outlive
// it; the archives opened here are locals of the operation's methods.
void TZelvo7ZipArchiveOperation::hookVolume(TJclCompressionArchive &archive)
{
    archive.OnVolume
        = [this](TJclCompressionArchive &, int, QString &fileName, TJclStream *&, bool &) {
              fileName = TOperationGeneric::GenerateFilePath(fileName, fSpecification);
              DoProgress(QFileInfo(fileName).fileName(), 0, 0, {poStartFile2});
          };
}

void TZelvo7ZipArchiveOperation::hookProgress(TJclCompressionArchive &archive)
{
    archive.OnProgress =
        [this](TJclCompressionArchive &source, std::int64_t value, std::int64_t maxValue) {
            // A pass of its own (the data of hard links' entries) counts from 0 again.
            const qint64 delta = std::max<qint64>(value - fLastProgress, 0);
            // The library gives running totals, while DoProgress is called with the step since the
            // last one. Totals of 100 and 250 after 0 report 100 and 150; a new pass that starts
            // at 40 reports 0, and its next total of 90 reports 50.
            fLastProgress = value;
            // One finished item is counted when the total reaches its end. A repeated last call
            // has a step of 0 and does not count it again.
            DoProgress(QString(), delta, value == maxValue && delta > 0 ? 1 : 0, {poDeltaProgress});
            // The library stops at its next step and answers the cancel.
            if (Aborted())
                source.SetCancelCurrentOperation(true);
        };
}

// Answers the library's question for a password, from the listing's password if there is one, else
// from the user. False means that none was given, and password is then left as it came.
bool TZelvo7ZipArchiveOperation::askPassword(QString &password)
{
    // Asked once per operation: every encrypted entry of one archive shares it. The password
    // that listed the archive is not asked again.
    if (!fPasswordAsked) {
        // Set before the question is put, so that a user who cancels it is not asked again at the
        // next encrypted entry.
        fPasswordAsked = true;
        QString value = Archive()->ListPassword();
        fPasswordGiven = !value.isEmpty();
        if (!fPasswordGiven) {
            // What the library passed in becomes the starting text of the input.
            value = password;
            fPasswordGiven = DoInputQuery(TZelvo7ZipArchive::PasswordCaption(Storage()->Path()),
                                          QStringLiteral("Password"),
                                          value,
                                          u'*');
        }
        fPassword = value;
    }
    if (fPasswordGiven)
        password = fPassword;
    return fPasswordGiven;
}

void TZelvo7ZipArchiveOperation::hookPassword(TJclCompressionArchive &archive)
{
    archive.OnOpenPassword = [this](TJclCompressionArchive &, QString &password) {
        return askPassword(password);
    };
}

// Settles where one entry goes, called by the library during extraction. False leaves this entry
// out and lets the run go on; ending the run also takes the cancel on the archive. Output paths
// accepted here are what OperationGet checks and reports later.
bool TZelvo7ZipArchiveOperation::onExtract(TJclCompressionArchive &archive,
                                           int index,
                                           QString &fileName)
{
    if (Aborted()) {
        archive.SetCancelCurrentOperation(true);
        return false;
    }
    TJclCompressionItem &item = *archive.Items(index);
    // Worked on in the packed names' form, so that bytes that are not UTF-8 reach the disk as
    // they are; a stream without a name (a single compressed file) keeps the library's name.
    QString inside;
    // When the folder "docs" of the archive is extracted to "/out", the entry "docs/a.txt" first
    // becomes "/out/docs/a.txt". Its start then equals fFindRootFolder, "/out/docs/", and is
    // replaced by "/out/", which gives "/out/a.txt". At the archive's top both roots are equal and
    // the path stays unchanged.
    QString output
        = NormalisedEntryPath(item.PackedName(), inside) ? fReplaceRootFolder + inside : fileName;
    // Entries chosen inside an archive folder land directly in the destination.
    if (!fFindRootFolder.isEmpty() && output.startsWith(fFindRootFolder))
        output = fReplaceRootFolder + output.mid(fFindRootFolder.size());
    // The mask names files; folders keep their names as the files' folder parts do.
    if (!item.Directory())
        output = TOperationGeneric::GenerateFilePath(output, fSpecification);
    // A folder that exists already is no conflict, as entries are simply placed in it. Without a
    // progress object no conflict is decided here and the entry goes on under its own name.
    if (!item.Directory() && sevenzipoperation::entryExists(output) && Progress()) {
        // This item exists just for the conflict check. It carries the entry's path and size, but
        // no attributes and an invalid date.
        std::unique_ptr<TZelvoFile> source = TZelvoStorageFile::CreateAs(
            *Storage(), inside, item.FileSize(), {}, QDateTime(), QString(), ftNone);
        std::unique_ptr<TZelvoFile> destination = DiskFileFromPath(SevenzipDisplayName(output));
        TZelvoOperationResult result = orSuccess;
        bool mustRename = false;
        // A false answer is not yet a refusal: unless it is an abort, DecideByMark has the last
        // word and may let the entry through, as it is or under another name.
        if (!CheckDestination(
                fSourceFolder, nullptr, source.get(), destination.get(), result, mustRename)) {
            if (result == orAborted || Aborted()) {
                archive.SetCancelCurrentOperation(true);
                return false;
            }
            if (!TOperationGeneric::DecideByMark(source.get(), result, NonStop(), mustRename))
                return false;
        }
        if (mustRename) {
            // A numbered name can be taken as well, so names are tried against the disk until one
            // is free.
            while (sevenzipoperation::entryExists(output))
                output = NextNumberedName(output);
            // The decision named the taken name; the log names the one written.
            Progress()->SafeLog(SevenzipDisplayName(output), pltRename);
        }
    }
    // Below the destination the library opens each folder on the way without following a link
    // (one already in the destination must not take the entry elsewhere); a mask may name
    // another folder, which is the user's own choice.
    if (output.startsWith(fReplaceRootFolder))
        item.SetExtractName(output.mid(fReplaceRootFolder.size()));
    // The library and the progress get the readable form, while output keeps the form that leads
    // back to the exact bytes on the disk.
    fileName = SevenzipDisplayName(output);
    DoProgress(fileName, -1, 0, {poStartFile2});
    // The key is the entry's index in the archive, by which OperationGet finds the item again and
    // asks whether it was written.
    fOutputs.insert(index, output);
    return true;
}

// Extracts the items of sourceFolder, or the whole archive when it is null. Success means that the
// run raised no error and that each file accepted by onExtract is on the disk; entries the user
// chose to skip do not spoil it.
TZelvoOperationResult TZelvo7ZipArchiveOperation::OperationGet(TZelvoFolder *sourceFolder,
                                                               const QString &destination,
                                                               const QString &specification)
{
    TZelvoOperationResult result = orSuccess;
    const QString path = Storage()->Path();
    QString error;
    // Opened without a callback for each item, so the reader keeps its items; the selection below
    // and onExtract both work on them.
    std::unique_ptr<TJclCompressionArchive> archive = OpenArchiveReader(
        TZelvoArchiveFormatChoice::Of(path), error, nullptr, ~0u, [this](QString &password) {
            return askPassword(password);
        });
    auto *reader = dynamic_cast<TJclDecompressArchive *>(archive.get());
    // A tar without entries has nothing to extract, so the missing reader is no error here.
    if (!reader && TZelvo7ZipArchive::IsEmptyTar(path))
        return orSuccess;
    if (!reader) {
        if (Progress())
            Progress()->SafeShowMessage(
                QStringLiteral("Cannot open archive %1").arg(QFileInfo(path).fileName())
                    + (error.isEmpty() ? QString() : u'\n' + error),
                TMsgDlgType::mtError);
        return orError;
    }
    // OpenArchiveReader takes its own password callback off before it returns. An archive whose
    // list is readable may still hold encrypted entries, and those ask during extraction.
    hookPassword(*reader);
    fOutputs.clear();
    // Read by the callbacks while the extraction runs, so these fields have to be complete before
    // it starts.
    fSpecification = specification;
    fReplaceRootFolder = sevenzipoperation::withSlash(destination);
    reader->SetOnExtract(
        [this](
            TJclCompressionArchive &source, int index, QString &fileName, TJclStream *&, bool &) {
            return onExtract(source, index, fileName);
        });
    hookProgress(*reader);
    try {
        if (sourceFolder) {
            fSourceFolder = sourceFolder;
            const QString folder = InsidePath(sourceFolder->Folder());
            fFindRootFolder
                = folder.isEmpty() ? fReplaceRootFolder : fReplaceRootFolder + folder + u'/';
            // Files and folders are kept apart because a chosen folder also stands for everything
            // below it, while a file stands for itself.
            QSet<QString> files;
            QSet<QString> folders;
            for (int i = 0; i < sourceFolder->Count(); ++i) {
                const TZelvoFile *item = sourceFolder->GetFiles(i);
                (item->IsFolder() ? folders : files).insert(item->GetVirtualPath());
            }
            // Every item of the top chosen: the whole archive, whose entries that would land
            // outside the destination are named as not written.
            bool whole = folder.isEmpty();
            // Collected first and named just when the whole archive turns out to be chosen. The
            // listing leaves such names out, so someone who picked a few entries did not ask for
            // them.
            QStringList refused;
            for (int i = 0; i < reader->ItemCount(); ++i) {
                TJclCompressionItem &item = *reader->Items(i);
                QString inside;
                if (!NormalisedEntryPath(item.PackedName(), inside)) {
                    refused.append(item.PackedName());
                    continue;
                }
                // If "a.txt" and "docs" are chosen, "docs/x/y.txt" has the top "docs" and agrees
                // with a whole choice; a single entry "b.txt" ends it.
                const QString top = inside.section(u'/', 0, 0);
                whole = whole && (files.contains(top) || folders.contains(top));
            }
            if (whole) {
                for (const QString &name : std::as_const(refused)) {
                    log(QStringLiteral("The entry \"%1\" names a folder above the destination "
                                       "and was not written")
                            .arg(SevenzipDisplayName(name)));
                    result = orError;
                }
            }
            for (int i = 0; i < reader->ItemCount(); ++i) {
                TJclCompressionItem &item = *reader->Items(i);
                QString inside;
                if (!NormalisedEntryPath(item.PackedName(), inside))
                    continue;
                bool chosen = files.remove(inside); // the first entry of a path
                // Climbs from the entry to the top: "docs/sub/x.txt" is looked up as itself, then
                // as "docs/sub", then as "docs". Starting with the entry itself also selects a
                // chosen folder's own entry.
                for (QString above = inside; !chosen && !above.isEmpty();
                     above = sevenzipoperation::parentOf(above))
                    chosen = folders.contains(above);
                item.SetSelected(chosen);
            }
            reader->ExtractSelected(destination, true);
        } else {
            // With equal roots onExtract keeps the folders of the archive as they are.
            fFindRootFolder = fReplaceRootFolder;
            reader->ExtractAll(destination, true);
        }
    } catch (const std::exception &e) {
        // Entries refused one by one leave the rest of the run written.
        const auto *refused = dynamic_cast<const EJclEntriesNotWritten *>(&e);
        // Fatal when a chosen set of items failed as a whole. Entries refused one by one, and
        // failures while extracting everything, count as plain errors.
        result = fail(
            reader, e, sourceFolder && !(refused && refused->Refusals()) ? orFatal : orError);
    }
    // A run can also end by an abort without an exception.
    if (result == orSuccess && Aborted())
        result = orAborted;
    // Reported once written: an entry that failed leaves nothing behind.
    for (auto it = fOutputs.cbegin(); it != fOutputs.cend(); ++it) {
        // Entries that were skipped are not in fOutputs and so do not count as failures. A folder
        // that could not be confirmed is left unreported, but does not turn the result into an
        // error.
        const TJclCompressionItem &item = *reader->Items(it.key());
        if (item.OperationSuccess() == osOK && sevenzipoperation::entryExists(it.value()))
            sevenzipoperation::reportDisk(SevenzipDisplayName(it.value()), utAdded);
        else if (!item.Directory() && result == orSuccess)
            result = orError;
    }
    fSourceFolder = nullptr;
    // The loop above still reads the reader's items, so the reader can go no earlier than this.
    archive.reset();
    sevenzipoperation::reportDisk(destination, utChanged);
    sevenzipoperation::reportDisk(destination, utRefresh);
    return result;
}

// True when the archive must stay as it is; the reason is then stored and logged, and result is an
// error. Callers ask before they open anything for writing.
bool TZelvo7ZipArchiveOperation::refuseChange(const TZelvoArchiveFormatChoice &choice,
                                              TZelvoOperationResult &result)
{
    QString reason;
    if (choice.VolumeSet)
        reason = QStringLiteral("The volume set %1 cannot be changed");
    else if (Archive()->IsLocalCopy())
        reason = QStringLiteral("%1 is a copy of an archive inside another one and cannot be "
                                "changed");
    if (reason.isEmpty())
        return false;
    const QString message = reason.arg(Storage()->Path());
    Storage()->SetErrorMessage(message);
    log(message);
    result = orError;
    return true;
}

std::unique_ptr<TJclCompressionArchive>
TZelvo7ZipArchiveOperation::openUpdater(const TZelvoArchiveFormatChoice &choice,
                                        TZelvoOperationResult &result)
{
    // The format name picks the classes and the open name is the file itself. They differ for a
    // file with a zip head under another extension: "x.dat" is opened as it is, but looked up as
    // "x.dat.zip".
    const TJclCompressionArchiveClassArray classes
        = GetArchiveFormats().FindUpdateFormats(choice.FormatName);
    QString failure;
    for (const TJclCompressionArchiveClass *archiveClass : classes) {
        // Declared outside the try block, so that the handler can still read the error texts the
        // archive object kept.
        std::unique_ptr<TJclCompressionArchive> archive;
        try {
            archive = archiveClass->CreateFromFile(choice.OpenName, 0, false);
            auto *updater = dynamic_cast<TJclUpdateArchive *>(archive.get());
            if (!updater)
                continue;
            updater->SetPassword(QString());
            // The hooks come before the listing, because an encrypted list of entries asks for its
            // password there.
            hookVolume(*updater);
            hookProgress(*updater);
            hookPassword(*updater);
            updater->ListFiles();
            return archive;
        } catch (const std::exception &e) {
            // The next class is tried all the same; if none succeeds, the last failure is the one
            // reported.
            failure = errorText(archive.get(), e);
        }
    }
    const QString message
        = failure.isEmpty()
              ? QString::fromLatin1(sevenzipoperation::kNoDriver).arg(Storage()->Path())
              : failure;
    Storage()->SetErrorMessage(message);
    log(message);
    // Fatal when an updater was tried and failed with a reason, a plain error when no class
    // offered one.
    result = failure.isEmpty() ? orError : orFatal;
    return nullptr;
}

// Adds the items of sourceFolder below destination, changing the archive if its file exists and
// creating it otherwise. Folders go in first, then files, and one Compress writes them all. The
// caller's sourceFolder loses its folder items on the way, and skipped files are marked in it.
// With silent set, existing entries are replaced without a question.
TZelvoOperationResult TZelvo7ZipArchiveOperation::OperationPut(TZelvoFolder *sourceFolder,
                                                               const QString &destination,
                                                               const QString &specification,
                                                               bool silent)
{
    fSourceFolder = nullptr;
    TZelvoOperationResult result = orSuccess;
    const QString path = Storage()->Path();
    const TZelvoArchiveFormatChoice choice = TZelvoArchiveFormatChoice::Of(path);
    if (refuseChange(choice, result))
        return result;
    std::unique_ptr<TJclCompressionArchive> archive;
    if (QFileInfo(path).isFile()) {
        archive = openUpdater(choice, result);
        if (!archive)
            return result;
    } else {
        // The first class that yields a compressor is taken. One that fails is logged and the next
        // gets its turn.
        for (const TJclCompressionArchiveClass *archiveClass :
             GetArchiveFormats().FindCompressFormats(choice.FormatName)) {
            try {
                archive = archiveClass->CreateFromFile(path, 0, false);
                if (dynamic_cast<TJclCompressArchive *>(archive.get()))
                    break;
                archive.reset();
            } catch (const std::exception &e) {
                log(QString::fromUtf8(e.what()));
                archive.reset();
            }
        }
        if (!archive) {
            log(QString::fromLatin1(sevenzipoperation::kNoDriver).arg(path));
            return orError;
        }
        // openUpdater has hooked an existing archive already. A new one needs no password
        // question, as its password comes from the options below.
        hookVolume(*archive);
        hookProgress(*archive);
    }
    auto *writer = static_cast<TJclCompressArchive *>(archive.get());
    // Null for a new archive, which has no entries to remove.
    auto *updater = dynamic_cast<TJclUpdateArchive *>(writer);

    // The chosen level is mapped onto the range of the format: with 0 to 9, no compression gives
    // 0, best speed 1 and best compression 9. Other choices keep the archive object's own level,
    // and formats without levels are passed over.
    if (auto *level = dynamic_cast<IJclArchiveCompressionLevel *>(writer)) {
        switch (ArchiveOptions().CompressionLevel()) {
        case clNoCompression:
            level->SetCompressionLevel(level->GetCompressionLevelMin());
            break;
        case clBestSpeed:
            level->SetCompressionLevel(level->GetCompressionLevelMin() + 1);
            break;
        case clBestCompression:
            level->SetCompressionLevel(level->GetCompressionLevelMax());
            break;
        default:
            break;
        }
    }
    writer->SetPassword(ArchiveOptions().Password());
    fSourceFolder = sourceFolder;
    const QString prefix = sevenzipoperation::withSlash(destination);
    QSet<QString> added;
    // Names added in this run are remembered separately, because the storage's listing does not
    // know them yet.
    const auto taken = [&](const QString &name) {
        return added.contains(name) || Storage()->FindFileExists(name);
    };
    // Every folder gets its own entry, as 7z adds them: an empty one would be lost otherwise;
    // one the archive holds already stays as it is.
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        TZelvoFile *item = sourceFolder->GetFiles(i);
        // Names and sources of folders are taken from their disk paths, so folders that are not in
        // the file system are passed over.
        if (!item->IsFolder() || !item->IsFileSystem())
            continue;
        const QString packedName = prefix + sevenzipoperation::packedRelative(*sourceFolder, i);
        if (taken(packedName))
            continue;
        try {
            writer->AddDirectory(packedName, sevenzipoperation::packedSource(*item));
            added.insert(packedName);
        } catch (const std::exception &e) {
            result = fail(writer, e, orError);
            break;
        }
    }
    // Files come in one by one; the folders are in.
    sourceFolder->RemoveFolders();
    // A folder that could not be added ends the operation before any file is added and before
    // anything is compressed.
    bool ended = result != orSuccess;
    for (int i = 0; i < sourceFolder->Count() && !ended; ++i) {
        if (Aborted()) {
            result = orAborted;
            ended = true;
            break;
        }
        TZelvoFile *item = sourceFolder->GetFiles(i);
        // An item outside the file system has no disk bytes to take its name from, so the text of
        // its relative path is used.
        const QString relative = item->IsFileSystem()
                                     ? sevenzipoperation::packedRelative(*sourceFolder, i)
                                     : sourceFolder->GetRelativePath(i);
        QString packedName = specification.isEmpty()
                                 ? prefix + relative
                                 : TOperationGeneric::CombineRelativeFileSpecifications(
                                     prefix + specification, relative);
        std::unique_ptr<TZelvoFile> existing = Storage()->FindFile(packedName);
        // The old entry is taken out before the new one is added; otherwise the archive would hold
        // two entries with one path.
        if (existing && silent) {
            // A local copy put back replaces its item without a question.
            if (updater)
                updater->RemoveItem(packedName);
        } else if (existing) {
            TZelvoOperationResult answer = orSuccess;
            // The answer and the action are both needed: a fatal or aborted answer ends the whole
            // operation, an error or a skip passes over this file, a rename looks for a free name,
            // and anything else replaces the entry.
            const TConfirmationAction action = PreCheckDestination(sourceFolder,
                                                                   nullptr,
                                                                   item,
                                                                   existing.get(),
                                                                   otCopy,
                                                                   false,
                                                                   false,
                                                                   NonStopError(),
                                                                   NonStopConflict(),
                                                                   answer);
            if (answer == orFatal || answer == orAborted) {
                result = answer;
                ended = true;
                break;
            }
            if (answer == orError || action == caNoAction || action == caSkip) {
                item->SetConfirmation(caSkip);
                continue;
            }
            if (action == caRename) {
                // Checked against the names added in this run too, so that two renamed files
                // cannot end up with the same one.
                while (taken(packedName))
                    packedName = NextNumberedName(packedName);
            } else if (updater) {
                updater->RemoveItem(packedName);
            }
        }
        try {
            writer->AddFile(packedName,
                            item->IsFileSystem() ? sevenzipoperation::packedSource(*item)
                                                 : item->GetFileSystemPath());
            added.insert(packedName);
        } catch (const std::exception &e) {
            result = fail(writer, e, orError);
            ended = true;
        }
    }
    // Compress is what writes the archive. It is not reached after an abort or a failed add.
    if (!ended) {
        try {
            writer->Compress();
        } catch (const std::exception &e) {
            result = fail(writer, e, orError);
        }
    }
    // Done after a failure as well, since an error in Compress does not tell how far the archive
    // got. The archive object is then released before the change is reported.
    Archive()->MarkUnlisted();
    archive.reset();
    // At the top the archive file itself is reported; for a folder inside the archive, an item
    // made for that folder is refreshed instead.
    if (destination.isEmpty()) {
        reportStorageChanged();
    } else {
        sevenzipoperation::report(TZelvoStorageFile::CreateAs(*Storage(),
                                                              destination,
                                                              0,
                                                              {waFolder},
                                                              QDateTime::currentDateTimeUtc(),
                                                              QString(),
                                                              ftNone),
                                  utRefresh,
                                  100);
    }
    fSourceFolder = nullptr;
    return result;
}

// Deletes the items of sourceFolder when newName is empty and renames them otherwise. Both match
// entries in the same way: a file by its own path, a folder by its path and everything below it.
// sourceFolder must not be null.
TZelvoOperationResult TZelvo7ZipArchiveOperation::changeEntries(TZelvoFolder *sourceFolder,
                                                                const QString &newName)
{
    TZelvoOperationResult result = orSuccess;
    const TZelvoArchiveFormatChoice choice = TZelvoArchiveFormatChoice::Of(Storage()->Path());
    if (refuseChange(choice, result))
        return result;
    std::unique_ptr<TJclCompressionArchive> archive = openUpdater(choice, result);
    if (!archive)
        return result;
    auto *updater = static_cast<TJclUpdateArchive *>(archive.get());
    fSourceFolder = sourceFolder;
    QSet<QString> files;
    QHash<QString, QString> folders; // chosen folder to its new path (when renamed)
    for (int i = 0; i < sourceFolder->Count(); ++i) {
        const TZelvoFile *item = sourceFolder->GetFiles(i);
        const QString inside = item->GetVirtualPath();
        if (item->IsFolder())
            folders.insert(inside,
                           newName.isEmpty() ? QString()
                                             : TOperationGeneric::CombineRelativeFileSpecifications(
                                                 newName, inside));
        else
            files.insert(inside);
    }
    // The chosen folder an entry lies in (or is), or nothing.
    const auto chosenFolder = [&](const QString &inside) {
        // The nearest chosen folder wins. An entry is found through its path alone, so a folder
        // without an entry of its own still covers what lies in it.
        for (QString above = inside; !above.isEmpty(); above = sevenzipoperation::parentOf(above)) {
            if (folders.contains(above))
                return above;
        }
        return QString();
    };
    int changed = 0;
    try {
        // Names are kept instead of indexes, because the deletions in the loop shift the items
        // behind them.
        QStringList folderNames;
        for (int i = updater->ItemCount() - 1; i >= 0; --i) {
            TJclCompressionItem &item = *updater->Items(i);
            QString inside;
            if (!NormalisedEntryPath(item.PackedName(), inside))
                continue;
            const QString folder = chosenFolder(inside);
            if (folder.isEmpty() && !files.contains(inside))
                continue;
            ++changed;
            if (!newName.isEmpty()) {
                // With the folder "docs" renamed to "texts", "docs/a.txt" becomes "texts" plus
                // what follows the first four characters, "/a.txt". The folder's own entry has
                // nothing left to append and becomes "texts".
                const QString renamed
                    = folder.isEmpty()
                          ? TOperationGeneric::CombineRelativeFileSpecifications(newName, inside)
                          : folders.value(folder) + inside.mid(folder.size());
                item.SetPackedName(renamed);
            } else if (item.Directory()) {
                folderNames.append(item.PackedName());
            } else {
                // Files first, from the back: removing one moves nothing before it.
                updater->DeleteItem(i);
            }
        }
        // Folder entries last: deleting one also takes what is left below it, so each is
        // looked up again by its name.
        for (const QString &name : std::as_const(folderNames))
            updater->RemoveItem(name);
        // When no entry matched, the archive is not rewritten and the operation reports an error.
        if (changed == 0) {
            result = orError;
        } else {
            updater->Compress();
        }
    } catch (const std::exception &e) {
        result = fail(updater, e, orFatal);
    }
    archive.reset();
    fSourceFolder = nullptr;
    // The listing is given up even after a failure, and the archive object is closed by then.
    Archive()->MarkUnlisted();
    reportStorageChanged();
    return result;
}

TZelvoOperationResult TZelvo7ZipArchiveOperation::OperationDelete(TZelvoFolder *sourceFolder)
{
    return changeEntries(sourceFolder, QString());
}

TZelvoOperationResult TZelvo7ZipArchiveOperation::OperationRename(TZelvoFolder *sourceFolder,
                                                                  const QString &newName)
{
    // Has to be refused here: changeEntries takes an empty name as the order to delete.
    if (newName.isEmpty())
        return orError;
    return changeEntries(sourceFolder, newName);
}
