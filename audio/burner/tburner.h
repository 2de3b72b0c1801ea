#pragma once

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

// The media kind of the disc in a drive. From bmUnknown on, the ordinal is the drive's physical
// media type plus one; bmDisk is a file posing as a disc.
enum TBurnerMedium {
    bmNoDisc,
    bmUnknown,
    bmCDROM,
    bmCDR,
    bmCDRW,
    bmDVDROM,
    bmDVDRAM,
    bmDVDPlusR,
    bmDVDPlusRW,
    bmDVDPLusRDualLayer,
    bmDVDDashR,
    bmDVDDashRW,
    bmDVDDashRDualLayer,
    bmDisk,
    bmDVDPlusRWDualLayer,
    bmHDDVDROM,
    bmHDDVDR,
    bmHDDVDRAM,
    bmBDROM,
    bmBDR,
    bmBDRE,
    bmMAX
};

// The fixed English display name of a medium ("No disk in drive", "CD-R", ...).
QString BurnerMediumName(TBurnerMedium medium);
// The medium of a profile number of the drive (0xFFFF a file); -1 = no medium.
TBurnerMedium BurnerMediumOfProfile(int profile);

enum TBurnerMediaState {
    bmsUnknown,
    bmsInformationalMask,
    bmsUnsupportedMask,
    bmsOverwriteOnly,
    bmsRandomlyWritable,
    bmsBlank,
    bmsAppendable,
    bmsFinalSession,
    bmsDamaged,
    bmsEraseRequired,
    bmsNonEmptySession,
    bmsWriteProtected,
    bmsFinalized,
    bmsUnsupportedMedia
};

// A set of TBurnerMediaState, one bit each in ordinal order.
class TBurnerMediaStatus
{
public:
    TBurnerMediaStatus() = default;
    TBurnerMediaStatus(std::initializer_list<TBurnerMediaState> states)
    {
        for (TBurnerMediaState state : states)
            *this += state;
    }
    bool contains(TBurnerMediaState state) const { return fBits & (1u << state); }
    TBurnerMediaStatus &operator+=(TBurnerMediaState state)
    {
        fBits |= 1u << state;
        return *this;
    }
    bool isEmpty() const { return fBits == 0; }
    std::uint32_t bits() const { return fBits; }
    bool operator==(const TBurnerMediaStatus &other) const { return fBits == other.fBits; }

private:
    std::uint32_t fBits = 0;
};

// The media status of the medium of a disc status of the library (blank, appendable, full,
// unsuitable, ...) and a profile number (the overwriteable kinds add their two states).
TBurnerMediaStatus BurnerMediaStatusOf(int discStatus, int profile);

enum TBurnerProgressType {
    bptValidatingMedia,
    bptFormatingMedia,
    bptInitializingHardware,
    bptCalibratingPower,
    bptWritingData,
    bptFinalization,
    pbtCompleted,
    pbtVerifying
};

// The fixed English log name of a progress type ("Writing data", ...).
QString BurnerProgressTypeName(TBurnerProgressType type);

// Sectors per second of a write speed in kB/s (1,000 bytes), rounded.
int BurnerSectorsPerSecond(int kilobytesPerSecond);

// One drive as listed by the burner service.
class TBurnerDrive
{
public:
    const QString &VendorId() const { return fVendorId; }
    int LegacyDeviceNumber() const { return fLegacyDeviceNumber; }
    const QString &ProductRevision() const { return fProductRevision; }
    // The drive's address: "/dev/sr0", or "stdio:<file>" for a pseudo-drive.
    const QString &ID() const { return fID; }
    bool DeviceCanLoadMedia() const { return fDeviceCanLoadMedia; }
    const QString &ProductId() const { return fProductId; }
    const QString &VolumeName() const { return fVolumeName; }
    // The device path (the file of a pseudo-drive).
    const QString &Drive() const { return fDrive; }
    bool Writer() const { return fWriter; }
    TBurnerMediaStatus MediaStatus() const { return fMediaStatus; }
    std::int32_t TotalSectors() const { return fTotalSectors; }
    std::int32_t FreeSectors() const { return fFreeSectors; }
    TBurnerMedium Medium() const { return fMedium; }
    // The write speeds in sectors per second, fastest first.
    const std::vector<std::int32_t> &DriveSpeed() const { return fDriveSpeed; }

