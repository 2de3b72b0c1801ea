#pragma once

#include "archives/library/sevenzipinterfaces.h"
#include "archives/library/tjclsafecallinterfacedobject.h"
#include "archives/library/tjclstream.h"

#include <QHash>
#include <QList>
#include <QMutex>
#include <QPair>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

// The program's own model of archives: entries (items) with their properties, the files or streams
// an archive consists of (volumes), archive objects that write, read or update, and the errors
// they collect instead of raising.
namespace Archives {

enum TJclCompressionItemProperty {
    ipPackedName,
    ipPackedSize,
    ipPackedExtension,
    ipFileSize,
    ipFileName,
    ipAttributes,
    ipCreationTime,
    ipLastAccessTime,
    ipLastWriteTime,
    ipComment,
    ipHostOS,
    ipHostFS,
    ipUser,
    ipGroup,
    ipCRC,
    ipStream,
    ipMethod,
    ipEncrypted,
    ipPosixAttrib,
    ipLink,
};
// A set of TJclCompressionItemProperty, one bit each.
using TJclCompressionItemProperties = std::uint32_t;
constexpr TJclCompressionItemProperties PropertyBit(TJclCompressionItemProperty property)
{
    return TJclCompressionItemProperties(1) << property;
}
constexpr TJclCompressionItemProperties kAllItemProperties = ~TJclCompressionItemProperties(0);

enum class TJclCompressionItemKind { ikFile, ikDirectory };
enum TJclCompressionOperationSuccess {
    osNoOperation,
    osOK,
    osUnsupportedMethod,
    osDataError,
    osCRCError,
    osUnknownError,
    osWrongPassword,
};
enum class TJclCompressionDuplicateCheck { dcNone, dcExisting, dcAll };
enum class TJclCompressionDuplicateAction { daOverwrite, daError, daSkip };
enum class TJclStreamAccess { saCreate, saReadOnly, saReadOnlyDenyNone, saWriteOnly, saReadWrite };

constexpr std::uint32_t kDirectoryAttribute = 0x10;
// Set by 7-Zip when the high 16 bits of the attributes hold a POSIX mode.
constexpr std::uint32_t kUnixExtensionAttribute = 0x8000;

// Opens a file as a stream and never raises for an ordinary failure: the stream is null and
// error holds the reason (empty where a missing file is not an error, see the access table).
std::unique_ptr<TJclStream>
OpenArchiveFileStream(const QString &fileName, TJclStreamAccess access, QString &error);

// A FILETIME (100 ns since 1601, UTC) of the current time.
std::uint64_t CurrentFileTime();

class TJclCompressionArchive;
class TJclCompressArchive;
class TJclDecompressArchive;
class TJclUpdateArchive;
struct TJclCompressionArchiveClass;

// Events; the first argument is always the archive that raises them.
using TJclCompressionVolumeEvent = std::function<void(
    TJclCompressionArchive &, int index, QString &fileName, TJclStream *&stream, bool &ownsStream)>;
using TJclCompressionVolumeMaxSizeEvent
    = std::function<void(TJclCompressionArchive &, int index, std::int64_t &volumeMaxSize)>;
using TJclCompressionProgressEvent
    = std::function<void(TJclCompressionArchive &, std::int64_t value, std::int64_t maxValue)>;
using TJclCompressionRatioEvent
    = std::function<void(TJclCompressionArchive &, std::int64_t inSize, std::int64_t outSize)>;
using TJclCompressionGetPasswordEvent
    = std::function<bool(TJclCompressionArchive &, QString &password)>;
using TJclCompressionExtractEvent = std::function<bool(
    TJclCompressionArchive &, int index, QString &fileName, TJclStream *&stream, bool &ownsStream)>;
using TJclCompressionReplaceEvent = std::function<bool(TJclCompressionArchive &,
                                                       const QString &srcFileName,
                                                       const QString &destFileName,
                                                       TJclStream *&srcStream,
                                                       TJclStream *&destStream,
                                                       bool &ownsSrcStream,
                                                       bool &ownsDestStream)>;

// One entry of an archive. Names inside archives separate folders with "/" ("\" is an ordinary
// character, as 7-Zip reports it).
class TJclCompressionItem
{
public:
    explicit TJclCompressionItem(TJclCompressionArchive *archive);
    virtual ~TJclCompressionItem();
    TJclCompressionItem(const TJclCompressionItem &) = delete;
    TJclCompressionItem &operator=(const TJclCompressionItem &) = delete;

