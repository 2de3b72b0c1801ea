/*
 * Turns the items a list paints into icon and thumbnail requests for a worker pool, and puts the
 * finished results back into those items. ItemsShown notes an item's ticket serial and queues its
 * requests. The pool hands a finished request to the callback set in the constructor, which wraps
 * it with that serial and passes it to the list; ApplyResult then stores the icon or thumbnail.
 * PaintItemImage draws a stored thumbnail. The serial map ties these steps together: once an
 * item's entry is gone, its finished requests are dropped before they reach the list.
 */
#include "panel/tzelvolistrequests.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "panel/teasylistview.h"
#include "panel/teasythumbnailthreadrequest.h"
#include "panel/teasythumbsmanager.h"
#include "panel/ticonnamecache.h"
#include "panel/tlistworkermanager.h"
#include "panel/tzelvolistitem.h"
#include "panel/tzelvothreadrequest.h"

#include <QPainter>

#include <exception>

namespace {

// A finished request on its way through the list's ticket check.
class TZelvoRequestResult final : public TEasyWorkerResult
{
public:
    std::unique_ptr<TListThreadRequest> request;
};

bool thumbnailView(TEasyListStyle view)
{
    return view == elsThumbnail || view == elsReportThumb;
}

} // namespace

TZelvoListRequests::TZelvoListRequests(
    TEasyListview *list, TListWorkerManager *pool, int smallSize, int largeSize, int extraLargeSize)
    : QObject(list)
    , fList(list)
    , fPool(pool)
    , fThumbs(new TEasyThumbsManager(list))
    , fSizes{smallSize, largeSize, extraLargeSize}
{
    fThumbs->SetAutoSave(true);
    fThumbs->SetUseShellExtraction(true);
    if (fPool) {
        // The callback captures this, so the owner has to be unregistered before this object goes;
        // the destructor does that unless ListDestroyed already has.
        fOwner = fPool->RegisterOwner([this](std::unique_ptr<TListThreadRequest> request) {
            const auto serial = fSerials.constFind(request->Item());
            if (!fList || serial == fSerials.constEnd())
                return;
            auto result = std::make_unique<TZelvoRequestResult>();
            // The pointer goes back to the list as a key; the list follows it only when the
            // ticket is still its own.
            result->ticket
                = {static_cast<TEasyItem *>(const_cast<void *>(request->Item())), serial.value()};
            result->kind = request->RequestType();
            // Moved only after the item and the kind were read from it, since the pointer is empty
            // from here on.
            result->request = std::move(request);
            fList->DeliverResult(std::move(result));
        });
    }
    refreshImageLists();
    TIconNameCache &names = ZelvoIconNames();
    list->SetImageLists(
        &names.ImageList(fSizes[0]), &names.ImageList(fSizes[1]), &names.ImageList(fSizes[2]));
    list->SetWorkerManager(this);
}

TZelvoListRequests::~TZelvoListRequests()
{
    if (fPool)
        fPool->UnregisterOwner(fOwner);
    // fList is null when the list went first. The second test leaves alone a manager installed in
    // place of this one.
    if (fList && fList->WorkerManager() == this)
        fList->SetWorkerManager(nullptr);
}

int TZelvoListRequests::PendingCount() const
{
    return fPool ? fPool->PendingCount(fOwner) : 0;
}

void TZelvoListRequests::refreshImageLists()
{
    // The lists grow to hold the names numbered since.
    for (int size : fSizes)
        ZelvoIconNames().ImageList(size);
}

void TZelvoListRequests::DiscardResults(TEasyListview *list)
{
    if (list != fList)
        return;
    if (fPool)
        fPool->NewGeneration(fOwner);
    // A request that finished before the clearing finds no serial in the pool callback and ends
    // there.
    fSerials.clear();
}

void TZelvoListRequests::ItemDeleted(TEasyListview *list, TEasyItem *item)
{
    if (list != fList)
        return;
    if (fPool)
        fPool->CancelItem(fOwner, item);
    fSerials.remove(item);
}

void TZelvoListRequests::ListDestroyed(TEasyListview *list)
{
    if (list != fList)
        return;
    if (fPool)
        fPool->UnregisterOwner(fOwner);
    // With both pointers null the destructor skips the pool and the list, and the pool is not
    // asked to unregister the same owner twice.
    fPool = nullptr;
    fList = nullptr;
    fSerials.clear();
}

