#pragma once

#include "controls/icons/tcolor.h"
#include "foundation/itranslatable.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>

#include <functional>
#include <memory>

class QMenu;
class QPainter;
class TTreeFilerNode;
class TZelvoFile;
class TZelvoTabs;

// One tab of a tab strip. The strip owns it, lays it out (CalcWidth, the tab's position and
// TabRow) and paints it into the strip's one picture (PaintTab); the tab itself is a transparent
// child widget of the strip that paints nothing and only takes the mouse, its tooltip (the hint of
// a cut caption) and drags of tabs, so events arrive in the tab's own coordinates.
//
// A tab keeps recoloured copies of the active style's left, right and centre part (LoadStyle,
// SetCurrentTabColor), its caption and user caption, colour, group, the folder it stands for
// (Item, an owned copy) and the flags its panel keeps per project tab. A stored item that cannot
// be rebuilt, or whose folder is gone, leaves the tab disabled, and its stored node is written
// back unchanged (ItemBackup).
//
// Of its strip the tab uses: Up(), Filebased(), FixedTabColor(), Color(), UserCaptions(),
// PaintOnGlass() (compared with pogNone), TabDragGroup(), Images() (TImageList *),
// DefaultImageIndex(), DefaultFileImageIndex(), Count(), GetZelvoTab(index), IndexOf(tab),
// ActiveTab(), SetActiveTab(tab), Reorder(doRepaint), Remove(tab), DropTab(source, before, copy),
// DraggedTab(event), and its handlers OnTabClick, OnTabModified, OnTabPinned, OnTabCanDelete and
// OnTabDelete, each called only when set. Main thread only.
class TZelvoTab : public QWidget, public ITranslatable
{
    Q_OBJECT

public:
    // Height 22 and width 50 scaled until the first LoadStyle and layout; caption text 40502.
    explicit TZelvoTab(TZelvoTabs *owner);
    ~TZelvoTab() override;

    // The owning strip.
    TZelvoTabs *Tabs() const { return fTabs; }

    QString Caption() const { return fCaption; }
    // Stores and repaints the strip.
    void SetCaption(const QString &value);
    QString UserCaption() const { return fUserCaption; }
    void SetUserCaption(const QString &value) { fUserCaption = value; }
    // The text painted: recomputed by UpdateDisplayCaption (every layout).
    QString DisplayCaption() const { return fDisplayCaption; }
    // UserCaption when not empty, else Caption; on a file-based Up strip a tab with a group shows
    // "Group: Caption".
    QString ComputeDisplayCaption() const;
    void UpdateDisplayCaption() { fDisplayCaption = ComputeDisplayCaption(); }

    // The permanent first tab of the panel-set strip: no pin, no close button, not deletable
    // from the menu, stored under "DefaultTab".
    bool DefaultTab() const { return fDefaultTab; }
    void SetDefaultTab(bool value) { fDefaultTab = value; }
    // This tab is its strip's ActiveTab.
    bool Active() const;
    // Position in the strip; -1 when not in it.
    int TabIndex() const;
    // What a left click on the tab's caption does: the strip's click event, which may refuse,
    // then the tab becomes the active one. Nothing for a disabled tab.
    void Click();

    TZelvoFile *Item() const { return fItem.get(); }
    // On a file-based strip a copy of value (Caption := its name, TabEnabled := it exists);
    // otherwise, or with null, no item. FileImageIndex := -1.
    void SetItem(const TZelvoFile *value);
    // The stored "Item" node, kept when the item could not be rebuilt or its folder is gone, and
    // written back as it was; null otherwise and after SetItem.
    TTreeFilerNode *ItemBackup() const { return fItemBackup.get(); }

    // The strip's Color on strips with FixedTabColor, else the tab's own.
    TColor GetColor() const;
    // Nothing on strips with FixedTabColor; else stores it and recolours.
    void SetColor(TColor value);
    TColor BorderColor() const { return fBorderColor; }
    // The colour the own pictures are recoloured to; -1 before the first recolouring.
    TColor CurrentTabColor() const { return fCurrentTabColor; }

    bool LinksCollapsed() const { return fLinksCollapsed; }
    void SetLinksCollapsed(bool value) { fLinksCollapsed = value; }
    bool HideTabSettings() const { return fHideTabSettings; }
    void SetHideTabSettings(bool value) { fHideTabSettings = value; }
    bool VirtualTab() const { return fVirtualTab; }
    void SetVirtualTab(bool value) { fVirtualTab = value; }
    QString ImageFileName() const { return fImageFileName; }
    void SetImageFileName(const QString &value) { fImageFileName = value; }

    // On Up strips every tab but the default tab of a strip that is not file-based.
    bool HasPin() const;
    // File-based strips: Up with more than one tab; other strips: every tab but the default tab.
    bool HasCloseButton() const;
    // Left + width.
    int Right() const { return x() + width(); }

