/*
 * Keeps a scrolling list of grouped items in step with its indexes, layout, scroll bars, header
 * and sort order. Items and groups live in a collection that the list either owns or is given. A
 * change marks the layout as dirty and calls relayout, which waits while updates are locked, runs
 * a pending sort first, and otherwise lays out at once or after a short pause. Building the layout
 * needs fresh indexes and then column widths, in that order. Before an item is destroyed, the
 * pointers the list holds to it must be dropped.
 */
#include "panel/teasylistview.h"

#include "panel/teasydragselectmanager.h"
#include "panel/teasyeditmanager.h"
#include "panel/teasylistaccessible.h"

#include "controls/aeropaint.h"

#include "controls/icons/timagelist.h"
#include "foundation/ui/windowhelpers.h"

#include <QDrag>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>

TEasyListview::TEasyListview(QWidget *parent)
    : TEasyListview(new TEasyItemCollection, parent)
{}

// The collection comes in as a plain pointer because the delegated constructor binds to it before
// the owning members can take it.
TEasyListview::TEasyListview(TEasyItemCollection *ownItems, QWidget *parent)
    : TEasyListview(*ownItems, *new TEasyQuickSearch(*ownItems), parent)
{
    // A set fOwnCollection is what the destructor and DetachItems take as the sign that the items
    // are the list's own.
    fOwnCollection.reset(ownItems);
    fOwnSearch.reset(fSearch);
}

// The list keeps plain pointers to the caller's collection and search and does not take ownership
// of them.
TEasyListview::TEasyListview(TEasyItemCollection &collection,
                             TEasyQuickSearch &search,
                             QWidget *parent)
    : QAbstractScrollArea(parent)
    , fCollection(&collection)
    , fSearch(&search)
    , fHeader(new TEasyHeader(this))
    , fDragSelect(new TEasyDragSelectManager(this))
    , fEditManager(new TEasyEditManager(this))
{
    fSearch->SetCaptions(this);
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    viewport()->setMouseTracking(true);
    // Qt no longer clears the background before a paint event, so painting has to cover the whole
    // exposed area itself.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    GrabTouchScrolling(this);
    fLook.font = font();
    // A default QSize is invalid, which CellSize reads as no size set.
    fCellSizes.fill(QSize());
    connect(fHeader, &TEasyHeader::ColumnClicked, this, &TEasyListview::headerColumnClicked);
    connect(fHeader, &TEasyHeader::DropDownClicked, this, [this](int column, const QPoint &pos) {
        DoColumnDropDown(column, pos);
    });
    auto columnsChanged = [this] {
        // The automatic sizing runs inside a layout that follows the new widths.
        if (fAutoSizing)
            return;
        // Only the report views place their cells by the header's columns; for the others a
        // repaint is enough.
        if (IsReportView(fView)) {
            fLayoutDirty = true;
            relayout();
        } else {
            viewport()->update();
        }
    };
    connect(fHeader, &QHeaderView::sectionResized, this, columnsChanged);
    connect(fHeader, &QHeaderView::sectionMoved, this, columnsChanged);
    updateGeometries();
}

TEasyListview::~TEasyListview()
{
    // The header is a child widget and outlives this body, so its signals must be cut off before
    // the members they use are gone.
    fHeader->disconnect(this);
    // The editor's widget would report losing its focus into a list half destroyed.
    delete fEditManager;
    // Null from here on, because forgetItem asks for the manager before using it.
    fEditManager = nullptr;
    delete fDragSelect;
    fDragSelect = nullptr;
    if (fWorkerManager) {
        // The worker manager is not deleted here: the list only withdraws from it and drops its
        // pointer.
        fWorkerManager->DiscardResults(this);
        fWorkerManager->ListDestroyed(this);
        fWorkerManager = nullptr;
    }
    // Empties the collection while the list's other members still exist; they are destroyed only
    // after this body.
    if (fOwnCollection)
        fOwnCollection->Clear();
}

// ---- items and groups

