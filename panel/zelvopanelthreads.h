#pragma once

#include "filesystem/tzelvofolder.h"
#include "foundation/tmirelworkerthread.h"

#include <QString>

#include <functional>
#include <memory>

class TZelvoFile;
class TZelvoFileCollection;

// What the status line of a panel shows about the volume of its folder: the volume's icon, its
// free and total space as a caption (text 40500) and the used part as a bar in per mille.
//
// The panel fills the fields before WorkerThreads().Execute and reads them back in its work-done
// handler (OnWorkDone, on the main thread); at most one runs per panel. The thread works on an
// empty clone of the panel's folder, which it owns and releases; the free space is read through
// the folder's GetFreeSpace, which waits on a dead network volume for a bounded time only.
class TZelvoDriveInformationThread : public TMirelWorkerThread
{
public:
    // The drive shown for folders that are no file-system folders.
    static inline const QString DesktopDrive = QStringLiteral("Desktop");
    // fStatusPanelImageIndex given in: no new icon.
    static constexpr int ImageUnchanged = -100;

    // folder: an empty clone of the panel's folder (TZelvoFolder::Clone(true)).
    TZelvoDriveInformationThread(void *owner, TZelvoFolderPtr folder, TWorkDoneEvent onWorkDone);

    // In: set by the panel before the start; out: read in the work-done handler. The thread's own
    // while it runs.
    bool FolderChange = false;
    bool ForceUpdate = false;             // carried for the panel; not used here
    TZelvoFile *FolderItem = nullptr;     // Folder's item
    TZelvoFolderPtr Folder;               // released when the run ends
    QString fCurrentStatusDrive;          // in: shown so far; out: shown now, or DesktopDrive
    int fCurrentStatusDriveMayUpdate = 0; // 0 no free space, 1 once per drive, 2 on every run
    qint64 fLastTotalFree = -1;           // -1 forces a new caption
    int fSizeProgressProgress = 0;        // used part, 0 to 1000
    int fStatusPanelImageIndex = ImageUnchanged; // the panel applies values of -99 and above
    int fSizeProgressShow = 0;                   // 1 show with new caption, -1 hide, 0 leave
    QString fStatusPanelCaption;

    // The icon index of a volume's mount point and of the desktop. Set before the start; empty:
    // the disk item of the mount point and the shell's desktop item. Called on the thread.
    std::function<int(const QString &drive)> DriveIconIndex;
    std::function<int()> DesktopIconIndex;

    // The computation of one run, on the calling thread (the thread body runs it; tests call it
    // directly too). Never raises.
    void Compute();

protected:
    ~TZelvoDriveInformationThread() override;
    void Execute() override;
};

// The used part of a volume in per mille, rounded; 0 for a total of 0 or less.
int UsedPerMille(qint64 free, qint64 total);

// Compares the contents of the pairs of files of the same name in the two panels, pair by pair,
// and reports each pair on the main thread while it runs.
//
// Owns both collections (the items at the same index form a pair). Each pair gets local copies
// (DownloadFile; a local item is its own path), compared byte by byte (CompareFileContents): the
// same contents or the same file count as equal, anything else (also a copy or read that failed)
// as different. Copies fetched for remote items are deleted after their pair. Started by
// WorkerThreads().Execute for the panel collection; frees itself when it ends. It stops when
// asked, when its owner unregisters, and when OnPairCompared answers false (an item is gone: the
// panel went elsewhere).
class TZelvoCompareFolderThread : public TMirelWorkerThread
{
public:
    // Main thread, the thread waiting: marks the pair (bold and, with "SelectFilesOnDiskCompare",
    // selected when different; plain and deselected when equal). False when either item is no
    // longer in its list, which stops the thread.
    using TPairComparedEvent
        = std::function<bool(const QString &leftPath, const QString &rightPath, bool equal)>;

    TZelvoCompareFolderThread(void *owner,
                              std::unique_ptr<TZelvoFileCollection> leftFiles,
                              std::unique_ptr<TZelvoFileCollection> rightFiles,
                              TPairComparedEvent onPairCompared);

    // The pair being reported (read them inside OnPairCompared).
    QString LeftFilePath;
    QString RightFilePath;
    bool Equal = false;

protected:
    ~TZelvoCompareFolderThread() override;
    void Execute() override;

private:
    bool comparePair(TZelvoFile &left, TZelvoFile &right);

    std::unique_ptr<TZelvoFileCollection> LeftFiles;  // the thread's own
    std::unique_ptr<TZelvoFileCollection> RightFiles; // the thread's own
    const TPairComparedEvent fOnPairCompared;
};