    QString Name() const;
    int DriveSpeedCount() const { return int(fDriveSpeed.size()); }
    // Bytes per second.
    std::int64_t GetDrivespeed(int idx) const;
    // The speed as a multiple of the medium's single speed, one decimal.
    double GetDrivespeedMultiplier(int idx) const;

    // Filled by the burner service; open for tests that build a record of their own.
    QString fVendorId;
    int fLegacyDeviceNumber = 0;
    QString fProductRevision;
    QString fID;
    bool fDeviceCanLoadMedia = false;
    QString fProductId;
    QString fVolumeName;
    QString fDrive;
    bool fWriter = false;
    TBurnerMediaStatus fMediaStatus;
    std::int32_t fTotalSectors = 0;
    std::int32_t fFreeSectors = 0;
    TBurnerMedium fMedium = bmNoDisc;
    std::vector<std::int32_t> fDriveSpeed;
};

// The drives a burner knows, owned.
class TBurnerDriveList
{
public:
    int Count() const { return int(fDrives.size()); }
    const TBurnerDrive &GetDrives(int idx) const { return fDrives.at(std::size_t(idx)); }
    const TBurnerDrive &operator[](int idx) const { return GetDrives(idx); }
    void Add(TBurnerDrive drive) { fDrives.push_back(std::move(drive)); }
    void Clear() { fDrives.clear(); }
    // The position of the drive of an address; -1 when none has it.
    int IndexOfAddress(const QString &address) const;

private:
    std::vector<TBurnerDrive> fDrives;
};

// One progress report; lives for the call only. The receiver cancels the job with Abort.
class TBurnerProgress
{
public:
    TBurnerProgressType ProgressType() const { return fProgressType; }
    std::int32_t TotalSystemBuffer() const { return fTotalSystemBuffer; }
    std::int32_t TotalTime() const { return fTotalTime; }
    std::int32_t UsedSystemBuffer() const { return fUsedSystemBuffer; }
    std::int32_t StartLba() const { return fStartLba; }
    std::int32_t SectorCount() const { return fSectorCount; }
    std::int32_t FreeSystemBuffer() const { return fFreeSystemBuffer; }
    std::int32_t LastReadLba() const { return fLastReadLba; }
    std::int32_t LastWrittenLba() const { return fLastWrittenLba; }
    std::int32_t ElapsedTime() const { return fElapsedTime; }
    std::int32_t RemainingTime() const { return fRemainingTime; }
    bool Aborted() const { return fAborted; }
    std::int32_t CurrentSector() const { return fLastWrittenLba - fStartLba; }
    void Abort() { fAborted = true; }

    TBurnerProgressType fProgressType = bptValidatingMedia;
    std::int32_t fTotalSystemBuffer = 0;
    std::int32_t fTotalTime = 0;
    std::int32_t fUsedSystemBuffer = 0;
    std::int32_t fStartLba = 0;
    std::int32_t fSectorCount = 0;
    std::int32_t fFreeSystemBuffer = 0;
    std::int32_t fLastReadLba = 0;
    std::int32_t fLastWrittenLba = 0;
    std::int32_t fElapsedTime = 0;
    std::int32_t fRemainingTime = 0;
    bool fAborted = false;
};

class TBurner;
using TBurnerLogEvent = std::function<void(TBurner *sender, const QString &log)>;
using TBurnerProgressEvent = std::function<void(TBurner *sender, TBurnerProgress &progress)>;

