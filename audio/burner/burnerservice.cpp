/*
 * Finds the burners and what medium each holds, and lends each drive to one job at a time. The
 * libraries start on first use, and drive lists come from a cache that a scan refills by opening
 * each drive briefly. A grab marks the address busy, then acquires the drive; destroying the
 * returned object gives both back. fLock guards the service's own state and fLibraryLock the
 * library's work on drives; code that holds both takes fLock first. Records of ended jobs are
 * parked and freed later under fLibraryLock, except those set aside for good.
 */
#include "audio/burner/burnerservice.h"

#include "audio/burner/burnerlibs.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

// libisoburn's acquisition flags: no tray loading, no ACL or extended attributes taken from the
// disk's files (the image has Joliet and ISO 9660 names only).
constexpr int kAcquireFlags = 32 | 64;

// Stops at size even when no zero ends the field: 8 bytes holding "ABC" and five blanks give
// "ABC".
QString trimmed(const char *text, std::size_t size)
{
    return QString::fromLatin1(text, qsizetype(strnlen(text, size))).trimmed();
}

QString libraryLine(const char *library, const char *severity, const char *text, int osErrno)
{
    // All three texts go in through one call, so a "%1" inside a library's message is not taken
    // for a placeholder.
    QString line
        = QStringLiteral("%1 %2: %3")
              .arg(QLatin1String(library), QLatin1String(severity), QString::fromLocal8Bit(text));
    if (osErrno != 0)
        line += QStringLiteral(" (%1)").arg(QString::fromLocal8Bit(strerror(osErrno)));
    return line;
}

// The records kept for good, in storage that outlives the program's end.
std::vector<burn::burn_drive_info *> &quarantine()
{
    static auto *records = new std::vector<burn::burn_drive_info *>;
    return *records;
}

} // namespace

TBurnerService &TBurnerService::Instance()
{
    static TBurnerService service;
    return service;
}

void TBurnerService::Finish()
{
    TBurnerService &service = Instance();
    std::lock_guard lock(service.fLock);
    if (service.fStarted && !service.fFinished) {
        // The cache is emptied and the parked records are freed while the libraries still run,
        // since freeing a record is itself a library call.
        service.fCache.Clear();
        std::lock_guard library(service.fLibraryLock);
        service.freeRetired();
        // A job's thread still waiting would find its drive freed under it: the process ends
        // with the libraries as they are.
        if (quarantine().empty())
            isoburn_finish();
    }
    // Set even when the libraries never started, so that a late caller cannot start them after the
    // end.
    service.fFinished = true;
}

// Starts the libraries on the first call and answers from the stored result afterwards. Takes
// fLock itself, so callers call it before they lock.
bool TBurnerService::Start(QString &why)
{
    std::lock_guard lock(fLock);
    if (fFinished) {
        why = QStringLiteral("The burning libraries have ended");
        return false;
    }
    // A failed start is not tried again: its text stays in fStartError and goes to each later
    // caller.
    if (!fStarted && fStartError.isEmpty()) {
        char message[1024] = {};
        if (!isoburn_initialize(message, 0)) {
            fStartError = QString::fromLocal8Bit(message).trimmed();
            // The text must not stay empty, because an empty fStartError means that no start has
            // failed yet.
            if (fStartError.isEmpty())
                fStartError = QStringLiteral("The burning libraries cannot start");
        } else {
            fStarted = true;
            // Queued for the jobs' logs; the libraries print nothing themselves.
            burn::burn_msgs_set_severities(
                const_cast<char *>("NOTE"), const_cast<char *>("NEVER"), const_cast<char *>(""));
            iso_set_msgs_severities(
                const_cast<char *>("NOTE"), const_cast<char *>("NEVER"), const_cast<char *>(""));
            // File names are UTF-8 whatever the locale says.
            iso_set_local_charset(const_cast<char *>("UTF-8"), 0);
        }
    }
    why = fStartError;
    return fStarted;
}

// Rises with each real scan, not when Drives answers from the cache.
int TBurnerService::ScanCount() const
{
    std::lock_guard lock(fLock);
    return fScanCount;
}

