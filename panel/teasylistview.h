#pragma once

#include "panel/ieasyworkermanager.h"
#include "panel/teasyheader.h"
#include "panel/teasyitems.h"
#include "panel/teasylayout.h"
#include "panel/teasypaint.h"
#include "panel/teasyposlist.h"
#include "panel/teasyquicksearch.h"
#include "panel/tzelvolistviewcolors.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class QDrag;
class QTimer;
class QMimeData;
class TEasyDragSelectManager;
class TEasyEditManager;
class TEasyEditor;
class TImageList;

// The views of the list. Each lays out uniform cells: one item a row in the three report views
// (with the header's columns), column by column in the list view, row by row in the others.
enum TEasyListStyle : quint8 {
    elsIcon,
    elsList,
    elsReport,
    elsThumbnail,
    elsTile,
    elsReportThumb,
    elsReportDetail
};
constexpr int EasyListStyleCount = 7;

// The image sizes an item is drawn at: the small list (report, list), the large one (icons,
// tile, report detail) and the extra large one (thumbnail views without a thumbnail).
enum class TEasyImageSize : quint8 { Small, Large, ExtraLarge };

// Where MakeVisible puts an item: at the top, the middle or the bottom of the view, or where it
// takes the least scrolling; emvRemembered: when the item is not wholly in view, at the scroll
// offsets remembered for its key (StoreFocusPosition), else with the least scrolling.
enum TEasyMakeVisiblePos : quint8 { emvTop, emvMiddle, emvBottom, emvAuto, emvRemembered };

// What lies under a point of the viewport.
struct TEasyHitInfo
{
    enum Part : quint8 {
        OnIcon = 0x01,
        // The item's text in the hit column.
        OnLabel = 0x02,
        // The area a click selects: image and caption, or the whole row with full-row select.
        OnClickSelect = 0x04,
        OnGroupHeader = 0x08,
    };
    TEasyItem *item = nullptr;
    TEasyGroup *group = nullptr;
    // The header column under the point in the report views (-1 elsewhere).
    int column = -1;
    quint8 parts = 0;

    bool OnItem() const { return item && (parts & OnClickSelect); }
};

// Where an item's parts lie, in viewport coordinates.
struct TEasyItemGeometry
{
    QRect cell;
    QRect icon;
    // The caption's text as drawn (all its lines).
    QRect label;
    // The clickable area: icon and caption, or the row with full-row select.
    QRect clickSelect;
    // Where an editor of the caption goes.
    QRect edit;
};

