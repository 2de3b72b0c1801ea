#pragma once

#include "archives/storage/tzelvoarchive.h"

#include <QString>

#include <cstdint>

namespace Unrar {
struct RARHeaderDataEx;
}

class TZelvoStorageOperation;

// The volume state of one listing or extraction: how many volume changes the library reported
// and the volume in use. Each pass has its own, so a listing and an extraction of one storage
// never share it.
struct TZelvoRarVolumes
{
    int LastVolumeIdx = 0;
    QString LastVolume;
};

// RAR archives through the binding over libarchive: browsed and extracted, never changed. Takes
// what the 7-Zip archive storage leaves: volumes with a numeric extension that begin with
// "Rar!", ".rar" files when 7z.so cannot decode RAR, and, when contents are tested, any file that
// begins with "Rar!". Claims nothing when the RAR readers are not available.
class TZelvoRarArchive : public TZelvoArchive
{
    ZELVO_STORAGE_CLASS(TZelvoRarArchive)

public:
    using TZelvoArchive::TZelvoArchive;

    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override;
    bool ListArchive() override;

    static bool IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent);
    // idx 0: text 40262, ".rar", no capabilities; null otherwise.
    static std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx);
    static TZelvoStorageOperationCapabilities OperationCapabilities();
    static QString GetStorageName();
    static QString GetActionName(TZelvoStorageOperationCapability operation)
    {
        return TZelvoPersistentStorage::GetActionName(operation);
    }

    // The entry of one header: its name as text, size, attributes and date.
    std::unique_ptr<TZelvoStorageFile>
    CreateArchiveFile(const Unrar::RARHeaderDataEx &header) const;
    // A pass's volume state at its start: no changes, the storage path in use.
    TZelvoRarVolumes ResetVolumes() const;
};

// Whether the extension (after the last ".") reads as a whole number: ".001" and ".7" do.
bool IsNumericExtension(const QString &path);

// The guess of the volume after name when the offered one cannot be: the last digit run of the
// file name counted up keeping its width ("disk1.rar" gives "disk2.rar", "backup.R00" gives
// "backup.R01", "99" gives "100"); without a digit run, or one at the file name's start, the
// extension becomes ".R" and volumeIndex as two digits at least.
QString NextRarVolumeName(const QString &name, int volumeIndex);

// What the binding's callback receives as user data: the pass's volume state, and the operation
// that asks (none while listing).
struct TZelvoRarCallbackData
{
    TZelvoRarArchive *Storage = nullptr;
    TZelvoStorageOperation *Operation = nullptr;
    TZelvoRarVolumes Volumes;
};

// The binding's callback: -1 stops the library, 0 lets it go on.
int RarCallback(unsigned msg, std::intptr_t userData, std::intptr_t p1, std::intptr_t p2);

// Registers the RAR archive storage, after the 7-Zip archive storage; it claims nothing without
// the RAR readers.
void RegisterRarStorage();
void UnregisterRarStorage();
