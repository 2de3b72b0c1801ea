/*
 * Reads archives through 7-Zip: opens them from one file or a set of volumes, lists their entries
 * as items and extracts chosen ones. ListFiles and extract both go through openArchive, which
 * opens the handler once and keeps it. From then on 7-Zip drives the work by calling back: the
 * open callback supplies further volumes and the password, the extract callback supplies an output
 * per entry and records its result in the item. Errors thrown inside callbacks become result
 * codes, with their text kept in the archive's LastErrors. The last part builds the table of
 * reader formats, extended by what the loaded library offers.
 */
#include "archives/library/tjclsevenzipdecompressarchive.h"

#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclsevenzipstreams.h"
#include "platform/rawfiles.h"

#include <QHash>

#include <algorithm>
#include <cstring>

namespace Archives {

using namespace Sevenzip;

namespace {

// How far into the file 7-Zip may look for the start of the archive, so that one with other data
// in front of it, such as a self-extracting program, is still found. Open takes its address, not
// its value.
constexpr std::uint64_t kMaxSignatureStart = 4194304; // 4 MiB

// Runs a callback body; an error of ours is also put into the archive's LastErrors, so that the
// message the user sees says what went wrong, not only 7-Zip's result code.
template<typename Body>
HRESULT CallbackCall(TJclCompressionArchive *archive, Body &&body) noexcept
{
    // The cancel is caught first because it also derives from std::exception; the next handler
    // would list it as an error.
    try {
        return body();
    } catch (const EJclCompressionCancelled &) {
        return E_ABORT;
    } catch (const std::exception &e) {
        // Adding the text can itself throw, for example when memory runs out. The function is
        // noexcept, so an exception leaving it would end the program; the text is given up instead
        // and the result code still goes out.
        try {
            archive->AddLastError(QString::fromUtf8(e.what()));
        } catch (...) {
        }
        // The inner try block is finished here, so the exception being handled is again the one
        // from body, and its code is the one returned.
        return SafecallResultOfCurrentException();
    } catch (...) {
        return SafecallResultOfCurrentException();
    }
}

TJclCompressionOperationSuccess SuccessOf(std::int32_t result)
{
    // The numbers are 7-Zip's operation results. Several kinds of damage fold into osDataError; a
    // number without a case, such as 7, becomes osUnknownError.
    switch (result) {
    case 0:
        return osOK;
    case 1:
        return osUnsupportedMethod;
    case 2:
        return osDataError;
    case 3:
        return osCRCError;
    case 4: // unavailable data
    case 5: // unexpected end
    case 6: // data after the end
    case 8: // headers error
        return osDataError;
    case 9:
        return osWrongPassword;
    default:
        return osUnknownError;
    }
}

} // namespace

QString SevenzipDefaultItemName(const QString &archiveName,
                                const QString &extensions,
                                const QString &subExtensions)
{
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and takes the whole name.
    const QString name = archiveName.mid(archiveName.lastIndexOf(u'/') + 1);
    if (name.isEmpty())
        return name;
    // ".tgz=.tar": the inner archive keeps its own extension.
    const auto addedTo = [&](const QString &extension) {
        for (const QString &pair : subExtensions.split(u';', Qt::SkipEmptyParts)) {
            const qsizetype equals = pair.indexOf(u'=');
            if (equals > 0 && pair.left(equals).compare(extension, Qt::CaseInsensitive) == 0)
                return pair.mid(equals + 1);
        }
        return QString();
    };
    // The first mask that fits decides. With the gzip masks "a.TGZ" matches "*.tgz", loses four
    // characters and gains ".tar", giving "a.tar", while "b.gz" becomes just "b".
    for (const QString &mask : extensions.split(u';', Qt::SkipEmptyParts)) {
        // A bare "*." names no extension and is passed over.
        if (!mask.startsWith(QLatin1String("*.")) || mask.size() < 3)
            continue;
        const QString extension = mask.mid(1);
        // The name must be longer than the extension, or a file called just ".gz" would end up
        // with an empty name.
        if (name.size() > extension.size() && name.endsWith(extension, Qt::CaseInsensitive))
            return name.chopped(extension.size()) + addedTo(extension);
    }
    // No mask fitted: "data.bin" becomes "data". A dot in first place does not count as the start
    // of an extension, so ".data" and "data" both get a tilde, which keeps the entry's name
    // different from the archive's.
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        return name.left(dot);
    return name + u'~';
}

// ---- open callback ----

TJclSevenzipOpenCallback::TJclSevenzipOpenCallback(TJclCompressionArchive *archive)
    : fArchive(archive)
{}

// Each interface is a base of its own with its own address inside the object, so the pointer is
// cast to the exact one before it turns into void. IUnknown is answered with one fixed base, since
// COM expects the same pointer for it at each query.
void *TJclSevenzipOpenCallback::queryInterface(const GUID &iid)
{
    if (iid == IID_IUnknown || iid == IID_IArchiveOpenCallback)
        return static_cast<IArchiveOpenCallback *>(this);
    if (iid == IID_IArchiveOpenVolumeCallback)
        return static_cast<IArchiveOpenVolumeCallback *>(this);
    if (iid == IID_ICryptoGetTextPassword)
        return static_cast<ICryptoGetTextPassword *>(this);
    return nullptr;
}

HRESULT TJclSevenzipOpenCallback::GetProperty(PROPID propID, PROPVARIANT *value) noexcept
{
    return CallbackCall(fArchive, [&] {
        *value = PROPVARIANT();
        // Gives the name of the first volume without its folder. A format with several volumes can
        // derive the names of the others from it and ask for them through GetStream. Any other
        // property stays empty.
        if (propID == kpidName && fArchive->VolumeCount() > 0) {
            const QString path = fArchive->Volumes(0)->FileName();
            const QString name = path.mid(path.lastIndexOf(u'/') + 1);
            if (!name.isEmpty()) {
                value->vt = VT_BSTR;
                // The string passes to 7-Zip, which frees it, so it has to come from the matching
                // allocator.
                value->bstrVal = SevenzipAllocString(name);
            }
        }
        return S_OK;
    });
}

HRESULT TJclSevenzipOpenCallback::GetStream(const wchar_t *name, IInStream **inStream) noexcept
{
    return CallbackCall(fArchive, [&] {
        *inStream = nullptr;
        // Only a plain name in the folder of the first volume is looked up; a slash, "." or ".."
        // would lead elsewhere. S_FALSE tells 7-Zip that there is no such volume, without making
        // it an error of the callback.
        const QString wanted = SevenzipStringText(name);
        if (fArchive->VolumeCount() == 0 || wanted.isEmpty() || wanted.contains(u'/')
            || wanted == u"." || wanted == u"..")
            return S_FALSE;
        const QString first = fArchive->Volumes(0)->FileName();
        const qsizetype slash = first.lastIndexOf(u'/');
        // With "/data/a.part1.rar" as first volume, "a.part2.rar" leads to "/data/a.part2.rar". A
        // first volume without a folder leaves the name relative.
        const QString path = slash < 0 ? wanted : first.left(slash + 1) + wanted;
        // The reason goes no further: a volume that cannot be opened is answered like one that
        // does not exist.
        QString error;
        std::unique_ptr<TJclStream> file
            = OpenArchiveFileStream(path, TJclStreamAccess::saReadOnly, error);
        if (!file)
            return S_FALSE;
        auto *stream = new TJclSevenzipInStream(file.release(), true);
        // A new object starts with a count of zero. This adds the one reference that 7-Zip
        // receives and later releases.
        stream->AddRef();
        *inStream = stream;
        return S_OK;
    });
}

HRESULT TJclSevenzipOpenCallback::SetTotal(const std::uint64_t *files,
                                           const std::uint64_t *) noexcept
{
    // While opening, progress counts files; the byte total is ignored. A null pointer means the
    // number is not known and leaves the maximum as it was.
    return CallbackCall(fArchive, [&] {
        if (files)
            fArchive->SetProgressMax(std::int64_t(*files));
        return fArchive->CancelCurrentOperation() ? E_ABORT : S_OK;
    });
}

HRESULT TJclSevenzipOpenCallback::SetCompleted(const std::uint64_t *files,
                                               const std::uint64_t *) noexcept
{
    // A false answer from ReportProgress asks to stop; E_ABORT carries that through 7-Zip back to
    // openArchive, which raises the cancel.
    return CallbackCall(fArchive, [&] {
        if (files && !fArchive->ReportProgress(std::int64_t(*files), fArchive->ProgressMax()))
            return E_ABORT;
        return S_OK;
    });
}

HRESULT TJclSevenzipOpenCallback::CryptoGetTextPassword(BSTR *password) noexcept
{
    return CallbackCall(fArchive, [&] {
        // The note lets openArchive tell a failed open caused by encryption from other failures.
        // An archive object that is not a reader gets no note.
        if (auto *reader = dynamic_cast<TJclSevenzipDecompressArchive *>(fArchive))
            reader->NoteOpenPasswordAsked();
        // A password already given is used without asking (also when opening: an archive with
        // encrypted headers asks here first).
        if (fArchive->Password().isEmpty() && !fArchive->QueryPassword())
            return S_FALSE;
        *password = SevenzipAllocString(fArchive->Password());
        return S_OK;
    });
}

// ---- extract callback ----

TJclSevenzipExtractCallback::TJclSevenzipExtractCallback(TJclCompressionArchive *archive,
                                                         std::vector<int> itemOfEntry,
                                                         QHash<int, int> redirect)
    : fArchive(archive)
    , fItemOfEntry(std::move(itemOfEntry))
    , fRedirect(std::move(redirect))
{}

// An empty map means that entries and items share their numbers. With the map {0, 2}, entry 1
// belongs to item 2 and entry 5 to none, which is -1; GetStream refuses that for an extraction and
// SetOperationResult passes over it.
int TJclSevenzipExtractCallback::itemOf(std::uint32_t entry) const
{
    if (fItemOfEntry.empty())
        return int(entry);
    return entry < fItemOfEntry.size() ? fItemOfEntry[entry] : -1;
}

void *TJclSevenzipExtractCallback::queryInterface(const GUID &iid)
{
    // IArchiveExtractCallback derives from IProgress, so one pointer serves both.
    if (iid == IID_IUnknown || iid == IID_IArchiveExtractCallback || iid == IID_IProgress)
        return static_cast<IArchiveExtractCallback *>(this);
    if (iid == IID_ICryptoGetTextPassword)
        return static_cast<ICryptoGetTextPassword *>(this);
    if (iid == IID_ICompressProgressInfo)
        return static_cast<ICompressProgressInfo *>(this);
    return nullptr;
}

HRESULT TJclSevenzipExtractCallback::SetTotal(std::uint64_t total) noexcept
{
    return CallbackCall(fArchive, [&] {
        // This total is the maximum that SetCompleted passes on with each later report.
        fArchive->SetProgressMax(std::int64_t(total));
        return fArchive->CancelCurrentOperation() ? E_ABORT : S_OK;
    });
}

HRESULT TJclSevenzipExtractCallback::SetCompleted(const std::uint64_t *completeValue) noexcept
{
    return CallbackCall(fArchive, [&] {
        // Without a value there is nothing to report, and the extraction goes on.
        if (completeValue
            && !fArchive->ReportProgress(std::int64_t(*completeValue), fArchive->ProgressMax()))
            return E_ABORT;
        return S_OK;
    });
}

HRESULT TJclSevenzipExtractCallback::SetRatioInfo(const std::uint64_t *inSize,
                                                  const std::uint64_t *outSize) noexcept
{
    return CallbackCall(fArchive, [&] {
        // A size that 7-Zip does not give is passed on as -1, since 0 is a real value.
        const bool goOn = fArchive->ReportRatio(inSize ? std::int64_t(*inSize) : -1,
                                                outSize ? std::int64_t(*outSize) : -1);
        return goOn ? S_OK : E_ABORT;
    });
}

HRESULT TJclSevenzipExtractCallback::GetStream(std::uint32_t index,
                                               ISequentialOutStream **outStream,
                                               std::int32_t askExtractMode) noexcept
{
    // For each entry 7-Zip calls GetStream, then PrepareOperation, then SetOperationResult. The
    // item is settled here and remembered for the last call, which carries no index.
    return CallbackCall(fArchive, [&] {
        *outStream = nullptr;
        // The output is made now, not at the first write: an empty entry is written too, and
        // a file that cannot be created fails this entry alone.
        const auto giveStream = [&](int itemIndex, TJclCompressionItem *item) {
            // Without an output the entry is marked as refused and failed here. S_OK with no
            // stream makes 7-Zip go on with the next entry.
            if (!item->Stream()) {
                item->SetExtractionRefused(true);
                item->SetOperationSuccess(osUnknownError);
                return S_OK;
            }
            auto *stream = new TJclSevenzipOutStream(fArchive, itemIndex);
            stream->AddRef();
            *outStream = stream;
            return S_OK;
        };
        const int entryItem = itemOf(index);
        // In a pass for hard links the data of one entry goes to another item: with the redirect 3
        // to 7, entry 3 is decoded again and written as item 7. An entry without a redirect keeps
        // its own item.
        const int itemIndex = fRedirect.value(entryItem, entryItem);
        // Set before the mode is looked at, because 7-Zip reports a result for tested and skipped
        // entries too; otherwise that result would land on the item before.
        fLastStream = itemIndex;
        if (itemIndex != entryItem && askExtractMode == kExtractModeExtract) {
            // Prepared in the pass before: its output waits for this entry's data.
            fArchive->SetCurrentItemIndex(itemIndex);
            return giveStream(itemIndex, fArchive->Items(itemIndex));
        }
        // No output is needed: 7-Zip decodes and checks the data itself, or merely passes through
        // it to reach a later entry.
        if (askExtractMode == kExtractModeTest || askExtractMode == kExtractModeSkip)
            return S_OK;
        if (askExtractMode != kExtractModeExtract)
            throw std::logic_error("7-Zip asked for an unknown extract mode");
        // Also catches the -1 of an entry that has no item, before it is used as an index.
        if (itemIndex < 0 || itemIndex >= fArchive->ItemCount())
            throw EJclCompressionError(
                QStringLiteral("Entry %1 was not listed before the extraction").arg(index));
        fArchive->SetCurrentItemIndex(itemIndex);
        TJclCompressionItem *item = fArchive->Items(itemIndex);
        // A refused or vetoed entry gets no stream but S_OK: 7-Zip ends the whole extraction
        // at any other answer, and the other entries go on.
        if (!item->PrepareExtraction(itemIndex)) {
            // A refusal counts as a failure of this entry. A veto by the caller is no failure, so
            // the item's result stays as it was.
            if (item->ExtractionRefused())
                item->SetOperationSuccess(osUnknownError);
            return S_OK;
        }
        if (item->Directory())
            return S_OK; // its folder was made by PrepareExtraction
        return giveStream(itemIndex, item);
    });
}

HRESULT TJclSevenzipExtractCallback::PrepareOperation(std::int32_t) noexcept
{
    // GetStream has already prepared the output, so nothing is left to do.
    return S_OK;
}

HRESULT TJclSevenzipExtractCallback::SetOperationResult(std::int32_t result) noexcept
{
    return CallbackCall(fArchive, [&] {
        // The range check covers a result that belongs to no listed item.
        const int index = fLastStream;
        if (index < 0 || index >= fArchive->ItemCount())
            return S_OK;
        TJclCompressionItem *item = fArchive->Items(index);
        // 7-Zip may report success for an entry that got no stream. The failure noted in GetStream
        // must stand, so the result is not taken over and the output is finished as incomplete.
        if (item->ExtractionRefused()) {
            fArchive->FinishItemOutput(*item, false);
            return S_OK;
        }
        item->SetOperationSuccess(SuccessOf(result));
        // Only result 0 finishes the output as complete; any other one marks the data as not to be
        // relied on.
        fArchive->FinishItemOutput(*item, result == 0);
        return S_OK;
    });
}

HRESULT TJclSevenzipExtractCallback::CryptoGetTextPassword(BSTR *password) noexcept
{
    return CallbackCall(fArchive, [&] {
        // A true answer from QueryPassword means that the password can now be read from the
        // archive. A refusal gives S_FALSE and no string.
        if (fArchive->Password().isEmpty() && !fArchive->QueryPassword())
            return S_FALSE;
        *password = SevenzipAllocString(fArchive->Password());
        return S_OK;
    });
}

// ---- items ----

std::unique_ptr<TJclStream> TJclSevenzipDecompressItem::GetNestedArchiveStream()
{
    // A handler that can hand out an entry's data directly saves unpacking it; all other cases
    // take the way of the base class.
    auto *archive = dynamic_cast<TJclSevenzipDecompressArchive *>(Archive());
    if (!archive || !archive->SupportsNestedArchive())
        return TJclDecompressItem::GetNestedArchiveStream();
    TSevenzipPtr<ISequentialInStream> sequential;
    // A handler may answer S_OK and still give no stream, for instance for an entry that it stores
    // compressed, hence the separate check for null.
    CheckSevenzipResult(archive->InArchiveGetStream()->GetStream(PackedIndex(), sequential.put()));
    if (!sequential)
        throw EJclCompressionError(QStringLiteral("Nested archive is not supported"));
    // An archive inside an entry needs seeking, which the sequential interface lacks, so the same
    // object is asked for IInStream.
    TSevenzipPtr<IInStream> stream;
    CheckSevenzipResult(
        sequential->QueryInterface(IID_IInStream, reinterpret_cast<void **>(stream.put())));
    if (!stream)
        throw EJclCompressionError(QStringLiteral("Nested archive is not supported"));
    return std::make_unique<TJclSevenzipNestedInStream>(stream.get());
}

// ---- archive ----

TJclSevenzipDecompressArchive::~TJclSevenzipDecompressArchive()
{
    // 7-Zip's objects go before the items and volumes whose streams they may still hold.
    fInArchiveGetStream.reset();
    // Close belongs only to an Open that succeeded; a handler that was created but never opened is
    // just released.
    if (fInArchive && fOpened)
        fInArchive->Close();
    fInArchive.reset();
}

std::unique_ptr<TJclCompressionItem> TJclSevenzipDecompressArchive::CreateItem()
{
    return std::make_unique<TJclSevenzipDecompressItem>(this);
}

IInArchive *TJclSevenzipDecompressArchive::InArchive()
{
    // The handler is created at its first use and then kept, so opening, listing and extracting
    // all work on the same object.
    if (!fInArchive) {
        if (!LoadSevenzipLibrary())
            throw EJclCompressionError(QStringLiteral("Sevenzip: Failed to load 7z.dll"));
        const GUID classId = ArchiveClass().ArchiveCLSID;
        const HRESULT result = SevenzipLibrary().CreateObject(
            &classId, &IID_IInArchive, reinterpret_cast<void **>(fInArchive.put()));
        if (result != S_OK || !fInArchive)
            throw EJclCompressionError(
                QStringLiteral("Sevenzip: Failed to get in archive interface for class %1")
                    .arg(GuidText(classId)));
        // A new handler has no extraction going on, so the index of the entry being extracted
        // starts at none.
        fExtraction.ExtractingAllIndex = -1;
    }
    return fInArchive.get();
}

IInArchiveGetStream *TJclSevenzipDecompressArchive::InArchiveGetStream()
{
    // Fails with an exception when the format lacks the interface; GetSupportsNestedArchive is the
    // way to ask without one.
    if (!fInArchiveGetStream)
        CheckSevenzipResult(InArchive()->QueryInterface(
            IID_IInArchiveGetStream, reinterpret_cast<void **>(fInArchiveGetStream.put())));
    return fInArchiveGetStream.get();
}

bool TJclSevenzipDecompressArchive::GetSupportsNestedArchive()
{
    if (fInArchiveGetStream)
        return true;
    // A refusal leaves the pointer null, which looks the same as not having asked. The flag keeps
    // the two apart, so the handler is asked once. The result code can be ignored because the
    // pointer holds the answer.
    if (!fGetStreamAsked) {
        fGetStreamAsked = true;
        InArchive()->QueryInterface(IID_IInArchiveGetStream,
                                    reinterpret_cast<void **>(fInArchiveGetStream.put()));
    }
    return bool(fInArchiveGetStream);
}

void TJclSevenzipDecompressArchive::openArchive()
{
    // Every user of the open archive calls this first; after one success further calls do nothing.
    if (fOpened)
        return;
    TSevenzipPtr<IInStream> input;
    // A name mask, a size limit or a second volume marks a set, which is read as one continuous
    // stream. Otherwise the first volume is read directly.
    if (!VolumeFileNameMask().isEmpty() || VolumeMaxSize() != 0 || VolumeCount() > 1) {
        auto *split
            = new TJclDynamicSplitStream([this](int index) { return NeedVolumeStream(index); },
                                         [this](int index) { return NeedVolumeMaxSize(index); });
        input = TSevenzipPtr<IInStream>(new TJclSevenzipInStream(split, true));
        // A set that ends before a later volume exists lacks a volume in its middle.
        const int found = [&] {
            // Called for its effect, not its value: finding the total size makes the stream go
            // through the volumes, and the count read afterwards tells how many were found.
            split->Size();
            return VolumeCount();
        }();
        if (!VolumeFileNameMask().isEmpty()) {
            // Example with an index offset of 1 and the volumes 1 and 3 on disk: found is 1, the
            // name for 1 + 1 + 1 = 3 exists, so the one for 1 + 1 = 2 is reported as missing. The
            // error is only noted, and opening goes on with what there is.
            const QString next
                = FormatVolumeName(VolumeFileNameMask(), found + 1 + VolumeIndexOffset());
            if (Platform::EntryExists(Platform::PathBytes(next)))
                AddLastError(
                    QStringLiteral("The volume \"%1\" is missing")
                        .arg(FormatVolumeName(VolumeFileNameMask(), found + VolumeIndexOffset())));
        }
        // Without a first volume there is nothing to hand to 7-Zip, and the message names the file
        // that was expected.
        if (found == 0)
            throw EJclCompressionError(
                QStringLiteral("Cannot open the archive \"%1\"")
                    .arg(FormatVolumeName(VolumeFileNameMask(), VolumeIndexOffset())));
    } else {
        TJclStream *volume = NeedVolumeStream(0);
        if (!volume) {
            const QString name = VolumeCount() > 0 ? Volumes(0)->FileName() : QString();
            AddLastError(QStringLiteral("Cannot open the archive \"%1\"").arg(name));
            throw EJclCompressionError(QStringLiteral("Cannot open the archive \"%1\"").arg(name));
        }
        input = TSevenzipPtr<IInStream>(new TJclSevenzipInStream(volume, false));
    }
    TSevenzipPtr<IArchiveOpenCallback> callback(new TJclSevenzipOpenCallback(this));
    QStringList names;
    QList<std::uint32_t> values;
    // Properties go to the handler before Open, because some of them, like the code page for zip
    // names, decide how the entries are read.
    OpenProperties(names, values);
    ApplySevenzipArchiveProperties(this, InArchive(), names, values);
    const HRESULT result = InArchive()->Open(input.get(), &kMaxSignatureStart, callback.get());
    // Comes from our own callbacks when the user stops, so it is raised as a cancel and not as a
    // failed open.
    if (result == E_ABORT)
        throw EJclCompressionCancelled();
    // Asked for a password while opening: the list of entries itself is encrypted.
    if (result != S_OK && fOpenPasswordAsked)
        throw EJclCompressionError(
            Password().isEmpty()
                ? QStringLiteral("The archive is encrypted: its contents are listed only with "
                                 "its password")
                : QStringLiteral("The archive is encrypted and the password is wrong"));
    CheckSevenzipResult(result);
    // Set only after success: a failed open can be tried again, and the destructor then leaves out
    // Close.
    fOpened = true;
}

void TJclSevenzipDecompressArchive::ListFiles()
{
    CheckNotDecompressing();
    // Marks the listing for its whole length and is taken back on both ways out, with or without
    // an exception.
    fExtraction.Listing = true;
    try {
        ClearItems();
        openArchive();
        std::uint32_t count = 0;
        CheckSevenzipResult(InArchive()->GetNumberOfItems(&count));
        // Two ways to list: without a handler the items are kept in the archive; with one they are
        // only shown to it. The first call, with a null item, announces the number of entries, and
        // a false answer there lists nothing.
        if (!OnListItem)
            fItems.reserve(count);
        else if (!OnListItem(nullptr, int(count)))
            count = 0;
        for (std::uint32_t index = 0; index < count; ++index) {
            std::unique_ptr<TJclCompressionItem> item = CreateItem();
            LoadSevenzipItemProperties(InArchive(), int(index), *item, fListedProperties);
            // A compressed file that keeps no name of its own (bzip2, lzma, a gzip stream made
            // from a pipe) is named after the archive, as 7z names it.
            if ((fListedProperties & PropertyBit(ipPackedName)) && item->PackedName().isEmpty()
                && VolumeCount() > 0) {
                const QString name = SevenzipDefaultItemName(
                    Volumes(0)->FileName(), ArchiveExtensions(), ArchiveSubExtensions());
                if (!name.isEmpty()) {
                    item->SetPackedName(name);
                    // The name was derived here and not edited by the user, so it must not count
                    // as a change to the item.
                    item->SetModifiedProperties(0);
                }
            }
            // An item shown to the handler is destroyed at the end of this round, so the handler
            // has to copy what it wants to keep. Its false answer ends the listing early without
            // an error.
            if (!OnListItem)
                AppendItemToList(std::move(item));
            else if (!OnListItem(item.get(), int(count)))
                break;
        }
    } catch (...) {
        fExtraction.Listing = false;
        throw;
    }
    fExtraction.Listing = false;
}

void TJclSevenzipDecompressArchive::checkExtractResult(HRESULT result)
{
    // A failure of ours (a full disk) left its reason in LastErrors: that is what happened, not
    // 7-Zip's "Unspecified error".
    if (result != S_OK && result != E_ABORT && !LastErrors().isEmpty())
        throw EJclCompressionError(QStringLiteral("The extraction stopped at the error above"));
    // A cancel passes without an exception here; extract raises it after the extraction has been
    // ended properly.
    if (result != E_ABORT)
        CheckSevenzipResult(result);
}

void TJclSevenzipDecompressArchive::extract(const std::vector<std::uint32_t> &indices)
{
    // Runs the main pass, then further passes for hard links whose target was not written. The
    // caller must have called BeginExtraction; EndExtraction runs here on success, failure and
    // cancel alike. The indices must be ascending, as 7-Zip expects, and both callers fill them
    // that way.
    HRESULT result = S_OK;
    try {
        TSevenzipPtr<IArchiveExtractCallback> callback(new TJclSevenzipExtractCallback(this));
        openArchive();
        // The 0 asks for a real extraction; 1 would only test the data.
        result = InArchive()->Extract(
            indices.data(), std::uint32_t(indices.size()), 0, callback.get());
        checkExtractResult(result);
        // Hard links to entries not written in this run: each gets a copy of its entry's data
        // in a pass of its own; further links to the same entry then link to that copy.
        QList<QPair<int, int>> awaiting = fExtraction.TakeAwaitingLinks();
        // The number of items bounds the passes, so links that keep coming back cannot hold the
        // loop forever.
        for (int pass = 0; !awaiting.isEmpty() && pass < ItemCount(); ++pass) {
            QHash<int, int> redirect;
            std::vector<std::uint32_t> targets;
            QList<int> again;
            for (const auto &[target, link] : std::as_const(awaiting)) {
                if (target < 0)
                    continue; // reported when the extraction ends
                // One entry can feed only one output per pass. If the links 7 and 9 both lead to
                // entry 3, its data is written as 7 in this pass, and 9 waits until that copy
                // exists.
                if (redirect.contains(target)) {
                    again.append(link);
                } else {
                    redirect.insert(target, link);
                    targets.push_back(std::uint32_t(target));
                }
            }
            // Only links without a usable target are left, and another pass would not change that.
            if (targets.empty())
                break;
            // The links come in their own order, but 7-Zip wants ascending indices.
            std::sort(targets.begin(), targets.end());
            // The empty map keeps entry and item numbers equal; the redirect alone sends the data
            // to the link's item.
            TSevenzipPtr<IArchiveExtractCallback> copies(
                new TJclSevenzipExtractCallback(this, {}, redirect));
            result = InArchive()->Extract(
                targets.data(), std::uint32_t(targets.size()), 0, copies.get());
            checkExtractResult(result);
            // Only now is there a copy to link to. A link that still cannot be made turns up in
            // the next list.
            for (const int link : std::as_const(again))
                fExtraction.RetryAwaitingLink(link);
            awaiting = fExtraction.TakeAwaitingLinks();
        }
    } catch (...) {
        // Ends the extraction before the exception passes on, so that the archive does not stay in
        // the extracting state.
        EndExtraction();
        throw;
    }
    EndExtraction();
    // A cancelled run must not look finished; its unfinished entry left nothing behind.
    if (result == E_ABORT)
        throw EJclCompressionCancelled();
    CheckOperationSuccess();
}

void TJclSevenzipDecompressArchive::ExtractSelected(const QString &destinationDir,
                                                    bool autoCreateSubDir)
{
    // The last argument tells whether this is an extraction of everything. It comes before the
    // indices are gathered, so that the callbacks of extract find the destination already set.
    BeginExtraction(destinationDir, autoCreateSubDir, false);
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < ItemCount(); ++i) {
        if (Items(i)->Selected())
            indices.push_back(std::uint32_t(i));
    }
    extract(indices);
}