    TJclCompressionArchive *Archive() const { return fArchive; }
    std::uint32_t PackedIndex() const { return fPackedIndex; }
    void SetPackedIndex(std::uint32_t index) { fPackedIndex = index; }
    TJclCompressionItemProperties ValidProperties() const { return fValidProperties; }
    TJclCompressionItemProperties ModifiedProperties() const { return fModifiedProperties; }
    void SetModifiedProperties(TJclCompressionItemProperties value) { fModifiedProperties = value; }
    void ClearValidProperties() { fValidProperties = 0; }
    bool IsValid(TJclCompressionItemProperty property) const
    {
        return fValidProperties & PropertyBit(property);
    }
    bool OwnsStream() const { return fOwnsStream; }
    void SetOwnsStream(bool value) { fOwnsStream = value; }
    bool Selected() const { return fSelected; }
    void SetSelected(bool value) { fSelected = value; }
    TJclCompressionOperationSuccess OperationSuccess() const { return fOperationSuccess; }
    void SetOperationSuccess(TJclCompressionOperationSuccess value) { fOperationSuccess = value; }

    QString PackedName() const;
    void SetPackedName(const QString &value);
    std::int64_t PackedSize() const;
    void SetPackedSize(std::int64_t value);
    QString PackedExtension() const;
    void SetPackedExtension(const QString &value);
    std::int64_t FileSize() const;
    void SetFileSize(std::int64_t value);
    // File names, like packed names, carry bytes that are not UTF-8 as U+EF80..U+EFFF
    // (SevenzipNameText), so a file named so is still found and stored with its own bytes.
    QString FileName() const;
    void SetFileName(const QString &value);
    std::uint32_t Attributes() const;
    void SetAttributes(std::uint32_t value);
    std::uint64_t CreationTime() const;
    void SetCreationTime(std::uint64_t value);
    std::uint64_t LastAccessTime() const;
    void SetLastAccessTime(std::uint64_t value);
    std::uint64_t LastWriteTime() const;
    void SetLastWriteTime(std::uint64_t value);
    QString Comment() const;
    void SetComment(const QString &value);
    QString HostOS() const;
    void SetHostOS(const QString &value);
    QString HostFS() const;
    void SetHostFS(const QString &value);
    QString User() const;
    void SetUser(const QString &value);
    QString Group() const;
    void SetGroup(const QString &value);
    std::uint32_t CRC() const;
    void SetCRC(std::uint32_t value);
    // The entry's data stream; an item with a file name opens it on first use with the archive's
    // ItemAccess (a failure puts its text into the archive's LastErrors and answers null).
    TJclStream *Stream();
    void SetStream(TJclStream *value);
    QString Method() const;
    void SetMethod(const QString &value);
    bool Encrypted() const;
    void SetEncrypted(bool value);
    std::uint32_t PosixAttrib() const;
    void SetPosixAttrib(std::uint32_t value);
    QString Link() const;
    void SetLink(const QString &value);
    // The entry this one is a hard link to (its packed name), or empty.
    QString HardLink() const { return fHardLink; }
    void SetHardLink(const QString &value) { fHardLink = value; }
    bool Directory() const;
    void SetDirectory(bool value);
    TJclCompressionItemKind Kind() const;
    // The POSIX mode of the entry when 7-Zip gave one (PosixAttrib, or the high half of
    // Attributes), else 0.
    std::uint32_t PosixMode() const;
    bool IsSymbolicLink() const;

    QString NestedArchiveName() const { return GetNestedArchiveName(); }
    std::unique_ptr<TJclStream> NestedArchiveStream() { return GetNestedArchiveStream(); }

    void ReleaseStream();
    bool RemoveOutputFile();
    bool ApplyFileTimes();
    // Set when an extraction refused the entry before writing it (unsafe name, no output).
    bool ExtractionRefused() const { return fExtractionRefused; }
    void SetExtractionRefused(bool value) { fExtractionRefused = value; }
    // Inside OnExtract: the entry goes to relativeName below the destination instead of its own
    // name ("/" between folders, other bytes as in packed names). Each folder on the way is opened
    // without following a symbolic link, as for the entry's own name, and a ".." component
    // refuses the entry; fileName then shows the path. A file name the handler writes itself is
    // opened as it stands, links and all.
    void SetExtractName(const QString &relativeName);