void TEasyListview::DetachItems()
{
    if (fOwnCollection)
        return;
    // Runs while fCollection and fSearch are still the given ones, so that no focus, press, ticket
    // or search key of their items survives the exchange.
    Clear();
    fSearch->SetCaptions(nullptr);
    fOwnCollection = std::make_unique<TEasyItemCollection>();
    fCollection = fOwnCollection.get();
    // The search is bound to a collection by reference, so the new collection must exist first,
    // and the old search cannot be kept.
    fOwnSearch = std::make_unique<TEasyQuickSearch>(*fCollection);
    fSearch = fOwnSearch.get();
    fSearch->SetCaptions(this);
}

TEasyItem *TEasyListview::Item(int index) const
{
    return fCollection->Item(index);
}

TEasyGroup *TEasyListview::defaultGroup()
{
    // The first group is made on demand, so an item added without one still gets a group. Later
    // calls return whichever group is then in front.
    if (groups().empty())
        AddGroup(std::make_unique<TEasyGroup>());
    return groups().front().get();
}

TEasyItem *TEasyListview::AddItem(std::unique_ptr<TEasyItem> item, TEasyGroup *group)
{
    // A group of another list is treated like none: the item goes to the default group.
    if (!group || group->fListView != this)
        group = defaultGroup();
    TEasyItem *raw = fCollection->Append(std::move(item), group);
    // Only marks the need. The relayout reached through itemsMoved sorts, or leaves it pending
    // while updates or sorting are locked.
    if (fAutoSort)
        fSortPending = true;
    fAutoSizeDirty = true;
    itemsMoved();
    return raw;
}

TEasyItemStored *TEasyListview::AddItem(const QString &caption, TEasyGroup *group)
{
    return static_cast<TEasyItemStored *>(
        AddItem(std::make_unique<TEasyItemStored>(caption), group));
}

TEasyItem *TEasyListview::InsertItem(int index, std::unique_ptr<TEasyItem> item)
{
    ensureIndexes();
    // An index outside the items appends to the default group. Otherwise the new item joins the
    // group of the item it pushes back: index 2 takes the group of the present item 2.
    if (index < 0 || index >= ItemCount())
        return AddItem(std::move(item));
    TEasyItem *raw = fCollection->Insert(index, std::move(item), items()[size_t(index)]->fGroup);
    if (fAutoSort)
        fSortPending = true;
    fAutoSizeDirty = true;
    itemsMoved();
    return raw;
}

// Releases the list's holds on an item about to be destroyed. It has to run while the item is
// still whole, since it reads the item's state and passes it on to hooks and managers.
void TEasyListview::forgetItem(TEasyItem *item)
{
    dropSearchKey(item);
    if (item->Selected()) {
        fCollection->SetSelected(item, false);
        DoItemSelected(item, false);
    }
    // The flag spares items without a ticket the call and the hash lookup.
    if (item->has(TEasyItem::stTicket)) {
        if (fWorkerManager)
            fWorkerManager->ItemDeleted(this, item);
        fTickets.remove(item);
    }
    if (fFocused == item)
        fFocused = nullptr;
    if (fAnchor == item)
        fAnchor = nullptr;
    if (fHot == item)
        fHot = nullptr;
    if (fDropTarget == item)
        fDropTarget = nullptr;
    // The whole press is reset, not just its item, so nothing of it can be carried on.
    if (fPress.item == item)
        fPress = TPress();
    if (fEditManager && fEditManager->EditItem() == item)
        fEditManager->EndEdit(false);
    if (fEditManager)
        fEditManager->CancelClick();
}

void TEasyListview::DeleteItem(TEasyItem *item)
{
    if (!item || item->ListView() != this)
        return;
    // Even one item costs a pass over the whole list, so several are better deleted with a single
    // DeleteItemsIf.
    DeleteItemsIf([item](const TEasyItem &candidate) { return &candidate == item; });
}

