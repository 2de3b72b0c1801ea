/*
 * Turns the drive library's raw numbers (profiles, disc states, speeds) into the burner's media
 * kinds, status sets, names and speed figures, and carries the front end that callers use to write
 * or erase discs. A TBurner takes its drive list from the shared service when it is built, then
 * collects files, a selected drive and settings. Each write or erase hands the whole object to a
 * job that lives for that one call. Log lines and progress reports pass through the burner to the
 * caller's handlers, and a cancel request comes back the same way as a flag.
 */
#include "audio/burner/tburner.h"

#include "audio/burner/burnerjob.h"
#include "audio/burner/burnerservice.h"

#include <cmath>
#include <utility>

namespace {

// Indexed by the ordinal of TBurnerMedium, so the order must follow that enum: bmDisk is 13 and
// finds "DISK". A kind added there needs its name at the same place here.
const char *const kMediumNames[] = {"No disk in drive",
                                    "Unknown",
                                    "CD-ROM",
                                    "CD-R",
                                    "CD-RW",
                                    "DVD-ROM",
                                    "DVD-RAM",
                                    "DVD+R",
                                    "DVD+RW",
                                    "DVD+R Dual Layer",
                                    "DVD-R",
                                    "DVD-RW",
                                    "DVD-R Dual Layer",
                                    "DISK",
                                    "DVD+RW Dual Layer",
                                    "HD-DVD-ROM",
                                    "HD-DVD-R",
                                    "HD-DVD-RAM",
                                    "BD-ROM",
                                    "BDR",
                                    "BDRE",
                                    "MAX"};

// Indexed by the ordinal of TBurnerProgressType, under the same rule of matching order.
const char *const kProgressTypeNames[] = {"Validating media",
                                          "Formatting media",
                                          "Initializing hardware",
                                          "Calibrating power",
                                          "Writing data",
                                          "Finalization",
                                          "Completed",
                                          "Verifying"};

// libburn's disc states (enum burn_disc_status), kept here so that this file needs no library
// header: unready, blank, empty, appendable, full, unsuitable.
enum {
    kDiscUnready,
    kDiscBlank,
    kDiscEmpty,
    kDiscAppendable,
    kDiscFull,
    kDiscUngrabbed = 5,
    kDiscUnsuitable = 6
};

// Takes the profile and not the medium, because the medium loses a difference: 0x13 and 0x14 both
// become bmDVDDashRW, yet only 0x13 counts as overwriteable.
bool isOverwriteableProfile(int profile)
{
    // DVD-RAM, DVD-RW restricted overwrite, DVD+RW, DVD+RW DL, BD-RE, and files.
    return profile == 0x12 || profile == 0x13 || profile == 0x1A || profile == 0x2A
           || profile == 0x43 || profile == 0xFFFF;
}

} // namespace

QString BurnerMediumName(TBurnerMedium medium)
{
    if (medium < bmNoDisc || medium > bmMAX)
        return QString();
    return QString::fromLatin1(kMediumNames[medium]);
}

TBurnerMedium BurnerMediumOfProfile(int profile)
{
    switch (profile) {
    case 0x08:
        return bmCDROM;
    case 0x09:
        return bmCDR;
    case 0x0A:
        return bmCDRW;
    case 0x10:
        return bmDVDROM;
    case 0x11:
        return bmDVDDashR;
    case 0x12:
        return bmDVDRAM;
    case 0x13:
    case 0x14:
        return bmDVDDashRW;
    case 0x15:
    case 0x16:
        return bmDVDDashRDualLayer;
    case 0x1A:
        return bmDVDPlusRW;
    case 0x1B:
        return bmDVDPlusR;
    case 0x2A:
        return bmDVDPlusRWDualLayer;
    case 0x2B:
        return bmDVDPLusRDualLayer;
    case 0x40:
        return bmBDROM;
    case 0x41:
    case 0x42:
        return bmBDR;
    case 0x43:
        return bmBDRE;
    case 0x50:
        return bmHDDVDROM;
    case 0x51:
        return bmHDDVDR;
    case 0x52:
        return bmHDDVDRAM;
    case 0xFFFF:
        return bmDisk;
    case 0:
    case -1:
        return bmNoDisc;
    default:
        return bmUnknown;
    }
}

// A full disc of profile 0x1A gets finalized, non-empty session, overwrite only and randomly
// writable; a blank one of 0x09 gets blank alone. Unsuitable media and the states without a case
// return early, so they never gain the two overwrite states.
TBurnerMediaStatus BurnerMediaStatusOf(int discStatus, int profile)
{
    TBurnerMediaStatus status;
    switch (discStatus) {
    case kDiscBlank:
        status += bmsBlank;
        break;
    case kDiscAppendable:
        status += bmsAppendable;
        status += bmsNonEmptySession;
        break;
    case kDiscFull:
        status += bmsFinalized;
        status += bmsNonEmptySession;
        break;
    case kDiscUnsuitable:
        status += bmsUnsupportedMedia;
        return status;
    default:
        return status;
    }
    if (isOverwriteableProfile(profile)) {
        status += bmsOverwriteOnly;
        status += bmsRandomlyWritable;
    }
    return status;
}