    virtual void CheckPropertyRead(TJclCompressionItemProperty property) const = 0;
    virtual void CheckPropertyWrite(TJclCompressionItemProperty property) const = 0;
    virtual bool PrepareExtraction(int index);

protected:
    virtual QString GetNestedArchiveName() const;
    virtual std::unique_ptr<TJclStream> GetNestedArchiveStream();
    void markWritten(TJclCompressionItemProperty property);

    friend class TJclDecompressArchive;
    friend class TJclUpdateArchive;
    friend class TJclArchiveExtraction;

    TJclCompressionArchive *fArchive = nullptr;
    QString fFileName;
    TJclStream *fStream = nullptr;
    bool fOwnsStream = false;
    TJclCompressionItemProperties fValidProperties = 0;
    TJclCompressionItemProperties fModifiedProperties = 0;
    std::uint32_t fPackedIndex = std::uint32_t(-1);
    bool fSelected = false;
    TJclCompressionOperationSuccess fOperationSuccess = osNoOperation;
    QString fPackedName;
    std::int64_t fPackedSize = 0;
    std::int64_t fFileSize = 0;
    std::uint32_t fAttributes = 0;
    QString fPackedExtension;
    std::uint64_t fCreationTime = 0;
    std::uint64_t fLastAccessTime = 0;
    std::uint64_t fLastWriteTime = 0;
    QString fComment;
    QString fHostOS;
    QString fHostFS;
    QString fUser;
    QString fGroup;
    std::uint32_t fCRC = 0;
    QString fMethod;
    bool fEncrypted = false;
    std::uint32_t fPosixAttrib = 0;
    QString fLink;
    QString fHardLink;
    // A hard link whose entry was not written: its output waits for that entry's data.
    bool fAwaitingLinkedData = false;
    // Extraction to disk: the output goes to a temporary file beside the target (see
    // safeextraction.h) that replaces the target only after the entry succeeded.
    struct PendingOutput;
    std::unique_ptr<PendingOutput> fPending;
    bool fExtractionRefused = false; // the entry was refused before any output was made
    QString fExtractName;            // set by OnExtract through SetExtractName
    bool fExtractNameSet = false;
};

class TJclCompressItem : public TJclCompressionItem
{
public:
    using TJclCompressionItem::TJclCompressionItem;
    void CheckPropertyRead(TJclCompressionItemProperty) const override {}
    void CheckPropertyWrite(TJclCompressionItemProperty property) const override;
};

class TJclDecompressItem : public TJclCompressionItem
{
public:
    // The reader is found once here: a listing writes every property of every entry.
    explicit TJclDecompressItem(TJclCompressionArchive *archive);
    explicit TJclDecompressItem(TJclDecompressArchive *reader);
    void CheckPropertyRead(TJclCompressionItemProperty) const override {}
    void CheckPropertyWrite(TJclCompressionItemProperty property) const override;
    bool PrepareExtraction(int index) override;

private:
    TJclDecompressArchive *fReader = nullptr; // null when the archive is not a reader
};

class TJclUpdateItem : public TJclCompressionItem
{
public:
    using TJclCompressionItem::TJclCompressionItem;
    void CheckPropertyRead(TJclCompressionItemProperty) const override {}
    void CheckPropertyWrite(TJclCompressionItemProperty property) const override;
    bool PrepareExtraction(int index) override;
};

// One file or stream of an archive.
class TJclCompressionVolume
{
public:
    TJclCompressionVolume(TJclStream *stream,
                          TJclStream *tmpStream,
                          bool ownsStream,
                          bool ownsTmpStream,
                          const QString &fileName,
                          const QString &tmpFileName,
                          std::int64_t volumeMaxSize);
    ~TJclCompressionVolume();
    TJclCompressionVolume(const TJclCompressionVolume &) = delete;
    TJclCompressionVolume &operator=(const TJclCompressionVolume &) = delete;
    void ReleaseStreams();