// Writes files as a data disc, an image file to a disc, or files into an image file, over the
// process's one burner service. Its drive list comes from the service at construction (the
// service scans on its first use only). Used by one thread at a time; OnLog and OnProgress run on
// the thread that called the write.
class TBurner
{
public:
    // rescan: ask the service to scan the drives again (it answers the list it has while any
    // drive is in use).
    explicit TBurner(bool rescan = false);
    ~TBurner();
    TBurner(const TBurner &) = delete;
    TBurner &operator=(const TBurner &) = delete;

    const TBurnerDriveList &Drives() const { return fDrives; }

    void ClearFiles() { fFiles.clear(); }
    // A folder on the disk gives the image an empty folder of that path (its files are entries
    // of their own).
    void AddFile(const QString &diskFile, const QString &imageFile);
    // The entries: disk path and image path.
    const std::vector<std::pair<QString, QString>> &Files() const { return fFiles; }

    bool Execute();
    bool WriteISO(const QString &fileName);
    bool CreateISO(const QString &fileName);
    // Blanks the medium of the selected drive (fast: a quick blanking where the medium knows one).
    bool Erase(bool fast);

    const TBurnerLogEvent &OnLog() const { return fOnLog; }
    void SetOnLog(TBurnerLogEvent handler) { fOnLog = std::move(handler); }
    const TBurnerProgressEvent &OnProgress() const { return fOnProgress; }
    void SetOnProgress(TBurnerProgressEvent handler) { fOnProgress = std::move(handler); }

    int SelectedDriveIndex() const { return fSelectedDriveIndex; }
    void SetSelectedDriveIndex(int index) { fSelectedDriveIndex = index; }
    // The selected drive by its address; false (selection unchanged) when no drive has it.
    bool SetSelectedDriveAddress(const QString &address);
    QString SelectedDriveAddress() const;
    const TBurnerDrive &SelectedDrive() const { return fDrives[fSelectedDriveIndex]; }
    bool HasSelectedDrive() const
    {
        return fSelectedDriveIndex >= 0 && fSelectedDriveIndex < fDrives.Count();
    }

    bool ImportPreviousSession() const { return fImportPreviousSession; }
    void SetImportPreviousSession(bool value) { fImportPreviousSession = value; }
    bool CloseDisk() const { return fCloseDisk; }
    void SetCloseDisk(bool value) { fCloseDisk = value; }
    bool Joliet() const { return fJoliet; }
    void SetJoliet(bool value) { fJoliet = value; }
    int Speed() const { return fSpeed; }
    void SetSpeed(int value) { fSpeed = value; }
    bool BufferUnderrunProtection() const { return fBufferUnderrunProtection; }
    void SetBufferUnderrunProtection(bool value) { fBufferUnderrunProtection = value; }
    const QString &VolumeLabel() const { return fVolumeLabel; }
    void SetVolumeLabel(const QString &value) { fVolumeLabel = value; }
    // A test recording: everything but the laser (a pseudo-drive's file stays as it was).
    bool Simulate() const { return fSimulate; }
    void SetSimulate(bool value) { fSimulate = value; }
    // Set once a write was cancelled.
    bool WasAborted() const { return fAborted; }
    // The last write went through without some entries, each named in the log.
    bool LeftOut() const { return fLeftOut; }

    void Log(const QString &line);

private:
    friend class TBurnerJob;
    // Hands the report to OnProgress; false once the receiver called Abort.
    bool reportProgress(TBurnerProgress &progress);

    TBurnerDriveList fDrives;
    std::vector<std::pair<QString, QString>> fFiles;
    TBurnerLogEvent fOnLog;
    TBurnerProgressEvent fOnProgress;
    bool fAborted = false;
    bool fLeftOut = false;
    int fSelectedDriveIndex = 0;
    bool fImportPreviousSession = true;
    bool fCloseDisk = false;
    bool fJoliet = true;
    int fSpeed = -1;
    bool fBufferUnderrunProtection = true;
    QString fVolumeLabel;
    bool fSimulate = false;
    QStringList fPendingLog; // the drive listing's lines, for the first receiver of OnLog
};