// Deletes the items that pick accepts and returns their number. Each picked item is destroyed
// before pick sees the next one, so pick must not hold on to items from earlier calls.
int TEasyListview::DeleteItemsIf(const std::function<bool(const TEasyItem &)> &pick)
{
    if (fDragSelect->Dragging())
        fDragSelect->End();
    // The shown neighbours of the focused item that stay, for the focus to go on with: a user
    // deleting file after file must not land on the top of the list at the next key.
    const TEasyItem *const focused = fFocused;
    if (focused)
        ensureIndexes(); // the items in display order
    const int focusedShown = focused ? focused->fShownIndex : -1;
    TEasyItem *shownBefore = nullptr;
    TEasyItem *shownAfter = nullptr;
    bool focusedGone = false;
    // One pass that keeps the survivors in order: no erasing from the middle per item.
    auto kept = items().begin();
    int deleted = 0;
    for (auto it = items().begin(); it != items().end(); ++it) {
        TEasyItem *item = it->get();
        if (pick(*item)) {
            focusedGone = focusedGone || item == focused;
            // The order matters: forgetItem and vacate both need the live item, and reset then
            // destroys it.
            forgetItem(item);
            fCollection->vacate(item);
            it->reset();
            ++deleted;
        } else {
            // The shown indexes are those from before the pass. With rows 0 to 4, the focus on 2,
            // and 2 and 3 deleted, shownBefore ends as row 1 and shownAfter as row 4, which is
            // preferred.
            if (focused && item->Visible() && item != focused) {
                if (item->fShownIndex < focusedShown)
                    shownBefore = item;
                else if (!shownAfter)
                    shownAfter = item;
            }
            // Both iterators are equal until the first deletion. After it survivors move down:
            // deleting B from A, B, C puts C in the second slot, and the emptied third is erased
            // below.
            if (kept != it)
                *kept = std::move(*it);
            ++kept;
        }
    }
    items().erase(kept, items().end());
    if (deleted > 0) {
        fAutoSizeDirty = true;
        itemsChanged();
    }
    // forgetItem has already cleared fFocused. The new focus is set only now, when the collection
    // no longer contains the empty slots.
    if (focusedGone) {
        if (TEasyItem *next = shownAfter ? shownAfter : shownBefore) {
            SetFocusedItem(next);
            fAnchor = next;
        }
    }
    return deleted;
}

void TEasyListview::Clear()
{
    if (fEditManager->Editing())
        fEditManager->EndEdit(false);
    fEditManager->CancelClick();
    if (fDragSelect->Dragging())
        fDragSelect->End();
    if (fWorkerManager)
        fWorkerManager->DiscardResults(this);
    fTickets.clear();
    fFocused = fAnchor = fHot = fDropTarget = nullptr;
    fPress = TPress();
    // One call for the whole selection, made while the items still exist, instead of one
    // DoItemSelected per item.
    DoSelectionEmptied();
    fSearch->ClearKeys();
    // The items go only after the pointers, tickets and keys that refer to them.
    fCollection->Clear();
    // Assigning an empty vector gives the memory back, which clear() would keep. For a million
    // rows that is 8 MB of pointers.
    fSortBuffer = std::vector<TEasyItem *>();
    fSortPending = false;
    fAutoSizeDirty = true;
    itemsChanged();
}

int TEasyListview::ShownCount() const
{
    return fCollection->ShownCount();
}

TEasyItem *TEasyListview::ShownItem(int shownIndex) const
{
    return fCollection->ShownItem(shownIndex);
}

TEasyGroup *TEasyListview::Group(int index) const
{
    return fCollection->Group(index);
}

TEasyGroup *TEasyListview::AddGroup(std::unique_ptr<TEasyGroup> group)
{
    // AddItem and MoveToGroup accept a group only if it names this list, so this must be set.
    group->fListView = this;
    TEasyGroup *raw = fCollection->AppendGroup(std::move(group));
    itemsMoved();
    return raw;
}

TEasyGroup *TEasyListview::AddGroup(const QString &caption)
{
    return AddGroup(std::make_unique<TEasyGroup>(caption));
}

void TEasyListview::MoveToGroup(TEasyItem *item, TEasyGroup *group)
{
    if (!item || !group || item->ListView() != this || group->fListView != this
        || item->fGroup == group)
        return;
    item->fGroup = group;
    itemsChanged();
}

void TEasyListview::MergeGroups()
{
    if (groups().size() <= 1)
        return;
    TEasyGroup *first = groups().front().get();
    // The items must point to the first group before the resize destroys the others.
    for (auto &item : items())
        item->fGroup = first;
    groups().resize(1);
    itemsChanged();
}

