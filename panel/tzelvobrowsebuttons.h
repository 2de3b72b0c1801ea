#pragma once

#include "controls/icons/tcolor.h"
#include "filesystem/ui/tzelvodroptargetcustompanel.h"
#include "panel/tzelvodropdownwindow.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QScrollBar;
class QTimer;
class TImageList;
class TZelvoBrowseButton;
class TZelvoClientBrowse;
class TZelvoCustomBrowse;
class TZelvoDropDownWnd;
class TZelvoFile;
class TZelvoFolder;
class TSubFolderListing;

enum class TZelvoBrowseButtonStyle {
    bsRoot,
    bsFolder,
    bsDropDownFolder,
    bsBackButton,
    bsForwardButton,
    bsBrowseSpecial,
    bsEdit,
    bsDrive,
    bsDriveSpecial,
    bsSeparator
};

enum class TZelvoBrowseButtonState { bsNormal, bsHot, bsPressed };

// atRight and atDown: an arrow in the right 16 pixels that opens the drop-down; atDown2: the whole
// button opens it.
enum class TSubFolderArrowType { atNone, atRight, atDown, atDown2 };

// Appends to key the bytes under which name sorts, compared bytewise (a shorter key that is the
// start of a longer one first), exactly as NaturalCompare orders names.
void AppendNaturalSortKey(std::vector<char> &key, QStringView name);

// What a bar is, for the buttons' mouse rules (a button asks its bar instead of its class).
enum class TZelvoBrowseKind { bkPlain, bkPathBar, bkDriveToolbar };

// The favourites popup class: the favourites module sets a maker here when it starts; the bars
// only call it (with the bar as parent). Empty: the favourites buttons open nothing.
using TFavoritesPopupMaker = std::function<TZelvoDropDownWindow *(TZelvoCustomBrowse *bar)>;
void SetFavoritesPopupClass(TFavoritesPopupMaker maker);
const TFavoritesPopupMaker &FavoritesPopupClass();

// A bar of painted buttons: the ordered, owned list of its main buttons (breadcrumbs, drive
// buttons), an update counter that defers the layout, the hover highlight (30 darker, dropped by
// a 200 ms check once the mouse has left), the row sizes every bar shares, and a 20 ms timer that
// loads one button icon per tick. A drop target; subclasses decide what receives a drop.
// Main thread only.
class TZelvoBrowseButtons : public TZelvoDropTargetCustomPanel
{
    Q_OBJECT

public:
    static constexpr int ImageTimerMs = 20;
    static constexpr int ExitCheckMs = 200;
    static constexpr int HighlightDelta = 30;
    static constexpr TColor DefaultHighColor = 0xFAE3D0; // RGB 208, 227, 250

    explicit TZelvoBrowseButtons(QWidget *parent = nullptr);
    ~TZelvoBrowseButtons() override;

    virtual TZelvoBrowseKind BrowseKind() const { return TZelvoBrowseKind::bkPlain; }

    void BeginUpdate() { ++fUpdateCount; }
    // From 1 to 0: ArrangeButtons.
    void EndUpdate();
    int UpdateCount() const { return fUpdateCount; }

    // Frees every button of the list.
    void Clear();
    // Frees the button at index (inside an update) and removes it from the list.
    void DeleteButton(int index);
    // Appends a button (the bar takes it; it becomes the bar's child when it has no parent).
    TZelvoBrowseButton *AddButton(std::unique_ptr<TZelvoBrowseButton> button);
    // Inserts at index (0: the front).
    TZelvoBrowseButton *InsertButton(int index, std::unique_ptr<TZelvoBrowseButton> button);
    // Takes the button out of the list without freeing it (the caller owns it then).
    std::unique_ptr<TZelvoBrowseButton> ExtractButton(int index);
    TZelvoBrowseButton *GetButtons(int index) const { return fButtons.at(size_t(index)).get(); }
    int ButtonCount() const { return int(fButtons.size()); }
    int IndexOfButton(const TZelvoBrowseButton *button) const;
    // The first button of the list whose bounds hold the point (edges included), else null.
    virtual TZelvoBrowseButton *GetButtonAt(const QPoint &point) const;