TBurnerDriveList TBurnerService::Drives(bool rescan, QStringList &log)
{
    QString why;
    if (!Start(why)) {
        log << why;
        return {};
    }
    std::lock_guard lock(fLock);
    // A rescan is only honoured while no address is busy; otherwise the caller gets the last list,
    // even if it asked for a new one.
    if (fScanned && !(rescan && fBusy.isEmpty()))
        return fCache;
    std::lock_guard library(fLibraryLock);
    freeRetired(); // a scan refuses to run while any drive record is left
    ++fScanCount;
    // Set before the result is known, so a scan that finds nothing is cached too and is not
    // repeated until someone asks for a rescan.
    fScanned = true;
    fCache.Clear();
    // Addresses are kept as text because the scan's records are freed before readDrive acquires
    // each drive again by its address.
    QStringList addresses;
    burn::burn_drive_info *infos = nullptr;
    unsigned count = 0;
    int answer = 0;
    // The scan answers 0 while it is still going on; a write started meanwhile would fail.
    while ((answer = burn::burn_drive_scan(&infos, &count)) == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (answer > 0) {
        for (unsigned i = 0; i < count; ++i) {
            char address[BURN_DRIVE_ADR_LEN] = {};
            if (burn::burn_drive_d_get_adr(infos[i].drive, address) > 0)
                addresses << QString::fromLocal8Bit(address);
        }
    }
    // Scanned drives stay locked until their records are freed: others may use them meanwhile.
    if (infos)
        burn::burn_drive_info_free(infos);
    log << TakeMessages();
    // More drives may be named in the environment, separated by semicolons. Only entries with
    // something after the six characters of "stdio:" count, so "x;stdio:;stdio:/tmp/a.iso" adds
    // just the last. An unset variable gives one empty entry, which is dropped as well.
    const QByteArray pseudo = qgetenv("ZELVO_BURN_DRIVES");
    for (const QByteArray &entry : pseudo.split(';')) {
        const QString address = QString::fromLocal8Bit(entry).trimmed();
        if (address.startsWith(QLatin1String("stdio:")) && address.size() > 6)
            addresses << address;
    }
    // The index becomes the drive's number: scanned drives come first, then those from the
    // environment.
    for (int i = 0; i < addresses.size(); ++i)
        fCache.Add(readDrive(addresses[i], i, log));
    return fCache;
}

// Acquires one drive, copies what the list needs and lets it go again. Drives calls it with both
// locks held, so no job can acquire a drive in between.
TBurnerDrive TBurnerService::readDrive(const QString &address, int position, QStringList &log)
{
    TBurnerDrive drive;
    drive.fID = address;
    drive.fLegacyDeviceNumber = position;
    drive.fDrive = address.startsWith(QLatin1String("stdio:")) ? address.mid(6) : address;
    QByteArray bytes = address.toLocal8Bit();
    burn::burn_drive_info *infos = nullptr;
    if (isoburn_drive_aquire(burnlibs::iso(&infos), bytes.data(), kAcquireFlags) <= 0) {
        QStringList reasons = TakeMessages();
        log << QStringLiteral("Drive \"%1\" cannot be used: %2")
                   .arg(address,
                        reasons.isEmpty() ? QStringLiteral("it cannot be opened")
                                          : reasons.join(QStringLiteral("; ")));
        // The entry still goes into the list with its address and number, so one unusable drive
        // does not shift the numbers of those after it.
        return drive;
    }
    const burn::burn_drive_info &info = infos[0];
    burn::burn_drive *d = info.drive;
    drive.fVendorId = trimmed(info.vendor, sizeof info.vendor);
    drive.fProductId = trimmed(info.product, sizeof info.product);
    drive.fProductRevision = trimmed(info.revision, sizeof info.revision);
    const int role = burn::burn_drive_get_drive_role(d);
    // Role 1 is a real drive; 2, 3 and 5 are files that take writes, 4 one that does not.
    drive.fDeviceCanLoadMedia = role == 1;
    drive.fWriter
        = role == 2 || role == 3 || role == 5
          || (role == 1
              && (info.write_cdr || info.write_cdrw || info.write_dvdr || info.write_dvdram));
    // Medium, sizes, speeds and volume name are only read for drives that can write; others keep
    // the defaults.
    if (drive.fWriter) {
        const burn::burn_disc_status status = isoburn_disc_get_status(burnlibs::iso(d));
        int profile = 0;
        char profileName[80] = {};
        if (burn::burn_disc_get_profile(d, &profile, profileName) <= 0)
            profile = 0;
        if (status == burn::BURN_DISC_EMPTY || status == burn::BURN_DISC_UNREADY
            || status == burn::BURN_DISC_UNGRABBED) {
            drive.fMedium = bmNoDisc;
        } else {
            drive.fMediaStatus = BurnerMediaStatusOf(int(status), profile);
            const TBurnerMedium medium = BurnerMediumOfProfile(profile);
            // There is a disc at this point, so a profile that maps to no medium is shown as
            // unknown rather than as an empty drive.
            drive.fMedium = medium == bmNoDisc ? bmUnknown : medium;
            if (drive.fMediaStatus.contains(bmsUnsupportedMedia)) {
                drive.fMedium = bmUnknown;
            } else {
                const off_t space = isoburn_disc_available_space(burnlibs::iso(d), nullptr);
                // Bytes to sectors of 2048: 734003200 bytes free are 358400 sectors. A negative or
                // zero answer counts as no room.
                const qint64 freeSectors = space > 0 ? qint64(space) / 2048 : 0;
                // The total is the free sectors plus those already used. An appendable disc counts
                // up to its next writable address: 100000 there and 258400 free make 358400. A
                // full disc takes the count from its table of contents, and a blank one leaves 0,
                // so total and free are equal.
                qint64 written = 0;
                if (status == burn::BURN_DISC_APPENDABLE) {
                    int lba = 0;
                    int nwa = 0;
                    if (isoburn_disc_track_lba_nwa(burnlibs::iso(d), nullptr, 0, &lba, &nwa) > 0)
                        written = nwa;
                } else if (status == burn::BURN_DISC_FULL) {
                    if (isoburn_toc_disc *toc = isoburn_toc_drive_get_disc(burnlibs::iso(d))) {
                        written = isoburn_toc_disc_get_sectors(toc);
                        isoburn_toc_disc_free(toc);
                    }
                }
                // Both sizes are added up in 64 bits and capped, because the fields hold only 32
                // bits and a large file-backed drive could overflow them.
                drive.fFreeSectors = std::int32_t(std::min<qint64>(freeSectors, INT32_MAX));
                drive.fTotalSectors
                    = std::int32_t(std::min<qint64>(freeSectors + written, INT32_MAX));
                burn::burn_speed_descriptor *speeds = nullptr;
                if (burn::burn_drive_get_speedlist(d, &speeds) > 0 && speeds) {
                    for (burn::burn_speed_descriptor *s = speeds; s; s = s->next) {
                        // Skips speeds without a write rate and those bound to a profile other
                        // than the loaded one; a descriptor that names no profile is kept.
                        if (s->write_speed <= 0
                            || (s->profile_loaded > 0 && s->profile_loaded != profile))
                            continue;
                        const int sectors = BurnerSectorsPerSecond(s->write_speed);
                        // Different descriptors can come out as the same number of sectors per
                        // second, and each speed is listed once.
                        if (std::find(drive.fDriveSpeed.begin(), drive.fDriveSpeed.end(), sectors)
                            == drive.fDriveSpeed.end())
                            drive.fDriveSpeed.push_back(sectors);
                    }
                    burn::burn_drive_free_speedlist(&speeds);
                }
                // Fastest first.
                std::sort(drive.fDriveSpeed.begin(),
                          drive.fDriveSpeed.end(),
                          std::greater<std::int32_t>());
                int start = 0;
                // Only a disc that has been written to can carry a volume name, which is read from
                // the image head at the session start found here. If either call fails, the name
                // keeps its default.
                if ((status == burn::BURN_DISC_APPENDABLE || status == burn::BURN_DISC_FULL)
                    && isoburn_disc_get_msc1(burnlibs::iso(d), &start) > 0) {
                    int blocks = 0;
                    char volumeId[64] = {};
                    if (isoburn_read_iso_head(burnlibs::iso(d), start, &blocks, volumeId, 1) > 0)
                        drive.fVolumeName = QString::fromLocal8Bit(volumeId).trimmed();
                }
            }
        }
    }
    // The drive is released, without ejecting, before the record that holds it is freed.
    isoburn_drive_release(burnlibs::iso(d), 0);
    burn::burn_drive_info_free(infos);
    log << TakeMessages();
    return drive;
}

// The caller holds fLibraryLock. The list is cleared so that no record is freed twice.
void TBurnerService::freeRetired()
{
    for (burn::burn_drive_info *infos : fRetired)
        burn::burn_drive_info_free(infos);
    fRetired.clear();
}

// Runs however the job ends, including a grab that failed after marking its address.
TBurnerService::TGrabbedDrive::~TGrabbedDrive()
{
    TBurnerService::Instance().release(this);
}

// The address leaves fBusy last, so another job cannot pass the check in Grab while this drive is
// still held. The two locks are taken one after the other, not nested, since nesting them here
// would reverse the order Drives uses and could deadlock.
void TBurnerService::release(TGrabbedDrive *grabbed)
{
    {
        std::lock_guard library(fLibraryLock);
        if (grabbed->fDrive)
            isoburn_drive_release(burnlibs::iso(grabbed->fDrive), 0);
        // The record is not freed here: a quarantined one is kept for good, any other waits for
        // the next freeRetired.
        if (grabbed->fInfos && grabbed->fQuarantined)
            quarantine().push_back(grabbed->fInfos);
        else if (grabbed->fInfos)
            fRetired.push_back(grabbed->fInfos);
    }
    std::lock_guard lock(fLock);
    fBusy.remove(grabbed->fAddress);
}

// Returns null with the reason in why when the libraries cannot start, the address is busy or the
// drive does not open.
std::unique_ptr<TBurnerService::TGrabbedDrive> TBurnerService::Grab(const QString &address,
                                                                    QString &why)
{
    if (!Start(why))
        return nullptr;
    {
        std::lock_guard lock(fLock);
        if (fBusy.contains(address)) {
            why = QStringLiteral("Drive \"%1\" is in use by another job").arg(address);
            return nullptr;
        }
        // Marked before the acquisition, which runs without fLock, so two jobs asking for the same
        // address cannot both go on.
        fBusy.insert(address);
    }
    std::unique_ptr<TGrabbedDrive> grabbed(new TGrabbedDrive);
    // Set at once, because from here on each return that drops the object unmarks the address by
    // this text.
    grabbed->fAddress = address;
    QByteArray bytes = address.toLocal8Bit();
    int answer = 0;
    {
        std::lock_guard library(fLibraryLock);
        answer = isoburn_drive_aquire(burnlibs::iso(&grabbed->fInfos), bytes.data(), kAcquireFlags);
        freeRetired();
    }
    if (answer <= 0) {
        const QStringList reasons = TakeMessages();
        why = QStringLiteral("Drive \"%1\" cannot be used: %2")
                  .arg(address,
                       reasons.isEmpty() ? QStringLiteral("it cannot be opened")
                                         : reasons.join(QStringLiteral("; ")));
        // A failed acquisition leaves no valid record to free.
        grabbed->fDrive = nullptr;
        grabbed->fInfos = nullptr;
        return nullptr; // the destructor frees what there is and unmarks the address
    }
    grabbed->fDrive = grabbed->fInfos[0].drive;
    return grabbed;
}

// Reads the held drive's state anew. fDrive is then set from whatever record the call leaves, so
// callers should take the pointer from grabbed again afterwards.
bool TBurnerService::Reassess(TGrabbedDrive &grabbed)
{
    std::lock_guard library(fLibraryLock);
    QByteArray bytes = grabbed.fAddress.toLocal8Bit();
    // Bit 8: the drive already held, not the address.
    const int answer
        = isoburn_drive_aquire(burnlibs::iso(&grabbed.fInfos), bytes.data(), kAcquireFlags | 256);
    grabbed.fDrive = grabbed.fInfos ? grabbed.fInfos[0].drive : nullptr;
    return answer > 0 && grabbed.fDrive;
}

// Empties both queues, libburn's first, so each line is handed out once and the caller must log or
// use it. The queues are not kept per drive.
QStringList TBurnerService::TakeMessages()
{
    QStringList lines;
    // Called with fLock held or not: the queues have locks of their own.
    if (!fStarted || fFinished)
        return lines;
    char text[BURN_MSGS_MESSAGE_LEN] = {};
    char severity[80] = {};
    int code = 0;
    int osErrno = 0;
    while (burn::burn_msgs_obtain(const_cast<char *>("ALL"), &code, text, &osErrno, severity) > 0)
        lines << libraryLine("libburn", severity, text, osErrno);
    int imageId = 0;
    char isoText[4096] = {};
    while (iso_obtain_msgs(const_cast<char *>("ALL"), &code, &imageId, isoText, severity) > 0)
        lines << libraryLine("libisofs", severity, isoText, 0);
    return lines;
}
