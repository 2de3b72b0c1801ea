#pragma once

#include "filesystem/izelvofilecontainer.h"
#include "panel/tzelvodropdownwindow.h"
#include "panel/tzelvotool.h"
#include "tools/tzelvofavoritessettings.h"

#include <QPointer>
#include <QTreeWidget>

#include <array>
#include <functional>
#include <memory>

class TIndicator;
class TToolFrameChrome;
class TZelvoCustomBrowse;
class TZelvoFavoritesTool;

// One node of the favourites tree: its item (owned) and how it shows.
class TZelvoFavoritesNode : public QTreeWidgetItem
{
public:
    std::unique_ptr<TZelvoFile> ZelvoFile;
    QString Title;     // shown instead of the item's name when not empty
    QString ImageName; // an icon of the icon set shown instead of the item's
    bool NoCompare = false;
    bool IsRootItem = false;
    bool IsToolItem = false;
    int Index = -1; // the root index of a root, the ToolsVisible index of a system folder
};

// The favourites tree in its three places: docked as the favourites tool (a chosen node opens
// in the panel), rolled down from the bars' favourites button (a chosen node goes to the bar),
// and in the options as the configuration tree (check boxes set which roots and system folders
// show). Two levels: the five roots and the folders under them. While the favourites load it
// shows one disabled "Reading favorites..." root with the busy indicator; it never waits for the
// loader. Main thread only.
class TZelvoFavoritesFrame : public QWidget, public IZelvoFileContainer
{
    Q_OBJECT

public:
    explicit TZelvoFavoritesFrame(QWidget *parent = nullptr);
    ~TZelvoFavoritesFrame() override;

    QTreeWidget *Tree() const { return fTree; }
    TToolFrameChrome *Chrome() const { return fChrome; }
    TIndicator *Indicator() const { return fIndicator; }
    TZelvoFavoritesTool *Tool() const { return fTool; }
    void SetTool(TZelvoFavoritesTool *tool) { fTool = tool; }

    bool IsConfigTree() const { return fIsConfigTree; }
    void SetIsConfigTree(bool value);
    bool RootExpanded(int index) const { return fRootExpanded.at(size_t(index)); }

    // Builds the roots again (the loader finished, or the settings changed).
    void RefreshTree();
    // Shows or hides the roots and system folders by the settings' visibility.
    void ConfigChanged();
    // "RootExpanded" 0-4; missing indexes keep their state.
    void ReadExpandedState(TTreeFilerNode &node);
    void WriteExpandedState(TTreeFilerNode &node) const;

    // The root node of that index; null while the favourites load.
    TZelvoFavoritesNode *RootNode(int index) const;
    // The largest right edge of the visible nodes' texts.
    int WidestTextRight() const;

    // A node was chosen: the popup's handler (click on a label or icon, Return).
    std::function<void(TZelvoFile *item)> OnItemChosen;
    // Drops report to this view (the panel's list in the tool; none elsewhere).
    std::function<IZelvoFileContainer *()> ReportView;

    // IZelvoFileContainer: trivial answers; the frame is never registered with the change hub.
    QObject *GetParentControl() override;
    bool LocateItem(TZelvoFile *, TZelvoFile *) override { return false; }
    void UpdateItem(TZelvoFile *, TZelvoUpdateType, TZelvoHighLight, qint32) override {}
    void BaseFolderChanged(TZelvoFile *, TZelvoFile *) override {}
    TZelvoFile *GetFolderItem() override { return nullptr; }
    TZelvoFile *GetDestination() override { return nullptr; }
    QObject *GetControl() override { return this; }
    bool IsActive() override { return false; }

Q_SIGNALS:
    // A check box changed a visibility by the user's hand.
    void CheckedChanged();
    // A root was expanded or collapsed.
    void ExpandedChanged();

private:
    friend class TFavoritesTreeWidget;
    void fillRoot(TZelvoFavoritesNode *node, const TZelvoFavoritesRootFolder *root);
    void fillChildren(TZelvoFavoritesNode *node, const TZelvoFavoritesRootFolder *root);
    void showIcon(TZelvoFavoritesNode *node);
    void currentChanged(QTreeWidgetItem *current);
    void itemChanged(QTreeWidgetItem *item);
    void chosen(QTreeWidgetItem *item);
    void dropOnNode(TZelvoFavoritesNode *node, const QMimeData *data, bool move);

    TToolFrameChrome *fChrome = nullptr;
    QTreeWidget *fTree = nullptr;
    TIndicator *fIndicator = nullptr;
    TZelvoFavoritesTool *fTool = nullptr;
    std::array<bool, FavoritesRootCount> fRootExpanded;
    bool fIsConfigTree = false;
    bool fFilling = false; // changes made by the frame itself
};

// The favourites docked at the left of a panel: "RootExpanded" and "Width" are its state.
class TZelvoFavoritesTool : public TZelvoTool
{
    Q_OBJECT
    ZELVO_TOOL_CLASS(TZelvoFavoritesTool, TZelvoTool)

public:
    explicit TZelvoFavoritesTool(TZelvoToolHost *host);
    ~TZelvoFavoritesTool() override;

    TZelvoFavoritesFrame *Frame() const { return fFrame.data(); }
    QWidget *GetFrame() const override;
    void SetColor(TColor value) override;
    bool WriteToFiler(TTreeFilerNode &filer) override;
    bool ReadFromFiler(TTreeFilerNode &filer) override;
    bool OpenFrame() override;
    TToolFramePlacement GetPlacement() const override { return tfLeft; }
    void SwitchTabStop(bool) override {}

    // Opens a copy of the item in the panel.
    void OpenItem(const TZelvoFile *item);

private:
    QPointer<TZelvoFavoritesFrame> fFrame; // owned through SetFrame
    bool fUpdating = false;
};

// The favourites rolled down from a bar's favourites button: only the tree shows. Its width
// follows the widest text (at least 180) and its height the nodes, cut 50 pixels above the
// screen's bottom. Escape or a choice rolls it up and gives the keyboard to the panel's list.
class TZelvoFavoritesPopup : public TZelvoDropDownWindow
{
    Q_OBJECT

public:
    explicit TZelvoFavoritesPopup(QWidget *owner = nullptr);
    ~TZelvoFavoritesPopup() override;

    TZelvoFavoritesFrame *Frame() const { return fFrame; }
    QPoint GetExtents() const override { return fLastExtents; }
    void UpdateWindowSize() override;
    // The size rule alone: the widest text edge and the nodes' height, for a popup whose top is
    // at top on a screen screenHeight high.
    static QSize ComputeSize(int widestTextRight, int nodesHeight, int top, int screenHeight);

protected:
    void SetControlFocus() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void focusPanelList();

    TZelvoFavoritesFrame *fFrame = nullptr;
    QPoint fLastExtents{180, 30};
};