    // Copies Source's buttons (and their items), high colour, icon index, bounds and visibility.
    virtual void AssignData(const TZelvoBrowseButtons *source);

    TColor HighColor() const { return fHighColor; }
    virtual void SetHighColor(TColor value);
    bool Highlighted() const { return fHighlighted; }
    virtual void SetHighlighted(bool on);
    // Whether the bar stays highlighted after the mouse has left.
    virtual bool KeepHighlighted() const { return false; }

    // Starts the icon timer; every rebuild of the buttons ends with it.
    void StartImageLoading();
    bool ImageLoading() const;
    // One tick of the icon timer (for tests that do not wait): the next item button without
    // its icon gets it. False when the list was done and the timer stopped.
    bool LoadNextImage();
    // One tick of the exit check.
    void CheckExit();

    // Sizes: the shared row height, the width of the image list in use and that + 8.
    virtual void UpdateButtonSizes();
    int ClientButtonHeight() const { return fClientButtonHeight; }
    int SmallImageWidth() const { return fSmallImageWidth; }
    int SmallButtonWidth() const { return fSmallButtonWidth; }
    bool LargeImages() const { return fLargeImages; }
    // Forces the small (1) or large (2) image lists; 0 the automatic choice. Then
    // UpdateButtonSizes.
    void SetImageSize(int code);
    // The shared text row height ("Wj" + 7), measured once per run.
    static int RowTextHeight();

    // The system image lists the buttons use without their own.
    static TImageList *SystemImageList(bool large);

    // A bsFolder button was clicked outside its arrow (the path bar shows its item).
    virtual void ButtonItemClick(TZelvoBrowseButton *button) { Q_UNUSED(button); }

Q_SIGNALS:
    void HighlightChanged(bool on);

protected:
    virtual void ArrangeButtons() {}

    void resizeEvent(QResizeEvent *event) override;
    void enterEvent(QEnterEvent *event) override;

    std::vector<std::unique_ptr<TZelvoBrowseButton>> fButtons;
    int fUpdateCount = 0;
    TColor fHighColor = DefaultHighColor;
    QTimer *fImageTimer = nullptr;
    QTimer *fExitCheckTime = nullptr;
    int fLastImageIdx = 0;
    bool fHighlighted = false;
    int fClientButtonHeight = -1;
    int fSmallImageWidth = -1;
    int fSmallButtonWidth = -1;
    bool fLargeImages = false;
    bool fAutoLargeImages = false;
};

// The column of entries inside a drop-down list. It keeps every entry (an owned clone of its
// item, caption, icon, tag) and makes entry buttons only for the rows in view, so a folder of
// thousands of sub-folders opens as fast as a short one; scrolling moves the first row shown and
// the buttons take the entries of their new rows. Entries are freed when the list rolls up.
class TZelvoClientBrowse : public TZelvoBrowseButtons
{
    Q_OBJECT

public:
    explicit TZelvoClientBrowse(TZelvoCustomBrowse *parentBrowse, QWidget *parent = nullptr);
    ~TZelvoClientBrowse() override;

    // Replaces the entries by clones of items; tags[i] (or i when tags is empty) is each one's
    // tag. entryWidth is the buttons' starting width; the column gives them its own.
    void SetEntries(const std::vector<const TZelvoFile *> &items,
                    const std::vector<int> &tags,
                    int entryWidth);
    // The same, taking the items over (no clones: a listing of thousands hands its items on),
    // captioned by captions when it holds one per item, else by the items' names. Icons are
    // taken from the items as their rows come into view.
    void TakeEntries(std::vector<std::unique_ptr<TZelvoFile>> items,
                     int entryWidth,
                     std::vector<QString> captions = {});
    void ClearEntries();
    int EntryCount() const;
    const TZelvoFile *EntryItem(int index) const;
    QString EntryCaption(int index) const;
    // The content height: entries x the row height.
    int ContentHeight() const { return EntryCount() * fClientButtonHeight; }
    // The first row in view, and how many rows the column shows.
    int TopRow() const { return fTopRow; }
    void SetTopRow(int row);
    void SetVisibleRows(int rows);
    int VisibleRows() const { return fVisibleRows; }
    // The entry button showing the row, or null when the row is not in view.
    TZelvoBrowseButton *RowButton(int row) const;
    TZelvoCustomBrowse *ParentBrowse() const { return fParentBrowse; }

protected:
    void ArrangeButtons() override;

private:
    struct TEntry;
    void bindRows();

