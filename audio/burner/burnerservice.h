#pragma once

#include "audio/burner/tburner.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

namespace burn {
struct burn_drive;
struct burn_drive_info;
} // namespace burn

// The process's one holder of the burning libraries' state. The libraries start on first use
// (from any thread) and end with the program's module. libburn forbids a scan while a drive is
// grabbed and a scan invalidates the drive handles of the one before, so the service scans once,
// scans again only when asked while no drive is grabbed, and hands a drive to one job at a time.
// The addresses in ZELVO_BURN_DRIVES (";" between them, each "stdio:<file>") join the list after
// the scanned drives. Safe on any thread.
class TBurnerService
{
public:
    static TBurnerService &Instance();
    // Ends the libraries when they were started; every job must have ended.
    static void Finish();

    // Starts the libraries once; false with why when they cannot start.
    bool Start(QString &why);
    // The drives; scans on the first call and when rescan is asked while no drive is grabbed.
    // The scan's log lines are appended to log.
    TBurnerDriveList Drives(bool rescan, QStringList &log);
    // How many scans ran (a scan asked while a drive is grabbed runs none).
    int ScanCount() const;

    // A drive held by one job; released (and its library record freed) with the object.
    class TGrabbedDrive
    {
    public:
        ~TGrabbedDrive();
        burn::burn_drive *Drive() const { return fDrive; }
        const QString &Address() const { return fAddress; }
        // After a cancelled or failed write libburn may keep a thread of the job waiting for
        // data that never comes; the drive's record is then never freed, so that no later drive
        // takes its place and looks busy with that job.
        void SetQuarantined() { fQuarantined = true; }

    private:
        friend class TBurnerService;
        TGrabbedDrive() = default;
        burn::burn_drive_info *fInfos = nullptr;
        burn::burn_drive *fDrive = nullptr;
        QString fAddress;
        bool fQuarantined = false;
    };
    // Grabs the drive of the address through libisoburn (which sees an image on it); null with
    // why when it is in use by another job or cannot be grabbed.
    std::unique_ptr<TGrabbedDrive> Grab(const QString &address, QString &why);

    // Makes libisoburn read the medium of a grabbed drive anew (after erasing); false when it
    // cannot.
    bool Reassess(TGrabbedDrive &grabbed);

    // The libraries' queued messages, one line each, oldest first.
    QStringList TakeMessages();

private:
    TBurnerService() = default;
    void release(TGrabbedDrive *grabbed);
    TBurnerDrive readDrive(const QString &address, int position, QStringList &log);

    mutable std::mutex fLock;
    std::atomic<bool> fStarted = false;
    std::atomic<bool> fFinished = false;
    QString fStartError;
    QSet<QString> fBusy; // addresses grabbed now
    bool fScanned = false;
    int fScanCount = 0;
    TBurnerDriveList fCache;
    std::mutex fLibraryLock; // serialises grabbing and releasing inside the libraries
    // Records of released drives, freed only after the next drive was acquired: libburn says a
    // job has ended a moment before its thread leaves the list of workers, and a new drive in a
    // freed record's place would look busy with the old job meanwhile.
    std::vector<burn::burn_drive_info *> fRetired; // guarded by fLibraryLock
    void freeRetired();
};
