/*
 * Sets down the binary contract with 7z.so: result codes, interface and class ids, the variant
 * that carries property values, property numbers, the interfaces and the signatures of the
 * exported functions. Control runs both ways across it: the program calls handler objects such as
 * IInArchive, and these call back into the streams and callbacks they are handed. There is no
 * state here, but the layout is binding. Neither compiler sees the other side, so a changed base
 * class, parameter width or order of functions still builds and then calls the wrong slot.
 */
#pragma once

#include <cstdint>
#include <cstring>

// Our own declarations of the COM-style interfaces that the 7-Zip library 7z.so publishes, written
// from their documented shape. The library is built without a virtual destructor in IUnknown
// (interface type 0), so each interface is a plain table of virtual functions in declaration
// order. All of it lives in this namespace: 7z.so exports generic C names (SysAllocString,
// VariantClear, GetLastError) that must never meet ours.
namespace Archives::Sevenzip {

using HRESULT = std::int32_t;
using ULONG = std::uint32_t;
using PROPID = std::uint32_t;
using VARTYPE = std::uint16_t;
using BSTR = wchar_t *;

// A failure has the top bit set and so is negative as an int32. S_FALSE is 1: a test by sign takes
// it for success, and only a comparison with S_OK tells the two apart.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
// The cast is needed because the constant does not fit a positive int32: 0x80004001 becomes
// -2147467263 with the same bits.
constexpr HRESULT E_NOTIMPL = HRESULT(0x80004001u);
constexpr HRESULT E_NOINTERFACE = HRESULT(0x80004002u);
constexpr HRESULT E_ABORT = HRESULT(0x80004004u);
constexpr HRESULT E_FAIL = HRESULT(0x80004005u);
constexpr HRESULT E_UNEXPECTED = HRESULT(0x8000FFFFu);
constexpr HRESULT E_OUTOFMEMORY = HRESULT(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = HRESULT(0x80070057u);

// The HRESULT of a system error number (errno here), as HRESULT_FROM_WIN32 forms it.
constexpr HRESULT HresultFromSystemError(int code)
{
    // Zero and negative codes pass unchanged, so 0 stays S_OK and a value that already is a
    // failure HRESULT is not wrapped twice. A positive one keeps its low 16 bits: ENOSPC, 28 on
    // Linux, gives 0x8007001C.
    return code <= 0 ? HRESULT(code) : HRESULT(0x80070000u | (std::uint32_t(code) & 0xFFFFu));
}

struct GUID
{
    std::uint32_t Data1;
    std::uint16_t Data2;
    std::uint16_t Data3;
    std::uint8_t Data4[8];

    bool operator==(const GUID &other) const
    {
        // Comparing raw memory is exact because 4 + 2 + 2 + 8 bytes fill the 16 without padding.
        return std::memcmp(this, &other, sizeof(GUID)) == 0;
    }
};
static_assert(sizeof(GUID) == 16);

// 23170F69-40C1-278A-0000-00yy00xx0000: the pattern of the library's interface ids.
constexpr GUID SevenzipIID(std::uint8_t group, std::uint8_t sub)
{
    // For example SevenzipIID(0x06, 0x60) is 23170F69-40C1-278A-0000-000600600000.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0, 0, 0, group, 0, sub, 0, 0}};
}
// 23170F69-40C1-278A-1000-000110xx0000: the pattern of the format handlers' class ids.
constexpr GUID SevenzipFormatCLSID(std::uint8_t format)
{
    // Handlers differ in the sixth byte of Data4 alone: format 0x07 gives
    // 23170F69-40C1-278A-1000-000110070000.
    return GUID{0x23170F69, 0x40C1, 0x278A, {0x10, 0, 0, 0x01, 0x10, format, 0, 0}};
}

// The standard COM id, which does not follow the library's own pattern.
constexpr GUID IID_IUnknown = {0, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// An object is asked for an interface by id alone, so each id must stay paired with the class of
// the same shape: a mix-up yields a pointer whose table is called through the wrong declaration.
constexpr GUID IID_ISequentialInStream = SevenzipIID(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = SevenzipIID(0x03, 0x02);
constexpr GUID IID_IInStream = SevenzipIID(0x03, 0x03);
constexpr GUID IID_IOutStream = SevenzipIID(0x03, 0x04);
constexpr GUID IID_IStreamGetSize = SevenzipIID(0x03, 0x06);
constexpr GUID IID_ICompressProgressInfo = SevenzipIID(0x04, 0x04);
constexpr GUID IID_IProgress = SevenzipIID(0x00, 0x05);
constexpr GUID IID_ICryptoGetTextPassword = SevenzipIID(0x05, 0x10);
constexpr GUID IID_ICryptoGetTextPassword2 = SevenzipIID(0x05, 0x11);
constexpr GUID IID_ISetProperties = SevenzipIID(0x06, 0x03);
constexpr GUID IID_IArchiveOpenCallback = SevenzipIID(0x06, 0x10);
constexpr GUID IID_IArchiveOpenVolumeCallback = SevenzipIID(0x06, 0x30);
constexpr GUID IID_IArchiveExtractCallback = SevenzipIID(0x06, 0x20);
constexpr GUID IID_IInArchiveGetStream = SevenzipIID(0x06, 0x40);
constexpr GUID IID_IInArchive = SevenzipIID(0x06, 0x60);
constexpr GUID IID_IArchiveUpdateCallback = SevenzipIID(0x06, 0x80);
constexpr GUID IID_IArchiveUpdateCallback2 = SevenzipIID(0x06, 0x82);
constexpr GUID IID_IOutArchive = SevenzipIID(0x06, 0xA0);

// Variant types the library uses.
enum : VARTYPE {
    // The tag in PROPVARIANT::vt decides which union member may be read: ulVal for VT_UI4, bstrVal
    // for VT_BSTR, filetime for VT_FILETIME.
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_I1 = 16,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_UI8 = 21,
    VT_INT = 22,
    VT_UINT = 23,
    VT_LPSTR = 30,
    VT_LPWSTR = 31,
    VT_FILETIME = 64,
};

struct PROPVARIANT
{
    VARTYPE vt = VT_EMPTY;
    // These fill the header to 8 bytes, so that the union starts at offset 8.
    std::uint16_t wReserved1 = 0;
    std::uint16_t wReserved2 = 0;
    std::uint16_t wReserved3 = 0;
    union {
        std::int8_t cVal;
        std::uint8_t bVal;
        std::int16_t iVal;
        std::uint16_t uiVal;
        std::int32_t lVal;
        std::uint32_t ulVal;
        std::int32_t intVal;
        std::uint32_t uintVal;
        std::int64_t hVal;
        std::uint64_t uhVal;
        std::int16_t boolVal;   // VARIANT_TRUE is -1
        std::uint64_t filetime; // two 32-bit halves, low first: one little-endian 64-bit number
        BSTR bstrVal;
        char *pszVal;
        wchar_t *pwszVal;
    };
    // uhVal spans the full 8 bytes of the union, so a pointer member starts out with all its bits
    // zero too.
    PROPVARIANT()
        : uhVal(0)
    {}
};
// 8 bytes of header and 8 of value. The library writes through a pointer to this struct, so a
// different size would corrupt memory or misplace the value.
static_assert(sizeof(PROPVARIANT) == 16);

// Property ids of entries and handlers.
enum : PROPID {
    // The numbers are the library's and not a sequence of ours, hence the gaps. An id added here
    // must take the library's number, not the next free one.
    kpidNoProperty = 0,
    kpidPath = 3,
    kpidName = 4,
    kpidExtension = 5,
    kpidIsDir = 6,
    kpidSize = 7,
    kpidPackSize = 8,
    kpidAttrib = 9,
    kpidCTime = 10,
    kpidATime = 11,
    kpidMTime = 12,
    kpidSolid = 13,
    kpidEncrypted = 15,
    kpidCRC = 19,
    kpidIsAnti = 21,
    kpidMethod = 22,
    kpidHostOS = 23,
    kpidFileSystem = 24,
    kpidUser = 25,
    kpidGroup = 26,
    kpidComment = 28,
    kpidTimeType = 40,
    kpidPosixAttrib = 53,
    kpidSymLink = 54,
    kpidHardLink = 90,
};
enum : PROPID {
    // A number space of its own: kHandlerName and kpidNoProperty are both 0, so an id has a
    // meaning only together with the function it is passed to.
    kHandlerName = 0,
    kHandlerClassID = 1,
    kHandlerExtension = 2,
    kHandlerAddExtension = 3,
    kHandlerSignature = 6,
};
enum : PROPID {
    // Passed to GetModuleProp, which answers with a VT_UI4.
    kModuleInterfaceType = 0,
};
enum : std::int32_t {
    kExtractModeExtract = 0,
    kExtractModeTest = 1,
    kExtractModeSkip = 2,
};

// Its three functions take slots 0 to 2, so the first function of a derived interface is slot 3. A
// virtual destructor here would take two more slots under the Itanium ABI and move that one to
// slot 5.
class IUnknown
{
public:
    // By the COM rule a pointer handed out here already carries a reference, which its receiver
    // gives back with one Release.
    virtual HRESULT QueryInterface(const GUID &iid, void **object) = 0;
    virtual ULONG AddRef() = 0;
    virtual ULONG Release() = 0;

protected:
    ~IUnknown() = default; // never deleted through the interface
};

class ISequentialInStream : public IUnknown
{
public:
    // May deliver fewer bytes than asked for, so processedSize has to be looked at; S_OK with 0
    // bytes is the end of the data.
    virtual HRESULT Read(void *data, std::uint32_t size, std::uint32_t *processedSize) = 0;
};

class ISequentialOutStream : public IUnknown
{
public:
    // May take fewer bytes than offered; the caller goes on from processedSize.
    virtual HRESULT Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) = 0;
};

class IInStream : public ISequentialInStream
{
public:
    // origin counts as in lseek: 0 from the start, 1 from the current position, 2 from the end.
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t *newPosition) = 0;
};

class IOutStream : public ISequentialOutStream
{
public:
    virtual HRESULT Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t *newPosition) = 0;
    virtual HRESULT SetSize(std::uint64_t newSize) = 0;
};

class IStreamGetSize : public IUnknown
{
public:
    virtual HRESULT GetSize(std::uint64_t *size) = 0;
};

class IProgress : public IUnknown
{
public:
    virtual HRESULT SetTotal(std::uint64_t total) = 0;
    // By pointer where SetTotal takes its number by value; an implementation must keep that
    // difference.
    virtual HRESULT SetCompleted(const std::uint64_t *completeValue) = 0;
};

class ICompressProgressInfo : public IUnknown
{
public:
    // Either pointer may be null when that size is not known.
    virtual HRESULT SetRatioInfo(const std::uint64_t *inSize, const std::uint64_t *outSize) = 0;
};

class ICryptoGetTextPassword : public IUnknown
{
public:
    // The string set here is freed by the library, so it has to come from the library's own
    // SysAllocString.
    virtual HRESULT CryptoGetTextPassword(BSTR *password) = 0;
};

class ICryptoGetTextPassword2 : public IUnknown
{
public:
    // Used for writing: passwordIsDefined set to 0 means that no encryption is wanted.
    virtual HRESULT CryptoGetTextPassword2(std::int32_t *passwordIsDefined, BSTR *password) = 0;
};

class ISetProperties : public IUnknown
{
public:
    // Two parallel arrays: names[i] belongs to values[i], and count holds for both.
    virtual HRESULT
    SetProperties(const wchar_t *const *names, const PROPVARIANT *values, std::uint32_t count)
        = 0;
};

class IArchiveOpenCallback : public IUnknown
{
public:
    virtual HRESULT SetTotal(const std::uint64_t *files, const std::uint64_t *bytes) = 0;
    virtual HRESULT SetCompleted(const std::uint64_t *files, const std::uint64_t *bytes) = 0;
};

// Asked by formats whose archives span several files named inside them (cabinet sets).
class IArchiveOpenVolumeCallback : public IUnknown
{
public:
    virtual HRESULT GetProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(const wchar_t *name, IInStream **inStream) = 0;
};

class IArchiveExtractCallback : public IProgress
{
public:
    // Called for an entry before its data comes; a null outStream makes the library pass over the
    // entry.
    virtual HRESULT
    GetStream(std::uint32_t index, ISequentialOutStream **outStream, std::int32_t askExtractMode)
        = 0;
    virtual HRESULT PrepareOperation(std::int32_t askExtractMode) = 0;
    // Ends the entry that GetStream began, with the outcome of its unpacking.
    virtual HRESULT SetOperationResult(std::int32_t result) = 0;
};

class IInArchiveGetStream : public IUnknown
{
public:
    virtual HRESULT GetStream(std::uint32_t index, ISequentialInStream **stream) = 0;
};

class IInArchive : public IUnknown
{
public:
    virtual HRESULT Open(IInStream *stream,
                         const std::uint64_t *maxCheckStartPosition,
                         IArchiveOpenCallback *openCallback)
        = 0;
    virtual HRESULT Close() = 0;
    virtual HRESULT GetNumberOfItems(std::uint32_t *numItems) = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT *value) = 0;
    // indices must be in ascending order; numItems 0xFFFFFFFF stands for the whole archive. A
    // testMode other than 0 unpacks without writing.
    virtual HRESULT Extract(const std::uint32_t *indices,
                            std::uint32_t numItems,
                            std::int32_t testMode,
                            IArchiveExtractCallback *extractCallback)
        = 0;
    virtual HRESULT GetArchiveProperty(PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetNumberOfProperties(std::uint32_t *numProps) = 0;
    virtual HRESULT
    GetPropertyInfo(std::uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType)
        = 0;
    virtual HRESULT GetNumberOfArchiveProperties(std::uint32_t *numProps) = 0;
    virtual HRESULT
    GetArchivePropertyInfo(std::uint32_t index, BSTR *name, PROPID *propID, VARTYPE *varType)
        = 0;
};

class IArchiveUpdateCallback : public IProgress
{
public:
    // newData and newProperties say whether the entry is supplied afresh or taken from the old
    // archive; indexInArchive is its old index, or 0xFFFFFFFF for an entry the old archive lacks.
    virtual HRESULT GetUpdateItemInfo(std::uint32_t index,
                                      std::int32_t *newData,
                                      std::int32_t *newProperties,
                                      std::uint32_t *indexInArchive)
        = 0;
    virtual HRESULT GetProperty(std::uint32_t index, PROPID propID, PROPVARIANT *value) = 0;
    virtual HRESULT GetStream(std::uint32_t index, ISequentialInStream **inStream) = 0;
    virtual HRESULT SetOperationResult(std::int32_t operationResult) = 0;
};

class IArchiveUpdateCallback2 : public IArchiveUpdateCallback
{
public:
    virtual HRESULT GetVolumeSize(std::uint32_t index, std::uint64_t *size) = 0;
    virtual HRESULT GetVolumeStream(std::uint32_t index, ISequentialOutStream **volumeStream) = 0;
};

class IOutArchive : public IUnknown
{
public:
    // numItems counts the entries of the new archive, not the changed ones: an entry missing from
    // that count is dropped.
    virtual HRESULT UpdateItems(ISequentialOutStream *outStream,
                                std::uint32_t numItems,
                                IArchiveUpdateCallback *updateCallback)
        = 0;
    virtual HRESULT GetFileTimeType(std::uint32_t *type) = 0;
};

// The library's entry points.
using CreateObjectFunc = HRESULT (*)(const GUID *clsid, const GUID *iid, void **object);
using GetNumberOfFormatsFunc = HRESULT (*)(std::uint32_t *count);
using GetHandlerProperty2Func = HRESULT (*)(std::uint32_t index, PROPID propID, PROPVARIANT *value);
using GetModulePropFunc = HRESULT (*)(PROPID propID, PROPVARIANT *value);
using SysAllocStringFunc = BSTR (*)(const wchar_t *text);
using SysFreeStringFunc = void (*)(BSTR text);
using VariantClearFunc = HRESULT (*)(PROPVARIANT *value);

} // namespace Archives::Sevenzip