// Gives each item the group of its key, reusing groups made here earlier and making the rest.
// Groups added by hand are not looked up, so they lose their items and are removed with the other
// empty ones.
void TEasyListview::RebuildGroups(int column)
{
    // Only groups of an earlier regrouping are taken again: a key of 0 is a key like any other,
    // not the first group the list made for its items.
    QHash<quint32, TEasyGroup *> byKey;
    for (auto &group : groups()) {
        if (group->fAutoMade)
            byKey.insert(group->fKey, group.get());
    }
    for (auto &item : items()) {
        const quint32 key = DoItemGetGroupKey(item.get(), column);
        TEasyGroup *group = byKey.value(key);
        if (!group) {
            // The hook may return null; a plain group then takes its place.
            std::unique_ptr<TEasyGroup> made = DoAutoGroupCreate(item.get(), column, key);
            if (!made)
                made = std::make_unique<TEasyGroup>();
            made->fKey = key;
            made->fAutoMade = true;
            // Set directly, since AddGroup would lay the list out again for each new key.
            made->fListView = this;
            made->fCollection = fCollection;
            group = made.get();
            groups().push_back(std::move(made));
            // The plain pointer stays good while groups() grows, because the vector moves only the
            // owning pointers, not the groups.
            byKey.insert(key, group);
        }
        item->fGroup = group;
    }
    // Groups left without items go.
    QHash<const TEasyGroup *, int> used;
    for (auto &item : items())
        ++used[item->fGroup];
    std::erase_if(groups(), [&](const std::unique_ptr<TEasyGroup> &group) {
        return !used.contains(group.get());
    });
    // Also renumbers the groups, which is needed after some were added or erased: sortItems picks
    // its bucket by that number.
    sortGroups();
    itemsChanged();
}

void TEasyListview::SetShowGroups(bool value)
{
    if (fShowGroups == value)
        return;
    fShowGroups = value;
    fLayoutDirty = true;
    relayout();
}

void TEasyListview::SetGroupLook(const TEasyGroupLook &look)
{
    fGroupLook = look;
    fLayoutDirty = true;
    relayout();
}

int TEasyListview::GroupHeaderHeight() const
{
    QFont bold = fLook.font;
    bold.setBold(true);
    // The taller of text and image, plus 4, the band and another 4: text 16, image 20 and band 2
    // give 20 + 4 + 2 + 4 = 30.
    const int text
        = std::max(QFontMetrics(bold).height(), fSmallImages ? fSmallImages->Height() : 0);
    return text + 4 + std::max(0, fGroupLook.bandThickness) + 4;
}

int TEasyListview::groupHeaderHeight() const
{
    return fShowGroups ? GroupHeaderHeight() : 0;
}

// ---- indexes and layout

void TEasyListview::itemsChanged()
{
    // The collection is told first, because the relayout that follows may use its indexes at once.
    fCollection->Changed();
    itemsMoved();
}

void TEasyListview::itemsMoved()
{
    fLayoutDirty = true;
    // After a move another item may lie under the mouse.
    if (fHot)
        setHot(nullptr);
    relayout();
}

bool TEasyListview::IsReportView(TEasyListStyle view)
{
    return view == elsReport || view == elsReportThumb || view == elsReportDetail;
}

QSize TEasyListview::CellSize(TEasyListStyle view) const
{
    // A size that was set wins over the computed one.
    if (fCellSizes[view].isValid())
        return fCellSizes[view];
    const QFontMetrics metrics(fLook.font);
    const int line = metrics.height();
    const int small = fSmallImages ? fSmallImages->Height() : 16;
    const int large = fLargeImages ? fLargeImages->Height() : 32;
    const int extra = fExtraLargeImages ? fExtraLargeImages->Height() : 48;
    switch (view) {
    case elsReport:
        // The width of 0 is filled in by buildLayout. With a line height of 16 and no images, the
        // row is max(18, 17) = 18 high.
        return QSize(0, std::max(line + 2, small + 1));
    case elsReportThumb:
        return QSize(0, std::max(line + 2, 48 + 4));
    case elsReportDetail:
        return QSize(0, std::max(2 * line + 6, large + 6));
    case elsList:
        return QSize(200, std::max(line + 2, small + 1));
    case elsIcon:
        return QSize(std::max(80, large + 24), Gap + large + 3 + 2 * line + 6);
    case elsThumbnail:
        return QSize(fThumbnailSize + 24, 4 + fThumbnailSize + 4 + line + 6);
    case elsTile:
        return QSize(230, std::max(extra + 8, 3 * line + 8));
    }
    return QSize(100, line + 2);
}

