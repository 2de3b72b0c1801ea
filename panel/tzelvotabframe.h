#pragma once

#include "controls/icons/tcolor.h"
#include "foundation/itranslatable.h"
#include "panel/tzelvotabs.h"

#include <QFlags>
#include <QFrame>
#include <QPointer>

#include <functional>

class QPainter;
class TAeroButton;
class TInfoPanel;
class TTreeFilerNode;
class TWideButtonItem;
class TWideCategoryButtons;
class TZelvoCategoryButtons;
class TZelvoFile;
class TZelvoFolder;
class TZelvoTab;

// How a link opens: in the other panel (bcoOtherPanel), or as its parent folder shown in the
// other panel with the link focused (bcoOtherPanelLocate). Empty: here.
enum TTabButtonClickOption { bcoOtherPanel = 0x1, bcoOtherPanelLocate = 0x2 };
Q_DECLARE_FLAGS(TTabButtonClickOptions, TTabButtonClickOption)
Q_DECLARE_OPERATORS_FOR_FLAGS(TTabButtonClickOptions)

// A link button or the info panel's open button was clicked; the item stays its owner's.
using TZelvoButtonClickEvent
    = std::function<void(QObject *sender, TZelvoFile *zelvoFile, TTabButtonClickOptions options)>;
// Items were dropped on a link: zelvoFile is the link's target, sourceFolder the dropped items
// (both stay their owners').
using TZelvoButtonDropEvent
    = std::function<void(QObject *sender, TZelvoFile *zelvoFile, TZelvoFolder *sourceFolder)>;

// The frame around one file panel's content: the folder strip along the top, the top client
// control (path bar and drive toolbar) below it, the client control (the list) in the middle, the
// project panel on the right (the info panel of the active project tab above its link buttons,
// with a chevron that collapses it to a column of icons) and the project strip along the bottom.
//
// The project strip is shared by all panels of one side: the first frame of a side creates and
// owns it (TabsOwner), frames of later panel sets get it through SetTabs and take it over, as its
// parent and event receiver, with SetTabsActive(true). The project tab whose folder holds the
// shown folder is active and colours the whole frame; SetActiveFolder picks it and the folder tab
// after every folder change, comparing unified paths only. Main thread only.
class TZelvoTabFrame : public QFrame, public ITranslatable
{
    Q_OBJECT

public:
    explicit TZelvoTabFrame(QWidget *parent = nullptr);
    ~TZelvoTabFrame() override;

    void Translate() override {}

    // The "Panels" keys of the settings tree.
    void LoadSettings(TTreeFilerNode &settings);
    // Colours changed: the project strip laid out again, every part recoloured, a repaint.
    void ApplyConfig();
    // Copies the look and state of a frame of the same side (a cloned panel).
    void AssignData(const TZelvoTabFrame &source);
    // The panel's "Tabs" node: "Tabs" (the project strip, only by its owner; a missing one gives
    // a project tab on the documents folder) and "DirectoryTabs" (the folder strip).
    void ReadFromFiler(TTreeFilerNode &node);
    void WriteToFiler(TTreeFilerNode &node);

    // Chooses the project tab and the folder tab for a newly shown folder (never fails; the
    // folder stays the caller's). Force activates the chosen project tab even when it is active.
    bool SetActiveFolder(const TZelvoFile *folderFile, const QString &group, bool force);
    // Every tab with an item is enabled exactly when the item exists; a changed strip is laid out.
    void UpdateTabs();
    // A drive came or went: UpdateTabs (the arguments are not used).
    void UpdateTabsAvailable(const TZelvoFile *item, bool added);

    // Parts.
    TZelvoTabs *Tabs() const { return fTabs; }
    // Nothing when value is the strip already; an owned strip is freed, value is not owned.
    void SetTabs(TZelvoTabs *value);
    TZelvoTabs *DirectoryTabs() const { return fDirectoryTabs; }
    TInfoPanel *InfoPanel() const { return fInfoPanel; }
    TZelvoCategoryButtons *ButtonGroup() const { return fButtonGroup; }
    TAeroButton *CollapseButton() const { return fCollapseButton; }
    QWidget *ClientControl() const { return fClientControl; }
    // Parents and places the control (the caller keeps ownership through the parent).
    void SetClientControl(QWidget *value);
    QWidget *TopClientControl() const { return fTopClientControl; }
    void SetTopClientControl(QWidget *value);

