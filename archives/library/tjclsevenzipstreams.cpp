/*
 * Connects the archive classes to 7-Zip's COM-style interfaces in both directions. The stream
 * adapters let 7-Zip read and write the program's own streams, and since no exception may cross
 * that border, their calls run inside SafeCall and answer with result codes. In the other
 * direction, CheckSevenzipResult() turns a failed code from 7-Zip back into an exception. The
 * property functions convert 7-Zip's variants and fill archive items with them, asking only for
 * the properties the caller wants. The settings part collects the values an archive object exposes
 * through its setting interfaces and sends them to a handler in one call. The last function looks
 * up a format's signature by its class id.
 */
#include "archives/library/tjclsevenzipstreams.h"

#include "archives/library/jclarchivesettings.h"
#include "archives/library/sevenziplibrary.h"
#include "platform/rawfiles.h"

#include <cerrno>
#include <new>
#include <stdexcept>
#include <system_error>
#include <typeinfo>

namespace Archives {

using namespace Sevenzip;

// Must be called from inside a catch block: the bare throw raises the exception in flight again so
// that its type can be sorted out here. The first matching handler wins, so a class derived from
// one already listed has to be caught above its base. The last handler takes everything else,
// which is what allows the function to be noexcept.
HRESULT SafecallResultOfCurrentException() noexcept
{
    try {
        throw;
    } catch (const EJclCompressionCancelled &) {
        return E_ABORT;
    } catch (const EJclNotImplemented &) {
        return E_NOTIMPL;
    } catch (const std::invalid_argument &) {
        return E_INVALIDARG;
    } catch (const std::bad_alloc &) {
        return E_OUTOFMEMORY;
    } catch (const std::system_error &e) {
        // Keeps the system's own error number inside the result, so that the cause is not
        // flattened into a general failure.
        return HresultFromSystemError(e.code().value());
    } catch (const EJclStreamError &) {
        return E_FAIL;
    } catch (...) {
        qWarning("An exception reached the border to 7-Zip; it answers E_UNEXPECTED");
        return E_UNEXPECTED;
    }
}

// The named codes are matched first; only the rest is examined for an embedded system error.
QString SevenzipResultText(HRESULT result)
{
    switch (result) {
    case S_OK:
        return QStringLiteral("The operation completed successfully");
    case S_FALSE:
        return QStringLiteral("The archive cannot be opened as this format");
    case E_NOTIMPL:
        return QStringLiteral("Not implemented");
    case E_NOINTERFACE:
        return QStringLiteral("No such interface supported");
    case E_ABORT:
        return QStringLiteral("Operation aborted");
    case E_FAIL:
        return QStringLiteral("Unspecified error");
    case E_UNEXPECTED:
        return QStringLiteral("Catastrophic failure");
    case E_OUTOFMEMORY:
        return QStringLiteral("Not enough memory");
    case E_INVALIDARG:
        return QStringLiteral("The parameter is incorrect");
    default:
        break;
    }
    // A high half of 0x8007 marks a result that wraps a system error code in its low 16 bits:
    // 0x80070005 passes the test and asks for the text of error 5.
    if ((std::uint32_t(result) & 0xFFFF0000u) == 0x80070000u)
        return Platform::ErrorText(int(std::uint32_t(result) & 0xFFFFu));
    return QStringLiteral("Unknown error");
}

// Returns for E_ABORT as well as for S_OK, so a cancelled operation does not throw here and a
// caller that must tell the two apart has to look at the code itself. S_FALSE does throw. The code
// is shown as eight hex digits, so S_FALSE reads 00000001.
void CheckSevenzipResult(HRESULT result)
{
    if (result == S_OK || result == E_ABORT)
        return;
    throw EJclSevenzipResultError(
        QStringLiteral("Sevenzip: Error result (%1) \"%2\"")
            .arg(QString::number(std::uint32_t(result), 16).rightJustified(8, u'0'),
                 SevenzipResultText(result)),
        result);
}

// Data4 is printed byte by byte, with the dash after its second byte, which gives the usual
// grouping of 8, 4, 4, 4 and 12 digits.
QString GuidText(const GUID &g)
{
    return QString::asprintf("{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                             g.Data1,
                             g.Data2,
                             g.Data3,
                             g.Data4[0],
                             g.Data4[1],
                             g.Data4[2],
                             g.Data4[3],
                             g.Data4[4],
                             g.Data4[5],
                             g.Data4[6],
                             g.Data4[7]);
}

// ---- output adapter ----

TJclSevenzipOutStream::TJclSevenzipOutStream(TJclCompressionArchive *archive, int itemIndex)
    : fArchive(archive)
    , fItemIndex(itemIndex)
{}

// Wraps a stream that is already open, without an archive item behind it. With truncateOnRelease
// the adapter tracks the furthest position reached and cuts the stream there when it is destroyed.
TJclSevenzipOutStream::TJclSevenzipOutStream(TJclStream *stream,
                                             bool ownsStream,
                                             bool truncateOnRelease)
    : fStream(stream)
    , fOwnsStream(ownsStream)
    , fTruncateOnRelease(truncateOnRelease)
{}

// The cut has to come before the delete, as it still needs the stream. Its exceptions are caught
// and logged, because one that left a destructor would end the program.
TJclSevenzipOutStream::~TJclSevenzipOutStream()
{
    try {
        if (fTruncateOnRelease && fStream)
            fStream->SetSize(fMaximumPosition);
    } catch (const std::exception &e) {
        qWarning("Cannot cut an archive stream to its written size: %s", e.what());
    }
    // A stream that came from an item is handed back through that item and not deleted here. The
    // index is checked against the current count, since the adapter may outlive the item list it
    // was made for.
    if (fArchive) {
        if (fItemIndex >= 0 && fItemIndex < fArchive->ItemCount())
            fArchive->Items(fItemIndex)->ReleaseStream();
    } else if (fOwnsStream) {
        delete fStream;
    }
}

// The result travels as a void pointer, so it has to be cast to the interface first; the plain
// object address could point at another base. The sequential interface is served by the same
// pointer because IOutStream extends it.
void *TJclSevenzipOutStream::queryInterface(const GUID &iid)
{
    if (iid == IID_IUnknown || iid == IID_ISequentialOutStream || iid == IID_IOutStream)
        return static_cast<IOutStream *>(this);
    return nullptr;
}

// Fetches the item's stream on the first call that needs it and not in the constructor, so an item
// that is never written opens nothing. The current item index is set on every call, even when the
// stream is already known, because 7-Zip may switch between several adapters of one archive.
bool TJclSevenzipOutStream::acquireStream()
{
    if (fArchive) {
        fArchive->SetCurrentItemIndex(fItemIndex);
        if (!fStream)
            fStream = fArchive->Items(fItemIndex)->Stream();
    }
    return fStream != nullptr;
}

HRESULT TJclSevenzipOutStream::Write(const void *data,
                                     std::uint32_t size,
                                     std::uint32_t *processedSize) noexcept
{
    return SafeCall([&] {
        if (!acquireStream()) {
            if (processedSize)
                *processedSize = 0;
            // Without a stream the call reports zero bytes and S_FALSE, which is distinct from the
            // error code an exception would give.
            return S_FALSE;
        }
        std::int64_t written = 0;
        try {
            written = fStream->Write(data, size);
        } catch (const std::exception &e) {
            // Kept for the message: 7-Zip only passes on a result code. The entry is not
            // finished as written whatever 7-Zip reports for it afterwards.
            if (fArchive) {
                fArchive->AddLastError(QString::fromUtf8(e.what()));
                if (fItemIndex >= 0 && fItemIndex < fArchive->ItemCount()) {
                    fArchive->Items(fItemIndex)->SetExtractionRefused(true);
                    fArchive->Items(fItemIndex)->SetOperationSuccess(osUnknownError);
                }
            }
            // Throws on after noting the error, so that the surrounding SafeCall still turns the
            // exception into a failing result for 7-Zip.
            throw;
        }
        if (processedSize)
            *processedSize = std::uint32_t(written);
        // Keeps the furthest end of all writes, not the latest one. If 100 bytes are written, then
        // 32 more after a seek back to 0, the position is 32 but the maximum stays 100, and the
        // cut on release leaves the first 100 bytes intact.
        if (fTruncateOnRelease)
            fMaximumPosition = std::max(fMaximumPosition, fStream->Position());
        return S_OK;
    });
}

// Moving alone does not raise the tracked maximum; only a later write at the new position does.
HRESULT TJclSevenzipOutStream::Seek(std::int64_t offset,
                                    std::uint32_t origin,
                                    std::uint64_t *newPosition) noexcept
{
    return SafeCall([&] {
        if (!acquireStream()) {
            if (newPosition)
                *newPosition = 0;
            return S_FALSE;
        }
        const std::int64_t position = fStream->Seek(offset, int(origin));
        if (newPosition)
            *newPosition = std::uint64_t(position);
        return S_OK;
    });
}

HRESULT TJclSevenzipOutStream::SetSize(std::uint64_t newSize) noexcept
{
    return SafeCall([&] {
        if (!acquireStream())
            return S_FALSE;
        fStream->SetSize(std::int64_t(newSize));
        // A size that was set counts as reached, so the cut on release does not take away space
        // requested beyond the last write.
        if (fTruncateOnRelease)
            fMaximumPosition = std::max(fMaximumPosition, std::int64_t(newSize));
        return S_OK;
    });
}

// ---- input adapter ----

TJclSevenzipInStream::TJclSevenzipInStream(TJclCompressionArchive *archive, int itemIndex)
    : fArchive(archive)
    , fItemIndex(itemIndex)
{}

// For a stream that is already open and belongs to no archive item; ownsStream decides whether the
// destructor deletes it.
TJclSevenzipInStream::TJclSevenzipInStream(TJclStream *stream, bool ownsStream)
    : fStream(stream)
    , fOwnsStream(ownsStream)
{}

// Mirrors the output adapter: an item's stream goes back to its item, and a directly given one is
// deleted only when owned. There is nothing to cut, as reading does not change the size.
TJclSevenzipInStream::~TJclSevenzipInStream()
{
    if (fArchive) {
        if (fItemIndex >= 0 && fItemIndex < fArchive->ItemCount())
            fArchive->Items(fItemIndex)->ReleaseStream();
    } else if (fOwnsStream) {
        delete fStream;
    }
}

// IInStream and IStreamGetSize are separate bases with separate addresses, so each id needs a cast
// to its own interface.
void *TJclSevenzipInStream::queryInterface(const GUID &iid)
{
    if (iid == IID_IUnknown || iid == IID_ISequentialInStream || iid == IID_IInStream)
        return static_cast<IInStream *>(this);
    if (iid == IID_IStreamGetSize)
        return static_cast<IStreamGetSize *>(this);
    return nullptr;
}

// Works like the output side: the stream is looked up once and kept, while the current item index
// is refreshed on every call.
bool TJclSevenzipInStream::acquireStream()
{
    if (fArchive) {
        fArchive->SetCurrentItemIndex(fItemIndex);
        if (!fStream)
            fStream = fArchive->Items(fItemIndex)->Stream();
    }
    return fStream != nullptr;
}

// A read may deliver less than asked; the real count goes out through processedSize, which may be
// null. A missing stream answers S_FALSE with a count of 0.
HRESULT
TJclSevenzipInStream::Read(void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept
{
    return SafeCall([&] {
        if (!acquireStream()) {
            if (processedSize)
                *processedSize = 0;
            return S_FALSE;
        }
        const std::int64_t read = fStream->Read(data, size);
        if (processedSize)
            *processedSize = std::uint32_t(read);
        return S_OK;
    });
}

HRESULT TJclSevenzipInStream::Seek(std::int64_t offset,
                                   std::uint32_t origin,
                                   std::uint64_t *newPosition) noexcept
{
    return SafeCall([&] {
        if (!acquireStream()) {
            if (newPosition)
                *newPosition = 0;
            return S_FALSE;
        }
        const std::int64_t position = fStream->Seek(offset, int(origin));
        if (newPosition)
            *newPosition = std::uint64_t(position);
        return S_OK;
    });
}

// Lets 7-Zip learn the length without seeking to the end and back.
HRESULT TJclSevenzipInStream::GetSize(std::uint64_t *size) noexcept
{
    return SafeCall([&] {
        if (!acquireStream()) {
            if (size)
                *size = 0;
            return S_FALSE;
        }
        if (size)
            *size = std::uint64_t(fStream->Size());
        return S_OK;
    });
}

// ---- nested stream ----

TJclSevenzipNestedInStream::TJclSevenzipNestedInStream(IInStream *stream)
    : fStream(stream)
{}

// Turns an IInStream back into the program's own stream type. A single 7-Zip read may return fewer
// bytes than asked without being at the end, so the loop goes on until the count is reached or a
// call delivers nothing. The returned total is smaller than count only in that second case.
std::int64_t TJclSevenzipNestedInStream::Read(void *data, std::int64_t count)
{
    std::int64_t done = 0;
    while (done < count) {
        std::uint32_t processed = 0;
        // The interface takes a 32-bit size, so a large request is split at 1073741824 bytes: a
        // request for 3 GiB becomes three calls when each one is filled completely.
        const std::uint32_t chunk = std::uint32_t(std::min<std::int64_t>(count - done, 1 << 30));
        CheckSevenzipResult(fStream->Read(static_cast<char *>(data) + done, chunk, &processed));
        // Zero bytes is the end of the data; without this exit the loop would never finish on a
        // stream shorter than the request.
        if (processed == 0)
            break;
        done += processed;
    }
    return done;
}

// The nested stream is for reading only, so writing and resizing throw instead of pretending to
// succeed.
std::int64_t TJclSevenzipNestedInStream::Write(const void *, std::int64_t)
{
    throw EJclCompressionError(QStringLiteral("write is not an supported operation."));
}

std::int64_t TJclSevenzipNestedInStream::Seek(std::int64_t offset, int origin)
{
    std::uint64_t position = 0;
    CheckSevenzipResult(fStream->Seek(offset, std::uint8_t(origin), &position));
    return std::int64_t(position);
}

void TJclSevenzipNestedInStream::SetSize(std::int64_t)
{
    throw EJclCompressionError(QStringLiteral("write is not an supported operation."));
}

// ---- property conversions ----

namespace {

// Marked as not returning, so the converters can call it in the middle of a branch and go on as if
// the type were known.
[[noreturn]] void UnknownType(VARTYPE type, PROPID id)
{
    throw EJclCompressionError(
        QStringLiteral("Sevenzip: Unknown value type (%1) for property ID %2").arg(type).arg(id));
}

// The integer types every numeric reader takes, as a signed 64-bit value; false when not numeric.
bool IntegerValue(const PROPVARIANT &value, std::int64_t &result)
{
    switch (value.vt) {
    case VT_I1:
        result = value.cVal;
        return true;
    case VT_UI1:
        result = value.bVal;
        return true;
    case VT_I2:
        result = value.iVal;
        return true;
    case VT_UI2:
        result = value.uiVal;
        return true;
    case VT_I4:
    case VT_INT:
        result = value.lVal;
        return true;
    case VT_UI4:
    case VT_UINT:
        result = value.ulVal;
        return true;
    // Both 64-bit types are read through the signed member, so an unsigned value of 2^63 or more
    // comes out negative. The smaller unsigned types are widened and stay positive.
    case VT_I8:
    case VT_UI8:
        result = value.hVal;
        return true;
    default:
        return false;
    }
}

// The shared path of the typed readers below: fetch the variant, convert it, pass the result on.
// False means that the property is empty; the setter is not called then, so the target keeps what
// it held before. An unexpected type or a failed fetch throws. T appears in no parameter and has
// to be named by the caller.
template<typename T, typename Setter, typename Convert>
bool ReadProperty(IInArchive *archive, int index, PROPID id, const Setter &setter, Convert convert)
{
    TSevenzipVariant value;
    CheckSevenzipResult(archive->GetProperty(std::uint32_t(index), id, &value));
    T result{};
    if (!convert(value.value(), id, result))
        return false;
    setter(result);
    return true;
}

} // namespace

// Accepts numbers as well as strings, because a property may arrive in either form; a VT_UI4 of 42
// becomes the text "42". VT_LPSTR holds narrow characters and is decoded with the local 8-bit
// encoding, while the other two string types hold wide characters.
bool ConvertSevenzipString(const PROPVARIANT &value, PROPID id, QString &result)
{
    std::int64_t number = 0;
    switch (value.vt) {
    case VT_EMPTY:
    case VT_NULL:
        return false;
    case VT_BSTR:
    case VT_LPWSTR:
        result = SevenzipStringText(value.bstrVal);
        return true;
    case VT_LPSTR:
        result = QString::fromLocal8Bit(value.pszVal);
        return true;
    default:
        if (!IntegerValue(value, number))
            UnknownType(value.vt, id);
        result = QString::number(number);
        return true;
    }
}

// The cast keeps the low 32 bits, so a bit mask that arrives as a signed VT_I4 keeps its pattern:
// -1 becomes 4294967295.
bool ConvertSevenzipCardinal(const PROPVARIANT &value, PROPID id, std::uint32_t &result)
{
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return false;
    std::int64_t number = 0;
    if (!IntegerValue(value, number))
        UnknownType(value.vt, id);
    result = std::uint32_t(number);
    return true;
}

// IntegerValue() writes straight into result, which stays unchanged if the type is empty or
// unknown.
bool ConvertSevenzipInt64(const PROPVARIANT &value, PROPID id, std::int64_t &result)
{
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return false;
    if (!IntegerValue(value, result))
        UnknownType(value.vt, id);
    return true;
}

// Takes no plain integers: a number without the file time type would have no known unit. The
// 64-bit value is passed on without conversion.
bool ConvertSevenzipFileTime(const PROPVARIANT &value, PROPID id, std::uint64_t &result)
{
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return false;
    if (value.vt != VT_FILETIME)
        UnknownType(value.vt, id);
    result = value.filetime;
    return true;
}

bool ConvertSevenzipBool(const PROPVARIANT &value, PROPID id, bool &result)
{
    if (value.vt == VT_EMPTY || value.vt == VT_NULL)
        return false;
    if (value.vt != VT_BOOL)
        UnknownType(value.vt, id);
    // The variant's true is conventionally -1 and not 1, so the test must be against zero.
    result = value.boolVal != 0;
    return true;
}

bool ReadSevenzipStringProperty(IInArchive *archive,
                                int index,
                                PROPID id,
                                const std::function<void(const QString &)> &setter)
{
    return ReadProperty<QString>(
        archive, index, id, setter, [](const PROPVARIANT &v, PROPID i, QString &r) {
            return ConvertSevenzipString(v, i, r);
        });
}

bool ReadSevenzipCardinalProperty(IInArchive *archive,
                                  int index,
                                  PROPID id,
                                  const std::function<void(std::uint32_t)> &setter)
{
    return ReadProperty<std::uint32_t>(archive, index, id, setter, ConvertSevenzipCardinal);
}

bool ReadSevenzipInt64Property(IInArchive *archive,
                               int index,
                               PROPID id,
                               const std::function<void(std::int64_t)> &setter)
{
    return ReadProperty<std::int64_t>(archive, index, id, setter, ConvertSevenzipInt64);
}

bool ReadSevenzipFileTimeProperty(IInArchive *archive,
                                  int index,
                                  PROPID id,
                                  const std::function<void(std::uint64_t)> &setter)
{
    return ReadProperty<std::uint64_t>(archive, index, id, setter, ConvertSevenzipFileTime);
}

bool ReadSevenzipBoolProperty(IInArchive *archive,
                              int index,
                              PROPID id,
                              const std::function<void(bool)> &setter)
{
    return ReadProperty<bool>(archive, index, id, setter, ConvertSevenzipBool);
}

// Safe to repeat on the same item: the index, name and stream are reset first, then only the
// properties in the mask are queried. The small lambdas pair the mask test with the reader for one
// value type, so a property that is not wanted costs no call into 7-Zip. A failing read throws and
// leaves the item partly filled.
void LoadSevenzipItemProperties(IInArchive *archive,
                                int index,
                                TJclCompressionItem &item,
                                TJclCompressionItemProperties properties)
{
    item.ClearValidProperties();
    item.SetPackedIndex(std::uint32_t(index));
    item.SetFileName(QString());
    item.SetStream(nullptr);
    item.SetOwnsStream(false);
    const auto wanted = [properties](TJclCompressionItemProperty property) {
        return (properties & PropertyBit(property)) != 0;
    };
    const auto text = [&](TJclCompressionItemProperty property, PROPID id, auto set) {
        if (wanted(property))
            ReadSevenzipStringProperty(archive, index, id, [&](const QString &v) { set(v); });
    };
    const auto cardinal = [&](TJclCompressionItemProperty property, PROPID id, auto set) {
        if (wanted(property))
            ReadSevenzipCardinalProperty(archive, index, id, [&](std::uint32_t v) { set(v); });
    };
    const auto int64 = [&](TJclCompressionItemProperty property, PROPID id, auto set) {
        if (wanted(property))
            ReadSevenzipInt64Property(archive, index, id, [&](std::int64_t v) { set(v); });
    };
    const auto fileTime = [&](TJclCompressionItemProperty property, PROPID id, auto set) {
        if (wanted(property))
            ReadSevenzipFileTimeProperty(archive, index, id, [&](std::uint64_t v) { set(v); });
    };
    const auto flag = [&](TJclCompressionItemProperty property, PROPID id, auto set) {
        if (wanted(property))
            ReadSevenzipBoolProperty(archive, index, id, [&](bool v) { set(v); });
    };
    text(ipPackedName, kpidPath, [&](const QString &v) { item.SetPackedName(v); });
    text(ipPackedExtension, kpidExtension, [&](const QString &v) { item.SetPackedExtension(v); });
    cardinal(ipAttributes, kpidAttrib, [&](std::uint32_t v) { item.SetAttributes(v); });
    // The directory flag has no bit of its own and comes with the attributes, since an archive may
    // mark a folder in either way.
    flag(ipAttributes, kpidIsDir, [&](bool v) { item.SetDirectory(v); });
    int64(ipFileSize, kpidSize, [&](std::int64_t v) { item.SetFileSize(v); });
    int64(ipPackedSize, kpidPackSize, [&](std::int64_t v) { item.SetPackedSize(v); });
    fileTime(ipCreationTime, kpidCTime, [&](std::uint64_t v) { item.SetCreationTime(v); });
    fileTime(ipLastAccessTime, kpidATime, [&](std::uint64_t v) { item.SetLastAccessTime(v); });
    fileTime(ipLastWriteTime, kpidMTime, [&](std::uint64_t v) { item.SetLastWriteTime(v); });
    text(ipComment, kpidComment, [&](const QString &v) { item.SetComment(v); });
    text(ipHostOS, kpidHostOS, [&](const QString &v) { item.SetHostOS(v); });
    text(ipHostFS, kpidFileSystem, [&](const QString &v) { item.SetHostFS(v); });
    text(ipUser, kpidUser, [&](const QString &v) { item.SetUser(v); });
    text(ipGroup, kpidGroup, [&](const QString &v) { item.SetGroup(v); });
    cardinal(ipCRC, kpidCRC, [&](std::uint32_t v) { item.SetCRC(v); });
    text(ipMethod, kpidMethod, [&](const QString &v) { item.SetMethod(v); });
    flag(ipEncrypted, kpidEncrypted, [&](bool v) { item.SetEncrypted(v); });
    cardinal(ipPosixAttrib, kpidPosixAttrib, [&](std::uint32_t v) { item.SetPosixAttrib(v); });
    text(ipLink, kpidSymLink, [&](const QString &v) { item.SetLink(v); });
    // One mask bit covers two 7-Zip properties, the symbolic and the hard link. The reader skips
    // its setter when the property is empty, so without this reset a hard link from an earlier
    // load would remain.
    item.SetHardLink(QString());
    if (wanted(ipLink))
        ReadSevenzipStringProperty(
            archive, index, kpidHardLink, [&](const QString &v) { item.SetHardLink(v); });
    // Has to stay last: values that were just read from the archive are not changes by the user,
    // and the setters above may have marked them as such.
    item.SetModifiedProperties(0);
}

// ---- settings ----

QString CompressionMethodText(TJclCompressionMethod method)
{
    static const char *const texts[]
        = {"Copy", "Deflate", "Deflate64", "BZip2", "LZMA", "LZMA2", "PPMd"};
    return QString::fromLatin1(texts[method]);
}

// Indexed by the enum value as well. The settings code below sends no encryption property for
// emNone, so only the texts of the real methods reach 7-Zip.
QString EncryptionMethodText(TJclEncryptionMethod method)
{
    static const char *const texts[] = {"", "AES128", "AES192", "AES256", "ZIPCRYPTO"};
    return QString::fromLatin1(texts[method]);
}

QString SwitchText(bool value)
{
    return value ? QStringLiteral("ON") : QStringLiteral("OFF");
}

namespace {

// Two parallel growing arrays of names and values; frees the BSTRs it made.
class PropertyList
{
public:
    ~PropertyList()
    {
        for (PROPVARIANT &value : fValues)
            SevenzipClearVariant(value);
    }
    void add(const QString &name, std::uint32_t number)
    {
        PROPVARIANT value;
        value.vt = VT_UI4;
        value.ulVal = number;
        append(name, value);
    }
    // The allocated BSTR passes to the list together with the variant; it is freed by the
    // destructor and must not be freed here.
    void add(const QString &name, const QString &text)
    {
        PROPVARIANT value;
        value.vt = VT_BSTR;
        value.bstrVal = SevenzipAllocString(text);
        append(name, value);
    }
    int count() const { return int(fValues.size()); }
    // The name pointers are collected only now, when the list is complete: adding another name can
    // move the strings and leave earlier pointers dangling. They are needed just for the duration
    // of the call.
    HRESULT sendTo(ISetProperties *target)
    {
        std::vector<const wchar_t *> names;
        for (const std::wstring &name : fNames)
            names.push_back(name.c_str());
        return target->SetProperties(names.data(), fValues.data(), std::uint32_t(fValues.size()));
    }

private:
    void append(const QString &name, const PROPVARIANT &value)
    {
        fNames.push_back(name.toStdWString());
        fValues.push_back(value);
    }
    std::vector<std::wstring> fNames;
    std::vector<PROPVARIANT> fValues;
};

// A successful query adds a reference, which is released at once because only the answer matters;
// the object stays alive through the caller's own reference.
bool Offers(IUnknown *object, const GUID &iid)
{
    void *found = nullptr;
    if (object->QueryInterface(iid, &found) != S_OK || !found)
        return false;
    static_cast<IUnknown *>(found)->Release();
    return true;
}

} // namespace

// Finds out by dynamic_cast which settings the archive object has and skips the others, so a new
// format needs no change here as long as it uses the known interfaces. A handler without
// ISetProperties is left as it is, without an error. With the defaults of the Zip settings the
// list is M=Deflate, X=7, EM=ZIPCRYPTO, PASS=3 and A=1.
void ApplySevenzipArchiveProperties(TJclCompressionArchive *archive,
                                    IUnknown *sevenzipArchive,
                                    const QStringList &extraNames,
                                    const QList<std::uint32_t> &extraValues)
{
    TSevenzipPtr<ISetProperties> setter;
    if (sevenzipArchive->QueryInterface(IID_ISetProperties, reinterpret_cast<void **>(setter.put()))
            != S_OK
        || !setter)
        return;
    const bool input = Offers(sevenzipArchive, IID_IInArchive);
    // A writable format's handler offers both: its settings go with the opening too.
    const bool output = Offers(sevenzipArchive, IID_IOutArchive);
    PropertyList list;
    if (input || output) {
        if (auto *threads = dynamic_cast<IJclArchiveNumberOfThreads *>(archive)) {
            // A single thread, the default in the settings, is not sent at all, which leaves the
            // choice to the handler.
            if (threads->GetNumberOfThreads() > 1)
                list.add(QStringLiteral("MT"), threads->GetNumberOfThreads());
        }
    }
    if (output) {
        auto *method = dynamic_cast<IJclArchiveCompressionMethod *>(archive);
        if (method)
            list.add(QStringLiteral("M"), CompressionMethodText(method->GetCompressionMethod()));
        if (auto *level = dynamic_cast<IJclArchiveCompressionLevel *>(archive))
            list.add(QStringLiteral("X"), level->GetCompressionLevel());
        if (auto *encryption = dynamic_cast<IJclArchiveEncryptionMethod *>(archive)) {
            if (encryption->GetEncryptionMethod() != emNone)
                list.add(QStringLiteral("EM"),
                         EncryptionMethodText(encryption->GetEncryptionMethod()));
        }
        if (auto *dictionary = dynamic_cast<IJclArchiveDictionarySize *>(archive)) {
            // The dictionary goes out only for methods that use it here; a Zip object set to
            // Deflate still holds a size, but it is held back. The B suffix marks bytes, so LZMA
            // at level 5 sends "16777216B".
            if (method
                && (method->GetCompressionMethod() == cmBZip2
                    || method->GetCompressionMethod() == cmLZMA
                    || method->GetCompressionMethod() == cmLZMA2))
                list.add(QStringLiteral("D"),
                         QString::number(dictionary->GetDictionarySize()) + u'B');
        }
        if (auto *passes = dynamic_cast<IJclArchiveNumberOfPasses *>(archive))
            list.add(QStringLiteral("PASS"), passes->GetNumberOfPasses());
        if (auto *sfx = dynamic_cast<IJclArchiveRemoveSfxBlock *>(archive))
            list.add(QStringLiteral("RSFX"), SwitchText(sfx->GetRemoveSfxBlock()));
        if (auto *header = dynamic_cast<IJclArchiveCompressHeader *>(archive)) {
            list.add(QStringLiteral("HC"), SwitchText(header->GetCompressHeader()));
            // Sent only when switched on, whereas HC is always given as ON or OFF.
            if (header->GetCompressHeaderFull())
                list.add(QStringLiteral("HCF"), SwitchText(true));
        }
        if (auto *encryptHeader = dynamic_cast<IJclArchiveEncryptHeader *>(archive))
            list.add(QStringLiteral("HE"), SwitchText(encryptHeader->GetEncryptHeader()));
        if (auto *created = dynamic_cast<IJclArchiveSaveCreationDateTime *>(archive))
            list.add(QStringLiteral("TC"), SwitchText(created->GetSaveCreationDateTime()));
        if (auto *accessed = dynamic_cast<IJclArchiveSaveLastAccessDateTime *>(archive))
            list.add(QStringLiteral("TA"), SwitchText(accessed->GetSaveLastAccessDateTime()));
        if (auto *written = dynamic_cast<IJclArchiveSaveLastWriteDateTime *>(archive))
            list.add(QStringLiteral("TM"), SwitchText(written->GetSaveLastWriteDateTime()));
        if (auto *algorithm = dynamic_cast<IJclArchiveAlgorithm *>(archive))
            list.add(QStringLiteral("A"), algorithm->GetAlgorithm());
        if (auto *solid = dynamic_cast<IJclArchiveSolid *>(archive)) {
            // The same name S may go out twice, first with E for grouping by extension and then
            // with the block size, so the order of the two entries is fixed.
            if (solid->GetSolidExtension())
                list.add(QStringLiteral("S"), QStringLiteral("E"));
            const std::int64_t size = solid->GetSolidBlockSize();
            // A positive size is a byte limit and gets B, while zero or less gets F: the default
            // gives "4294967295B", a size of 0 gives "0F".
            list.add(QStringLiteral("S"), QString::number(size) + (size <= 0 ? u'F' : u'B'));
        }
    }
    // The caller's extra pairs come after the regular settings. The loop ends with the shorter of
    // the two lists, so a name without a value is ignored.
    for (int i = 0; i < extraNames.size() && i < extraValues.size(); ++i)
        list.add(extraNames[i], extraValues[i]);
    // An empty list makes no call. Otherwise all entries go over together, and a refusal by the
    // handler is raised as an exception.
    if (list.count() > 0)
        CheckSevenzipResult(list.sendTo(setter.get()));
}

// Walks through the library's formats until the class id matches. The empty result stands for
// three cases: the library cannot be loaded, the format is unknown, or it has no signature. A
// caller cannot tell them apart, while malformed data and failed calls throw.
QByteArray ReadSevenzipFormatSignature(const GUID &classId)
{
    if (!LoadSevenzipLibrary())
        return QByteArray();
    const SevenzipEntryPoints &library = SevenzipLibrary();
    std::uint32_t count = 0;
    CheckSevenzipResult(library.GetNumberOfFormats(&count));
    for (std::uint32_t index = 0; index < count; ++index) {
        TSevenzipVariant id;
        CheckSevenzipResult(library.GetHandlerProperty2(index, kHandlerClassID, &id));
        if (id.value().vt != VT_BSTR)
            UnknownType(id.value().vt, kHandlerClassID);
        // The class id travels as a BSTR of 16 raw bytes; its length prefix counts bytes.
        const std::uint32_t length
            = reinterpret_cast<const std::uint32_t *>(id.value().bstrVal)[-1];
        // The length must be exactly 16 before the comparison, which reads that many bytes from
        // the string.
        if (length != sizeof(GUID))
            throw EJclCompressionError(QStringLiteral("Data error"));
        if (std::memcmp(id.value().bstrVal, &classId, sizeof(GUID)) != 0)
            continue;
        TSevenzipVariant signature;
        CheckSevenzipResult(library.GetHandlerProperty2(index, kHandlerSignature, &signature));
        if (signature.value().vt == VT_EMPTY)
            return QByteArray();
        if (signature.value().vt != VT_BSTR)
            UnknownType(signature.value().vt, kHandlerSignature);
        // A signature is binary and may contain zero bytes, so its size is taken from the length
        // prefix in front of the string and not from a terminator. The bytes are copied into the
        // result, which therefore outlives the variant.
        const std::uint32_t bytes
            = reinterpret_cast<const std::uint32_t *>(signature.value().bstrVal)[-1];
        return QByteArray(reinterpret_cast<const char *>(signature.value().bstrVal), int(bytes));
    }
    return QByteArray();
}

} // namespace Archives
