/*
 * Holds the work of two panel threads: one gathers the drive icon, caption and usage bar for the
 * status line, the other compares two file lists pair by pair. The drive thread keeps its last
 * results between calls of Compute, so a run without a folder change can skip whatever would look
 * the same. The compare thread reports each pair through a callback, whose answer decides whether
 * it goes on.
 */
#include "panel/zelvopanelthreads.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilecollection.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/contenthelpers.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "foundation/tzelvodriveinfo.h"
#include "foundation/tzelvodrives.h"

#include <QFile>
#include <QScopeGuard>

#include <cmath>

namespace {

constexpr int CaptionTextId = 40500;

// Call it only inside a catch block, since it reads the exception being handled.
void logFailure(const char *what)
{
    qWarning("%s: %s", what, qPrintable(TMirelThread::ExceptionText(std::current_exception())));
}

} // namespace

int UsedPerMille(qint64 free, qint64 total)
{
    if (total <= 0)
        return 0;
    // Working in double keeps free * 1000 from overflowing 64 bits. With total 500 and free 125
    // the result is 1000 - 250 = 750; a free count above the total goes negative and is clamped to
    // 0.
    const double used = 1000.0 - double(free) * 1000.0 / double(total);
    if (!std::isfinite(used))
        return 0;
    return int(std::clamp(std::lround(used), 0L, 1000L));
}

// TZelvoDriveInformationThread

TZelvoDriveInformationThread::TZelvoDriveInformationThread(void *owner,
                                                           TZelvoFolderPtr folder,
                                                           TWorkDoneEvent onWorkDone)
    : TMirelWorkerThread(owner, std::move(onWorkDone))
    , Folder(std::move(folder))
{
    // Reads the member, because the parameter has already been moved from. The pointer is borrowed
    // from Folder.
    FolderItem = Folder ? Folder->Folder() : nullptr;
}

TZelvoDriveInformationThread::~TZelvoDriveInformationThread() = default;

void TZelvoDriveInformationThread::Execute()
{
    Compute();
}

void TZelvoDriveInformationThread::Compute()
{
    try {
        bool spaceDue = false;
        if (FolderChange) {
            // No real free count is -1, so the first measurement after a folder change is never
            // taken for an unchanged one.
            fLastTotalFree = -1;
            if (FolderItem && FolderItem->IsFileSystem()) {
                // A volume is this system's drive: the mount point holding the folder.
                TZelvoDriveInfo *info = DriveList().GetDriveByPath(FolderItem->GetFileSystemPath());
                const QString drive = info ? info->MountPoint() : QString();
                // Moving between folders of one drive keeps the icon and the update mode.
                if (drive != fCurrentStatusDrive) {
                    fStatusPanelImageIndex
                        = DriveIconIndex
                              ? DriveIconIndex(drive)
                              : DiskFileFromPathUnchecked(drive, true)->GetIconIndex(false, false);
                    // Recorded only after the icon lookup succeeded; if that throws, the next
                    // folder change to this drive tries again.
                    fCurrentStatusDrive = drive;
                    const TZelvoDriveType type = info ? info->DriveType() : dtNoDrive;
                    // 2 measures the space on every run, 1 only on the run that switched to the
                    // drive, and 0, set below for places outside the file system, never. A path
                    // without a known drive gets 1.
                    fCurrentStatusDriveMayUpdate
                        = type == dtFixed || type == dtRemote || type == dtRam ? 2 : 1;
                    spaceDue = true;
                }
            } else if (fCurrentStatusDrive != DesktopDrive) {
                fStatusPanelImageIndex = DesktopIconIndex
                                             ? DesktopIconIndex()
                                             : CreateDesktopItem()->GetIconIndex(false, false);
                // Replacing the drive name also makes a later return to the previous drive count
                // as a change, so its icon and space are fetched again.
                fCurrentStatusDrive = DesktopDrive;
                fCurrentStatusDriveMayUpdate = 0;
            }
        }
        if (fCurrentStatusDriveMayUpdate == 2)
            spaceDue = true;
        qint64 free = 0;
        qint64 total = 0;
        // The space query comes after the cheap tests, so a run where nothing is due does not
        // reach it.
        if (fCurrentStatusDriveMayUpdate != 0 && spaceDue && Folder
            && Folder->GetFreeSpace(free, total) && free != fLastTotalFree) {
            const QString caption = FormatLangText(GetLangText(CaptionTextId),
                                                   {Folder->GroupDisplayName(),
                                                    FormatSizeMBGB(total, total),
                                                    FormatSizeMBGB(free, total)});
            const int used = UsedPerMille(free, total);
            // The free bytes of a busy volume change on nearly every run, the rounded text and
            // bar seldom: the panel repaints its status line only for a change it would show.
            if (FolderChange || caption != fStatusPanelCaption || used != fSizeProgressProgress) {
                fStatusPanelCaption = caption;
                fSizeProgressProgress = used;
                fSizeProgressShow = 1;
            }
            // Stored even if the visible text stayed the same, so an identical count next time
            // skips the formatting.
            fLastTotalFree = free;
        }
        if (fCurrentStatusDriveMayUpdate == 0 && FolderChange)
            fSizeProgressShow = -1;
    } catch (...) {
        // The panel keeps what it shows.
        logFailure("Drive information");
    }
    // Runs after a failure too. The borrowed pointer is cleared before the folder that supplied it
    // is released, and a further run needs a folder set again to measure anything.
    FolderItem = nullptr;
    Folder.reset();
}