void TEasyListview::SetCellSize(TEasyListStyle view, const QSize &size)
{
    // Kept for each view, so a size for another view needs no layout now. An invalid size brings
    // the computed one back.
    fCellSizes[view] = size;
    if (view == fView) {
        fLayoutDirty = true;
        relayout();
    }
}

void TEasyListview::SetReportAutoSize(bool value)
{
    if (fReportAutoSize == value)
        return;
    fReportAutoSize = value;
    // Columns that were not sized automatically have not been measured, so the stored widths
    // cannot serve the new setting.
    fAutoSizeDirty = true;
    fLayoutDirty = true;
    relayout();
}

void TEasyListview::SetAutoSizeHeaderColumns(bool value)
{
    if (fAutoSizeHeaderColumns == value)
        return;
    fAutoSizeHeaderColumns = value;
    fAutoSizeDirty = true;
    fLayoutDirty = true;
    relayout();
}

void TEasyListview::SetMaxReportCellWidth(int pixels)
{
    pixels = std::max(0, pixels);
    if (fMaxReportCellWidth == pixels)
        return;
    fMaxReportCellWidth = pixels;
    // The measured text widths are stored without the limit, so a new limit needs a layout but no
    // new measuring.
    if (fReportAutoSize || fAutoSizeHeaderColumns) {
        fLayoutDirty = true;
        relayout();
    }
}

void TEasyListview::autoSizeColumns()
{
    const int columns = fHeader->ColumnCount();
    if (columns == 0 || (!fReportAutoSize && !fAutoSizeHeaderColumns))
        return;
    // Column 0 follows one setting, the visible other columns the second.
    auto wanted = [this](int column) {
        return column == 0 ? fReportAutoSize
                           : fAutoSizeHeaderColumns && !fHeader->isSectionHidden(column);
    };
    if (fAutoSizeDirty || int(fMeasuredWidths.size()) != columns) {
        // Every shown item once per sized column: the widths hold until the items change.
        fMeasuredWidths.assign(size_t(columns), 0);
        const QFontMetrics metrics(fLook.font);
        for (int column = 0; column < columns; ++column) {
            if (!wanted(column))
                continue;
            int widest = 0;
            for (const TEasyItem *item : shown())
                widest = std::max(widest, metrics.horizontalAdvance(item->Caption(column)));
            fMeasuredWidths[size_t(column)] = widest;
        }
        fAutoSizeDirty = false;
    }
    // The image's height is used as its width in column 0.
    int image = fSmallImages ? fSmallImages->Height() : 0;
    if (fView == elsReportThumb)
        image = CellSize(fView).height() - 2 * Gap;
    else if (fView == elsReportDetail)
        image = fLargeImages ? fLargeImages->Height() : 0;
    fAutoSizing = true;
    for (int column = 0; column < columns; ++column) {
        if (!wanted(column) || fHeader->Column(column).autoSpring)
            continue;
        const int text = fMeasuredWidths[size_t(column)];
        int width = column == 0 ? Gap + image + TextGap + text + Gap : text + 2 * TextGap;
        // A limit of 0 means none. The header's minimum is applied last and therefore wins: a
        // limit of 20 with a minimum of 30 gives 30.
        if (fMaxReportCellWidth > 0)
            width = std::min(width, fMaxReportCellWidth);
        width = std::max(width, fHeader->minimumSectionSize());
        if (fHeader->ColumnWidth(column) != width)
            fHeader->SetColumnWidth(column, width);
    }
    fAutoSizing = false;
}

void TEasyListview::SetThumbnailSize(int pixels)
{
    fThumbnailSize = std::max(16, pixels);
    if (fView == elsThumbnail) {
        fLayoutDirty = true;
        relayout();
    }
}

void TEasyListview::SetImageLists(const TImageList *small,
                                  const TImageList *large,
                                  const TImageList *extra)
{
    fSmallImages = small;
    fLargeImages = large;
    fExtraLargeImages = extra;
    fLayoutDirty = true;
    relayout();
}

