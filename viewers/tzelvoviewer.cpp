/*
 * Gives a viewer its own copies of an item and folder, a local path to read where its class wants
 * one, and the stepping, deleting and captioning that viewers share. A cancelled fetch in the
 * constructor is only recorded, so whoever creates a viewer must ask FetchCancelled before using
 * it. The virtual methods here are neutral answers for subclasses to replace. Stepping relies on
 * the selected capability, set after construction, and on the active container of GlobalViewers.
 */
#include "viewers/tzelvoviewer.h"

#include "filesystem/izelvofileactivecontainer.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/languages.h"
#include "viewers/itemfetch.h"
#include "viewers/tzelvoviewers.h"

#include <QWidget>

namespace {

// How far Next and Prev look for an item the class can show.
constexpr int kMaxStep = 999;

} // namespace

bool TZelvoViewerClass::CanEdit(const TZelvoFile *item) const
{
    // Handing the item to another program (vcEditExternal) does not count as editing here.
    const TZelvoViewerCapabilities answer = CanView(item, {vcEditFrame, vcEditForm});
    return answer.Contains(vcEditFrame) || answer.Contains(vcEditForm);
}

TZelvoViewer::TZelvoViewer(TZelvoFolder *folder, TZelvoFile *item, bool needsDownload)
{
    if (folder)
        fFolder = folder->Clone(true);
    if (item) {
        fItem = item->Clone();
        fItemZelvoPath = item->ZelvoPath();
    }
    if (!needsDownload || !fItem)
        return;
    // A disk item is read in place. Anything else needs a fetch, which is tried only when a folder
    // was given.
    if (fItem->IsFileSystem()) {
        fFileName = fItem->GetFileSystemPath();
    } else if (folder) {
        std::unique_ptr<TZelvoFile> fetched;
        switch (FetchItemFile(fItem.get(), fFileName, &fetched)) {
        case TItemTransferResult::Done:
            // The fetched clone knows its local copy, so it can be put back later.
            fItem = std::move(fetched);
            break;
        case TItemTransferResult::Cancelled:
            fFetchCancelled = true;
            break;
        // A failed fetch keeps the plain clone and is not marked as cancelled, so the viewer still
        // goes on to its opener.
        case TItemTransferResult::Failed:
            break;
        }
    }
}

TZelvoViewer::~TZelvoViewer() = default;

TZelvoViewerCapabilities TZelvoViewer::CanView(const TZelvoFile *, TZelvoViewerCapabilities)
{
    return {};
}

QWidget *TZelvoViewer::CreateViewFrame(QWidget *)
{
    return nullptr;
}

QWidget *TZelvoViewer::OpenForm(bool &viewerOwnerTransferred)
{
    viewerOwnerTransferred = false;
    return nullptr;
}

bool TZelvoViewer::OpenExternal()
{
    return false;
}

void TZelvoViewer::Render(QWidget *) {}

QImage TZelvoViewer::CreateViewGraphic()
{
    return {};
}

QImage TZelvoViewer::CreateViewThumb(int &, int &)
{
    return {};
}

void TZelvoViewer::Close(QWidget *&frame)
{
    // The caller's pointer is nulled below, so closing a second time ends here.
    if (!frame)
        return;
    frame->hide();
    frame->setParent(nullptr);
    delete frame;
    frame = nullptr;
}

bool TZelvoViewer::GetCommand(int, QWidget *, QString &, int &, std::function<void()> &)
{
    return false;
}

bool TZelvoViewer::Next()
{
    return step(true);
}

bool TZelvoViewer::Prev()
{
    return step(false);
}