// The list control of the file panel: items in display order, each holding its own state;
// groups shown in every view; a header in the report views; uniform cells laid out per view so
// that painting and hit tests touch only what is on screen, whatever the number of items.
//
// Order: items belong to groups and are kept group by group in the order of the groups, sorted
// within each group by DoItemCompare on the sort column. Indexes, group ranges and the list of
// shown items are rebuilt lazily after a change, on the first question that needs them.
//
// Locks: between BeginUpdate and EndUpdate nothing is laid out, scrolled or painted; the layout
// is rebuilt once at the end. While the sort is locked, automatic sorting waits for the unlock.
//
// Selection (the ordinary mode): a click selects the clicked item alone, Ctrl+click toggles,
// Shift+click selects the range from the anchor; arrow keys move the focus by the view's cells
// and select likewise. With ZelvoSelection the click selection keeps the selection: presses
// only focus (Shift adds the range), Ctrl+release toggles, Insert toggles and moves down. In the
// report views a click on a row beside its caption acts on the row's item at the release: it
// focuses it and makes it the anchor, Ctrl toggles it, Shift extends from the anchor.
//
// The file list's additions: quick-search marks (and hiding what does not match), zebra rows,
// first-column texts shortened in the middle, the focused item in its own colours, hot-track
// columns, remembered scroll positions per item key, and the colours a file list's colour set
// keeps in the list (IZelvoListColorTarget).
//
// Owners change behaviour by overriding the Do... operations (texts, images, comparisons,
// grouping, clicks, keys, editing, drag and drop, background results). Main thread only.
class TEasyListview : public QAbstractScrollArea,
                      public IZelvoListColorTarget,
                      private IEasySearchCaptions
{
    Q_OBJECT

public:
    explicit TEasyListview(QWidget *parent = nullptr);
    ~TEasyListview() override;

    // The items and groups the list shows: its own, or its owner's model's (see the protected
    // constructor).
    const TEasyItemCollection &Items() const { return *fCollection; }

    // Items, in display order.
    int ItemCount() const { return fCollection->Count(); }
    TEasyItem *Item(int index) const;
    // Adds the item at the end of its group (the first group, made when there is none, when
    // group is null) and answers it. Batches belong under the update lock: outside it each
    // addition lays the list out (and sorts it, with AutoSort).
    TEasyItem *AddItem(std::unique_ptr<TEasyItem> item, TEasyGroup *group = nullptr);
    // Adds an item that keeps its caption.
    TEasyItemStored *AddItem(const QString &caption, TEasyGroup *group = nullptr);
    // Inserts the item before the item at index (clamped) in that item's group, or at the end.
    TEasyItem *InsertItem(int index, std::unique_ptr<TEasyItem> item);
    void DeleteItem(TEasyItem *item);
    // Deletes every item the predicate picks in one pass; answers how many. When the focused item
    // goes, the next shown item that stays (else the one before it) takes the focus and the
    // anchor.
    int DeleteItemsIf(const std::function<bool(const TEasyItem &)> &pick);
    // Deletes every item and group; results still queued for the list are dropped.
    void Clear();
    // The shown items (visible ones), in display order.
    int ShownCount() const;
    TEasyItem *ShownItem(int shownIndex) const;

    // Groups, in display order.
    int GroupCount() const { return fCollection->GroupCount(); }
    TEasyGroup *Group(int index) const;
    TEasyGroup *AddGroup(std::unique_ptr<TEasyGroup> group);
    TEasyGroup *AddGroup(const QString &caption);
    void MoveToGroup(TEasyItem *item, TEasyGroup *group);
    // Moves every item into the first group and deletes the others.
    void MergeGroups();
    // Regroups every item by DoItemGetGroupKey on the column, making groups through
    // DoAutoGroupCreate (a group an earlier regrouping made is taken again for its key), drops
    // the groups left empty and sorts the groups.
    void RebuildGroups(int column);
    bool ShowGroups() const { return fShowGroups; }
    void SetShowGroups(bool value);
    const TEasyGroupLook &GroupLook() const { return fGroupLook; }
    void SetGroupLook(const TEasyGroupLook &look);
    // Height of a group's header band.
    int GroupHeaderHeight() const;

    // Views.
    TEasyListStyle View() const { return fView; }
    void SetView(TEasyListStyle view);
    static bool IsReportView(TEasyListStyle view);
    // The cell of each view; in the report views the width is the content's.
    QSize CellSize(TEasyListStyle view) const;
    void SetCellSize(TEasyListStyle view, const QSize &size);
    // The report views size the first column to its widest caption (image and gaps included),
    // and with AutoSizeHeaderColumns every other shown column to its widest text; never wider
    // than MaxReportCellWidth (0: no limit).
    bool ReportAutoSize() const { return fReportAutoSize; }
    void SetReportAutoSize(bool value);
    bool AutoSizeHeaderColumns() const { return fAutoSizeHeaderColumns; }
    void SetAutoSizeHeaderColumns(bool value);
    int MaxReportCellWidth() const { return fMaxReportCellWidth; }
    void SetMaxReportCellWidth(int pixels);
    // The thumbnail's square in the thumbnail view.
    int ThumbnailSize() const { return fThumbnailSize; }
    void SetThumbnailSize(int pixels);
    // Not owned.
    void SetImageLists(const TImageList *small, const TImageList *large, const TImageList *extra);
    const TImageList *ImageList(TEasyImageSize size) const;

    // The header of the report views.
    TEasyHeader *Header() const { return fHeader; }
    int AddColumn(const TEasyColumn &column);
    // Shows the header in every view, not only in the report views.
    bool HeaderInAllViews() const { return fHeaderInAllViews; }
    void SetHeaderInAllViews(bool value);
    bool HeaderVisible() const { return fHeaderVisible; }
    void SetHeaderVisible(bool value);

    // Update lock.
    void BeginUpdate();
    void EndUpdate();
    // Lays out and repaints now what waits for its time (see RelayoutMayWait).
    void FlushRelayout();
    static constexpr int RelayoutPacingMs = 40;
    bool Updating() const { return fUpdateCount > 0; }
    // Sort lock and sorting.
    void LockSort();
    void UnlockSort();
    bool SortLocked() const { return fSortLock > 0; }
    // Sorts on every change of the items while not locked; switching it on sorts.
    bool AutoSort() const { return fAutoSort; }
    void SetAutoSort(bool value);
    // Rebuild the groups (on GroupColumn) before each SortAll.
    bool AutoRegroup() const { return fAutoRegroup; }
    void SetAutoRegroup(bool value) { fAutoRegroup = value; }
    int GroupColumn() const { return fGroupColumn; }
    void SetGroupColumn(int column) { fGroupColumn = column; }
    int SortColumn() const { return fSortColumn; }
    void SetSortColumn(int column) { fSortColumn = column; }
    TEasySortDirection SortDirection() const { return fSortDirection; }
    void SetSortDirection(TEasySortDirection direction) { fSortDirection = direction; }
    // Sorts the groups (DoGroupCompare) and the items within them (DoItemCompare); stable.
    void SortAll();

    // Selection, focus, anchor.
    int SelectedCount() const { return fCollection->SelectedCount(); }
    std::vector<TEasyItem *> SelectedItems() const;
    // False when refused (DoItemSelectionChanging, a disabled item, selection disabled).
    bool SetSelected(TEasyItem *item, bool selected);
    void ClearSelection();
    void SelectAll();
    // Selects, deselects or toggles every item (hidden ones too) that matches (all of them
    // without a test) in one pass: one repaint and one DoSelectionChanged for the whole change,
    // however many items it touches. Answers how many items matched.
    using TSelectChange = TEasySelectChange;
    int ChangeSelection(TSelectChange change,
                        const std::function<bool(const TEasyItem *)> &matches = {});
    // Selects the shown items from one to the other, both included; clearOthers deselects the
    // rest.
    void SelectRange(TEasyItem *from, TEasyItem *to, bool clearOthers);
    TEasyItem *FocusedItem() const { return fFocused; }
    void SetFocusedItem(TEasyItem *item);
    TEasyItem *AnchorItem() const { return fAnchor; }
    void SetAnchorItem(TEasyItem *item) { fAnchor = item; }
    bool SelectionEnabled() const { return fSelectionEnabled; }
    void SetSelectionEnabled(bool value);
    bool MultiSelect() const { return fMultiSelect; }
    void SetMultiSelect(bool value);
    bool ZelvoSelection() const { return fZelvoSelection; }
    void SetZelvoSelection(bool value) { fZelvoSelection = value; }
    bool FullRowSelect() const { return fFullRowSelect; }
    void SetFullRowSelect(bool value);
    bool HotTrack() const { return fHotTrack; }
    void SetHotTrack(bool value);
    TEasyItem *HotItem() const { return fHot; }
    const TEasyPaintLook &Look() const { return fLook; }
    void SetLook(const TEasyPaintLook &look);
    TEasyDragSelectManager *DragSelect() const { return fDragSelect; }
    TEasyEditManager *EditManager() const { return fEditManager; }
    // Dragging items out of the list.
    bool DragEnabled() const { return fDragEnabled; }
    void SetDragEnabled(bool value) { fDragEnabled = value; }
    // The item under a drag (drawn highlighted), or null.
    TEasyItem *DropTarget() const { return fDropTarget; }

    // Geometry.
    TEasyHitInfo HitTest(const QPoint &viewportPoint) const;
    TEasyItemGeometry ItemGeometry(TEasyItem *item) const;
    // The item's cell in viewport coordinates; empty for a hidden item.
    QRect ItemRect(TEasyItem *item) const;
    void MakeVisible(TEasyItem *item, TEasyMakeVisiblePos position = emvAuto);
    // The layout of the current view, brought up to date.
    const TEasyLayout &Layout() const;
    // How many times a layout was computed; a batch under the update lock counts one.
    int LayoutCount() const { return fLayoutCount; }
    // Counts every change of the items or their order (added, deleted, sorted): an owner that
    // works out an order over some steps can tell whether the items are still those it read.
    quint64 ItemsGeneration() const { return fCollection->Generation(); }

    // Background requests.
    IEasyWorkerManager *WorkerManager() const { return fWorkerManager; }
    void SetWorkerManager(IEasyWorkerManager *manager) { fWorkerManager = manager; }
    // The ticket under which requests for the item are made; the same for an item until it is
    // deleted or the list cleared.
    TEasyTicket TicketFor(TEasyItem *item);
    // Applies a result on the main thread: DoThreadCallback and a repaint of the item when its
    // ticket is still good; false (dropped) otherwise.
    bool DeliverResult(std::unique_ptr<TEasyWorkerResult> result);

    // Quick search. Marks every item whose caption holds text (both in EasySearchFold's form):
    // qmFirst where it begins the caption, qmFree where it lies further on. With showMatchingOnly
    // the items without a mark are hidden, else every item the search hid is shown again. When
    // some item matches, text (in that form) and mode are kept; when none does they stay as they
    // were and the answer is false. An empty text clears every mark, shows the hidden items and
    // answers true.
    bool QuickSearch(const QString &text, TEasyItemMatch mode, bool showMatchingOnly);
    // Hides an item as the quick search does, or shows it again when the search hid it: the end
    // of the search shows it with the others.
    void SetSearchHidden(TEasyItem *item, bool hidden);
    // Whether some caption begins with (qmFirst) or holds (qmFree) text; changes nothing.
    bool QuickSearchCheck(const QString &text, TEasyItemMatch mode) const;
    // Whether the item is a hit of the kept search: a qmFirst mark in mode qmFirst, any mark in
    // mode qmFree.
    virtual bool IsMatching(const TEasyItem *item) const;
    QString QuickSearchText() const { return fSearch->Text(); }
    // Searches for value in the kept mode without hiding.
    void SetQuickSearchText(const QString &value);
    TEasyItemMatch QuickSearchTextMode() const { return fSearch->Mode(); }
    void SetQuickSearchTextMode(TEasyItemMatch value) { fSearch->SetMode(value); }

    // Long first-column texts lose their middle rather than their end, so that the extension
    // stays in view.
    bool FirstColumnFileEllipsis() const { return fFirstColumnFileEllipsis; }
    void SetFirstColumnFileEllipsis(bool value);
    // The hot item gets a filled rectangle while the list has the keyboard.
    bool ShowHotTrackRect() const { return fShowHotTrackRect; }
    void SetShowHotTrackRect(bool value);

    // Remembered scroll positions per item key.
    TEasyPosList &PosList() { return fPosList; }
    // Remembers the scroll offsets under the focused item's key (none without focus or key).
    void StoreFocusPosition();
    // At the end of every update the focused item is brought into view (emvRemembered).
    bool UseAutoItemVisible() const { return fUseAutoItemVisible; }
    void SetUseAutoItemVisible(bool value) { fUseAutoItemVisible = value; }

    // The colours a file list's colour set keeps here. The zebra colour fills every other row
    // of a group and draws lines between rows; equal to the background it draws nothing.
    TColor SelectionTextColor() const override { return fLook.selectionTextColor; }
    void SetSelectionTextColor(TColor color) override;
    TColor SelectionInactiveTextColor() const override { return fLook.inactiveTextColor; }
    void SetSelectionInactiveTextColor(TColor color) override;
    TColor HeaderColor() const override;
    void SetHeaderColor(TColor color) override;
    TColor ZebraColor() const override { return fZebraColor; }
    void SetZebraColor(TColor color) override;
    // The focused item's colours.
    TColor FocusColor() const { return fLook.focusColor; }
    void SetFocusColor(TColor color);
    TColor FocusTextColor() const { return fLook.focusTextColor; }
    void SetFocusTextColor(TColor color);

    // Called after every paint with a painter on the viewport and the repainted rectangle.
    std::function<void(TEasyListview *sender, QPainter &canvas, const QRect &clip)> OnAfterPaint;

    // Repaints one item.
    void InvalidateItem(TEasyItem *item);

    // The operations owners override, public so that the list's helpers reach them.

    // Texts and images. Default caption: empty (plain items) ; default image: the item's stored
    // index for column 0; default image list: the list of that size.
    virtual QString DoItemGetCaption(const TEasyItem *item, int column) const;
    // The caption the quick search compares: the caption of column 0 by default.
    virtual QString DoItemGetSearchCaption(const TEasyItem *item) const;
    // Whether the items drop their folded caption themselves whenever it changes
    // (TEasyItem::ResetSearchKey), so that a search need not ask for every caption again.
    virtual bool SearchKeysTracked() const { return false; }
    virtual int DoItemGetImageIndex(const TEasyItem *item, int column, TEasyImageKind kind) const;
    virtual int DoItemGetOverlayIndex(const TEasyItem *item, int column) const;
    virtual const TImageList *
    DoItemGetImageList(const TEasyItem *item, int column, TEasyImageSize size) const;
    // Lines under the caption in the tile and report-detail views, and the column each shows.
    virtual int DoItemGetTileDetailCount(const TEasyItem *item) const;
    virtual int DoItemGetTileDetail(const TEasyItem *item, int line) const;
    // Draws the image of the item into rect itself; true when it did (the default image is then
    // left out). Asked in every view; the thumbnail views ask with the thumbnail's square. By
    // default the worker manager draws what it has (thumbnails).
    virtual bool DoItemPaintImage(QPainter &canvas, const TEasyItem *item, const QRect &rect);
    // Last changes to an item's picture before it is drawn.
    virtual void DoItemPaintPrepare(const TEasyItem *item, TEasyItemPaint &paint);
    // A tooltip for the item under the point, empty for none.
    virtual QString DoItemGetHint(const TEasyItem *item, const TEasyHitInfo &hit);

    // Order and groups. DoItemCompare answers in ascending order (the list turns it for a
    // descending sort); by default the column texts, ignoring case. DoGroupCompare: captions.
    virtual int DoItemCompare(const TEasyItem *a, const TEasyItem *b, int column) const;
    // Puts the items of one group (given in their present order) in sorted order itself; true
    // when it did. An owner with a quicker way than a comparison per pair answers the order a
    // stable sort by DoItemCompare would give. By default false: the list sorts them.
    virtual bool
    DoSortItems(std::vector<TEasyItem *> &items, int column, TEasySortDirection direction);
    // With one group only: an owner that has the whole new order of every item at hand puts it
    // into order (empty when called) and answers true; the list then takes it as it is, without
    // gathering the items for DoSortItems. By default false.
    virtual bool DoTakeItemOrder(std::vector<TEasyItem *> &order, TEasySortDirection direction);
    virtual int DoGroupCompare(const TEasyGroup *a, const TEasyGroup *b) const;
    // The grouping key of an item; by default its caption's first letter, upper case.
    virtual quint32 DoItemGetGroupKey(const TEasyItem *item, int column) const;
    // A group for a key no group has yet; by default captioned with the key's letter.
    virtual std::unique_ptr<TEasyGroup>
    DoAutoGroupCreate(const TEasyItem *item, int column, quint32 key);

    // The header: a left click at point inside the column (by default the column's automatic
    // glyph toggling and sorting), a press on its drop-down button.
    virtual void DoColumnClick(int column, Qt::MouseButton button, const QPoint &point);
    virtual void DoColumnDropDown(int column, const QPoint &globalPos);

    // Selection and focus: a change may be refused; the focus moved.
    virtual bool DoItemSelectionChanging(TEasyItem *item, bool selected);
    // The item's selection has changed (also when a selected item leaves the list); Clear drops
    // every selected item at once without it and calls DoSelectionEmptied instead.
    virtual void DoItemSelected(TEasyItem *, bool) {}
    virtual void DoSelectionEmptied() {}
    // Items changed in one pass (ChangeSelection, select all, clear): DoItemSelectionChanging
    // and DoItemSelected were called per item with BulkSelecting() true (unless the list turned
    // them off, SetItemHooksInPasses), and this once after.
    virtual void DoSelectionChanged() {}
    bool BulkSelecting() const { return fBulkSelecting; }
    // Whether a pass over many items asks DoItemSelectionChanging and tells DoItemSelected for
    // each of them (yes by default). A list that refuses only the items it marks unselectable
    // and needs no word per item says no: its passes then run over the collection's states
    // alone, and DoSelectionChanged is their one report.
    void SetItemHooksInPasses(bool value) { fItemHooksInPasses = value; }
    // An item never selected (a parent-folder row); it leaves the selection when marked.
    void SetItemSelectable(TEasyItem *item, bool selectable);
    virtual void DoItemFocusChanged(TEasyItem *item);
    // Clicks on items (after the list's own selection handling).
    virtual void DoItemClick(TEasyItem *item, Qt::MouseButton button, const TEasyHitInfo &hit);
    virtual void DoItemDblClick(TEasyItem *item, Qt::MouseButton button, const TEasyHitInfo &hit);
    // A context menu asked on an item or beside the items; handled stops the list's own menu
    // (it has none).
    virtual void DoItemContextMenu(const TEasyHitInfo &hit, const QPoint &globalPos, bool &handled);
    virtual void DoContextMenu(const QPoint &globalPos, bool &handled);
    // A key before the list handles it: key may be changed (0 swallows it); doDefault false
    // stops the list's own handling.
    virtual void DoKeyAction(int &key, Qt::KeyboardModifiers modifiers, bool &doDefault);
    virtual void DoViewChange();
    // The end of the outermost update.
    virtual void DoUpdateEnded();
    // Whether a relayout may wait for the next of a few dozen a second (rows coming in batches).
    virtual bool RelayoutMayWait() const;

    // In-place editing: whether an edit may begin, the text to edit, the editor, the new text.
    virtual bool DoItemEditBegin(TEasyItem *item, int column);
    virtual QString DoItemGetEditCaption(TEasyItem *item, int column);
    virtual std::unique_ptr<TEasyEditor> DoItemCreateEditor(TEasyItem *item, int column);
    virtual void DoItemSetCaption(TEasyItem *item, int column, const QString &text);

    // Drag source: whether a drag starts and with which effects, its data (null: no drag), and
    // the drag loop itself (by default QDrag::exec).
    virtual bool DoDragStart(Qt::DropActions &allowed);
    virtual QMimeData *DoGetDragDataObject();
    virtual Qt::DropAction DoDragLoop(QDrag &drag, Qt::DropActions allowed);
    // Drop target: effect comes in as the proposed action and goes out as the accepted one
    // (Qt::IgnoreAction refuses). target is the item under the pointer or null.
    virtual void DoDragEnter(const QMimeData *data,
                             Qt::KeyboardModifiers modifiers,
                             const QPoint &point,
                             Qt::DropAction &effect);
    virtual void DoDragOver(TEasyItem *target,
                            const QMimeData *data,
                            Qt::KeyboardModifiers modifiers,
                            const QPoint &point,
                            Qt::DropAction &effect);
    virtual void DoDragLeave();
    virtual void DoDragDrop(TEasyItem *target,
                            const QMimeData *data,
                            Qt::KeyboardModifiers modifiers,
                            const QPoint &point,
                            Qt::DropAction &effect);

    // A background result whose item is still shown; by default the worker manager applies it.
    virtual void DoThreadCallback(TEasyItem &item, TEasyWorkerResult &result);

protected:
    // A list that shows the items of collection and searches them with search, which its owner
    // keeps (a model of the owner's) and empties before it lets go of them.
    TEasyListview(TEasyItemCollection &collection, TEasyQuickSearch &search, QWidget *parent);
    // The owner's collection, emptied, and its search are let go for ones of the list's own.
    void DetachItems();
    // The owner's model hid or showed items: the layout follows (at the end of an update).
    void ItemsShownChanged() { itemsMoved(); }
    // The end of a pass that changed something: one repaint, one report.
    void selectionPassDone(TEasyItem *firstChanged, int changed);

    bool viewportEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void changeEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    friend class TEasyItem;
    friend class TEasyGroup;
    friend class TEasyDragSelectManager;

    // A plain list over items and a search of its own, which it takes over.
    TEasyListview(TEasyItemCollection *ownItems, QWidget *parent);

    // Pixels around an item's parts, and below a group's items.
    static constexpr int Gap = 2;
    static constexpr int TextGap = 4;
    static constexpr int GroupFooter = 6;

    // The press that a move or release continues.
    struct TPress
    {
        Qt::MouseButton button = Qt::NoButton;
        QPoint pos;
        QPoint contentPos;
        Qt::KeyboardModifiers modifiers;
        TEasyItem *item = nullptr;
        bool onItem = false;
        // A plain press on a selected item: the others are deselected at the release unless a
        // drag starts.
        bool deferred = false;
        bool armEdit = false;
        bool bandArmed = false;
        bool dragged = false;
    };

    TEasyGroup *defaultGroup();
    void itemsChanged();
    // The layout after a change of the items whose indexes the collection knows about.
    void itemsMoved();
    void ensureIndexes() const { fCollection->EnsureIndexes(); }
    std::vector<std::unique_ptr<TEasyItem>> &items() const { return fCollection->fItems; }
    std::vector<std::unique_ptr<TEasyGroup>> &groups() const { return fCollection->fGroups; }
    std::vector<TEasyItem *> &shown() const { return fCollection->fShown; }
    void ensureLayout() const;
    void buildLayout();
    void relayout();
    void updateGeometries();
    void updateScrollBars();
    bool headerShown() const;
    QPoint scrollOffset() const;
    QRect contentToViewport(const QRect &rect) const;
    // A shown item's cell in content coordinates; null for a hidden item.
    QRect contentCell(const TEasyItem *item) const;
    int groupHeaderHeight() const;
    TEasyItemGeometry geometryIn(const TEasyItem *item, const QRect &cell) const;
    int captionWidth(const TEasyItem *item, int column) const;
    void paintItem(QPainter &canvas, TEasyItem *item, const QRect &cell, const QRect &clip);
    void forEachItemIn(const QRect &contentRect,
                       const std::function<void(TEasyItem *, const QRect &cell)> &visit) const;
    bool setSelectedInternal(TEasyItem *item, bool selected);
    // One pass of ChangeSelection over every item, or the shown ones: over the collection's
    // states, or through changeSelection where the hooks are asked per item.
    int changeEvery(TSelectChange change,
                    bool shownOnly,
                    const std::function<bool(const TEasyItem *)> &matches,
                    int *changedCount = nullptr);
    // One pass of ChangeSelection over items (the shown ones or all); how many matched. Adds how
    // many changed to changedCount when given.
    template<typename ItemRange>
    int changeSelection(const ItemRange &items,
                        TSelectChange change,
                        const std::function<bool(const TEasyItem *)> &matches,
                        int *changedCount = nullptr);
    void forgetItem(TEasyItem *item);
    void setHot(TEasyItem *item);
    void setDropTarget(TEasyItem *item);
    void pressOnItem(const TEasyHitInfo &hit, Qt::MouseButton button, Qt::KeyboardModifiers mods);
    void releaseOnItem(const TEasyHitInfo &hit, Qt::KeyboardModifiers mods);
    void releaseOnRow(TEasyItem *item, Qt::KeyboardModifiers mods);
    void moveFocusTo(TEasyItem *target, Qt::KeyboardModifiers mods);
    TEasyItem *itemAt(int group, int index) const;
    TEasyItem *keyTarget(int key) const;
    void startDrag();
    void makeRemembered(TEasyItem *item, const QRect &cell);
    bool hotTrackColumn(int column) const;
    QString
    shortened(const QFontMetrics &metrics, const QString &text, int width, bool first) const;
    // Whether any item moved.
    bool sortItems();
    void autoSizeColumns();
    void sortGroups();
    void headerColumnClicked(int column, Qt::MouseButton button, const QPoint &point);

    // Set before the collection: a plain list's own one (null when its owner keeps it).
    std::unique_ptr<TEasyItemCollection> fOwnCollection;
    TEasyItemCollection *fCollection;
    // Set before the search: a plain list's own one (null when its owner keeps it).
    std::unique_ptr<TEasyQuickSearch> fOwnSearch;
    TEasyQuickSearch *fSearch;
    std::vector<TEasyItem *> fSortBuffer; // see sortItems
    mutable TEasyLayout fLayout;
    // The last relayout, and the one put off until it is time (see RelayoutMayWait).
    QElapsedTimer fRelayoutClock;
    QTimer *fRelayoutTimer = nullptr;
    mutable bool fLayoutDirty = true;
    int fLayoutCount = 0;

    TEasyHeader *fHeader;
    TEasyDragSelectManager *fDragSelect;
    TEasyEditManager *fEditManager;
    IEasyWorkerManager *fWorkerManager = nullptr;
    QHash<const TEasyItem *, quint64> fTickets;
    quint64 fNextSerial = 1;

    const TImageList *fSmallImages = nullptr;
    const TImageList *fLargeImages = nullptr;
    const TImageList *fExtraLargeImages = nullptr;
    std::array<QSize, EasyListStyleCount> fCellSizes;
    int fThumbnailSize = 96;
    TEasyPaintLook fLook;
    TEasyGroupLook fGroupLook;

    TEasyItem *fFocused = nullptr;
    TEasyItem *fAnchor = nullptr;
    TEasyItem *fHot = nullptr;
    TEasyItem *fDropTarget = nullptr;
    TPress fPress;

    int fUpdateCount = 0;
    int fSortLock = 0;
    int fGroupColumn = 0;
    int fSortColumn = 0;
    TEasySortDirection fSortDirection = esdAscending;
    TEasyListStyle fView = elsReport;
    bool fSortPending = false;
    bool fAutoSort = false;
    bool fAutoRegroup = false;
    bool fShowGroups = true;
    bool fHeaderInAllViews = false;
    bool fHeaderVisible = true;
    bool fSelectionEnabled = true;
    bool fMultiSelect = true;
    bool fZelvoSelection = false;
    bool fFullRowSelect = false;
    bool fHotTrack = false;
    bool fDragEnabled = false;
    bool fClearing = false;
    bool fBulkSelecting = false;
    bool fItemHooksInPasses = true;
    bool fFirstColumnFileEllipsis = false;
    bool fShowHotTrackRect = false;
    bool fUseAutoItemVisible = false;
    bool fReportAutoSize = false;
    bool fAutoSizeHeaderColumns = false;
    // The widest text of each column, measured again at the next layout of a report view once
    // the items changed.
    std::vector<int> fMeasuredWidths;
    bool fAutoSizeDirty = true;
    bool fAutoSizing = false;
    int fMaxReportCellWidth = 0;
    void dropSearchKey(const TEasyItem *item) { fSearch->DropKey(item); }
    QString SearchCaption(const TEasyItem *item) const override
    {
        return DoItemGetSearchCaption(item);
    }
    bool SearchCaptionsKept() const override { return SearchKeysTracked(); }

    TColor fZebraColor = clWindow;
    TEasyPosList fPosList;
};