    bool Pinned() const { return fPinned; }
    // When changed: stores it, raises the strip's OnTabPinned and lays the strip out.
    void SetPinned(bool value);
    // The field alone, without event or layout (restoring a strip).
    void SetPinnedQuiet(bool value) { fPinned = value; }

    QString Group() const { return fGroup; }
    void SetGroup(const QString &value) { fGroup = value; }
    // The tab's item exists; disabled tabs paint grey text and ignore clicks.
    bool TabEnabled() const { return fTabEnabled; }
    void SetTabEnabled(bool value) { fTabEnabled = value; }
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value) { fImageIndex = value; }
    int FileImageIndex() const { return fFileImageIndex; }
    void SetFileImageIndex(int value) { fFileImageIndex = value; }
    // Layout row, set by the strip.
    int TabRow() const { return fTabRow; }
    void SetTabRow(int value) { fTabRow = value; }
    bool Dragging() const { return fDragging; }

    // The tab's recoloured copies of the style's parts.
    const QImage &TabLeftPicture() const { return fTabLeft; }
    const QImage &TabRightPicture() const { return fTabRight; }
    const QImage &TabCenterPicture() const { return fTabCenter; }
    // Hit areas recorded by the last PaintTab, in tab coordinates.
    QRect CloseButtonRect() const { return fCloseButtonRect; }
    QRect PinButtonRect() const { return fPinButtonRect; }
    QMenu *PopupMenu() const { return fPopupMenu; }

    // Takes the part pictures of the active style for the strip's direction, the height of its
    // centre part, and recolours them to GetColor.
    void LoadStyle();
    // Recolours the own pictures from the style's when colour differs from CurrentTabColor, and
    // sets BorderColor (25 darker on a bordered style).
    void SetCurrentTabColor(TColor colour);
    // The width from the display caption (cut at 100 scaled, 200 on a large style; the hint
    // then shows it whole), the parts, the icon room, pin and close button. Resizes the tab.
    int CalcWidth();
    // Paints the tab at (left, top) of the strip's picture and records the hit areas.
    void PaintTab(QPainter &canvas, int left, int top);

    // The tab editor for this tab; when it answers true the strip's OnTabModified.
    bool Edit();
    // Deletes the tab through its strip: OnTabCanDelete, the last tab of an Up strip kept, a
    // successor activated when this was the active tab, OnTabDelete, then the strip's Remove.
    // The tab is gone afterwards.
    void Delete();
    // Copies caption, group, item, file image index, colour, VirtualTab and ImageFileName.
    void AssignTo(TZelvoTab *dest) const;

    void ReadFromFiler(TTreeFilerNode &filer);
    void WriteToFiler(TTreeFilerNode &filer) const;

    // The menu's items for this tab: on strips that are not file-based the "open in the other
    // panel" item is hidden and delete is enabled only for a tab that is not the default tab.
    void PreparePopupMenu();

    // A dragged tab that may be dropped here: another tab of a strip with the same drag group.
    bool AcceptsDrag(const TZelvoTab *source) const;
    // A tab dropped on this one: a copy is inserted before this tab; without copy the source is
    // deleted. Nothing on strips that paint on glass.
    void DropTab(TZelvoTab *source, bool copy);

    // The mime type of a dragged tab.
    static QString MimeType();

    void Translate() override {}

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void handleRelease(const QPoint &pos, Qt::MouseButton button);
    void startDrag();
    bool isLargeStyle() const;
    int captionLimit() const;

    const QImage *fOrgTabLeft = nullptr;
    const QImage *fOrgTabRight = nullptr;
    const QImage *fOrgTabCenter = nullptr;
    QString fCaption;
    QString fDisplayCaption;
    QImage fTabLeft;
    QImage fTabRight;
    QImage fTabCenter;
    TColor fCurrentTabColor = -1;
    std::unique_ptr<TZelvoFile> fItem;
    std::unique_ptr<TTreeFilerNode> fItemBackup;
    int fFileImageIndex = -1;
    int fImageIndex = -1;
    int fTabRow = 0;
    TColor fBorderColor = 0;
    QMenu *fPopupMenu = nullptr;
    bool fLinksCollapsed = false;
    bool fHideTabSettings = false;
    bool fVirtualTab = false;
    QString fImageFileName;
    bool fDragging = false;
    bool fPinned = false;
    QPoint fLastPoint;
    QString fGroup;
    bool fTabEnabled = true;
    bool fDefaultTab = false;
    QString fUserCaption;
    QRect fCloseButtonRect;
    QRect fPinButtonRect;
    TZelvoTabs *fTabs;
    TColor fOwnColor = 0;
};

// Starts the drag of a tab; the default runs a QDrag carrying MimeType(). Tests replace it, since
// a real drag holds the event loop until the mouse is released. An empty function restores the
// default.
using TZelvoTabDragStarter = std::function<void(TZelvoTab *tab)>;
void SetTabDragStarter(TZelvoTabDragStarter starter);