    QString FileName() const { return fFileName; }
    QString TmpFileName() const { return fTmpFileName; }
    TJclStream *Stream() const { return fStream; }
    TJclStream *TmpStream() const { return fTmpStream; }
    bool OwnsStream() const { return fOwnsStream; }
    bool OwnsTmpStream() const { return fOwnsTmpStream; }
    std::int64_t VolumeMaxSize() const { return fVolumeMaxSize; }

private:
    friend class TJclCompressionArchive;
    friend class TJclOutOfPlaceUpdateArchive;
    QString fFileName;
    QString fTmpFileName;
    TJclStream *fStream = nullptr;
    TJclStream *fTmpStream = nullptr;
    bool fOwnsStream = false;
    bool fOwnsTmpStream = false;
    std::int64_t fVolumeMaxSize = 0;
};

// The base of every archive object. Used by one operation at a time; 7-Zip may call the adapters
// of that operation on its own threads, so LastErrors, CurrentItemIndex and the progress maximum
// are safe to touch from any thread.
class TJclCompressionArchive
{
public:
    virtual ~TJclCompressionArchive();
    TJclCompressionArchive(const TJclCompressionArchive &) = delete;
    TJclCompressionArchive &operator=(const TJclCompressionArchive &) = delete;

    // The format class this object was made as (names, masks, 7-Zip class id).
    const TJclCompressionArchiveClass &ArchiveClass() const { return *fClass; }
    QString ArchiveName() const;
    QString ArchiveExtensions() const;
    QString ArchiveSubExtensions() const;
    QByteArray ArchiveSignature() const;
    bool MultipleItemContainer() const;

    virtual std::unique_ptr<TJclCompressionItem> CreateItem() = 0; // the ItemClass
    bool SupportsNestedArchive() { return GetSupportsNestedArchive(); }
    virtual TJclStreamAccess VolumeAccess() const { return TJclStreamAccess::saReadOnly; }
    virtual TJclStreamAccess ItemAccess() const { return TJclStreamAccess::saReadOnly; }

    int AddVolume(const QString &volumeFileName, std::int64_t volumeMaxSize = 0);
    int AddVolume(const QString &volumeFileName,
                  const QString &tmpVolumeFileName,
                  std::int64_t volumeMaxSize = 0);
    int AddVolume(TJclStream *volumeStream, std::int64_t volumeMaxSize, bool ownsStream);
    int AddVolume(TJclStream *volumeStream,
                  TJclStream *tmpVolumeStream,
                  std::int64_t volumeMaxSize,
                  bool ownsStream,
                  bool ownsTmpStream);

    int ItemCount() const { return int(fItems.size()); }
    TJclCompressionItem *Items(int index) const { return fItems.at(size_t(index)).get(); }
    int VolumeCount() const { return int(fVolumes.size()); }
    TJclCompressionVolume *Volumes(int index) const { return fVolumes.at(size_t(index)).get(); }
    void ClearItems();
    void ClearVolumes();
    void SelectAll();
    void UnselectAll();
    void CheckOperationSuccess() const;
    void ClearOperationSuccess();

    QString Password() const { return fPassword; }
    void SetPassword(const QString &value) { fPassword = value; }
    int VolumeIndexOffset() const { return fVolumeIndexOffset; }
    void SetVolumeIndexOffset(int value) { fVolumeIndexOffset = value; }
    std::int64_t VolumeMaxSize() const { return fVolumeMaxSize; }
    void SetVolumeMaxSize(std::int64_t value) { fVolumeMaxSize = value; }
    QString VolumeFileNameMask() const { return fVolumeFileNameMask; }
    void SetVolumeFileNameMask(const QString &value) { fVolumeFileNameMask = value; }
    bool CancelCurrentOperation() const { return fCancelCurrentOperation; }
    void SetCancelCurrentOperation(bool value) { fCancelCurrentOperation = value; }
    int CurrentItemIndex() const { return fCurrentItemIndex; }
    void SetCurrentItemIndex(int value) { fCurrentItemIndex = value; }
    std::int64_t ProgressMax() const { return fProgressMax; }
    void SetProgressMax(std::int64_t value) { fProgressMax = value; }

    QStringList LastErrors() const;
    // Adds a text to LastErrors (empty texts are not added).
    void AddLastError(const QString &text);

    TJclCompressionGetPasswordEvent OnOpenPassword;
    TJclCompressionProgressEvent OnProgress;
    TJclCompressionRatioEvent OnRatio;
    TJclCompressionVolumeEvent OnVolume;
    TJclCompressionVolumeMaxSizeEvent OnVolumeMaxSize;

    // Asked by the adapters and callbacks while 7-Zip works.
    bool QueryPassword();
    bool ReportProgress(std::int64_t value, std::int64_t maxValue);
    bool ReportRatio(std::int64_t inSize, std::int64_t outSize);
    TJclStream *OpenVolumeFile(const QString &fileName);
    TJclStream *NeedVolumeStream(int index);
    std::int64_t NeedVolumeMaxSize(int index);