bool TZelvoViewer::step(bool forward)
{
    const std::shared_ptr<IZelvoFileActiveContainer> container = GlobalViewers().ActiveContainer();
    if (!container)
        return false;
    const TZelvoViewerClass &viewerClass = ViewerClass();
    const TZelvoViewerCapabilities wanted{fSelectedCapability};
    std::unique_ptr<TZelvoFile> found;
    // The offset counts from fItem, not from the last candidate, so fItem must not change during
    // the search. If offset 1 is the up-folder entry and 2 is refused, 3 is asked for next; a null
    // candidate means the list has ended.
    for (int offset = 1; offset <= kMaxStep; ++offset) {
        std::unique_ptr<TZelvoFile> candidate = forward
                                                    ? container->GetNextItem(fItem.get(), offset)
                                                    : container->GetPrevItem(fItem.get(), offset);
        if (!candidate)
            return false;
        if (candidate->IsUpFolder())
            continue;
        if (viewerClass.CanView(candidate.get(), wanted).Contains(fSelectedCapability)) {
            found = std::move(candidate);
            break;
        }
    }
    if (!found)
        return false;
    QString fileName;
    if (viewerClass.NeedsDownload()) {
        std::unique_ptr<TZelvoFile> fetched;
        // The fetch comes before any member changes, so cancelling leaves the viewer and the
        // panel's focus where they were. A failed fetch still steps.
        switch (FetchItemFile(found.get(), fileName, &fetched)) {
        case TItemTransferResult::Cancelled:
            return false;
        case TItemTransferResult::Done:
            // Done may come without a new item; the one found then stays.
            if (fetched)
                found = std::move(fetched);
            break;
        case TItemTransferResult::Failed:
            break;
        }
    }
    fItem = std::move(found);
    // Item and path are replaced together, so the path never belongs to the previous item; it is
    // empty for a class that needs no download.
    fFileName = fileName;
    container->FocusItem(fItem.get());
    return true;
}

bool TZelvoViewer::Delete()
{
    if (!fItem || !DeleteFile(fItem.get()))
        return false;
    // Read before the reset, and read anew because steps may have replaced the item since the
    // constructor stored its path.
    fItemZelvoPath = fItem->ZelvoPath();
    fItem.reset();
    fDeleted = true;
    return true;
}

bool TZelvoViewer::DeleteFile(const TZelvoFile *item)
{
    if (!item)
        return false;
    // After a step into another folder (the active panel changed) fFolder is not the item's.
    TZelvoFile *folderItem = fFolder ? fFolder->Folder() : nullptr;
    // IsChild guards the cached folder; a replacement made here stays in fFolder for later calls.
    if (!folderItem || !folderItem->IsChild(item, true))
        fFolder.reset(GlobalFolders().CreateParentFolder(item));
    if (!fFolder)
        return false;
    const TZelvoFolderOperationCapabilities capabilities = fFolder->OperationCapabilities(item);
    bool deleted = false;
    if (capabilities.contains(ocCanDeleteWithUndo))
        deleted = fFolder->OperationDeleteWithUndo(item);
    // Reached both when undo is not offered and when deleting with undo did not succeed.
    if (!deleted && capabilities.contains(ocCanDeleteItem))
        deleted = fFolder->OperationDeleteItem(item);
    return deleted;
}

bool TZelvoViewer::UpdateFormCaption(QWidget *frame)
{
    int textId = 0;
    if (fSelectedCapability == vcFrame)
        textId = 40546;
    else if (fSelectedCapability == vcEditFrame)
        textId = 40545;
    else
        return false;
    // A null frame sets no caption, yet the answer is still true: it speaks of the capability
    // only.
    if (frame && frame->window())
        frame->window()->setWindowTitle(
            FormatLangText(GetLangText(textId), {ItemCaptionName(fItem.get())}));
    return true;
}

QString TZelvoViewer::ItemCaptionName(const TZelvoFile *item)
{
    if (!item)
        return QString();
    const QString path = item->ZelvoPath();
    // The later of the two separators wins: "a:b/c.txt" gives "c.txt" and "a:b" gives "b". With
    // neither, cut is -1 and mid(0) returns the whole path.
    const qsizetype cut
        = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char(':')));
    return path.mid(cut + 1);
}