const TImageList *TEasyListview::ImageList(TEasyImageSize size) const
{
    switch (size) {
    case TEasyImageSize::Small:
        return fSmallImages;
    case TEasyImageSize::Large:
        return fLargeImages;
    case TEasyImageSize::ExtraLarge:
        return fExtraLargeImages ? fExtraLargeImages : fLargeImages;
    }
    return nullptr;
}

const TEasyLayout &TEasyListview::Layout() const
{
    ensureLayout();
    return fLayout;
}

void TEasyListview::ensureLayout() const
{
    // Built on demand, so several changes before the next use cost one build. The cast lets const
    // readers such as Layout start it.
    if (fLayoutDirty)
        const_cast<TEasyListview *>(this)->buildLayout();
}

void TEasyListview::buildLayout()
{
    // Comes first, because measuring the columns walks the shown items and the layout takes the
    // groups' shown counts.
    ensureIndexes();
    TEasyLayoutInput input;
    const bool report = IsReportView(fView);
    // Must run before TotalWidth is read below, since it can change the column widths.
    if (report)
        autoSizeColumns();
    input.flow = fView == elsList ? TEasyFlow::Horizontal : TEasyFlow::Vertical;
    input.viewport = viewport()->size();
    QSize cell = CellSize(fView);
    if (report) {
        const int columns = fHeader->ColumnCount() > 0 ? fHeader->TotalWidth() : 0;
        input.minContentWidth = columns;
        // A report row spans the viewport or all columns, whichever is wider: a viewport of 400
        // and columns of 550 give 550, and the list scrolls sideways.
        cell.setWidth(std::max(input.viewport.width(), columns));
        input.maxPerLine = 1;
    }
    input.cell = cell;
    input.groupHeader = groupHeaderHeight();
    input.groupFooter = fShowGroups ? GroupFooter : 0;
    input.counts.reserve(groups().size());
    for (const auto &group : groups())
        input.counts.push_back(group->fShownCount);
    fLayout.Build(input);
    fLayoutDirty = false;
    ++fLayoutCount;
}

// Each early return leaves fLayoutDirty as it is, so the change is not lost: the end of the
// update, the sort or the timer leads back here.
void TEasyListview::relayout()
{
    if (Updating())
        return;
    if (fSortPending && fAutoSort && !SortLocked()) {
        SortAll();
        return;
    }
    // Rows arriving every few milliseconds are shown a few dozen times a second: painting the
    // list and its scroll bar for each batch cost more than taking the batches in.
    if (RelayoutMayWait() && fRelayoutClock.isValid()
        && fRelayoutClock.elapsed() < RelayoutPacingMs) {
        if (!fRelayoutTimer) {
            fRelayoutTimer = new QTimer(this);
            fRelayoutTimer->setSingleShot(true);
            connect(fRelayoutTimer, &QTimer::timeout, this, [this] { relayout(); });
        }
        // A running timer is not restarted, so steady arrivals cannot put the layout off for ever.
        // After 10 ms it waits RelayoutPacingMs - 9 ms; the extra millisecond lets the pause run
        // out first.
        if (!fRelayoutTimer->isActive())
            fRelayoutTimer->start(int(RelayoutPacingMs - fRelayoutClock.elapsed()) + 1);
        return;
    }
    FlushRelayout();
}

// Lays out without the pause and without looking at a pending sort. It stops a waiting timer and
// restarts the clock from which the next pause is measured.
void TEasyListview::FlushRelayout()
{
    if (Updating())
        return;
    if (fRelayoutTimer)
        fRelayoutTimer->stop();
    fRelayoutClock.start();
    // The layout comes before the scroll bars, whose ranges are taken from its content size.
    ensureLayout();
    updateScrollBars();
    viewport()->update();
}

bool TEasyListview::RelayoutMayWait() const
{
    return false;
}

