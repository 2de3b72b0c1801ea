#pragma once

#include "controls/icons/timagelist.h"
#include "filesystem/izelvofilecontainer.h"
#include "filesystem/operationstarter.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofoldersizeitem.h"
#include "filesystem/tzelvoset.h"
#include "foundation/itranslatable.h"
#include "panel/teasylistview.h"
#include "panel/tzelvolistmodel.h"
#include "panel/tzelvolistsorter.h"

#include <QElapsedTimer>
#include <QHash>
#include <QImage>
#include <QPointer>

#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <vector>

class QAction;
class QMenu;
class QTimer;
class TIndicator;
class TListWorkerManager;
class TTreeFilerNode;
class TZelvoFile;
class TZelvoHistory;
class TZelvoListItem;
class TZelvoListRequests;
class TZelvoListViewColors;
class TZelvoFilter;
class TZelvoNameSpace;

// How a folder change of a list goes: it starts, it is done, it failed.
enum TZelvoListChangingStatus : quint8 { lcsStart, lcsFinish, lcsFailed };

// The list's events. The sender is the list.
using TZelvoViewOnFileLocate = std::function<void(QObject *sender, quint16 charCode, bool shift)>;
// A character typed into the list for the panel's type-ahead (a blank: the quick access); text is
// the key's text, one character (two UTF-16 units outside the basic plane).
using TZelvoViewOnFileLocateText
    = std::function<void(QObject *sender, const QString &text, bool shift)>;
using TZelvoViewFileFocusEvent = std::function<void(TZelvoFolder *folder, TZelvoFile *item)>;
using TZelvoListViewDestinationEvent = std::function<void(TZelvoFile *&destinationFolder)>;
using TZelvoListOnChangingEvent
    = std::function<void(QObject *sender, TZelvoFolder *folder, TZelvoListChangingStatus status)>;
using TZelvoNotifyEvent = std::function<void(QObject *sender)>;