QString BurnerProgressTypeName(TBurnerProgressType type)
{
    if (type < bptValidatingMedia || type > pbtVerifying)
        return QString();
    return QString::fromLatin1(kProgressTypeNames[type]);
}

// For example 5540 kB/s is 5,540,000 / 2048 = 2705.08, which gives 2705 sectors.
int BurnerSectorsPerSecond(int kilobytesPerSecond)
{
    return int(std::lround(double(kilobytesPerSecond) * 1000.0 / 2048.0));
}

QString TBurnerDrive::Name() const
{
    // One arg call with three values fills the places in a single pass, so a "%1" inside a vendor
    // text is not replaced in turn.
    QString name = QStringLiteral("%1 %2 %3").arg(fDrive, fVendorId, fProductId);
    if (fWriter)
        name += QLatin1String(" (recorder)");
    return name;
}

std::int64_t TBurnerDrive::GetDrivespeed(int idx) const
{
    // Widened before multiplying, so that a fast drive cannot overflow 32 bits. An index out of
    // range, negative ones included, throws from at().
    return std::int64_t(fDriveSpeed.at(std::size_t(idx))) * 2048;
}

double TBurnerDrive::GetDrivespeedMultiplier(int idx) const
{
    // The range tests below rely on the order of TBurnerMedium; bmDisk lies inside the DVD range,
    // and kinds outside both ranges keep this first value. The factor 20480 is 2048 bytes times
    // ten, which keeps one decimal through the rounding: 2705 sectors on a DVD give 39.06, then
    // 39, then 3.9.
    double single = 4603392.0;
    if (fMedium >= bmCDROM && fMedium <= bmCDRW)
        single = 180695.04;
    else if (fMedium >= bmDVDROM && fMedium <= bmDVDPlusRWDualLayer)
        single = 1418240.0;
    // Nearest with ties to even, as the rounding of the default floating-point mode.
    const double n = std::nearbyint(double(fDriveSpeed.at(std::size_t(idx))) * 20480.0 / single);
    return n / 10.0;
}

int TBurnerDriveList::IndexOfAddress(const QString &address) const
{
    for (std::size_t i = 0; i < fDrives.size(); ++i) {
        if (fDrives[i].ID() == address)
            return int(i);
    }
    return -1;
}

TBurner::TBurner(bool rescan)
{
    QStringList log;
    fDrives = TBurnerService::Instance().Drives(rescan, log);
    // No log handler can be set yet during construction, so the lines wait here until Log first
    // finds one.
    fPendingLog = log;
}

TBurner::~TBurner() = default;

void TBurner::AddFile(const QString &diskFile, const QString &imageFile)
{
    fFiles.emplace_back(diskFile, imageFile);
}

bool TBurner::SetSelectedDriveAddress(const QString &address)
{
    const int index = fDrives.IndexOfAddress(address);
    if (index < 0)
        return false;
    fSelectedDriveIndex = index;
    return true;
}

QString TBurner::SelectedDriveAddress() const
{
    // The check comes first because SelectedDrive throws when the index is outside the list, as it
    // is with no drives at all.
    return HasSelectedDrive() ? SelectedDrive().ID() : QString();
}

void TBurner::Log(const QString &line)
{
    if (!fOnLog)
        return;
    // The listing's lines come first, once a receiver is there.
    const QStringList pending = std::exchange(fPendingLog, {});
    // The stored lines were moved out before this loop, so a handler that calls Log itself does
    // not get them a second time.
    for (const QString &earlier : pending)
        fOnLog(this, earlier);
    fOnLog(this, line);
}

bool TBurner::reportProgress(TBurnerProgress &progress)
{
    // An earlier cancel is copied into the new report, so the receiver sees it and, without a
    // receiver, the result is still false.
    progress.fAborted = fAborted;
    if (fOnProgress)
        fOnProgress(this, progress);
    if (progress.Aborted())
        fAborted = true;
    return !progress.Aborted();
}

bool TBurner::Execute()
{
    // Reset before the job starts, so that LeftOut() speaks of this run and not of the one before.
    fLeftOut = false;
    TBurnerJob job(*this);
    return job.Execute();
}

bool TBurner::WriteISO(const QString &fileName)
{
    fLeftOut = false;
    TBurnerJob job(*this);
    return job.WriteISO(fileName);
}

bool TBurner::CreateISO(const QString &fileName)
{
    fLeftOut = false;
    TBurnerJob job(*this);
    return job.CreateISO(fileName);
}

bool TBurner::Erase(bool fast)
{
    fLeftOut = false;
    TBurnerJob job(*this);
    return job.Erase(fast);
}