void TEasyListview::updateScrollBars()
{
    const QSize content = fLayout.ContentSize();
    const QSize view = viewport()->size();
    const bool vertical = fLayout.Flow() == TEasyFlow::Vertical;
    // The range is what does not fit: content of 1000 in a view of 300 scrolls up to 700, and
    // smaller content gives 0.
    verticalScrollBar()->setRange(0, std::max(0, content.height() - view.height()));
    verticalScrollBar()->setPageStep(view.height());
    // One step is a cell along the flow and 20 pixels across it.
    verticalScrollBar()->setSingleStep(vertical ? fLayout.Cell().height() : 20);
    horizontalScrollBar()->setRange(0, std::max(0, content.width() - view.width()));
    horizontalScrollBar()->setPageStep(view.width());
    horizontalScrollBar()->setSingleStep(vertical ? 20 : fLayout.Cell().width());
}

bool TEasyListview::headerShown() const
{
    return fHeaderVisible && fHeader->ColumnCount() > 0
           && (IsReportView(fView) || fHeaderInAllViews);
}

void TEasyListview::updateGeometries()
{
    const bool shown = headerShown();
    const int height = shown ? fHeader->sizeHint().height() : 0;
    // The margin makes room for the header and changes the viewport's geometry, so it is set
    // before that is read below.
    setViewportMargins(0, height, 0, 0);
    fHeader->setVisible(shown);
    const QRect area = viewport()->geometry();
    // The header lies in the margin, directly above the viewport.
    if (shown)
        fHeader->setGeometry(area.left(), area.top() - height, area.width(), height);
    // Hits and cells follow the columns in the report views whether the header shows or not.
    if (IsReportView(fView))
        fHeader->Spring(area.width());
    // Keeps the captions above their cells when a report view is scrolled sideways.
    fHeader->setOffset(IsReportView(fView) ? horizontalScrollBar()->value() : 0);
    fLayoutDirty = true;
    relayout();
}