void TJclSevenzipDecompressArchive::ExtractAll(const QString &destinationDir, bool autoCreateSubDir)
{
    BeginExtraction(destinationDir, autoCreateSubDir, true);
    std::vector<std::uint32_t> indices;
    for (int i = 0; i < ItemCount(); ++i) {
        // Overwrites an earlier selection: afterwards every item counts as selected.
        Items(i)->SetSelected(true);
        indices.push_back(std::uint32_t(i));
    }
    extract(indices);
}

// ---- the reader formats ----

namespace {

// Puts one public constructor, taking the class record, on top of the chosen base, so that the
// factories can create all readers in the same way.
template<typename Base>
class TJclSevenzipReader : public Base
{
public:
    explicit TJclSevenzipReader(const TJclCompressionArchiveClass &archiveClass)
        : Base(archiveClass)
    {}
};

// Zip names lacking the UTF-8 flag are read as UTF-8 too (7-Zip escapes bytes that are not):
// without "cp" they would arrive as Latin-1 and lose their bytes.
class TJclZipReader : public TJclSevenzipThreadedDecompressArchive
{
public:
    explicit TJclZipReader(const TJclCompressionArchiveClass &archiveClass)
        : TJclSevenzipThreadedDecompressArchive(archiveClass)
    {}

protected:
    void OpenProperties(QStringList &names, QList<std::uint32_t> &values) const override
    {
        // The two lists run in parallel, one value per name. 65001 is the code page number of
        // UTF-8.
        names << QStringLiteral("cp");
        values << 65001;
    }
};

// One built-in reader format. The extensions are masks split by semicolons, and subExtensions maps
// an archive extension to the one its content gets, as SevenzipDefaultItemName reads it. The
// format byte selects the 7-Zip class ID.
struct ReaderRow
{
    const char *className;
    const char *name;
    const char *extensions;
    const char *subExtensions;
    std::uint8_t format;
    bool multi;
    int kind; // 0 plain, 1 threads, 2 zip
};

// The order of the rows is the order in which the formats are given out. Some share a mask, such
// as "*.iso" or "*.img", so a mask alone does not identify a format; "*." stands where a format
// has no extension of its own.
const ReaderRow kReaders[] = {
    {"TJclZipDecompressArchive",
     "Zip archive",
     "*.zip;*.jar;*.ear;*.war;*.cbz;*.apk;*.wsz;*.wal;*.xpi;*.crx;*.dfsz;*.pcv;*.bsz;*.mskin;*.wmz;"
     "*.ipa;"
     "*.docx;*.xlsx;*.pptx;*.sxw;*.sxi;*.sxt;*.sxd;*.sxc;*.sxm;*.sxg;*.stw;*.sti;*.std;*.stc;*.odh;"
     "*.odd;"
     "*.odt;*.odm;*.ods;*.ots;*.odg;*.otg;*.odp;*.otp;*.odf;*.odb",
     "",
     0x01,
     true,
     2},
    {"TJclBZ2DecompressArchive",
     "BZip2 archive",
     "*.bz2;*.bzip2;*.tbz2;*.tbz",
     ".tbz2=.tar;.tbz=.tar",
     0x02,
     true,
     1},
    {"TJclRarDecompressArchive", "Rar archive", "*.rar;*.r00;*.cbr", "", 0x03, true, 0},
    {"TJclArjDecompressArchive", "Arj archive", "*.arj", "", 0x04, true, 0},
    {"TJclZDecompressArchive", "Z archive", "*.z;*.taz", ".taz=.tar", 0x05, true, 0},
    {"TJclLzhDecompressArchive", "Lzh archive", "*.lzh;*.lha", "", 0x06, true, 0},
    {"TJcl7zDecompressArchive", "7z archive", "*.7z", "", 0x07, true, 1},
    {"TJclCabDecompressArchive", "Cab archive", "*.cab;*.fwp", "", 0x08, true, 0},
    {"TJclNsisDecompressArchive", "Nsis archive", "*.nsis", "", 0x09, true, 0},
    {"TJclLzmaDecompressArchive", "Lzma archive", "*.lzma", "", 0x0A, false, 0},
    {"TJclLzma86DecompressArchive", "Lzma86 archive", "*.lzma86", "", 0x0B, false, 0},
    {"TJclPeDecompressArchive", "Pe archive", "*.exe;*.dll;*.sys;*.bpl", "", 0xDD, true, 0},
    {"TJclElfDecompressArchive", "Elf archive", "*.", "", 0xDE, true, 0},
    {"TJclMachoDecompressArchive", "Mach-O archive", "*.", "", 0xDF, true, 0},
    {"TJclUdfDecompressArchive", "Udf archive", "*.iso;*.img", "", 0xE0, true, 0},
    {"TJclXarDecompressArchive", "Xar archive", "*.xar;*.safariextz", "", 0xE1, true, 0},
    {"TJclMubDecompressArchive", "Mub archive", "*.", "", 0xE2, true, 0},
    {"TJclHfsDecompressArchive", "Hfs archive", "*.hfs", "", 0xE3, true, 0},
    {"TJclDmgDecompressArchive", "Dmg archive", "*.dmg", "", 0xE4, true, 0},
    {"TJclCompoundDecompressArchive",
     "Compound archive",
     "*.msi;*.msp;*.doc;*.xls;*.ppt",
     "",
     0xE5,
     true,
     0},
    {"TJclWimDecompressArchive", "Wim archive", "*.wim;*.swm", "", 0xE6, true, 0},
    {"TJclIsoDecompressArchive", "Iso archive", "*.iso;*.img", "", 0xE7, true, 0},
    {"TJclChmDecompressArchive",
     "Chm archive",
     "*.chm;*.chi;*.chq;*.chw;*.hxs;*.hxi;*.hxr;*.hxq;*.hxw;*.lit",
     "",
     0xE9,
     true,
     0},
    {"TJclSplitDecompressArchive", "Split archive", "*.001", "", 0xEA, true, 0},
    {"TJclRpmDecompressArchive", "Rpm archive", "*.rpm", "", 0xEB, true, 0},
    {"TJclDebDecompressArchive", "Deb archive", "*.deb", "", 0xEC, true, 0},
    {"TJclCpioDecompressArchive", "Cpio archive", "*.cpio", "", 0xED, true, 0},
    {"TJclTarDecompressArchive", "Tar archive", "*.tar", "", 0xEE, true, 0},
    {"TJclGZipDecompressArchive",
     "GZip archive",
     "*.gz;*.gzip;*.tgz;*.tpz",
     ".tgz=.tar;.tpz=.tar",
     0xEF,
     true,
     0},
    {"TJclNtfsDecompressArchive", "Ntfs archive", "*.ntfs;*.img", "", 0xD9, true, 0},
    {"TJclFatDecompressArchive", "Fat archive", "*.fat;*.img", "", 0xDA, true, 0},
    {"TJclMbrDecompressArchive", "Mbr archive", "*.mbr", "", 0xDB, true, 0},
    {"TJclVhdDecompressArchive", "Vhd archive", "*.vhd", ".vhd=.mbr", 0xDC, true, 0},
    {"TJclMslzDecompressArchive", "MsLZ archive", "*.", "", 0xD5, true, 0},
    {"TJclFlvDecompressArchive", "Flv archive", "*.flv", "", 0xD6, true, 0},
    {"TJclSwfDecompressArchive", "Swf archive", "*.swf", "", 0xD7, true, 0},
    {"TJclSwfcDecompressArchive", "Swf archive", "*.swf", "", 0xD8, true, 0},
    {"TJclAPMDecompressArchive", "APM archive", "*.", "", 0xD4, true, 0},
    {"TJclPpmdDecompressArchive", "PPMD archive", "*.pmd", "", 0x0D, true, 0},
    {"TJclTEDecompressArchive", "Terse Executable", "*.te", "", 0xCF, true, 0},
    {"TJclUEFIcDecompressArchive", "UEFIc archive", "*.scap", "", 0xD0, true, 0},
    {"TJclUEFIsDecompressArchive", "UEFIs archive", "*.", "", 0xD1, true, 0},
    {"TJclSquashFSDecompressArchive", "SquashFS archive", "*.squashfs", "", 0xD2, true, 0},
    {"TJclCramFSDecompressArchive", "CramFS archive", "*.cramfs", "", 0xD3, true, 0},
};
// Stops the build when a row is added or lost without this count being changed as well.
static_assert(std::size(kReaders) == 44);

// The vector owns the records, and the other two members point into them. New records can be added
// without moving the old ones.
struct ReaderClasses
{
    std::vector<std::unique_ptr<TJclCompressionArchiveClass>> classes;
    TJclCompressionArchiveClassArray array;
    QHash<QString, const TJclCompressionArchiveClass *> byName;

