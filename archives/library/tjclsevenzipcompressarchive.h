#pragma once

#include "archives/library/tjclcompressionarchive.h"
#include "archives/library/tjclcompressionarchiveformats.h"
#include "archives/library/tjclsafecallinterfacedobject.h"

#include <QByteArray>

// The writing side over 7-Zip: new archives written under a temporary name in their folder and
// put in place only when complete, and the eight writer formats.
namespace Archives {

// Files written beside their final name and moved there only when complete.
namespace DurableFiles {
// Creates a free temporary file beside target (target.zelvo-<pid>.tmp, target.zelvo-<pid>-1.tmp,
// ...: a killed run's file is known by platform/leftovers.h) with the given mode
// (before the umask); the stream owns the descriptor. Null with the reason in error.
std::unique_ptr<TJclFileStream>
CreateBeside(const QString &target, mode_t mode, QString &tmpName, QString &error);
// fsync of a stream of ours (nothing for other streams).
bool Sync(TJclStream *stream, QString &error);
// Moves tmp onto target: with noReplace a file that appeared meanwhile is kept and the move
// fails; the folder is synced after the move.
bool Move(const QString &tmp, const QString &target, bool noReplace, QString &error);
// The file a name leads to (links resolved); the name itself when it does not exist yet.
QString RealName(const QString &name);
} // namespace DurableFiles

// Writes a new archive through one 7-Zip format handler.
class TJclSevenzipCompressArchive : public TJclCompressArchive
{
public:
    ~TJclSevenzipCompressArchive() override;
    // Writes the archive from the item list. A cancel raises EJclCompressionCancelled; after a
    // cancel or a failure no volume file of this write is left behind.
    void Compress() override;
    Sevenzip::IOutArchive *OutArchive();
    // Refuses a setting change while the archive is written.
    virtual void CheckSettingChange() const { CheckNotCompressing(); }
    std::unique_ptr<TJclStream> OpenItemStream(TJclCompressionItem &item, QString &error) override;

protected:
    using TJclCompressArchive::TJclCompressArchive;

private:
    TSevenzipPtr<Sevenzip::IOutArchive> fOutArchive;
};

// An item's data as 7-Zip should store it: a link's target for a link, else its file.
std::unique_ptr<TJclStream>
OpenItemSource(TJclCompressionItem &item, TJclStreamAccess access, QString &error);
// The IOutArchive of a format class, or "Sevenzip: Failed to get out archive interface ...".
Sevenzip::IOutArchive *CreateOutArchive(const Sevenzip::GUID &classId,
                                        TSevenzipPtr<Sevenzip::IOutArchive> &holder);

// The writer classes in registration order, and one by its class name (null when none).
const TJclCompressionArchiveClassArray &SevenzipCompressFormats();
const TJclCompressionArchiveClass *SevenzipCompressFormat(const QString &className);

} // namespace Archives