    TZelvoCustomBrowse *fParentBrowse;
    std::vector<TEntry> fEntries;
    int fTopRow = 0;
    int fVisibleRows = 0;
    int fEntryWidth = 150;
};

// A bar with drop-down lists: a button's sub-folders (listed on a thread, the list opens when the
// listing arrives) or the drive toolbar's history, the button whose list is open, and the
// favourites roll-down window.
class TZelvoCustomBrowse : public TZelvoBrowseButtons
{
    Q_OBJECT

public:
    static constexpr int MaxDropDownRows = 25;
    static constexpr int DropDownWidth = 170;

    explicit TZelvoCustomBrowse(QWidget *parent = nullptr);
    ~TZelvoCustomBrowse() override;

    void AssignData(const TZelvoBrowseButtons *source) override;

    // Made on first use, kept until the bar goes.
    TZelvoDropDownWnd *DropDownWnd();
    TZelvoDropDownWnd *ExistingDropDownWnd() const { return fDropDownWnd; }
    TZelvoDropDownWindow *FavoritesWnd() const { return fFavoritesWnd; }
    TZelvoBrowseButton *PopupButton() const { return fPopupButton; }
    void SetPopupButton(TZelvoBrowseButton *button) { fPopupButton = button; }
    // Whether a sub-folder list is being listed for a button (its window opens when it arrives).
    bool SubFoldersPending() const;

    // Lists the button's item on a thread; the list rolls down with its entries once listed, or
    // greyed and empty when the listing does not answer within the path probe's bound. A folder
    // without entries shows nothing and the button loses its arrow.
    void ShowSubFolders(TZelvoBrowseButton *button);
    // Rolls the favourites window down under the button (nothing within 100 ms of its roll-up).
    void ShowFavorites(TZelvoBrowseButton *button);
    // Rolls the open list up.
    void CloseDropDown();

    // Whether sub-folder lists include files (the path bar's IncludeFiles).
    virtual bool ListIncludesFiles() const { return false; }
    // An entry of a drop-down list was clicked.
    virtual void EntryClick(TZelvoBrowseButton *entry);
    // A folder was chosen in the favourites window (the window has rolled up).
    virtual void FavoriteChosen(TZelvoFile *item) { Q_UNUSED(item); }
    // The arrow of a bsDriveSpecial button was pressed (the drive toolbar's history list).
    virtual void ShowHistory(TZelvoBrowseButton *button) { Q_UNUSED(button); }

    // How long a listing may take before the list shows greyed (the path probe's bound by
    // default); for tests.
    static void SetListingBoundMs(int ms);
    static int ListingBoundMs();

Q_SIGNALS:
    // A sub-folder list has rolled down (greyed: its listing did not answer in time).
    void SubFoldersShown(bool greyed);

protected:
    friend class TZelvoBrowseButton;
    friend class TZelvoDropDownWnd;

    // The list rolled up: entries freed, no popup button.
    virtual void DropDownRolledUp();
    // Fills the drop-down window (made when needed) with one bsDropDownFolder entry per item (a
    // clone), each tagged with tags[i] (its position when tags is empty) and clicking through
    // EntryClick; the window shows at most 25 rows and the column starts at its top.
    void FillDropDown(const std::vector<const TZelvoFile *> &items,
                      int entryWidth,
                      const std::vector<int> &tags = {});

    TZelvoDropDownWnd *fDropDownWnd = nullptr; // child, hidden until it rolls down
    QPointer<TZelvoBrowseButton> fPopupButton;
    TZelvoDropDownWindow *fFavoritesWnd = nullptr;

private:
    void subFoldersListed(TSubFolderListing *listing, bool timedOut);

    std::unique_ptr<TSubFolderListing> fListing; // the listing asked for last
};