// TZelvoCompareFolderThread

TZelvoCompareFolderThread::TZelvoCompareFolderThread(
    void *owner,
    std::unique_ptr<TZelvoFileCollection> leftFiles,
    std::unique_ptr<TZelvoFileCollection> rightFiles,
    TPairComparedEvent onPairCompared)
    : TMirelWorkerThread(owner)
    , LeftFiles(std::move(leftFiles))
    , RightFiles(std::move(rightFiles))
    , fOnPairCompared(std::move(onPairCompared))
{}

TZelvoCompareFolderThread::~TZelvoCompareFolderThread() = default;

void TZelvoCompareFolderThread::Execute()
{
    // Taken out whole: removing the first item of a long list step by step would be quadratic.
    std::vector<std::unique_ptr<TZelvoFile>> left = LeftFiles->TakeFiles();
    std::vector<std::unique_ptr<TZelvoFile>> right = RightFiles->TakeFiles();
    // Items are paired by position, so both lists must arrive in matching order; the surplus of
    // the longer one is not compared.
    const size_t pairs = std::min(left.size(), right.size());
    for (size_t i = 0; i < pairs && !Terminated(); ++i) {
        // Moving the pair into locals frees both items at the end of each round instead of holding
        // them until the whole list is done.
        const std::unique_ptr<TZelvoFile> leftItem = std::move(left[i]);
        const std::unique_ptr<TZelvoFile> rightItem = std::move(right[i]);
        bool equal = false;
        try {
            // A pair whose comparison throws keeps false and is still reported, as different.
            equal = comparePair(*leftItem, *rightItem);
        } catch (...) {
            logFailure("Content compare");
        }
        LeftFilePath = leftItem->ZelvoPath();
        RightFilePath = rightItem->ZelvoPath();
        Equal = equal;
        bool bothListed = false;
        // The lambda writes to a local by reference, and the answer is read right after the call.
        // An empty callback leaves it false, which ends the loop after the first pair.
        const bool ran = SyncMethod([&] {
            bothListed = fOnPairCompared && fOnPairCompared(LeftFilePath, RightFilePath, Equal);
        });
        if (!ran || !bothListed)
            break;
    }
}

bool TZelvoCompareFolderThread::comparePair(TZelvoFile &left, TZelvoFile &right)
{
    const QString leftLocal = left.DownloadFile();
    const QString rightLocal = right.DownloadFile();
    // Copies fetched for remote items go with their pair (the items are freed after it).
    const auto removeCopies = qScopeGuard([&] {
        if (!left.IsFileSystem() && !leftLocal.isEmpty())
            QFile::remove(leftLocal);
        // The path test avoids a second removal of a shared copy, and spares the file of a left
        // disk item if both sides name the same path.
        if (!right.IsFileSystem() && !rightLocal.isEmpty() && rightLocal != leftLocal)
            QFile::remove(rightLocal);
    });
    // An item without a local file makes the pair different; the guard still removes a copy
    // fetched for the other side.
    if (leftLocal.isEmpty() || rightLocal.isEmpty())
        return false;
    const qint64 result = CompareFileContents(leftLocal, rightLocal);
    return result == 0 || result == -2;
}
