/*
 * Declares the object through which 7-Zip pulls item data, properties and the password from an
 * archive being written, and pushes progress and results back. Since entries are addressed by item
 * index, the archive's item list must keep its order and length for the whole write.
 */
#pragma once

#include "archives/library/sevenzipinterfaces.h"
#include "archives/library/tjclsafecallinterfacedobject.h"

#include <atomic>

// The callback 7-Zip asks while it writes an archive (a new one or an update): one update entry
// per item of the archive, in item order.
namespace Archives {

class TJclCompressionArchive;

// One object implements all three interfaces; 7-Zip reaches the password and ratio parts by
// querying for them.
class TJclSevenzipUpdateCallback final : public TJclSafecallInterfacedObject,
                                         public Sevenzip::IArchiveUpdateCallback2,
                                         public Sevenzip::ICryptoGetTextPassword2,
                                         public Sevenzip::ICompressProgressInfo
{
public:
    explicit TJclSevenzipUpdateCallback(TJclCompressionArchive *archive);
    ZELVO_SEVENZIP_UNKNOWN
    Sevenzip::HRESULT SetTotal(std::uint64_t total) noexcept override;
    Sevenzip::HRESULT SetCompleted(const std::uint64_t *completeValue) noexcept override;
    Sevenzip::HRESULT SetRatioInfo(const std::uint64_t *inSize,
                                   const std::uint64_t *outSize) noexcept override;
    // A null output pointer is allowed and skipped.
    Sevenzip::HRESULT GetUpdateItemInfo(std::uint32_t index,
                                        std::int32_t *newData,
                                        std::int32_t *newProperties,
                                        std::uint32_t *indexInArchive) noexcept override;
    Sevenzip::HRESULT GetProperty(std::uint32_t index,
                                  Sevenzip::PROPID propID,
                                  Sevenzip::PROPVARIANT *value) noexcept override;
    Sevenzip::HRESULT GetStream(std::uint32_t index,
                                Sevenzip::ISequentialInStream **inStream) noexcept override;
    // Applies to the item of the latest GetStream call, as no index is passed.
    Sevenzip::HRESULT SetOperationResult(std::int32_t operationResult) noexcept override;
    Sevenzip::HRESULT GetVolumeSize(std::uint32_t index, std::uint64_t *size) noexcept override;
    Sevenzip::HRESULT
    GetVolumeStream(std::uint32_t index,
                    Sevenzip::ISequentialOutStream **volumeStream) noexcept override;
    Sevenzip::HRESULT CryptoGetTextPassword2(std::int32_t *passwordIsDefined,
                                             Sevenzip::BSTR *password) noexcept override;

private:
    // Returns the address of the matching base, or null when the interface is not supported.
    void *queryInterface(const Sevenzip::GUID &iid);
    // Must stay alive until 7-Zip has released this callback.
    TJclCompressionArchive *fArchive; // not owned
    // 7-Zip may hand out item streams from its coder threads under "MT".
    std::atomic<int> fLastStream{-1};
};

} // namespace Archives