void TZelvoListRequests::ItemsShown(TEasyListview *list, const std::vector<TEasyItem *> &items)
{
    if (list != fList || !fPool)
        return;
    QList<const void *> visible;
    visible.reserve(qsizetype(items.size()));
    for (TEasyItem *item : items)
        visible.append(item);
    fPool->SetVisibleItems(fOwner, visible);

    const bool thumbnails = thumbnailView(list->View());
    const bool large = !TEasyListview::IsReportView(list->View()) && list->View() != elsList;
    for (TEasyItem *item : items) {
        auto *fileItem = dynamic_cast<TZelvoListItem *>(item);
        TZelvoFile *file = fileItem ? fileItem->File() : nullptr;
        if (!file)
            continue;
        // Two marks have to be open: the item's own flag and the state kept in its file. Both are
        // set before the request is queued, so the next paint does not ask again.
        const bool wantsIcon = !fileItem->Handled() && file->IconState() == icIconNotLoaded;
        bool wantsThumbnail = thumbnails && !fileItem->ThumbRequested() && !fileItem->ThumbInfo();
        if (!wantsIcon && !wantsThumbnail)
            continue;
        const TEasyTicket ticket = list->TicketFor(item);
        // Stored before any request is added, because the callback drops a result whose item has
        // no serial. Inserting again replaces the item's earlier serial.
        fSerials.insert(item, ticket.serial);
        if (wantsIcon) {
            fileItem->SetHandled(true);
            file->SetIconState(icIconLoading);
            auto request = std::make_unique<TZelvoIconThreadRequest>();
            request->SetItem(item);
            request->SetVisible(true);
            request->SetLarge(large);
            request->SetZelvoFile(file);
            fPool->AddRequest(fOwner, std::move(request));
        }
        if (wantsThumbnail) {
            // Set even when no path is found below, so a folder is not examined for a thumbnail at
            // every paint.
            fileItem->SetThumbRequested(true);
            // Folders show their icon; files outside the disk have no path to draw from.
            QByteArray path;
            try {
                if (!file->IsFolder() && file->IsFileSystem())
                    path = DiskPathBytes(*file);
            } catch (const std::exception &) {
                path.clear();
            }
            // The icon request, if one was wanted, is already queued above; only the thumbnail is
            // skipped.
            if (path.isEmpty())
                continue;
            const int size = list->ThumbnailSize();
            auto request = fThumbs->CreateRequest(
                item, path, false, QSize(size, size), EasyColor(list->Look().color));
            request->SetVisible(true);
            fPool->AddRequest(fOwner, std::move(request));
        }
    }
}

bool TZelvoListRequests::PaintItemImage(TEasyListview *list,
                                        QPainter &canvas,
                                        const TEasyItem *item,
                                        const QRect &rect)
{
    if (list != fList || !thumbnailView(list->View()))
        return false;
    const auto *fileItem = dynamic_cast<const TZelvoListItem *>(item);
    const TThumbInfo *thumb = fileItem ? fileItem->ThumbInfo() : nullptr;
    // False means that nothing was drawn, as for an item whose thumbnail has not arrived.
    if (!thumb || thumb->Image.isNull() || rect.isEmpty())
        return false;
    QSize size = thumb->Image.size();
    // Fitted into the square, never enlarged.
    if (size.width() > rect.width() || size.height() > rect.height())
        size.scale(rect.size(), Qt::KeepAspectRatio);
    // A 400x200 image in a 100x100 square is drawn at 100x50, and a 60x40 one keeps its size; both
    // are centred.
    QRect target(QPoint(), size);
    target.moveCenter(rect.center());
    canvas.save();
    canvas.setRenderHint(QPainter::SmoothPixmapTransform);
    canvas.drawImage(target, thumb->Image);
    canvas.restore();
    return true;
}

void TZelvoListRequests::ApplyResult(TEasyListview *list,
                                     TEasyItem &item,
                                     TEasyWorkerResult &result)
{
    auto *carried = dynamic_cast<TZelvoRequestResult *>(&result);
    auto *fileItem = dynamic_cast<TZelvoListItem *>(&item);
    if (list != fList || !carried || !carried->request || !fileItem)
        return;
    if (auto *icon = dynamic_cast<TZelvoIconThreadRequest *>(carried->request.get())) {
        // A failed look gives its own index (the generic icon); a name is mapped here, where
        // pictures may be touched.
        int index = icon->ImageIndex();
        // A negative index means that only a name came back. Mapping it may number a new name, so
        // the image lists are brought up to date before the index is used.
        if (index < 0) {
            index = ZelvoIconNames().IndexOf(icon->IconName(), icon->GenericIconName());
            refreshImageLists();
        }
        if (TZelvoFile *file = fileItem->File()) {
            // Also set when the generic icon came back, which keeps ItemsShown from requesting the
            // icon again.
            file->SetIconState(icIconLoaded);
            file->SetIcon(index);
            file->SetIconOverlay(icon->OverlayIndex());
            file->SetDescription(icon->Description());
            file->SetInformation(icon->Information());
            // Copied only when the file has none loaded and the request's file does, so one
            // already loaded is kept.
            if (!file->NameSpaceLoaded() && icon->ZelvoFile()
                && icon->ZelvoFile()->NameSpaceLoaded())
                file->SetNameSpace(*icon->ZelvoFile());
        }
        // The description and information columns show the new texts.
        fileItem->ResetText();
        fileItem->SetImageIndex(index);
        fileItem->SetOverlayIndex(icon->OverlayIndex());
    } else if (auto *thumb = dynamic_cast<TEasyThumbnailThreadRequest *>(carried->request.get())) {
        // Without thumbnail data the item is left as it was, and its request flag stays set.
        if (std::unique_ptr<TThumbInfo> info = thumb->TakeThumbInfo())
            fileItem->SetThumbInfo(std::move(info));
    }
}