    // Opens the stream of an item that has a file name but no stream yet.
    virtual std::unique_ptr<TJclStream> OpenItemStream(TJclCompressionItem &item, QString &error);
    // Called by the extract callback after an entry's result: an archive that extracts puts the
    // entry's output in place (see safeextraction.h); the base only releases the stream.
    virtual void FinishItemOutput(TJclCompressionItem &item, bool succeeded);

    // The two constructors' shared tail, called once right after construction by the format
    // class's factory (a virtual InitializeSettings cannot run from a base constructor in C++).
    void Construct(TJclStream *volume0, std::int64_t volumeMaxSize, bool ownVolume);
    void Construct(const QString &volumeFileName, std::int64_t volumeMaxSize, bool volumeMask);

protected:
    explicit TJclCompressionArchive(const TJclCompressionArchiveClass &archiveClass);
    virtual void InitializeSettings() {}
    virtual bool GetSupportsNestedArchive() { return false; }
    void AppendItemToList(std::unique_ptr<TJclCompressionItem> item);
    int IndexOfItem(const TJclCompressionItem *item) const;
    std::unique_ptr<TJclCompressionItem> TakeItem(int index);

    std::vector<std::unique_ptr<TJclCompressionItem>> fItems;
    std::vector<std::unique_ptr<TJclCompressionVolume>> fVolumes;

private:
    const TJclCompressionArchiveClass *fClass;
    QString fPassword;
    int fVolumeIndex = -1;
    int fVolumeIndexOffset = 1;
    std::int64_t fVolumeMaxSize = 0;
    QString fVolumeFileNameMask;
    std::atomic<std::int64_t> fProgressMax{0};
    std::atomic<bool> fCancelCurrentOperation{false};
    std::atomic<int> fCurrentItemIndex{-1};
    mutable QMutex fErrorsLock;
    QStringList fLastErrors; // guarded by fErrorsLock
};

// Writes a new archive.
class TJclCompressArchive : public TJclCompressionArchive
{
public:
    TJclStreamAccess VolumeAccess() const override { return TJclStreamAccess::saWriteOnly; }
    TJclStreamAccess ItemAccess() const override { return TJclStreamAccess::saReadOnly; }
    std::unique_ptr<TJclCompressionItem> CreateItem() override;

    // Folders are read as bytes: names that are not UTF-8 are kept (see FileName); links are
    // added as links, never followed; fifos, sockets and devices are left out.
    virtual int AddDirectory(const QString &packedName,
                             const QString &dirName = QString(),
                             bool recurseIntoDir = false,
                             bool addFilesInDir = false);
    virtual int AddFile(const QString &packedName, const QString &fileName);
    virtual int AddFile(const QString &packedName, TJclStream *stream, bool ownsStream);
    virtual void Compress() {}
    int AppendItem(std::unique_ptr<TJclCompressionItem> item);
    void CheckNotCompressing() const;
    bool Compressing() const { return fCompressing; }

    TJclCompressionDuplicateAction DuplicateAction() const { return fDuplicateAction; }
    void SetDuplicateAction(TJclCompressionDuplicateAction value) { fDuplicateAction = value; }
    TJclCompressionDuplicateCheck DuplicateCheck() const { return fDuplicateCheck; }
    void SetDuplicateCheck(TJclCompressionDuplicateCheck value) { fDuplicateCheck = value; }

    // Keeps the packed-name list in step with an item's rename; raises on a taken name.
    void
    RenamePackedName(TJclCompressionItem *item, const QString &oldName, const QString &newName);
    // Takes a removed item's name out of the packed-name list (when the list holds it for item).
    void ForgetPackedName(const QString &name, const TJclCompressionItem *item);

protected:
    using TJclCompressionArchive::TJclCompressionArchive;
    QString MakePackedName(const QString &fileName) const;
    bool fCompressing = false;

private:
    void buildPackedNames();
    QString fBaseRelName;
    QString fBaseDirName;
    bool fAddFilesInDir = false;
    TJclCompressionDuplicateAction fDuplicateAction = TJclCompressionDuplicateAction::daOverwrite;
    TJclCompressionDuplicateCheck fDuplicateCheck = TJclCompressionDuplicateCheck::dcNone;
    // Built when first needed; names compare exactly (a.txt and A.TXT are two entries).
    std::unique_ptr<std::map<QString, TJclCompressionItem *>> fPackedNames;
};

// What a reader and an updater share while they extract: the destination pinned by a descriptor,
// and the one guard every entry passes (unsafe names refused, nothing written through a link, each
// output put in place only after its entry succeeded, folder times set last). Used on the thread
// that runs the extraction; 7-Zip's threads reach it only through that thread's callbacks.
class TJclArchiveExtraction
{
public:
    explicit TJclArchiveExtraction(TJclCompressionArchive &archive)
        : fArchive(archive)
    {}
    ~TJclArchiveExtraction();
    TJclArchiveExtraction(const TJclArchiveExtraction &) = delete;
    TJclArchiveExtraction &operator=(const TJclArchiveExtraction &) = delete;

