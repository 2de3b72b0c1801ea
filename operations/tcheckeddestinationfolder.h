#pragma once

#include "filesystem/tzelvofilefolder.h"

#include <QString>

class TZelvoFile;

// The destination folder as the check of a whole run sees it: a disk folder that asks its volume
// for the free space once, on first need, and measures every later file against that answer. Each
// question is a statvfs through the path probe (and up to the probe's wait on a volume that does
// not answer), so a run of many large files asks one instead of one per file.
// While the folder lives, DestinationFreeSpace gives the confirmation form the same figures.
//
// Threads: made, used and released on the thread of the check; the figures are also read from
// the main thread (the form), under a lock.
class TCheckedDestinationFolder final : public TZelvoFileFolder
{
public:
    // The folder at the disk path; a folder of another class where the registry would make one
    // (it then asks its volume as usual); null when path is no folder.
    static TZelvoFolderPtr FromPath(const QString &path);

    // The first call asks (FileCopyFault step VolumeSpace, then the disk folder's answer); every
    // later one answers the same.
    bool GetFreeSpace(qint64 &totalFree, qint64 &totalSize) const override;

protected:
    ~TCheckedDestinationFolder() override;

private:
    explicit TCheckedDestinationFolder(std::unique_ptr<TZelvoFile> folderItem);
};

// The free space of the volume of the folder item folderItem, for a question about it: what the
// check that passed this item holds (no new question), else the answer of a folder made for it.
// False when unknown.
bool DestinationFreeSpace(TZelvoFile *folderItem, qint64 &totalFree, qint64 &totalSize);
