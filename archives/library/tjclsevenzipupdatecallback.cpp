/*
 * Feeds 7-Zip the contents of an archive while it is being written. For an entry index, which is
 * also the item's index in the archive object, 7-Zip learns whether old data can be reused, reads
 * the entry's properties and asks for a stream of its new data. The outcome of an entry is stored
 * on the item whose stream was requested last, so GetStream and SetOperationResult share that one
 * number. Progress calls run through the same object and are the place where a cancel stops the
 * write.
 */
#include "archives/library/tjclsevenzipupdatecallback.h"

#include "archives/library/sevenziplibrary.h"
#include "archives/library/tjclcompressionarchive.h"
#include "archives/library/tjclsevenzipstreams.h"

namespace Archives {

using namespace Sevenzip;

namespace {

// An error of ours also goes into LastErrors, so that the message says what went wrong.
template<typename Body>
HRESULT UpdateCall(TJclCompressionArchive *archive, Body &&body) noexcept
{
    // No exception may leave here: the callers are noexcept, so an escaping one would end the
    // program instead of failing the write.
    try {
        return body();
    } catch (const EJclCompressionCancelled &) {
        // A cancel is the user's choice, so it becomes E_ABORT and leaves no message in
        // LastErrors.
        return E_ABORT;
    } catch (const std::exception &e) {
        // Storing the message can itself throw, for instance when memory runs out. The inner catch
        // swallows that, after which the first exception is the current one again and decides the
        // result below.
        try {
            archive->AddLastError(QString::fromUtf8(e.what()));
        } catch (...) {
        }
        return SafecallResultOfCurrentException();
    } catch (...) {
        return SafecallResultOfCurrentException();
    }
}

} // namespace

// The archive is kept as a plain pointer and must outlive this object.
TJclSevenzipUpdateCallback::TJclSevenzipUpdateCallback(TJclCompressionArchive *archive)
    : fArchive(archive)
{}

// The result is a void pointer, so each cast must pick the matching base here: the bases lie at
// different addresses within the object. An unsupported interface gives null.
void *TJclSevenzipUpdateCallback::queryInterface(const GUID &iid)
{
    // These four form one inheritance chain, so a single pointer serves them all, and IUnknown
    // gets the same address on every query, as COM identity demands.
    if (iid == IID_IUnknown || iid == IID_IProgress || iid == IID_IArchiveUpdateCallback
        || iid == IID_IArchiveUpdateCallback2)
        return static_cast<IArchiveUpdateCallback2 *>(this);
    if (iid == IID_ICryptoGetTextPassword2)
        return static_cast<ICryptoGetTextPassword2 *>(this);
    if (iid == IID_ICompressProgressInfo)
        return static_cast<ICompressProgressInfo *>(this);
    return nullptr;
}

// The total stored here is the maximum that SetCompleted later passes on with each progress
// report.
HRESULT TJclSevenzipUpdateCallback::SetTotal(std::uint64_t total) noexcept
{
    fArchive->SetProgressMax(std::int64_t(total));
    return fArchive->CancelCurrentOperation() ? E_ABORT : S_OK;
}

HRESULT TJclSevenzipUpdateCallback::SetCompleted(const std::uint64_t *completeValue) noexcept
{
    // Without a value there is nothing to report, but the cancel check still runs. Either a
    // refused report or a pending cancel ends the write with E_ABORT.
    return UpdateCall(fArchive, [&] {
        if (completeValue
            && !fArchive->ReportProgress(std::int64_t(*completeValue), fArchive->ProgressMax()))
            return E_ABORT;
        return fArchive->CancelCurrentOperation() ? E_ABORT : S_OK;
    });
}

HRESULT TJclSevenzipUpdateCallback::SetRatioInfo(const std::uint64_t *inSize,
                                                 const std::uint64_t *outSize) noexcept
{
    // 7-Zip may leave out either size; -1 then stands for unknown, since 0 would be a real count.
    return UpdateCall(fArchive, [&] {
        return fArchive->ReportRatio(inSize ? std::int64_t(*inSize) : -1,
                                     outSize ? std::int64_t(*outSize) : -1)
                   ? S_OK
                   : E_ABORT;
    });
}

HRESULT TJclSevenzipUpdateCallback::GetUpdateItemInfo(std::uint32_t index,
                                                      std::int32_t *newData,
                                                      std::int32_t *newProperties,
                                                      std::uint32_t *indexInArchive) noexcept
{
    // Splits the item's modified bits into two answers. With only the ipStream bit set, newData is
    // 1 and newProperties 0; with ipStream and one further property both are 1; with no bits set
    // both are 0 and 7-Zip copies the old entry.
    return UpdateCall(fArchive, [&] {
        const TJclCompressionItem &item = *fArchive->Items(int(index));
        const TJclCompressionItemProperties modified = item.ModifiedProperties();
        const TJclCompressionItemProperties dataBits
            = PropertyBit(ipFileName) | PropertyBit(ipStream);
        if (newData)
            *newData = (modified & dataBits) ? 1 : 0;
        if (newProperties)
            *newProperties = (modified & ~dataBits) ? 1 : 0;
        // 7-Zip looks up the old entry under this index, and takes 0xFFFFFFFF to mean that there
        // is none.
        if (indexInArchive)
            *indexInArchive = item.PackedIndex();
        return S_OK;
    });
}

// Builds the answer in a local variant and hands it over only at the end, so an exception halfway
// leaves the caller's variant untouched.
HRESULT TJclSevenzipUpdateCallback::GetProperty(std::uint32_t index,
                                                PROPID propID,
                                                PROPVARIANT *value) noexcept
{
    return UpdateCall(fArchive, [&] {
        TJclCompressionItem &item = *fArchive->Items(int(index));
        PROPVARIANT result;
        const HRESULT code = S_OK;
        auto boolean = [&](bool b) {
            result.vt = VT_BOOL;
            // A true VARIANT_BOOL is -1, all bits set, not 1.
            result.boolVal = b ? -1 : 0;
        };
        auto text = [&](const QString &s) {
            result.vt = VT_BSTR;
            // The string is allocated anew for each request, and its ownership goes along with the
            // variant.
            result.bstrVal = SevenzipAllocString(s);
        };
        auto fileTime = [&](std::uint64_t t) {
            result.vt = VT_FILETIME;
            result.filetime = t;
        };
        switch (propID) {
        case kpidNoProperty:
            result.vt = VT_NULL;
            break;
        case kpidPath:
            text(item.PackedName());
            break;
        case kpidIsDir:
            boolean(item.Kind() == TJclCompressionItemKind::ikDirectory);
            break;
        case kpidSize:
            result.vt = VT_UI8;
            result.uhVal = std::uint64_t(item.FileSize());
            break;
        case kpidAttrib:
            result.vt = VT_UI4;
            result.ulVal = item.Attributes();
            break;
        case kpidCTime:
            fileTime(item.CreationTime());
            break;
        case kpidATime:
            fileTime(item.LastAccessTime());
            break;
        case kpidMTime:
            fileTime(item.LastWriteTime());
            break;
        case kpidSolid:
            boolean(true);
            break;
        // No entry is an anti-item, the 7z marker that deletes a file on extraction.
        case kpidIsAnti:
            boolean(false);
            break;
        case kpidUser:
            text(item.User());
            break;
        case kpidGroup:
            text(item.Group());
            break;
        case kpidTimeType:
            result.vt = VT_UI4;
            result.ulVal = 0; // Windows file times
            break;
        case kpidPosixAttrib:
            // The mode, so that executable bits and links survive (empty when unknown).
            if (const std::uint32_t mode = item.PosixMode()) {
                result.vt = VT_UI4;
                result.ulVal = mode;
            }
            break;
        default:
            // Empty, but S_OK: the handlers stop the whole write at any other answer (the zip
            // handler asks every entry's comment).
            break;
        }
        // Copying the variant passes its string on to 7-Zip, which frees it. With nowhere to put
        // it, the string must be released here or it would leak.
        if (value)
            *value = result;
        else
            SevenzipClearVariant(result);
        return code;
    });
}

HRESULT TJclSevenzipUpdateCallback::GetStream(std::uint32_t index,
                                              ISequentialInStream **inStream) noexcept
{
    return UpdateCall(fArchive, [&] {
        // Noted even when no stream is wanted, because the result that follows carries no index of
        // its own.
        fLastStream = int(index);
        if (inStream) {
            // The reference added below belongs to 7-Zip, whose release of the stream ends its
            // life.
            auto *stream = new TJclSevenzipInStream(fArchive, int(index));
            *inStream = static_cast<IInStream *>(stream);
            (*inStream)->AddRef();
        }
        return S_OK;
    });
}

HRESULT TJclSevenzipUpdateCallback::SetOperationResult(std::int32_t operationResult) noexcept
{
    return UpdateCall(fArchive, [&] {
        const int last = fLastStream;
        // The number is -1 until a first stream was requested; a result arriving before that has
        // no item and is ignored.
        if (last >= 0 && last < fArchive->ItemCount()) {
            // Codes other than 0 to 3 keep this value.
            TJclCompressionOperationSuccess success = osUnknownError;
            switch (operationResult) {
            case 0:
                success = osOK;
                break;
            case 1:
                success = osUnsupportedMethod;
                break;
            case 2:
                success = osDataError;
                break;
            case 3:
                success = osCRCError;
                break;
            }
            fArchive->Items(last)->SetOperationSuccess(success);
        }
        return S_OK;
    });
}

// S_FALSE together with a size of 0 offers 7-Zip no volume sizes through this callback.
HRESULT TJclSevenzipUpdateCallback::GetVolumeSize(std::uint32_t, std::uint64_t *size) noexcept
{
    if (size)
        *size = 0;
    return S_FALSE;
}

HRESULT TJclSevenzipUpdateCallback::GetVolumeStream(std::uint32_t,
                                                    ISequentialOutStream **volumeStream) noexcept
{
    // The pointer is cleared so that the caller never holds an old value beside the S_FALSE.
    if (volumeStream)
        *volumeStream = nullptr;
    return S_FALSE;
}

HRESULT TJclSevenzipUpdateCallback::CryptoGetTextPassword2(std::int32_t *passwordIsDefined,
                                                           BSTR *password) noexcept
{
    // The password is read from the archive at each request. An empty one reports "not defined",
    // and 7-Zip then writes without encryption.
    return UpdateCall(fArchive, [&] {
        const QString text = fArchive->Password();
        if (passwordIsDefined)
            *passwordIsDefined = text.isEmpty() ? 0 : 1;
        // 7-Zip owns this copy and frees it.
        if (password)
            *password = SevenzipAllocString(text);
        return S_OK;
    });
}

} // namespace Archives