    // Raises "Operation is not supported while decompressing" while an extraction runs.
    void CheckNotDecompressing() const;
    // Brackets an extraction: destination pinned, flags set; End always runs.
    void Begin(const QString &destinationDir, bool autoCreateSubDir, bool all);
    void End();
    // Picks the entry's output (its stream, its file name or the destination joined with its
    // packed name, refused when that name would leave the destination) and asks OnExtract.
    bool Prepare(int index, QString &fileName, TJclStream *&stream, bool &ownsStream);
    // Whether the item's output is one that Prepare chose, opened by OpenItemStream below.
    bool OwnsOutput(const TJclCompressionItem &item) const;
    // Makes the temporary output of such an item; always null (the item reaches the output
    // through its pending output), with the reason in error when it could not be made.
    std::unique_ptr<TJclStream> OpenItemStream(TJclCompressionItem &item, QString &error);
    void FinishItemOutput(TJclCompressionItem &item, bool succeeded);
    // Hard links whose linked entry was not written in this run, each with the index of that
    // entry (-1 when the archive has none of that name): their outputs wait for its data, which
    // the next pass writes into them (see TJclSevenzipExtractCallback). Taken once.
    QList<QPair<int, int>> TakeAwaitingLinks();
    // Finishes a hard link left waiting once more: linked to the copy a pass made meanwhile.
    void RetryAwaitingLink(int index);

    TJclCompressionExtractEvent OnExtract;
    bool AutoCreateSubDir = false;
    bool Decompressing = false;
    bool Listing = false;
    QString DestinationDir;
    int ExtractingAllIndex = -1;
    int DestinationFd = -1; // the destination folder, pinned while an extraction runs

private:
    TJclCompressionArchive &fArchive;
    // Folder entries whose times are set once everything below them is written.
    std::vector<TJclCompressionItem *> fPendingFolderTimes;
    // Files written in this run: their entry's normalised name to their place below the
    // destination, for the hard links to them.
    QHash<QByteArray, QList<QByteArray>> fWritten;
    QList<int> fAwaitingLinks; // item indices
    bool makeHardLink(TJclCompressionItem &item,
                      const QList<QByteArray> &target,
                      const QList<QByteArray> &link,
                      QString &error);
};

// Reads an archive.
class TJclDecompressArchive : public TJclCompressionArchive
{
public:
    TJclStreamAccess VolumeAccess() const override { return TJclStreamAccess::saReadOnly; }
    TJclStreamAccess ItemAccess() const override { return TJclStreamAccess::saCreate; }
    std::unique_ptr<TJclCompressionItem> CreateItem() override;
    std::unique_ptr<TJclStream> OpenItemStream(TJclCompressionItem &item, QString &error) override;

    virtual bool
    PrepareExtraction(int index, QString &fileName, TJclStream *&stream, bool &ownsStream);
    virtual void ListFiles() = 0;
    virtual void ExtractSelected(const QString &destinationDir = QString(),
                                 bool autoCreateSubDir = true);
    virtual void ExtractAll(const QString &destinationDir = QString(),
                            bool autoCreateSubDir = true);
    void CheckNotDecompressing() const;

