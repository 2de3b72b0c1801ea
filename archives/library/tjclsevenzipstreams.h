#pragma once

#include "archives/library/sevenzipinterfaces.h"
#include "archives/library/tjclcompressionarchive.h"
#include "archives/library/tjclsafecallinterfacedobject.h"
#include "archives/library/tjclstream.h"

#include <QByteArray>
#include <QString>

#include <functional>

// What crosses the border to 7-Zip: stream adapters in both directions, result checks, entry
// property readers, archive settings sent as named properties, and format signatures.
namespace Archives {

// A result code 7-Zip answered, kept beside the message for callers that explain it better.
class EJclSevenzipResultError : public EJclCompressionError
{
public:
    EJclSevenzipResultError(const QString &message, Sevenzip::HRESULT result)
        : EJclCompressionError(message)
        , fResult(result)
    {}
    Sevenzip::HRESULT Result() const { return fResult; }

private:
    Sevenzip::HRESULT fResult;
};

// Returns for S_OK and E_ABORT (our own answer to a cancel); raises EJclSevenzipResultError
// "Sevenzip: Error result (%.8x) "%s"" for every other code.
void CheckSevenzipResult(Sevenzip::HRESULT result);
// The message text for a result code.
QString SevenzipResultText(Sevenzip::HRESULT result);

// Our streams as 7-Zip's output stream. The item form writes to the item's Stream (fetched on
// first use); the stream form to a given stream.
class TJclSevenzipOutStream final : public TJclSafecallInterfacedObject, public Sevenzip::IOutStream
{
public:
    TJclSevenzipOutStream(TJclCompressionArchive *archive, int itemIndex);
    TJclSevenzipOutStream(TJclStream *stream, bool ownsStream, bool truncateOnRelease);
    ZELVO_SEVENZIP_UNKNOWN
    Sevenzip::HRESULT
    Write(const void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept override;
    Sevenzip::HRESULT
    Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t *newPosition) noexcept override;
    Sevenzip::HRESULT SetSize(std::uint64_t newSize) noexcept override;

private:
    ~TJclSevenzipOutStream() override;
    void *queryInterface(const Sevenzip::GUID &iid);
    bool acquireStream();
    TJclCompressionArchive *fArchive = nullptr;
    int fItemIndex = -1;
    TJclStream *fStream = nullptr;
    bool fOwnsStream = false;
    std::int64_t fMaximumPosition = 0;
    bool fTruncateOnRelease = false;
};

// Our streams as 7-Zip's input stream.
class TJclSevenzipInStream final : public TJclSafecallInterfacedObject,
                                   public Sevenzip::IInStream,
                                   public Sevenzip::IStreamGetSize
{
public:
    TJclSevenzipInStream(TJclCompressionArchive *archive, int itemIndex);
    TJclSevenzipInStream(TJclStream *stream, bool ownsStream);
    ZELVO_SEVENZIP_UNKNOWN
    Sevenzip::HRESULT
    Read(void *data, std::uint32_t size, std::uint32_t *processedSize) noexcept override;
    Sevenzip::HRESULT
    Seek(std::int64_t offset, std::uint32_t origin, std::uint64_t *newPosition) noexcept override;
    Sevenzip::HRESULT GetSize(std::uint64_t *size) noexcept override;

private:
    ~TJclSevenzipInStream() override;
    void *queryInterface(const Sevenzip::GUID &iid);
    bool acquireStream();
    TJclCompressionArchive *fArchive = nullptr;
    int fItemIndex = -1;
    TJclStream *fStream = nullptr;
    bool fOwnsStream = false;
};

// A read-only stream of ours over a 7-Zip input stream (an entry read in place, for an archive
// inside an archive).
class TJclSevenzipNestedInStream : public TJclStream
{
public:
    explicit TJclSevenzipNestedInStream(Sevenzip::IInStream *stream);
    std::int64_t Read(void *data, std::int64_t count) override;
    std::int64_t Write(const void *data, std::int64_t count) override;
    std::int64_t Seek(std::int64_t offset, int origin) override;
    void SetSize(std::int64_t size) override;

private:
    TSevenzipPtr<Sevenzip::IInStream> fStream;
};

// Property readers: ask IInArchive::GetProperty, convert by variant type and hand the value to
// setter. True when a value was handed over, false when 7-Zip had none.
bool ReadSevenzipStringProperty(Sevenzip::IInArchive *archive,
                                int index,
                                Sevenzip::PROPID id,
                                const std::function<void(const QString &)> &setter);
bool ReadSevenzipCardinalProperty(Sevenzip::IInArchive *archive,
                                  int index,
                                  Sevenzip::PROPID id,
                                  const std::function<void(std::uint32_t)> &setter);
bool ReadSevenzipInt64Property(Sevenzip::IInArchive *archive,
                               int index,
                               Sevenzip::PROPID id,
                               const std::function<void(std::int64_t)> &setter);
bool ReadSevenzipFileTimeProperty(Sevenzip::IInArchive *archive,
                                  int index,
                                  Sevenzip::PROPID id,
                                  const std::function<void(std::uint64_t)> &setter);
bool ReadSevenzipBoolProperty(Sevenzip::IInArchive *archive,
                              int index,
                              Sevenzip::PROPID id,
                              const std::function<void(bool)> &setter);
// The conversions alone, on a value already fetched (false for VT_EMPTY and VT_NULL; raises
// "Sevenzip: Unknown value type (%d) for property ID %d" for a type the reader does not take).
bool ConvertSevenzipString(const Sevenzip::PROPVARIANT &value,
                           Sevenzip::PROPID id,
                           QString &result);
bool ConvertSevenzipCardinal(const Sevenzip::PROPVARIANT &value,
                             Sevenzip::PROPID id,
                             std::uint32_t &result);
bool ConvertSevenzipInt64(const Sevenzip::PROPVARIANT &value,
                          Sevenzip::PROPID id,
                          std::int64_t &result);
bool ConvertSevenzipFileTime(const Sevenzip::PROPVARIANT &value,
                             Sevenzip::PROPID id,
                             std::uint64_t &result);
bool ConvertSevenzipBool(const Sevenzip::PROPVARIANT &value, Sevenzip::PROPID id, bool &result);

// Fills a listed item from entry index of the archive with the chosen properties (the others stay
// not valid); the item counts as unchanged afterwards.
void LoadSevenzipItemProperties(Sevenzip::IInArchive *archive,
                                int index,
                                TJclCompressionItem &item,
                                TJclCompressionItemProperties properties = kAllItemProperties);

// Sends the archive object's settings to a 7-Zip archive object (IInArchive or IOutArchive) that
// offers ISetProperties. extraNames/extraValues are sent after them (a reader's own properties).
void ApplySevenzipArchiveProperties(TJclCompressionArchive *archive,
                                    Sevenzip::IUnknown *sevenzipArchive,
                                    const QStringList &extraNames = {},
                                    const QList<std::uint32_t> &extraValues = {});

// The signature bytes of the format with this class id in the loaded library (empty when the
// library does not know it).
QByteArray ReadSevenzipFormatSignature(const Sevenzip::GUID &classId);

QString GuidText(const Sevenzip::GUID &guid);

} // namespace Archives
