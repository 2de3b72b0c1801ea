#pragma once

#include "archives/storage/tzelvoarchive.h"

#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

namespace Archives {
class TJclCompressionArchive;
class TJclCompressionItem;
using TJclCompressionItemProperties = std::uint32_t;
} // namespace Archives

// How one archive file is opened, the same for its listing and every operation on it: the name
// whose extension picks the formats, and the name or volume mask the archive object opens.
struct TZelvoArchiveFormatChoice
{
    QString FormatName; // the path; without ".001" for a volume set; ".zip" added for a zip head
    QString OpenName;   // the path, or the volume mask ("x.7z.%.3d") of a volume set
    bool VolumeSet = false;

    static TZelvoArchiveFormatChoice Of(const QString &path);
};

// Every archive format that the archive library reads, as a storage: listed through the first
// reader that opens it, changed through its updater, new archives made by a writer. Claims the
// existing files with one of 26 extensions or one that a reader of the loaded library knows (".gz",
// ".tgz", ".xz", ".zst", ...; not programs and documents that another program opens), first
// volumes of 7z and zip volume sets, and, when contents are tested, anything that begins with the
// zip signature. ".rar" is claimed only when the 7-Zip library has RAR decoders (the RAR storage
// takes it otherwise).
//
// An archive opened from a local copy (an archive inside another archive) is read-only: its
// changes would never reach the outer archive.
//
// An archive whose list of entries is encrypted lists only with its password: opening it as a
// folder asks the user (the storages' input dialog, on the main thread); the password that
// listed it is kept in memory for the storage's life and used by its operations. A wrong one is
// forgotten, and the next opening asks again.
class TZelvo7ZipArchive : public TZelvoArchive
{
    ZELVO_STORAGE_CLASS(TZelvo7ZipArchive)

public:
    static constexpr int Extensions = 26;

    using TZelvoArchive::TZelvoArchive;

    std::unique_ptr<TZelvoStorageOperation>
    CreateStorageOperation(TZelvoProgress *progress) override;
    // Asks for the password when the list of entries is encrypted, then lists again.
    bool InternalOpen(const TZelvoFile *folderItem) override;
    bool ListArchive() override;
    // The password that listed the archive; empty when none was needed or given.
    QString ListPassword() const;
    // The question the operations ask for an archive's password.
    static QString PasswordCaption(const QString &path);

    static bool IsStorageFile(const QString &path, TPathExistsResult exists, bool byContent);
    // Zip (0), 7z (1) and tar (2); null for any other idx.
    static std::unique_ptr<TZelvoArchiveOptions> GetArchiveOptions(int idx);
    static TZelvoStorageOperationCapabilities OperationCapabilities();
    static QString GetStorageName();
    static QString GetActionName(TZelvoStorageOperationCapability operation)
    {
        return TZelvoPersistentStorage::GetActionName(operation);
    }

    // Whether the archive is the local copy of an item inside another storage.
    bool IsLocalCopy() const;
    // Whether the file is a tar holding no entry, only the blocks that end one.
    static bool IsEmptyTar(const QString &path);
    // The first bytes of a file (fewer when it is shorter; empty when it cannot be read).
    static QByteArray FileHead(const QString &path, int count);
    // Whether the 7-Zip library can decode RAR entries (asked once).
    static bool HasRarDecoders();

private:
    void setListPassword(const QString &password);

    mutable std::mutex fPasswordLock;
    QString fListPassword;                   // guarded by fPasswordLock
    std::atomic<bool> fWantsPassword{false}; // the last listing failed for want of the password
};

// Opens the reader of the archive at choice: the first reader class that lists it, its items
// holding the listed properties (all by default). Null when none does; error holds the last
// failure. Once stop is set, opening ends at 7-Zip's next step (null). An archive whose list of
// entries is encrypted calls openPassword for it (false: none given); without it, it does not open.
// With each, the reader keeps no items: they go to each as they are read (see OnListItem), every
// reader tried starting with the count (a null item).
std::unique_ptr<Archives::TJclCompressionArchive> OpenArchiveReader(
    const TZelvoArchiveFormatChoice &choice,
    QString &error,
    const std::atomic<bool> *stop = nullptr,
    Archives::TJclCompressionItemProperties listed = ~0u,
    const std::function<bool(QString &password)> &openPassword = {},
    const std::function<bool(const Archives::TJclCompressionItem *item, int count)> &each = {});

// Registers the archive storages in module order (the 7-Zip archive storage). Raises
// EJclCompressionError "Cannot load sevenzip library" when the library is not usable.
void RegisterArchiveStorages();
void UnregisterArchiveStorages();