    TJclCompressionExtractEvent &OnExtract() { return fExtraction.OnExtract; }
    void SetOnExtract(TJclCompressionExtractEvent event)
    {
        fExtraction.OnExtract = std::move(event);
    }
    bool AutoCreateSubDir() const { return fExtraction.AutoCreateSubDir; }
    QString DestinationDir() const { return fExtraction.DestinationDir; }
    bool Decompressing() const { return fExtraction.Decompressing; }
    bool Listing() const { return fExtraction.Listing; }
    // The properties ListFiles reads for each entry: all unless set. A caller that only shows
    // the entries names the few it uses, since each one costs a call into 7-Zip per entry and
    // some (the method) are composed as text every time; one left out is not valid on the items.
    // The directory flag comes with ipAttributes.
    TJclCompressionItemProperties ListedProperties() const { return fListedProperties; }
    void SetListedProperties(TJclCompressionItemProperties properties)
    {
        fListedProperties = properties;
    }
    // When set, ListFiles keeps no items: it tells the number of entries (item null) once the
    // archive is open, then hands each entry to it as soon as it is read, so that a caller
    // copying what it shows out of a long listing holds no second copy of every entry. Returning
    // false ends the listing there.
    std::function<bool(const TJclCompressionItem *item, int count)> OnListItem;

    void FinishItemOutput(TJclCompressionItem &item, bool succeeded) override;

protected:
    using TJclCompressionArchive::TJclCompressionArchive;
    // Brackets an extraction: destination pinned, flags set; EndExtraction always runs.
    void BeginExtraction(const QString &destinationDir, bool autoCreateSubDir, bool all);
    void EndExtraction();
    TJclArchiveExtraction fExtraction{*this};
    TJclCompressionItemProperties fListedProperties = kAllItemProperties;
};

// Updates an existing archive.
class TJclUpdateArchive : public TJclCompressArchive
{
public:
    TJclStreamAccess VolumeAccess() const override { return TJclStreamAccess::saReadOnly; }
    TJclStreamAccess ItemAccess() const override
    {
        return fExtraction.Decompressing ? TJclStreamAccess::saCreate
                                         : TJclStreamAccess::saReadOnly;
    }
    std::unique_ptr<TJclCompressionItem> CreateItem() override;
    std::unique_ptr<TJclStream> OpenItemStream(TJclCompressionItem &item, QString &error) override;
    void FinishItemOutput(TJclCompressionItem &item, bool succeeded) override;

    // The reader's guard: an updater extracts under the same rules.
    virtual bool
    PrepareExtraction(int index, QString &fileName, TJclStream *&stream, bool &ownsStream);
    virtual void ListFiles() = 0;
    virtual void ExtractSelected(const QString & = QString(), bool = true) {}
    virtual void ExtractAll(const QString & = QString(), bool = true) {}
    virtual void DeleteItem(int index) = 0;
    virtual void RemoveItem(const QString &packedName) = 0;
    void CheckNotDecompressing() const;
    TJclCompressionExtractEvent &OnExtract() { return fExtraction.OnExtract; }
    void SetOnExtract(TJclCompressionExtractEvent event)
    {
        fExtraction.OnExtract = std::move(event);
    }
    bool AutoCreateSubDir() const { return fExtraction.AutoCreateSubDir; }
    QString DestinationDir() const { return fExtraction.DestinationDir; }
    bool Decompressing() const { return fExtraction.Decompressing; }
    bool Listing() const { return fExtraction.Listing; }

protected:
    using TJclCompressArchive::TJclCompressArchive;
    void InitializeSettings() override;
    void BeginExtraction(const QString &destinationDir, bool autoCreateSubDir, bool all);
    void EndExtraction();
    TJclArchiveExtraction fExtraction{*this};
};

// Writes the updated archive into temporary volumes, then puts them in place of the old ones.
class TJclOutOfPlaceUpdateArchive : public TJclUpdateArchive
{
public:
    virtual TJclStreamAccess TmpVolumeAccess() const { return TJclStreamAccess::saWriteOnly; }
    void Compress() override;
    TJclStream *NeedTmpVolumeStream(int index);
    TJclStream *OpenTmpVolumeFile(const QString &fileName);

    bool ReplaceVolumes() const { return fReplaceVolumes; }
    void SetReplaceVolumes(bool value) { fReplaceVolumes = value; }
    TJclCompressionReplaceEvent OnReplace;
    TJclCompressionVolumeEvent OnTmpVolume;

protected:
    using TJclUpdateArchive::TJclUpdateArchive;
    void InitializeSettings() override;
    // The writing itself (into the temporary volumes); the replace step follows it.
    virtual void CompressToTmpVolumes() {}

private:
    bool fReplaceVolumes = true;
    int fTmpVolumeIndex = -1;
};

} // namespace Archives