    ReaderClasses()
    {
        for (const ReaderRow &row : kReaders) {
            auto c = std::make_unique<TJclCompressionArchiveClass>();
            c->ClassName = QString::fromLatin1(row.className);
            c->Kind = TJclArchiveKind::Decompress;
            c->ArchiveName = QString::fromLatin1(row.name);
            c->ArchiveExtensions = QString::fromLatin1(row.extensions);
            c->ArchiveSubExtensions = QString::fromLatin1(row.subExtensions);
            c->ArchiveCLSID = SevenzipFormatCLSID(row.format);
            c->MultipleItemContainer = row.multi;
            if (row.kind == 2)
                SetArchiveClassFactories<TJclZipReader>(*c);
            else if (row.kind == 1)
                SetArchiveClassFactories<TJclSevenzipReader<TJclSevenzipThreadedDecompressArchive>>(
                    *c);
            else
                SetArchiveClassFactories<TJclSevenzipReader<TJclSevenzipDecompressArchive>>(*c);
            // The pointers are stored before the move empties c.
            array.append(c.get());
            byName.insert(c->ClassName, c.get());
            classes.push_back(std::move(c));
        }
        // Comes after the table, because the search for known formats compares with the records
        // already there.
        addLibraryFormats();
    }

    // The formats the loaded library reads beyond the table (xz, zstd, ...): a file of such a
    // format opens as every other does.
    void addLibraryFormats()
    {
        // Without the library the built-in rows still stand, so the formats can be named even
        // though none can be opened.
        if (!LoadSevenzipLibrary())
            return;
        const SevenzipEntryPoints &library = SevenzipLibrary();
        std::uint32_t count = 0;
        if (library.GetNumberOfFormats(&count) != S_OK)
            return;
        // Gives an empty text when the property is missing, fails or is not a string, so the
        // callers need to check only for that.
        const auto text = [&](std::uint32_t index, PROPID id) {
            TSevenzipVariant value;
            if (library.GetHandlerProperty2(index, id, &value) != S_OK
                || value.value().vt != VT_BSTR)
                return QString();
            return SevenzipStringText(value.value().bstrVal);
        };
        for (std::uint32_t index = 0; index < count; ++index) {
            TSevenzipVariant id;
            // The class ID arrives as raw bytes inside a BSTR, whose length in bytes stands in the
            // four bytes before its data. Checking it against the size of a GUID keeps the copy
            // below within the string.
            if (library.GetHandlerProperty2(index, kHandlerClassID, &id) != S_OK
                || id.value().vt != VT_BSTR
                || reinterpret_cast<const std::uint32_t *>(id.value().bstrVal)[-1] != sizeof(GUID))
                continue;
            GUID classId;
            std::memcpy(&classId, id.value().bstrVal, sizeof(GUID));
            // Compared by class ID and not by name, so a format already in the table keeps its own
            // row, whatever the library calls it.
            const bool known = std::any_of(classes.begin(), classes.end(), [&](const auto &c) {
                return c->ArchiveCLSID == classId;
            });
            const QString name = text(index, kHandlerName);
            const QStringList extensions
                = text(index, kHandlerExtension).split(u' ', Qt::SkipEmptyParts);
            if (known || name.isEmpty() || extensions.isEmpty())
                continue;
            // Empty parts are kept on purpose: the list runs in parallel with the extensions, and
            // dropping one would shift the rest.
            const QStringList added = text(index, kHandlerAddExtension).split(u' ');
            QStringList masks;
            QStringList subExtensions;
            for (qsizetype i = 0; i < extensions.size(); ++i) {
                masks << QStringLiteral("*.") + extensions[i];
                // With the extensions "xz txz" and the additions "* .tar", the masks are "*.xz"
                // and "*.txz" and the only pair is ".txz=.tar"; "*" adds nothing. A list that is
                // too short gives empty texts for the rest.
                const QString add = added.value(i);
                if (!add.isEmpty() && add != u"*")
                    subExtensions << u'.' + extensions[i] + u'=' + add;
            }
            auto c = std::make_unique<TJclCompressionArchiveClass>();
            // The name is used as the library spells it: "xz" gives "TJclxzDecompressArchive".
            c->ClassName = QStringLiteral("TJcl%1DecompressArchive").arg(name);
            c->Kind = TJclArchiveKind::Decompress;
            c->ArchiveName = name + QStringLiteral(" archive");
            c->ArchiveExtensions = masks.join(u';');
            c->ArchiveSubExtensions = subExtensions.join(u';');
            c->ArchiveCLSID = classId;
            c->MultipleItemContainer = true;
            // Formats found this way get the plain reader, without the threads or code page
            // setting that some rows of the table have.
            SetArchiveClassFactories<TJclSevenzipReader<TJclSevenzipDecompressArchive>>(*c);
            array.append(c.get());
            byName.insert(c->ClassName, c.get());
            classes.push_back(std::move(c));
        }
    }
};

// Built at the first call, which also tries to load the 7-Zip library, and kept until the program
// ends, so pointers to its records stay valid.
const ReaderClasses &Readers()
{
    static const ReaderClasses readers; // thread-safe initialisation
    return readers;
}

} // namespace

const TJclCompressionArchiveClassArray &SevenzipDecompressFormats()
{
    return Readers().array;
}

const TJclCompressionArchiveClass *SevenzipDecompressFormat(const QString &className)
{
    // An unknown name gives null, the default value of a pointer in the hash.
    return Readers().byName.value(className);
}

} // namespace Archives
