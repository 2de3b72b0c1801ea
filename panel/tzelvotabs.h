#pragma once

#include "controls/icons/tcolor.h"
#include "filesystem/ui/tzelvodroptargetcustompanel.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <vector>

class QDropEvent;
class TImageList;
class TTreeFilerNode;
class TZelvoTab;
class TZelvoTabStyle;

// Where a strip lies: on the window's own frame (then it moves and maximises the window and its
// tabs cannot be dragged) or inside the window.
enum class TPaintOnGlass { pogNone, pogAero, pogModernUI };

using TZelvoTabClickEvent
    = std::function<void(QObject *sender, TZelvoTab *tab, bool openInOtherPanel, bool &canClick)>;
using TZelvoTabEvent = std::function<void(QObject *sender, TZelvoTab *tab)>;
using TZelvoTabCanDeleteEvent
    = std::function<void(QObject *sender, TZelvoTab *tab, bool &canDelete)>;

// The new-tab button: a click area without a look of its own, laid over the plus picture that the
// strip paints. Starts hidden.
class TZelvoPlus : public QWidget
{
    Q_OBJECT

public:
    explicit TZelvoPlus(QWidget *parent = nullptr);

Q_SIGNALS:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// A strip of tabs: owns its tabs in display order, lays them out in rows that overlap by the
// active tab style's edge widths (one row and no overflow with LimitTabs), paints them all into
// one picture that a paint only copies, keeps the active tab's row next to the content, shows the
// new-tab button after the last tab of an Up strip, moves and copies tabs dragged inside a drag
// group, turns dropped folders into tabs and stores its tabs in a settings node.
//
// Three owners configure it: the panel-set strip of the main window (Up, not file-based, fixed
// colour, LimitTabs, on the window frame), a panel's project strip (bottom, file-based, coloured
// tabs) and a panel's folder strip (Up, file-based, fixed colour). Layout calls nest through a
// lock count, so that grouped changes lay the strip out once. Main thread only.
class TZelvoTabs : public TZelvoDropTargetCustomPanel
{
    Q_OBJECT

public:
    explicit TZelvoTabs(QWidget *parent = nullptr);
    ~TZelvoTabs() override;

    // A new tab owned by the strip, at the end or at index (BeforeTab: before that tab, at the
    // end when it is null or not here), coloured for its place; no layout.
    TZelvoTab *Add();
    TZelvoTab *Insert(int index);
    TZelvoTab *Insert(TZelvoTab *beforeTab);
    // RemoveTab, then a layout.
    void Remove(TZelvoTab *tab);
    // Frees the tab; the active tab is first deactivated with its events.
    void RemoveTab(TZelvoTab *tab);

    int Count() const { return int(fTabs.size()); }
    TZelvoTab *GetZelvoTab(int index) const;
    // The tab's position, -1 when it is not in this strip.
    int IndexOf(const TZelvoTab *tab) const;

    // fActiveTab, except that an Up strip without one answers its first tab.
    TZelvoTab *ActiveTab() const;
    void SetActiveTab(TZelvoTab *tab) { ActivateTab(tab, false); }
    // Deactivate event for the old tab, change event for the new one, layout; nothing when the
    // tab is active already and force is false.
    void ActivateTab(TZelvoTab *tab, bool force);

    // The height of the active style's left part plus one: the row pitch.
    int GetTabHeight() const;

    // Lays the strip out and paints it into the picture; doRepaint also places the new-tab button
    // and shows the picture. While locked only the wish to repaint is recorded.
    void Reorder(bool doRepaint);
    // Grouped changes: the last UnlockReorder lays out once when a repaint was asked meanwhile.
    void LockReorder() { ++fReorderLockCount; }
    void UnlockReorder();
    int ReorderLockCount() const { return fReorderLockCount; }
    // Every tab takes the active style's pictures again; then a layout.
    void ReloadStyle();

    // The click of the new-tab button: a tab for the active tab's folder, made active.
    void AddTabClick();

    // Up strips store the default tab under "DefaultTab" and the pinned tabs as "Tab[i]"; other
    // strips every tab as "Tab[i]". Reading keeps only the default tab and restores the rest.
    virtual void WriteToFiler(TTreeFilerNode &filer);
    virtual void ReadFromFiler(TTreeFilerNode &filer);

    // Copies source (a tab of this or another strip of the drag group) into a new tab before
    // beforeTab (at the end when null) and, unless copy, deletes the source as the user would.
    // Null when the drag is refused (another group, or a strip on the window frame).
    TZelvoTab *DropTab(TZelvoTab *source, TZelvoTab *beforeTab, bool copy);
    // Whether a drag of source may end on this strip.
    bool AcceptsTab(const TZelvoTab *source) const;
    // The tab a drag inside this program carries (TZelvoTab::MimeType()); null for other drags.
    static TZelvoTab *DraggedTab(const QDropEvent *event);