// The file list of one panel: the items of one folder in the list control. It lists a folder at
// once or, for a folder that lists itself on a thread, in batches as they come; keeps its items in
// step with the change hub's reports; navigates into folders and archives, up, back and forward;
// opens items with their programs; and tells its panel through its events what happened.
//
// Items: every item is a TZelvoListItem owning its file; the index maps each item's unified path
// to it, so no two items share a path and every report finds its item at once.
//
// A new list shows nothing until it is activated: folders given before are only recorded (the
// last one wins) and listed 10 ms after activation. A folder that may still be used by its
// listing thread is never deleted: it is aborted and released.
//
// Main thread only.
class TZelvoListView : public TEasyListview,
                       public IZelvoFileContainer,
                       public ITranslatable,
                       private IZelvoListModelObserver
{
    Q_OBJECT

public:
    // The header columns by their fixed index.
    enum Column {
        colName,
        colSize,
        colDate,
        colAttributes,
        colDescription,
        colInformation,
        colPath,
        ColumnCount
    };
    // Column kinds without a header column: the tile view's folder line, and three empty ones.
    static constexpr int TileFolderKind = 7;
    static constexpr int ColumnKindCount = 11;
    // The group tag that sorts first (the folder's own group).
    static constexpr qint32 FirstGroupTag = qint32(0x80000001);
    // Time from activation, or a deferred OpenFolder, to the listing.
    static constexpr int DelayUpdateInterval = 10;

    explicit TZelvoListView(QWidget *parent = nullptr);
    ~TZelvoListView() override;

    // The list's data: its items, their index by path, the listing's state, the selection and
    // the quick search. Changes made there reach the list by the model's reports.
    const TZelvoListModel &Model() const { return fModel; }
    TZelvoListModel &Model() { return fModel; }

    // ---- Navigation and listing (results true on success).

    // Shows aFolder, which passes to the list in every case: it becomes the shown folder, or is
    // released when the open fails. focusFolder stays the caller's; the list keeps a copy.
    bool OpenFolder(TZelvoFolder *aFolder, const TZelvoFile *focusFolder);
    // Asks the folder registry for folderFile's folder and opens it; false when none results.
    bool OpenFolderItem(const TZelvoFile *folderFile, const TZelvoFile *focusItem);
    // OpenFolder(value, none) when the list may browse; otherwise value stays the caller's.
    void SetFolder(TZelvoFolder *value);
    // The registry's folder for value (kept by the caller) when the list may browse.
    void SetFolderItem(const TZelvoFile *value);
    bool UpFolder();
    bool OpenExecute(TZelvoFile *aFile);
    bool TryBrowseArchive(TZelvoFile *aFile);
    bool DoShellExecute(TZelvoFile *item);
    void Refresh();
    void QuickUpdate(bool forceUpdate);
    void AbortEnumeration();
    bool BrowseBack();
    bool BrowseForward();

    // Adds item (taken over); false, item freed, when an item of its path is shown.
    bool AddFile(TZelvoFile *item, bool focus, bool rename);
    TZelvoListItem *Find(const TZelvoFile *item) const;
    TZelvoListItem *Find(const QString &zelvoPath) const;
    // The file of the item at idx, its ghosted mark brought up to date (the model's).
    TZelvoFile *GetFiles(int idx) { return fModel.GetFiles(idx); }
    // Replaces the file of the item at idx by value (taken over); a value of another path is
    // freed and the item keeps its file.
    void SetFiles(int idx, TZelvoFile *value);

    // The model's, for the panel's own code.
    TZelvoFolder *Folder() const { return fFolder; }
    TZelvoFile *FolderItem() const { return fModel.FolderItem(); }
    // The focused item's index; -1 without focus.
    int ItemIndex() const;
    TZelvoListViewBusy Busy() const { return fModel.Busy(); }
    int ItemIndexCount() const { return int(fModel.Index().size()); }
    // How often the list read its folder (opened or re-listed it).
    int ListingCount() const { return fModel.ListingCount(); }

    bool Activated() const { return fActivated; }
    void SetActivated(bool value);
    bool Active() const { return fActive; }
    void SetActive(bool value);
    bool CanBrowse() const { return fCanBrowse; }
    void SetCanBrowse(bool value) { fCanBrowse = value; }
    TIndicator *Indicator() const;
    void SetIndicator(TIndicator *value);
    TZelvoHistory *History() const { return fHistory; }
    void SetHistory(TZelvoHistory *value) { fHistory = value; }
    TZelvoEnumerationOption EnumerationOptions() const { return FEnumerationOptions; }
    const TImageList *SpecialImageList() const { return fSpecialImageList; }
    void SetSpecialImageList(const TImageList *value) { fSpecialImageList = value; }
    int UpFolderImageIndex() const { return fUpFolderImageIndex; }
    void SetUpFolderImageIndex(int value) { fUpFolderImageIndex = value; }
    int ClearIconImageIndex() const { return fClearIconImageIndex; }
    void SetClearIconImageIndex(int value) { fClearIconImageIndex = value; }
    bool PreviousPathVisible() const { return fPreviousPathVisible; }
    // The folder being listed in the background to replace the shown one, or null.
    TZelvoFolder *NewFolder() const { return fModel.NewFolder(); }
    // Whether the deferred listing is pending.
    bool DelayUpdatePending() const;
    // Whether a re-list of the shown folder (QuickUpdate on the listing thread) is on its way.
    bool Refreshing() const { return fModel.Refreshing(); }
    // Whether a file-system folder is listed on its listing thread, in batches while listing,
    // instead of at once on the main thread (default true): a folder on a network volume whose
    // server no longer answers would otherwise hang the program in its listing. Folders of other
    // sources list as their class says. Off, a listing of a disk folder is done when OpenFolder
    // returns.
    bool ListFileSystemInBackground() const { return fListFileSystemInBackground; }
    void SetListFileSystemInBackground(bool value) { fListFileSystemInBackground = value; }
    // Above 0, change reports and quick refreshes are ignored (a merge, a rename).
    int UpdateLockCount = 0;

    // ---- Columns, sorting, groups and look.

    TZelvoFileSortType SortType() const { return fModel.SortType(); }
    void SetSortType(TZelvoFileSortType value);
    bool GetShowGroups() const { return fShowGroups; }
    void SetShowGroups(bool value);
    // Whether the grouping rule holds now: groups wanted, a sort that groups, a folder that has
    // group texts.
    bool GroupingWanted() const;
    TZelvoListViewColors *Colors() const { return fColors.get(); }
    TColor Color() const;
    void SetColor(TColor value);
    void UpdateColors();
    QMenu *PanelMenu() const { return fPanelMenu; }
    QAction *ViewMenuItem(int index) const { return fmiView[size_t(index)]; }
    QAction *HiddenFilesMenuItem() const { return fmiHiddenFiles; }
    QAction *ShowGroupsMenuItem() const { return fmiShowGroups; }
    QAction *DrivesMenuItem() const { return fmiDrives; }
    // A sort command by its tag (1 name, 2 extension, 3 size, 4 date, 5 attributes, each toggling;
    // 0 newest first): the header menu and Ctrl+Shift+0..5.
    void SortByTag(int tag);
    // A view command by its tag (1 report, 2 list, 3 icons, 4 thumbnails on and off, 5 report with
    // thumbnails).
    void ViewByTag(int tag);
    void ToggleShowGroups();
    // The column chooser for this list; true when its choice was applied.
    bool ShowColumnSettings();
    // Applies the column visibility to the shown folder (PathView rules).
    void UpdateColumnVisibility();
    bool ColumnVisible(int index) const { return fColumnVisible[size_t(index)]; }
    void SetColumnVisible(int index, bool value);
    TEasyListStyle InitialView = elsReport;
    TEasyListStyle PreviousView = elsReport;
    // The list's widest report cell: 60 % of its width.
    int MaxReportCellWidth() const { return fMaxReportCellWidth; }

    void UpdateSettings();
    void ReadFromFiler(TTreeFilerNode &filer);
    void WriteToFiler(TTreeFilerNode &filer) const;
    void Translate() override;
    // Makes this list a copy of source (look, columns, settings and items; not the view itself).
    void AssignData(const TZelvoListView &source);

    // The background requests (icons, thumbnails) of the list.
    TZelvoListRequests *Requests() const { return fRequests; }

    // ---- IZelvoFileContainer
    QObject *GetParentControl() override;
    bool LocateItem(TZelvoFile *folder, TZelvoFile *item) override;
    void UpdateItem(TZelvoFile *item,
                    TZelvoUpdateType updateType,
                    TZelvoHighLight highLight,
                    qint32 progress) override;
    void BaseFolderChanged(TZelvoFile *oldFolder, TZelvoFile *newFolder) override;
    TZelvoFile *GetFolderItem() override { return FolderItem(); }
    TZelvoFile *GetDestination() override;
    QObject *GetControl() override { return this; }
    bool IsActive() override { return fActive; }

    // ---- Events (the panel sets them).
    TZelvoViewOnFileLocateText OnFileLocate;
    TZelvoViewOnFileLocate OnSpecialKeyAction;
    TZelvoNotifyEvent OnDblShift;
    TZelvoNotifyEvent OnFolderChanged;
    // The shown folder kept its place under another name: captions that show it follow.
    TZelvoNotifyEvent OnFolderRenamed;
    TZelvoListOnChangingEvent OnFolderStartChange;
    TZelvoListViewDestinationEvent OnGetDestinationEvent;
    TZelvoNotifyEvent OnEnumerationFinished;
    TFolderItemAvailableEvent OnEnumerationItemAvailable;
    TZelvoViewFileFocusEvent OnFileFocus;
    TZelvoViewFileFocusEvent OnItemHotClick;
    TZelvoNotifyEvent OnEnumerationStart;
    TZelvoNotifyEvent OnAddDirectoryTab;
    TZelvoNotifyEvent OnDrivesClick;
    TZelvoNotifyEvent OnDelayUpdate;
    TZelvoNotifyEvent OnViewChange;
    // An item is about to be selected or deselected (once per item; the change follows at once).
    TZelvoNotifyEvent OnItemSelectionChanged;

    // From this many items on, a sort by a new order is worked out off the main thread: the list
    // keeps its order (the header shows the new one at once) until the new order is ready.
    // Tests lower it.
    static constexpr int BackgroundSortItems = TZelvoListSorter::BackgroundSortItems;
    static void SetBackgroundSortMinimum(int items)
    {
        TZelvoListSorter::SetBackgroundSortMinimum(items);
    }
    // Whether such a sort is on its way, or a listing's merge of a quarter as many rows (worked
    // out off the main thread too).
    bool SortPending() const { return fModel.Sorter().Pending(); }
    // Whether such a sort's values are being read on a thread of their own (until the list
    // looks at the thread's result).
    bool SortReading() const { return fModel.Sorter().Reading(); }

    // Shows an error text of a listing to the user (by default a message dialog with OK, after
    // the listing step that found it has returned). Tests record the texts instead.
    using TMessageHook = std::function<void(const QString &message)>;
    static void SetMessageHook(TMessageHook hook);

    // ---- The list control's operations this list overrides.
    QString DoItemGetCaption(const TEasyItem *item, int column) const override;
    QString DoItemGetSearchCaption(const TEasyItem *item) const override;
    // The name's text lives in the item's column cache, which drops the folded caption with it.
    bool SearchKeysTracked() const override { return true; }
    bool RelayoutMayWait() const override;
    int DoItemGetImageIndex(const TEasyItem *item, int column, TEasyImageKind kind) const override;
    int DoItemGetOverlayIndex(const TEasyItem *item, int column) const override;
    const TImageList *
    DoItemGetImageList(const TEasyItem *item, int column, TEasyImageSize size) const override;
    int DoItemGetTileDetailCount(const TEasyItem *item) const override;
    int DoItemGetTileDetail(const TEasyItem *item, int line) const override;
    bool DoItemPaintImage(QPainter &canvas, const TEasyItem *item, const QRect &rect) override;
    void DoItemPaintPrepare(const TEasyItem *item, TEasyItemPaint &paint) override;
    QString DoItemGetHint(const TEasyItem *item, const TEasyHitInfo &hit) override;
    int DoItemCompare(const TEasyItem *a, const TEasyItem *b, int column) const override;
    // The shown folder's order for all items of a group at once (values read once per item).
    bool
    DoSortItems(std::vector<TEasyItem *> &items, int column, TEasySortDirection direction) override;
    bool DoTakeItemOrder(std::vector<TEasyItem *> &order, TEasySortDirection direction) override;
    int DoGroupCompare(const TEasyGroup *a, const TEasyGroup *b) const override;
    quint32 DoItemGetGroupKey(const TEasyItem *item, int column) const override;
    std::unique_ptr<TEasyGroup>
    DoAutoGroupCreate(const TEasyItem *item, int column, quint32 key) override;
    void DoColumnClick(int column, Qt::MouseButton button, const QPoint &point) override;
    void DoColumnDropDown(int column, const QPoint &globalPos) override;
    void DoContextMenu(const QPoint &globalPos, bool &handled) override;
    void DoItemDblClick(TEasyItem *item, Qt::MouseButton button, const TEasyHitInfo &hit) override;
    void DoKeyAction(int &key, Qt::KeyboardModifiers modifiers, bool &doDefault) override;
    void DoViewChange() override;
    void DoThreadCallback(TEasyItem &item, TEasyWorkerResult &result) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    TZelvoListView(std::unique_ptr<TZelvoListModel> model, QWidget *parent);

    // ---- Listing and navigation (tzelvolistview.cpp; the listing's steps in
    // tzelvolistviewlisting.cpp, the sorts off the main thread in tzelvolistviewsorting.cpp,
    // refreshing in place and the change reports in tzelvolistviewupdates.cpp).

    // Adds file (taken over when transferOwner, else cloned) at the end or at index; null when its
    // path is shown already (a taken-over file is then freed).
    TZelvoListItem *addItem(TZelvoFile *file, bool transferOwner, int index = -1);
    // Removes the item; raises "File not in index..." when its path is not in the index.
    void removeItem(TZelvoListItem *item);
    // Drops queued results, every item and the index, and releases the shown folder.
    void clearList();
    bool listAtOnce(TZelvoFolder *aFolder, const TZelvoFile *focusItem);
    void listInBackground(TZelvoFolder *aFolder, const TZelvoFile *focusItem);
    // Empties the path index (a large one is freed off the main thread).
    void dropIndex();
    // The folder becomes the shown one (the list cleared first) and the column visibility follows.
    void showFolder(TZelvoFolder *folder);
    void focusItem(TZelvoListItem *item, bool makeVisible);
    // Sorts all items and rebuilds the groups when the grouping rule holds.
    void sortAndRegroup();
    void delayUpdateTick();
    // The private messages: 1 enumeration start, 2 enumeration finished, 3 show fMessage.
    void privateMessage(int code);
    // Aborts and releases a folder that may still list on its thread.
    static void abortAndRelease(TZelvoFolder *folder);
    // A listing that will not come: the indicator off, the failure told, the folder released.
    void endFailedListing(TZelvoFolder *folder);
    void recordQuickLocate();
    // fMessage := text 40487 and the folder's error (or fallback); shown once.
    void showListingError(const TZelvoFolder &folder, const QString &fallback = QString());
    // How many items a screen of the current view holds: the first background batch.
    int screenfulOfItems() const;
    // Sorts once after the current step: a burst of change reports costs one sort.
    void queueSort();
    // Removes the item with the others of the current step in one pass (a burst of deletions
    // would otherwise cost a pass over the list each).
    void queueRemoval(TZelvoListItem *item);
    // The queued sort and removals, run once the current step has returned.
    void postTidy();
    void tidyUp();
    // The change reports by kind.
    void itemAdded(const TZelvoFile *item, TZelvoHighLight highLight);
    void
    itemChanged(const TZelvoFile *item, TZelvoUpdateType updateType, TZelvoHighLight highLight);
    void shownFolderDeleted(const TZelvoFile *item);
    void shownFolderRenamed();
    // The shown folder's entries the model's watch names as changed, looked at again: those
    // still there are taken in, the items of those gone go. Whether that vouches for the folder.
    bool refreshedWhatChanged();
    // The focus a browse into aFile keeps: the shown folder item when it lies directly inside.
    const TZelvoFile *focusAfterEntering(const TZelvoFile *aFile) const;
    // Opens the folder the registry makes for aFile (kept by the caller): OpenFolder's answer;
    // made tells whether there was a folder at all.
    bool browseInto(const TZelvoFile *aFile, bool byContent, bool &made);
    // One item added outside a listing (a report, AddFile): sorted into place at once, or with
    // the others of the same step (sortNow false).
    TZelvoListItem *addSingle(TZelvoFile *file, bool transferOwner, bool sortNow);
    // Sorts now what waits for a queued sort or a background listing's held sort.
    void flushSort();
    // Lets go of those sort locks and queued removals without sorting (a list just emptied).
    void dropSortLocks();
    // Whether OpenFolder lists aFolder, a file-system folder, on its listing thread.
    bool listsInBackground(const TZelvoFolder &aFolder) const;
    // The model's loader lists in the background and steps the items in; the view shows the
    // folder, adds and sorts the items, and shows what came (its reports,
    // tzelvolistviewlisting.cpp).
    void ModelFolderFailed(TZelvoFolder &folder) override;
    bool ModelFolderOpened(TZelvoFolder &folder) override;
    bool ModelGroupsItems() const override { return GroupingWanted(); }
    void ModelStepBegins() override { BeginUpdate(); }
    void ModelStepEnds() override { EndUpdate(); }
    void ModelSortHeld(bool held) override { held ? LockSort() : UnlockSort(); }
    TZelvoListItem *ModelJoinItem(std::unique_ptr<TZelvoFile> file) override
    {
        return addItem(file.release(), true);
    }
    void ModelSortJoined() override { sortAndRegroup(); }
    size_t ModelRowsMergingApart() const override;
    bool ModelMergesApart(size_t rows) const override;
    bool ModelItemsJoined(TZelvoFolder &folder,
                          TItemAvailableFlags flags,
                          const QString &focusPath,
                          const QString &upPath) override;
    void ModelListingFailed(TZelvoFolder &folder) override { showListingError(folder); }
    void ModelListingEnds() override;
    void ModelListingEnded() override;
    void ModelRefreshWanted() override { QuickUpdate(true); }
    // The loader's refresh in place: the view removes and repaints items and raises its events.
    int ModelRemoveItemsIf(const std::function<bool(const TEasyItem &)> &pick) override
    {
        return DeleteItemsIf(pick);
    }
    void ModelItemChanged(TZelvoListItem &item) override;
    void ModelRefreshStarted() override { privateMessage(1); }
    void ModelRefreshEnded() override { privateMessage(2); }
    // The model's sorter does these (tzelvolistviewsorting.cpp holds the forwards).
    // DoSortItems: see TZelvoListSorter::SortItems.
    bool sortItemsByValues(std::vector<TEasyItem *> &items, TEasySortDirection direction);
    // The items changed other than by adding at the end: no sorted run is known.
    void forgetSortedRun();
    void cancelSortJob();
    void cancelAsyncMerge();
    // Before an item's file changes or goes (see TZelvoListSorter::StopRead).
    void stopSortRead();
    // The sorter's reports: sorts now, or applies its ready order in one update.
    void ModelSortNow() override { sortAndRegroup(); }
    void ModelOrderReady(const std::function<void()> &apply) override;

    // The items, the index, the sorted run, the listing's state and the items that wait to join
    // the list (some thousands a step, see TZelvoListLoader; the sort is held meanwhile). Made
    // before the list control, which shows the model's items.
    std::unique_ptr<TZelvoListModel> fModelOwner;
    TZelvoListModel &fModel;
    // A copy of the shown folder listed in the background to refresh the items, kept in the
    // model; released by the model's loader (not left to destroy itself) so that it can be
    // aborted when the list moves on or goes.
    TZelvoFolder *&fRefreshFolder;
    // The listing's merge off the main thread (the sorter's), null while none is.
    const std::shared_ptr<TZelvoListSorter::TAsyncMerge> &fAsyncMerge;
    bool fListFileSystemInBackground = true;

    // ---- Columns, sorting, groups, look and state (tzelvolistviewlook, -cells, -settings.cpp).

    // The look, the columns and the header menu of a new list (called by the constructor).
    void initLook();
    void createColumns();
    void createPanelMenu();
    void applySortGlyphs();
    QString computeCaption(const TZelvoListItem &item, int kind) const;
    // A column's text from the item's cache, made on first use and cached there with keep.
    QString plainCaption(const TEasyItem *item, int column, bool keep = true) const;
    // The folder of an item as column 6 shows it.
    static QString itemFolderText(const QString &zelvoPath);
    // The grouping rule applied to the list control: regrouping on each sort and group bands
    // while it holds; one group without a band otherwise.
    void applyGrouping();
    // The view items' check mark follows the view shown.
    void syncViewChecks();
    // The group text of an item (empty for ".."), and its sort index.
    QString groupText(const TEasyItem *item, int &sortIndex) const;
    // The list's icon of an item whose icon is not known yet: the folder or the generic file.
    int placeholderIcon(const TZelvoFile &file) const;

    // ---- Fields (declared order of the class's data).
    bool fActive = false;
    QTimer *fDelayUpdateTimer = nullptr;
    QImage fBusyDrawDB;
    std::array<bool, 11> fColumnVisible{};
    bool fShowGroups = true;
    TZelvoFolderSizeItem aFolderSize;
    QPointer<TIndicator> fIndicator;
    QAction *fmiHiddenFiles = nullptr;
    QAction *fmiDrives = nullptr;
    QAction *fmiShowGroups = nullptr;
    std::array<QAction *, 5> fmiView{};
    std::unique_ptr<TZelvoFile> &fThreadItemToFocus; // the model's
    // The order the items are to be in (the model's).
    const TZelvoFileSortType &fSortType;
    TZelvoHistory *fHistory = nullptr;
    const TImageList *fSpecialImageList = nullptr;
    int fUpFolderImageIndex = -1;
    bool fPreviousPathVisible = false;
    QString fMessage;
    // The model's filters under the names the view's code knows them by.
    TZelvoEnumerationOption &FEnumerationOptions;
    // The "ShowHiddenFiles" option as this list last applied it; -1 before the first time.
    int fHiddenFilesOption = -1;
    int &fListingCount; // the model's
    QMenu *fPanelMenu = nullptr;
    std::unique_ptr<TZelvoListViewColors> fColors;
    int fClearIconImageIndex = -1;
    // Being listed in the background to replace fFolder, kept in the model; aborted and
    // released, never deleted.
    TZelvoFolder *&fNewFolder;
    bool fCanBrowse = true;
    std::unique_ptr<TZelvoFile> &fDelayFolderFocus; // the model's
    bool fActivated = false;
    // The shown (or, before activation, recorded) folder, kept in the model; released, never
    // deleted.
    TZelvoFolder *&fFolder;
    // What vouches for the shown folder (the model's).
    TZelvoListWatch &fWatch;

    TZelvoListRequests *fRequests = nullptr;
    int fMaxReportCellWidth = 0;
    bool fDestroying = false;
    // The busy indicator's first frame (fBusyDrawDB) as an image list the items draw from.
    std::unique_ptr<TImageList> fBusyImages;

    // ---- context menus, clipboard, drag and drop (tzelvolistviewtransfer.cpp).
public:
    // The selection, or the focused item when nothing is selected (never ".."), onto the
    // clipboard as files (with a text form of their paths); cut marks them to be moved by the
    // paste and dims them. False when there was nothing to put there.
    bool CopyToClipboard();
    bool CutToClipboard();
    // Starts a copy (a move for files that were cut) of the clipboard's files into the shown
    // folder, through the operation dialog. False when the clipboard holds no files or nothing
    // was started.
    bool PasteFromClipboard();
    // The selection (or the focused item) as text on the clipboard: one path a line (the
    // file-system path, else the virtual path, else the name), or with details one
    // "name (size - date)" a line. UTF-8, no terminating NUL.
    bool CopyPathsToClipboard(bool details);
    QString SelectionText(bool details) const;
    // Starts the deletion of the selection (or the focused item): to the Trash, or for good
    // (without undo). False when nothing was started.
    bool DeleteSelection(bool toTrash);
    // The item menu for the selection (or the focused item), as shown on a right click on an
    // item or by the menu key; the background menu (Paste and the header menu). The caller owns
    // the menu. Null for the item menu without items.
    QMenu *CreateItemMenu();
    QMenu *CreateBackgroundMenu();
    // Shows the item menu of the focused item below it (the menu key); false without one.
    bool ShowFocusedItemMenu();
    // A menu is about to show (tests answer it instead of the user; null: shown as usual).
    using TMenuHook = std::function<void(QMenu *menu, const QPoint &globalPos)>;
    static void SetMenuHook(TMenuHook hook);
    // Makes the folder icon submenu (owned by parent) that the item menu of a file-system folder
    // shows; empty: none. Set by the main window's module.
    using TFolderIconMenuMaker = std::function<QMenu *(QWidget *parent, const TZelvoFile *folder)>;
    static void SetFolderIconMenuMaker(TFolderIconMenuMaker maker);

    void
    DoItemContextMenu(const TEasyHitInfo &hit, const QPoint &globalPos, bool &handled) override;
    bool DoDragStart(Qt::DropActions &allowed) override;
    QMimeData *DoGetDragDataObject() override;
    void DoDragEnter(const QMimeData *data,
                     Qt::KeyboardModifiers modifiers,
                     const QPoint &point,
                     Qt::DropAction &effect) override;
    void DoDragOver(TEasyItem *target,
                    const QMimeData *data,
                    Qt::KeyboardModifiers modifiers,
                    const QPoint &point,
                    Qt::DropAction &effect) override;
    Qt::DropAction DoDragLoop(QDrag &drag, Qt::DropActions allowed) override;
    void DoDragLeave() override;
    void DoDragDrop(TEasyItem *target,
                    const QMimeData *data,
                    Qt::KeyboardModifiers modifiers,
                    const QPoint &point,
                    Qt::DropAction &effect) override;

private:
    // The items a command works on: the selected ones in selection order, else the focused one;
    // ".." never.
    std::vector<TZelvoListItem *> transferItems() const;
    // GetSelectionFolder without a lone ".." (the focus on it): null when it holds nothing.
    TZelvoFolder *transferFolder() const;
    bool putOnClipboard(bool cut);
    void showMenu(QMenu *menu, const QPoint &globalPos);
    // Paste and the header menu, for a right click beside the items.
    void showBackgroundMenu(const QPoint &globalPos);
    void addOpenWith(QMenu *menu, TZelvoListItem *item);
    // The drag's target item: Shown folder item or an item's file (a clone, kept until the
    // target changes), and forgetting it.
    void forgetDrag();

    bool fContextMenuShown = false;
    // A drag over the list: its data (Qt's, alive from enter to leave or drop) and the current
    // target, a clone of the file it stands for.
    const QMimeData *DragDataObject = nullptr;
    std::unique_ptr<TZelvoFile> LastDropTarget;

    // ---- selection, quick search, keys, rename (tzelvolistviewinput.cpp)
public:
    // The model's (kept for the panel and the tests).
    int SelectFiles(const TZelvoFilter &filter, quint8 selectState)
    {
        return fModel.SelectFiles(filter, selectState);
    }
    int ChangeFileSelection(TSelectChange change,
                            const std::function<bool(const TZelvoFile &)> &matches)
    {
        return fModel.ChangeFileSelection(change, matches);
    }
    // The focused item's file; without focus the first item's; null for an empty list. (The
    // list control's FocusedItem is the item itself.)
    TZelvoFile *FocusedFile() const;
    // Focuses the item of value's path as anchor and in view; when no item has that path, the
    // item value would come before in sort order (the last item when it sorts after all), found
    // by a binary search. Nothing for null or an empty list.
    void SetFocusedFile(const TZelvoFile *value);
    // A new empty copy of the shown folder holding clones of the selected files in selection
    // order, or of the focused file without a selection; null without a shown folder. The
    // caller releases it.
    TZelvoFolder *GetSelectionFolder() const;
    // A new empty copy of the shown folder holding clones of its files and folders (no "..", no
    // links) in display order; with startAtCurrent from the focused item on, then the items
    // before it. The caller releases it.
    TZelvoFolder *GetFolderFiles(bool startAtCurrent) const;
    // The sizes of the selected files, or the focused file's; 0 without either.
    qint64 GetFileSelectionSize() const;
    // Folder sizes (a folder not counted yet adds nothing) and file sizes of the selection, or
    // the focused file's size; 0 without either.
    qint64 GetFolderSelectionSize() const;
    // Both sums are kept as items are selected, deselected, removed or changed, so that asking
    // costs nothing at any size. UpdateSelectionSize takes an item's sizes, and whether it may be
    // selected, anew into the model (as it joins, after its file or folder size changed);
    // SelectionSizeVisits counts the items whose sizes were read for the sums.
    void UpdateSelectionSize(TZelvoListItem *item);
    quint64 SelectionSizeVisits() const { return fSelectionSizeVisits; }
    // The shell objects of the selected files that have one, in selection order; without a
    // selection the focused file's; empty when there are none.
    virtual std::vector<TZelvoNameSpace *> GetSelectedNamespaces() const;

    // The model's SearchPanel; then, when something matched and with highlight, HighlightMatch.
    bool SearchPanel(const QString &searchText,
                     bool highlight,
                     TEasyItemMatch mode,
                     bool aShowMatchingOnly);
    // A focus that is missing or on no match of the kept search moves to the next match.
    void HighlightMatch();
    void SetShowMatchingOnly(bool value) { fModel.SetShowMatchingOnly(value); }
    // Focus the match found (scrolled to the middle); false, nothing changed, when none is.
    // Next and previous wrap round; without a focused item they find the first match.
    bool FirstMatching();
    bool LastMatching();
    bool NextMatching();
    bool PrevMatching();
    // matchCount: the matches; matchIndex: how many of them lie at or before the focused item.
    void GetMatchingCount(int &matchIndex, int &matchCount) const
    {
        fModel.GetMatchingCount(ItemIndex(), matchIndex, matchCount);
    }

    // Hands the list a key press as if typed; the keyboard's modifiers apply (shift is not
    // consulted: tools steer the list with plain keys).
    void HandleKey(int key, Qt::KeyboardModifiers shift = Qt::NoModifier);
    // Begins in-place renaming of the focused item (not "..", links or typeless items).
    void Rename();

    // Every operation the list starts goes through StartListOperation: to the engine's
    // StartOperations, or to the starter when one is set (tests record the requests). The list
    // names the source and reports to itself.
    using TOperationStarter = std::function<TStartOperationResult(TOperationRequest request)>;
    static void SetOperationStarter(TOperationStarter starter);
    TStartOperationResult StartListOperation(TOperationRequest request);

    // The item a right-button selection started at; null when none runs.
    TEasyItem *MouseSelectStartItem() const { return ZelvoMouseSelectStartItem; }

    bool DoItemSelectionChanging(TEasyItem *item, bool selected) override;
    void DoSelectionChanged() override;
    void DoItemFocusChanged(TEasyItem *item) override;
    bool DoItemEditBegin(TEasyItem *item, int column) override;
    QString DoItemGetEditCaption(TEasyItem *item, int column) override;
    std::unique_ptr<TEasyEditor> DoItemCreateEditor(TEasyItem *item, int column) override;
    void DoItemSetCaption(TEasyItem *item, int column, const QString &text) override;
    // A plain left click in the report view: on an item's text in the path column it raises
    // OnItemHotClick; elsewhere it focuses the item, and with the names hot-tracked (and the
    // item hot) a click on the name opens it.
    void DoItemClick(TEasyItem *item, Qt::MouseButton button, const TEasyHitInfo &hit) override;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    // The item under a viewport point for the right-button selection: any hit but the icon.
    TEasyItem *rightSelectHit(const QPoint &pos) const;
    void rightSelectTick();
    void rightSelectOver(TEasyItem *hit);
    // Focuses the first match among the items from..to (inclusive, either direction).
    bool focusMatch(int from, int to);
    // The model's reports.
    bool ModelSelectionEnabled() const override { return SelectionEnabled(); }
    void ModelSelectionChanged(TEasyItem *first, int changed) override;
    void ModelSearchChanged(bool shownChanged) override;
    void ModelTextsChanged() override { viewport()->update(); }
    // The menu's check follows, and the shown folder is listed anew.
    void ModelFilterChanged() override;
    void ModelOrderChanged() override { SortAll(); }
    // Opens the root of the volume that holds the shown file-system folder.
    void openVolumeRoot();
    // Renames file to text; the error text (40810) when refused or failed, else empty.
    QString renameFile(TZelvoFile &file, const QString &text);

    TEasyItem *ZelvoMouseSelectStartItem = nullptr;
    bool ZelvoMouseSelectState = false;
    QTimer *fRightSelectTimer = nullptr;
    QPoint fRightSelectPointer;
    // The text of the key being handled, for DoKeyAction (keys handed in by HandleKey have none).
    QString fKeyText;
    // The shown index of the row the right-button selection reached last.
    int fRightSelectLast = -1;
    // The modifiers of the release that makes an item click.
    Qt::KeyboardModifiers fClickModifiers;
    // The sums of the selected items' sizes as each item added them.
    quint64 fSelectionSizeVisits = 0;
};

// The list workers every file list sends its icon and thumbnail requests to, made on first use.
TListWorkerManager *ZelvoListWorkers();
// Stops and frees them (module clean-up).
void FreeZelvoListWorkers();
