#pragma once

#include "archives/library/sevenzipinterfaces.h"

#include <QList>
#include <QMutex>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

namespace Archives {

class TJclCompressionArchive;
class TJclStream;

// Which base a format class descends from; the registry files it by this.
enum class TJclArchiveKind { Other, Compress, Decompress, Update };

// A format class: what the class functions of an archive class answer, and its constructors.
struct TJclCompressionArchiveClass
{
    QString ClassName;
    TJclArchiveKind Kind = TJclArchiveKind::Other;
    QString ArchiveName;
    QString ArchiveExtensions;    // "*.tar;*.tgz"
    QString ArchiveSubExtensions; // ".tgz=.tar;.tpz=.tar"
    Sevenzip::GUID ArchiveCLSID = {};
    bool MultipleItemContainer = true;
    // Constructors: on a file name or volume mask, and on a first volume stream.
    std::function<std::unique_ptr<TJclCompressionArchive>(
        const QString &volumeFileName, std::int64_t volumeMaxSize, bool volumeMask)>
        CreateFromFile;
    std::function<std::unique_ptr<TJclCompressionArchive>(
        TJclStream *volume0, std::int64_t volumeMaxSize, bool ownVolume)>
        CreateFromStream;

    // The signature bytes 7-Zip knows for the class id (empty without one).
    QByteArray ArchiveSignature() const;
};

// Fills the class's constructors with those of the archive class T (made on the class).
template<typename T>
void SetArchiveClassFactories(TJclCompressionArchiveClass &c)
{
    const TJclCompressionArchiveClass *self = &c;
    c.CreateFromFile = [self](const QString &name, std::int64_t maxSize, bool mask) {
        auto archive = std::make_unique<T>(*self);
        archive->Construct(name, maxSize, mask);
        return std::unique_ptr<TJclCompressionArchive>(std::move(archive));
    };
    c.CreateFromStream = [self](TJclStream *volume, std::int64_t maxSize, bool own) {
        auto archive = std::make_unique<T>(*self);
        archive->Construct(volume, maxSize, own);
        return std::unique_ptr<TJclCompressionArchive>(std::move(archive));
    };
}

using TJclCompressionArchiveClassArray = QList<const TJclCompressionArchiveClass *>;

// The registry of format classes. Built once (the first GetArchiveFormats, under a lock); lookups
// are then safe from any thread. Registering and unregistering are for start-up and tests.
class TJclCompressionArchiveFormats
{
public:
    TJclCompressionArchiveFormats();

    void RegisterFormat(const TJclCompressionArchiveClass *archiveClass);
    void UnregisterFormat(const TJclCompressionArchiveClass *archiveClass);

    int CompressFormatCount() const { return int(fCompressFormats.size()); }
    int DecompressFormatCount() const { return int(fDecompressFormats.size()); }
    int UpdateFormatCount() const { return int(fUpdateFormats.size()); }
    const TJclCompressionArchiveClass *GetCompressFormat(int index) const
    {
        return fCompressFormats.at(index);
    }
    const TJclCompressionArchiveClass *GetDecompressFormat(int index) const
    {
        return fDecompressFormats.at(index);
    }
    const TJclCompressionArchiveClass *GetUpdateFormat(int index) const
    {
        return fUpdateFormats.at(index);
    }

    const TJclCompressionArchiveClass *FindCompressFormat(const QString &fileName) const;
    const TJclCompressionArchiveClass *FindDecompressFormat(const QString &fileName) const;
    const TJclCompressionArchiveClass *FindUpdateFormat(const QString &fileName) const;
    TJclCompressionArchiveClassArray FindCompressFormats(const QString &fileName) const;
    TJclCompressionArchiveClassArray FindDecompressFormats(const QString &fileName) const;
    TJclCompressionArchiveClassArray FindUpdateFormats(const QString &fileName) const;

private:
    TJclCompressionArchiveClassArray *listOf(const TJclCompressionArchiveClass *archiveClass);
    TJclCompressionArchiveClassArray fCompressFormats;
    TJclCompressionArchiveClassArray fDecompressFormats;
    TJclCompressionArchiveClassArray fUpdateFormats;
};

// Whether one of the semicolon-separated masks matches the whole name ("*" any run, "?" one
// character, case not significant; an empty mask, "*" and "*.*" match anything; a name without
// any "." is tested with one appended, so "*." matches exactly the dotless names).
bool MatchesArchiveMasks(const QString &masks, const QString &fileName);

TJclCompressionArchiveFormats &GetArchiveFormats();

} // namespace Archives
