#pragma once

#include "filesystem/zelvostoragetypes.h"

#include <QString>

#include <memory>

class TZelvoStorageClass;

// The choices for creating an archive: its kind (a storage class), a display name and extension
// of the format, compression level, password, what the format supports and whether the sources
// are deleted after packing. Archive classes hand them out per format; the pack operation gives
// a copy to the storage it creates (TZelvoStorage::SetOptions).
class TZelvoArchiveOptions
{
public:
    TZelvoArchiveOptions() = default;
    virtual ~TZelvoArchiveOptions() = default;

    TZelvoArchiveOptions(const TZelvoArchiveOptions &) = delete;
    TZelvoArchiveOptions &operator=(const TZelvoArchiveOptions &) = delete;

    // Copies class, name, extension, password, compression level and the move flag; the
    // capabilities belong to the format and are not copied. Nothing for a null source.
    virtual void Assign(const TZelvoArchiveOptions *source);
    // A new object of the same class, assigned from this one.
    std::unique_ptr<TZelvoArchiveOptions> Clone() const;

    const TZelvoStorageClass *StorageClass() const { return fStorageClass; }
    void SetStorageClass(const TZelvoStorageClass *value) { fStorageClass = value; }
    QString ArchiveName() const { return fArchiveName; }
    void SetArchiveName(const QString &value) { fArchiveName = value; }
    QString ArchiveExt() const { return fArchiveExt; }
    void SetArchiveExt(const QString &value) { fArchiveExt = value; }
    TZelvoArchiveCompressionLevel CompressionLevel() const { return fCompressionLevel; }
    void SetCompressionLevel(TZelvoArchiveCompressionLevel value) { fCompressionLevel = value; }
    QString Password() const { return fPassword; }
    void SetPassword(const QString &value) { fPassword = value; }
    TZelvoArchiveCapabilities ArchiveCapabilities() const { return fArchiveCapabilities; }
    void SetArchiveCapabilities(TZelvoArchiveCapabilities value) { fArchiveCapabilities = value; }
    bool MoveToArchive() const { return fMoveToArchive; }
    void SetMoveToArchive(bool value) { fMoveToArchive = value; }

protected:
    // The virtual constructor behind Clone.
    virtual std::unique_ptr<TZelvoArchiveOptions> CreateSameClass() const;

private:
    const TZelvoStorageClass *fStorageClass = nullptr;
    QString fArchiveName;
    QString fArchiveExt;
    TZelvoArchiveCompressionLevel fCompressionLevel = clNormal;
    QString fPassword;
    TZelvoArchiveCapabilities fArchiveCapabilities;
    bool fMoveToArchive = false;
};