// One painted button of a bar: a style, a state, an optional caption, icon with overlay, an
// optional folder item (owned) and an optional arrow in its right 16 pixels. Painting is split
// off into Paint so that a test renders it into an image.
class TZelvoBrowseButton : public QWidget
{
    Q_OBJECT

public:
    static constexpr int ArrowZone = 16;

    // browse: the bar the button belongs to (its owner); the button's parent is set separately.
    explicit TZelvoBrowseButton(TZelvoBrowseButtons *browse,
                                TZelvoBrowseButtonStyle style = TZelvoBrowseButtonStyle::bsFolder);
    ~TZelvoBrowseButton() override;

    TZelvoBrowseButtons *Browse() const { return fBrowse; }
    // Copies Source into this button, which then belongs to bar.
    void AssignData(const TZelvoBrowseButton *source, TZelvoBrowseButtons *bar);

    TZelvoFile *ZelvoItem() const { return fZelvoItem.get(); }
    // Keeps a clone (null allowed).
    void AssignItem(const TZelvoFile *item);
    void TakeItem(std::unique_ptr<TZelvoFile> item);

    TZelvoBrowseButtonStyle Style() const { return fStyle; }
    void SetStyle(TZelvoBrowseButtonStyle value);
    TZelvoBrowseButtonState State() const { return fState; }
    void SetState(TZelvoBrowseButtonState value);
    QString Caption() const { return fCaption; }
    void SetCaption(const QString &value);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value);
    int OverlayIndex() const { return fOverlayIndex; }
    void SetOverlayIndex(int value);
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool value);
    bool PopupDown() const { return fPopupDown; }
    void SetPopupDown(bool value) { fPopupDown = value; }
    TSubFolderArrowType SubFolderArrow() const { return fSubFolderArrow; }
    void SetSubFolderArrow(TSubFolderArrowType value);
    int ButtonWidth() const { return fButtonWidth; }
    void SetButtonWidth(int value) { fButtonWidth = value; }
    bool SystemOnly() const { return fSystemOnly; }
    void SetSystemOnly(bool value) { fSystemOnly = value; }
    bool Exists() const { return fExists; }
    void SetExists(bool value);
    int HelpTag() const { return fHelpTag; }
    void SetHelpTag(int value) { fHelpTag = value; }
    // A number kept for the bar (a history entry's index).
    int Tag() const { return fTag; }
    void SetTag(int value) { fTag = value; }
    // Own image lists (not owned); null: the system image lists.
    void SetImageLists(TImageList *small, TImageList *large);
    TImageList *GetImageList() const;

    // Icon, caption and arrow width for the style (also stored as the button width); 0 without
    // a parent.
    int GetNaturalWidth();
    // Whether a point (button coordinates) lies in the arrow zone.
    bool InArrowZone(const QPoint &point) const;

    // Click outside the arrow zone (every style but bsFolder).
    void SetOnButtonClick(std::function<void(TZelvoBrowseButton *)> handler)
    {
        fOnButtonClick = std::move(handler);
    }
    // Right click on the button (the bar's context menu for the item), at the global point.
    void SetOnContextMenu(std::function<void(TZelvoBrowseButton *, const QPoint &)> handler)
    {
        fOnContextMenu = std::move(handler);
    }
    void Click();

    // Paints the button into painter over rect (0, 0, width, height).
    void Paint(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QPointer<TZelvoBrowseButtons> fBrowse;
    int fImageIndex = -1;
    QString fCaption;
    std::unique_ptr<TZelvoFile> fZelvoItem;
    TZelvoBrowseButtonState fState = TZelvoBrowseButtonState::bsNormal;
    TZelvoBrowseButtonStyle fStyle;
    bool fCollapsed = false;
    bool fPopupDown = false;
    TSubFolderArrowType fSubFolderArrow = TSubFolderArrowType::atNone;
    int fButtonWidth = 0;
    std::function<void(TZelvoBrowseButton *)> fOnButtonClick;
    std::function<void(TZelvoBrowseButton *, const QPoint &)> fOnContextMenu;
    int fOverlayIndex = -1;
    bool fSystemOnly = false;
    TImageList *fSmallImageList = nullptr;
    TImageList *fLargeImageList = nullptr;
    bool fExists = true;
    int fHelpTag = 0;
    int fTag = 0;
};
