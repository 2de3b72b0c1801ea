#pragma once

#include "panel/ieasyworkermanager.h"

#include <QHash>
#include <QObject>
#include <QPointer>

class TEasyThumbsManager;
class TListWorkerManager;

// Joins one list of file items (TZelvoListItem) to a pool of list workers. An item painted
// without its icon gets an icon request (priority 1); in the thumbnail views an item without a
// thumbnail gets a thumbnail request (priority 50); the items on screen go first. Results are
// applied on the main thread to items the list still shows: the icon name becomes an index of
// the program's icon lists (whose lists of three sizes the list draws from), the thumbnail goes
// into the item and is drawn in place of its icon. Clearing the list drops everything queued for
// it and every late result; deleting an item cancels its requests.
//
// Made as a child of the list; the list or the pool may go first. Main thread only.
class TZelvoListRequests : public QObject, public IEasyWorkerManager
{
    Q_OBJECT

public:
    // Installs itself as the list's worker manager and gives the list the icon lists of the
    // sizes named (small, large, extra large).
    TZelvoListRequests(TEasyListview *list,
                       TListWorkerManager *pool,
                       int smallSize = 16,
                       int largeSize = 32,
                       int extraLargeSize = 48);
    ~TZelvoListRequests() override;

    TEasyThumbsManager *ThumbsManager() const { return fThumbs; }
    // Requests of the list queued, running or finished and not yet applied.
    int PendingCount() const;

    void DiscardResults(TEasyListview *list) override;
    void ItemsShown(TEasyListview *list, const std::vector<TEasyItem *> &items) override;
    bool PaintItemImage(TEasyListview *list,
                        QPainter &canvas,
                        const TEasyItem *item,
                        const QRect &rect) override;
    void ApplyResult(TEasyListview *list, TEasyItem &item, TEasyWorkerResult &result) override;
    void ItemDeleted(TEasyListview *list, TEasyItem *item) override;
    void ListDestroyed(TEasyListview *list) override;

private:
    void refreshImageLists();

    // Cleared by the list's destructor, which runs before its children (this) are freed.
    TEasyListview *fList;
    QPointer<TListWorkerManager> fPool;
    TEasyThumbsManager *fThumbs;
    int fOwner = 0;
    int fSizes[3];
    // The ticket serial of every item with requests; a result for an item not here is dropped.
    QHash<const void *, quint64> fSerials;
};