    TColor Color() const { return fColor; }
    // With FixedTabColor every tab takes the colour.
    void SetColor(TColor value);
    // The background: clNone stands for the colour table's background colour.
    TColor BackColor() const { return fBackColor; }
    void SetBackColor(TColor value) { fBackColor = value; }
    TColor ResolvedBackColor() const;

    bool Up() const { return fUp; }
    void SetUp(bool value) { fUp = value; }
    bool Collapsed() const { return fCollapsed; }
    void SetCollapsed(bool value) { fCollapsed = value; }
    bool LimitTabs() const { return fLimitTabs; }
    void SetLimitTabs(bool value) { fLimitTabs = value; }
    TColor ActiveTabColor() const { return fActiveTabColor; }
    void SetActiveTabColor(TColor value) { fActiveTabColor = value; }
    // Pictures of tabs without a file item (not owned).
    const TImageList *Images() const { return fImages; }
    void SetImages(const TImageList *value) { fImages = value; }
    bool Filebased() const { return fFileBased; }
    void SetFilebased(bool value) { fFileBased = value; }
    int TabDragGroup() const { return fTabDragGroup; }
    void SetTabDragGroup(int value) { fTabDragGroup = value; }
    int DefaultImageIndex() const { return fDefaultImageIndex; }
    void SetDefaultImageIndex(int value) { fDefaultImageIndex = value; }
    int DefaultFileImageIndex() const { return fDefaultFileImageIndex; }
    void SetDefaultFileImageIndex(int value) { fDefaultFileImageIndex = value; }
    bool ClickOnDeleteActive() const { return fClickOnDeleteActive; }
    void SetClickOnDeleteActive(bool value) { fClickOnDeleteActive = value; }
    bool UserCaptions() const { return fUserCaptions; }
    void SetUserCaptions(bool value) { fUserCaptions = value; }
    bool FixedTabColor() const { return fFixedTabColor; }
    void SetFixedTabColor(bool value) { fFixedTabColor = value; }
    int TopOffset() const { return fTopOffset; }
    void SetTopOffset(int value) { fTopOffset = value; }
    TPaintOnGlass PaintOnGlass() const { return fPaintOnGlass; }
    void SetPaintOnGlass(TPaintOnGlass value) { fPaintOnGlass = value; }

    // The picture of the whole strip; its height is the strip's height.
    const QImage &Bitmap() const { return fBitmap; }
    TZelvoPlus *Plus() const { return fPlus; }

    TZelvoTabClickEvent OnTabClick;
    TZelvoTabEvent OnTabChange;
    TZelvoTabEvent OnTabDeactivate;
    TZelvoTabEvent OnAddTabClick;
    TZelvoTabEvent OnTabModified;
    TZelvoTabEvent OnTabPinned;
    TZelvoTabEvent OnTabDelete;
    TZelvoTabCanDeleteEvent OnTabCanDelete;

    // The three configurations of the program's strips.
    void ConfigurePanelSetStrip(const TImageList *images, int defaultFileImageIndex);
    void ConfigureProjectStrip();
    void ConfigureFolderStrip(bool limitFolderTabs);

protected:
    void DropFiles(TZelvoFolder *files, const QPoint &point, TCommonDropEffect effect) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    TZelvoTab *insertAt(int index);
    void colorNewTab(TZelvoTab *tab);
    void layoutAndPaint(const TZelvoTabStyle &style);
    void paintStrip(const TZelvoTabStyle &style, int rows);
    void placePlus(const TZelvoTabStyle &style);
    void recolorFixed();

    QImage fBitmap;
    std::vector<TZelvoTab *> fTabs; // owned (children freed by the strip)
    TZelvoPlus *fPlus = nullptr;
    int fReorderLockCount = 0;
    bool fReorderRepaint = false;
    TZelvoTab *fActiveTab = nullptr;
    TColor fColor = clNone;
    bool fUp = false;
    bool fCollapsed = false;
    bool fLimitTabs = false;
    TColor fActiveTabColor = clNone;
    const TImageList *fImages = nullptr;
    bool fFileBased = true;
    int fTabDragGroup = 0;
    int fDefaultImageIndex = -1;
    bool fClickOnDeleteActive = false;
    bool fUserCaptions = false;
    TColor fBackColor = clNone;
    bool fFixedTabColor = false;
    int fTopOffset = 2;
    TPaintOnGlass fPaintOnGlass = TPaintOnGlass::pogNone;
    int fDefaultFileImageIndex = -1;
    QPoint fPressPoint;
};