    // The active project tab, null when none (also when the strip is gone).
    TZelvoTab *ActiveProjectTab() const;

    bool Links() const { return fLinks; }
    // The link panel and the collapse button show exactly when links, the project panel and the
    // project tabs are all on.
    void SetLinks(bool value);
    bool Active() const { return fActive; }
    void SetActive(bool value);
    // The frame colour.
    TColor Color() const { return fColor; }
    // Active: the active project tab's colour (with ChangePageColor) or "TabStandardColor";
    // inactive: "InactivePanelColor".
    TColor ActiveColor() const;
    void UpdateColors();
    bool LinksCollapsed() const { return fLinksCollapsed; }
    // Ignored without an active project tab; else stored in it too.
    void SetLinksCollapsed(bool value);
    bool ChangePageColor() const { return fChangePageColor; }
    void SetChangePageColor(bool value) { fChangePageColor = value; }
    bool ProjectPanelVisible() const { return fProjectPanelVisible; }
    void SetProjectPanelVisible(bool value);
    bool ProjectTabsVisible() const { return fProjectTabsVisible; }
    void SetProjectTabsVisible(bool value);
    bool FolderTabsVisible() const { return fFolderTabsVisible; }
    void SetFolderTabsVisible(bool value);
    bool FolderTabPerGroup() const { return fFolderTabPerGroup; }
    void SetFolderTabPerGroup(bool value) { fFolderTabPerGroup = value; }
    // The frame, info panel, both strips and the link panel take the font.
    void SetFont(const QFont &value);
    // The project strip's parent is this frame.
    bool TabsActive() const;
    // True only: the project strip moves here and reports to this frame.
    void SetTabsActive(bool value);
    bool TabsOwner() const { return fTabsOwner; }
    // Set while a tab click is passed on.
    bool Clicking() const { return fClicking; }

    // Places the children (the placement table); runs on every resize.
    void Relayout();

    // The link panel's handlers, public so that the info panel and tests reach them.
    void LinkButtonClicked(TWideButtonItem *button, int x, int y);
    // Width of the arrow area at a link's right end while the project panel is expanded.
    static constexpr int LinkArrowWidth = 16;

    TZelvoTabClickEvent OnTabClick;
    TZelvoTabEvent OnTabChange;
    TZelvoTabEvent OnTabDeactivate;
    TZelvoButtonClickEvent OnButtonClick;
    TZelvoButtonDropEvent OnButtonDrop;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void connectProjectStrip();
    void tabClick(TZelvoTab *tab, bool openInOtherPanel, bool &canClick);
    void projectTabChange(TZelvoTab *tab);
    void projectTabModified(TZelvoTab *tab);
    void projectTabDeactivate(TZelvoTab *tab);
    void folderTabAdd(TZelvoTab *tab);
    void addDefaultLinks();
    void addDocumentsTab();
    void colorClient(TColor color);
    bool modernLook() const;
    void linkDrawText(TWideButtonItem *button, QPainter &canvas, const QRect &rect);
    void linkAfterDrawButton(TWideButtonItem *button, QPainter &canvas, const QRect &rect);
    bool linkArrowShown(const TWideButtonItem *button) const;
    void showProjectPanel(bool shown);

    TInfoPanel *fInfoPanel = nullptr;
    // Observed: another frame of the side may own and free it.
    QPointer<TZelvoTabs> fTabs;
    bool fTabsOwner = false;
    TZelvoTabs *fDirectoryTabs = nullptr;
    QPointer<QWidget> fClientControl;
    bool fLinks = false;
    bool fClicking = false;
    bool fChanging = false;
    TZelvoCategoryButtons *fButtonGroup = nullptr;
    bool fActive = true;
    TAeroButton *fCollapseButton = nullptr;
    bool fLinksCollapsed = true;
    bool fChangePageColor = true;
    bool fProjectPanelVisible = true;
    bool fProjectTabsVisible = true;
    bool fFolderTabsVisible = false;
    bool fFolderTabPerGroup = false;
    QPointer<QWidget> fTopClientControl;
    TColor fColor = clNone;
};