QPoint TEasyListview::scrollOffset() const
{
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

QRect TEasyListview::contentToViewport(const QRect &rect) const
{
    // Content at y = 500 in a list scrolled down by 480 appears at y = 20.
    return rect.translated(-scrollOffset());
}

int TEasyListview::AddColumn(const TEasyColumn &column)
{
    const int index = fHeader->AddColumn(column);
    // The first column can make the header appear, which moves the viewport.
    updateGeometries();
    return index;
}

void TEasyListview::SetHeaderInAllViews(bool value)
{
    fHeaderInAllViews = value;
    updateGeometries();
}

void TEasyListview::SetHeaderVisible(bool value)
{
    fHeaderVisible = value;
    updateGeometries();
}

void TEasyListview::SetView(TEasyListStyle view)
{
    if (fView == view)
        return;
    // The edit ends while the old view and its cells still apply.
    if (fEditManager->Editing())
        fEditManager->EndEdit(true);
    fView = view;
    horizontalScrollBar()->setValue(0);
    updateGeometries();
    // Only after updateGeometries, so that the item is brought into sight in the new view.
    if (fFocused)
        MakeVisible(fFocused, emvAuto);
    DoViewChange();
}

// ---- locks and sorting

void TEasyListview::BeginUpdate()
{
    ++fUpdateCount;
}

void TEasyListview::EndUpdate()
{
    // An EndUpdate without its BeginUpdate is ignored, so the count never becomes negative.
    if (fUpdateCount == 0)
        return;
    if (--fUpdateCount > 0)
        return;
    // Makes up for the relayouts held back meanwhile, and goes before MakeVisible, which should
    // work on the new arrangement.
    relayout();
    if (fUseAutoItemVisible && fFocused)
        MakeVisible(fFocused, emvRemembered);
    DoUpdateEnded();
}

void TEasyListview::LockSort()
{
    ++fSortLock;
}

void TEasyListview::UnlockSort()
{
    if (fSortLock == 0)
        return;
    // Relayout is what runs the pending sort, provided that updates are not locked as well.
    if (--fSortLock == 0 && fSortPending)
        relayout();
}

void TEasyListview::SetAutoSort(bool value)
{
    fAutoSort = value;
    if (value) {
        fSortPending = true;
        relayout();
    }
}

void TEasyListview::sortGroups()
{
    // Groups that compare equal keep their present order.
    std::stable_sort(
        groups().begin(),
        groups().end(),
        [this](const std::unique_ptr<TEasyGroup> &a, const std::unique_ptr<TEasyGroup> &b) {
            return DoGroupCompare(a.get(), b.get()) < 0;
        });
    for (size_t g = 0; g < groups().size(); ++g)
        groups()[g]->fIndex = int(g);
}

// Puts the items in sorted order, group after group, and returns false if a single group's order
// stayed as it was. The groups' fIndex must be up to date on entry.
bool TEasyListview::sortItems()
{
    const int column = fSortColumn;
    const TEasySortDirection direction = fSortDirection;
    auto &all = items();
    // Taken here, because the local vector below hides the groups() method.
    const size_t groupCount = groups().size();
    const int sign = direction == esdDescending ? -1 : 1;
    // Group by group, each in its present order, so that an owner's sort and the stable one
    // start alike. With one group the items are not even looked at here.
    std::vector<std::vector<TEasyItem *>> groups(std::max<size_t>(1, groupCount));
    // The one group's order goes through a buffer kept from sort to sort: a new one for a
    // million rows would cost the main thread the page faults of 8 MB every time.
    const auto keepBuffer = qScopeGuard([&] { fSortBuffer.swap(groups[0]); });
    fSortBuffer.swap(groups[0]);
    // Drops the pointers of the last sort but keeps the memory. The guard swaps the buffer back on
    // each way out.
    groups[0].clear();
    // An owner holding the whole new order hands it over: the items need not be gathered for
    // it first (for a million rows a pass the main thread can do without).
    const bool handedOver = groupCount <= 1 && DoTakeItemOrder(groups[0], direction);
    if (handedOver) {
        Q_ASSERT(groups[0].size() == all.size());
    } else if (groupCount <= 1) {
        groups[0].reserve(all.size());
        for (const auto &item : all)
            groups[0].push_back(item.get());
    } else {
        for (const auto &item : all)
            groups[size_t(item->fGroup->fIndex)].push_back(item.get());
    }
    for (std::vector<TEasyItem *> &items : groups) {
        // When DoSortItems returns true the group is left as the owner arranged it; otherwise the
        // comparison sort below runs.
        if (handedOver || items.size() < 2 || DoSortItems(items, column, direction))
            continue;
        std::stable_sort(items.begin(), items.end(), [&](TEasyItem *a, TEasyItem *b) {
            // Turning the sign round keeps equal items in their present order in both directions,
            // since 0 * -1 is still not below 0.
            return DoItemCompare(a, b, column) * sign < 0;
        });
    }
    // An owner that put off its sort (worked out elsewhere) left the order as it was.
    if (!handedOver && groups.size() == 1 && groups[0].size() == all.size()) {
        bool same = true;
        for (size_t i = 0; same && i < all.size(); ++i)
            same = groups[0][i] == all[i].get();
        if (same)
            return false;
    }
    if (groups.size() == 1) {
        fCollection->Reorder(groups[0]);
    } else {
        std::vector<TEasyItem *> order;
        order.reserve(all.size());
        // Joined in the order of fIndex, so the items of a group end up next to each other.
        for (const std::vector<TEasyItem *> &items : groups)
            order.insert(order.end(), items.begin(), items.end());
        fCollection->Reorder(order);
    }
    return true;
}

void TEasyListview::SortAll()
{
    // Cleared first, because RebuildGroups, itemsChanged and relayout all lead back to relayout,
    // which would start another sort while this is set.
    fSortPending = false;
    if (fAutoRegroup)
        RebuildGroups(fGroupColumn);
    else
        sortGroups();
    // Rows that only came at the end of one group keep the indexes of those before them: a
    // list filling in batches is not indexed anew for every batch.
    const bool tailOnly = (!fCollection->fIndexDirty || fCollection->fIndexTailOnly)
                          && !fAutoRegroup && groups().size() == 1;
    const bool moved = sortItems();
    // Nothing moved in the one group (an order worked out elsewhere keeps the rows meanwhile):
    // the indexes stand, and indexing a million rows anew would stall the window for nothing.
    if (!moved && !fAutoRegroup && groups().size() == 1) {
        ++fCollection->fGeneration;
        // Rows added at the end still have to be indexed; the flag says that those before them
        // need not be.
        if (fCollection->fIndexDirty && tailOnly)
            fCollection->fIndexTailOnly = true;
        fLayoutDirty = true;
        relayout();
        return;
    }
    itemsChanged();
    if (!moved && tailOnly)
        fCollection->fIndexTailOnly = true;
}
