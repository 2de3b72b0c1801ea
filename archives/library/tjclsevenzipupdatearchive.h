#pragma once

#include "archives/library/tjclcompressionarchive.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/library/tjclsafecallinterfacedobject.h"

// Changing existing archives through 7-Zip: listed like a reader, items added, deleted or renamed,
// then written anew beside the old volumes, which are replaced only after the write succeeded.
namespace Archives {

class TJclSevenzipUpdateArchive : public TJclOutOfPlaceUpdateArchive
{
public:
    ~TJclSevenzipUpdateArchive() override;
    void ListFiles() override;
    void ExtractSelected(const QString &destinationDir = QString(),
                         bool autoCreateSubDir = true) override;
    void ExtractAll(const QString &destinationDir = QString(),
                    bool autoCreateSubDir = true) override;
    // Names compare exactly: "docs" and "DOCS" are two folders.
    void DeleteItem(int index) override;
    void RemoveItem(const QString &packedName) override;
    // Writes the updated archive. The old volumes stay byte-identical after a failure or a cancel
    // (EJclCompressionCancelled), and no temporary file is left; a replaced volume keeps its
    // mode (and owner, where allowed), and a volume reached through a link stays a link.
    void Compress() override;

    Sevenzip::IInArchive *InArchive();
    Sevenzip::IOutArchive *OutArchive();
    virtual void CheckSettingChange() const
    {
        CheckNotCompressing();
        CheckNotDecompressing();
    }
    std::unique_ptr<TJclStream> OpenItemStream(TJclCompressionItem &item, QString &error) override;

protected:
    using TJclOutOfPlaceUpdateArchive::TJclOutOfPlaceUpdateArchive;
    void CompressToTmpVolumes() override;
    // Properties this format sends before opening and writing, besides the settings.
    virtual void FormatProperties(QStringList &, QList<std::uint32_t> &) const {}

private:
    void openArchive();
    void extract(const std::vector<std::uint32_t> &indices);
    void deleteBelow(const QString &prefix);
    TSevenzipPtr<Sevenzip::IInArchive> fInArchive;
    TSevenzipPtr<Sevenzip::IOutArchive> fOutArchive;
    bool fOpened = false;
};

// The updater classes in registration order, and one by its class name (null when none).
const TJclCompressionArchiveClassArray &SevenzipUpdateFormats();
const TJclCompressionArchiveClass *SevenzipUpdateFormat(const QString &className);

} // namespace Archives
