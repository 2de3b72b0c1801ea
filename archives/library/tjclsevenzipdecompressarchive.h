#pragma once

#include "archives/library/jclarchivesettings.h"
#include "archives/library/sevenzipinterfaces.h"
#include "archives/library/tjclcompressionarchive.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/library/tjclsafecallinterfacedobject.h"

#include <QHash>
#include <QList>

#include <vector>

// The reading side over 7-Zip: opening, listing, extracting to files or streams, entries read as
// streams for archives inside archives, and the 44 reader formats.
namespace Archives {

class TJclSevenzipDecompressArchive;

// Answers 7-Zip while an archive is opened.
class TJclSevenzipOpenCallback final : public TJclSafecallInterfacedObject,
                                       public Sevenzip::IArchiveOpenCallback,
                                       public Sevenzip::IArchiveOpenVolumeCallback,
                                       public Sevenzip::ICryptoGetTextPassword
{
public:
    explicit TJclSevenzipOpenCallback(TJclCompressionArchive *archive);
    ZELVO_SEVENZIP_UNKNOWN
    Sevenzip::HRESULT SetTotal(const std::uint64_t *files,
                               const std::uint64_t *bytes) noexcept override;
    Sevenzip::HRESULT SetCompleted(const std::uint64_t *files,
                                   const std::uint64_t *bytes) noexcept override;
    // The archive's own name, and the other files of a set by the names the archive gives them,
    // in the archive's folder only.
    Sevenzip::HRESULT GetProperty(Sevenzip::PROPID propID,
                                  Sevenzip::PROPVARIANT *value) noexcept override;
    Sevenzip::HRESULT GetStream(const wchar_t *name,
                                Sevenzip::IInStream **inStream) noexcept override;
    Sevenzip::HRESULT CryptoGetTextPassword(Sevenzip::BSTR *password) noexcept override;

private:
    void *queryInterface(const Sevenzip::GUID &iid);
    TJclCompressionArchive *fArchive;
};

// Answers 7-Zip while entries are extracted.
class TJclSevenzipExtractCallback final : public TJclSafecallInterfacedObject,
                                          public Sevenzip::IArchiveExtractCallback,
                                          public Sevenzip::ICryptoGetTextPassword,
                                          public Sevenzip::ICompressProgressInfo
{
public:
    // itemOfEntry: the item of each archive entry (-1: none), for an updater whose item list
    // no longer follows the archive after items were added or deleted; empty: entry n is item n.
    // redirect: entries whose data goes into another item's output (a hard link's copy of the
    // entry it links to), by item index.
    explicit TJclSevenzipExtractCallback(TJclCompressionArchive *archive,
                                         std::vector<int> itemOfEntry = {},
                                         QHash<int, int> redirect = {});
    ZELVO_SEVENZIP_UNKNOWN
    Sevenzip::HRESULT SetTotal(std::uint64_t total) noexcept override;
    Sevenzip::HRESULT SetCompleted(const std::uint64_t *completeValue) noexcept override;
    Sevenzip::HRESULT GetStream(std::uint32_t index,
                                Sevenzip::ISequentialOutStream **outStream,
                                std::int32_t askExtractMode) noexcept override;
    Sevenzip::HRESULT PrepareOperation(std::int32_t askExtractMode) noexcept override;
    Sevenzip::HRESULT SetOperationResult(std::int32_t result) noexcept override;
    Sevenzip::HRESULT CryptoGetTextPassword(Sevenzip::BSTR *password) noexcept override;
    Sevenzip::HRESULT SetRatioInfo(const std::uint64_t *inSize,
                                   const std::uint64_t *outSize) noexcept override;

private:
    void *queryInterface(const Sevenzip::GUID &iid);
    int itemOf(std::uint32_t entry) const;
    TJclCompressionArchive *fArchive;
    std::vector<int> fItemOfEntry;
    QHash<int, int> fRedirect;
    std::atomic<int> fLastStream{-1}; // an item index
};

class TJclSevenzipDecompressItem : public TJclDecompressItem
{
public:
    using TJclDecompressItem::TJclDecompressItem;

protected:
    std::unique_ptr<TJclStream> GetNestedArchiveStream() override;
};

// A reader over one 7-Zip format handler.
class TJclSevenzipDecompressArchive : public TJclDecompressArchive
{
public:
    ~TJclSevenzipDecompressArchive() override;
    std::unique_ptr<TJclCompressionItem> CreateItem() override;
    void ListFiles() override;
    void ExtractSelected(const QString &destinationDir = QString(),
                         bool autoCreateSubDir = true) override;
    void ExtractAll(const QString &destinationDir = QString(),
                    bool autoCreateSubDir = true) override;

    Sevenzip::IInArchive *InArchive();
    Sevenzip::IInArchiveGetStream *InArchiveGetStream();
    // The open callback was asked for a password: the entry list is encrypted.
    void NoteOpenPasswordAsked() { fOpenPasswordAsked = true; }

protected:
    using TJclDecompressArchive::TJclDecompressArchive;
    bool GetSupportsNestedArchive() override;
    // Properties this format sends before opening, besides the settings.
    virtual void OpenProperties(QStringList &, QList<std::uint32_t> &) const {}

private:
    void openArchive();
    void extract(const std::vector<std::uint32_t> &indices);
    void checkExtractResult(Sevenzip::HRESULT result);
    TSevenzipPtr<Sevenzip::IInArchive> fInArchive;
    TSevenzipPtr<Sevenzip::IInArchiveGetStream> fInArchiveGetStream;
    bool fGetStreamAsked = false;
    bool fOpened = false;
    bool fOpenPasswordAsked = false;
};

// The threads setting of the readers that have one (default 1: nothing is sent).
class TJclSevenzipThreadedDecompressArchive : public TJclSevenzipDecompressArchive,
                                              public IJclArchiveNumberOfThreads
{
public:
    std::uint32_t GetNumberOfThreads() const override { return fNumberOfThreads; }
    void SetNumberOfThreads(std::uint32_t value) override
    {
        CheckNotDecompressing();
        fNumberOfThreads = value;
    }

protected:
    using TJclSevenzipDecompressArchive::TJclSevenzipDecompressArchive;

private:
    std::uint32_t fNumberOfThreads = 1;
};

// The name 7z gives the one entry of a compressed file that stores none: the archive's file name
// less the format's extension ("x.tgz" gives "x.tar", "x.bz2" gives "x"), less its last extension
// when none of the format's matches, or with "~" appended when it has none.
QString SevenzipDefaultItemName(const QString &archiveName,
                                const QString &extensions,
                                const QString &subExtensions);

// The reader classes in registration order.
const TJclCompressionArchiveClassArray &SevenzipDecompressFormats();
// One reader class by its class name ("TJclZipDecompressArchive"); null when there is none.
const TJclCompressionArchiveClass *SevenzipDecompressFormat(const QString &className);

} // namespace Archives
