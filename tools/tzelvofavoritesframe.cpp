/*
 * Shows the favorites as a two-level tree, in a tool beside a panel and in a popup that rolls down
 * from a bar. Both use the same frame, which copies the root folders out of the shared settings
 * while holding their lock and shows a placeholder when it cannot get it. In the tool, a change of
 * the current node opens that folder in the panel; in the popup, OnItemChosen reports a click or
 * Return instead. As a configuration tree, the frame shows check boxes and writes them back to the
 * settings. The fFilling flag keeps the frame's own changes from being taken for the user's.
 */
#include "tools/tzelvofavoritesframe.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "controls/tindicator.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofolders.h"
#include "foundation/dpiscaling.h"
#include "foundation/settingsfolder.h"
#include "foundation/ttreefilernode.h"
#include "panel/tzelvobrowsebuttons.h"
#include "panel/tzelvolistview.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "tools/ttoolframechrome.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QScreen>
#include <QVBoxLayout>

namespace {

const QString kReading = QStringLiteral("Reading favorites...");

// How a root is shown. An empty title gives way to the item's display name and an empty image to
// the item's own icon.
struct TRootLook
{
    const char *title;
    const char *image;
};
// Index 1 has no title on this system: the libraries root shows its item's name.
constexpr TRootLook kRootLooks[FavoritesRootCount] = {
    {"Favorite links", "Favorite"},
    {"", ""},
    {"", ""},
    {"System Favorites", "SystemFavorite"},
    {"Zelvo Favorites", "Zelvo"},
};

// The cast is unchecked. It holds because RefreshTree and fillChildren create the tree's items as
// TZelvoFavoritesNode; an item of another type must not be added.
TZelvoFavoritesNode *nodeOf(QTreeWidgetItem *item)
{
    return static_cast<TZelvoFavoritesNode *>(item);
}

// A failure to find the folder becomes an empty string, and fillChildren then gives no child the
// data folder's title.
QString settingsFolderOrEmpty()
{
    try {
        return GetSettingsFolder();
    } catch (const std::exception &) {
        return QString();
    }
}

} // namespace

// The tree: drops onto nodes, and keys and clicks that choose a node.
class TFavoritesTreeWidget : public QTreeWidget
{
public:
    // Keeps its own pointer to the frame, because the popup later moves the tree to another parent
    // and parentWidget would no longer lead there.
    explicit TFavoritesTreeWidget(TZelvoFavoritesFrame *frame)
        : QTreeWidget(frame)
        , fFrame(frame)
    {}

protected:
    // The placeholder node has no file, so it yields null here and cannot be a drop target.
    TZelvoFavoritesNode *targetAt(const QPoint &pos) const
    {
        auto *node = static_cast<TZelvoFavoritesNode *>(itemAt(pos));
        return node && node->ZelvoFile ? node : nullptr;
    }
    void dragEnterEvent(QDragEnterEvent *event) override
    {
        // Entering is accepted everywhere, since the pointer may still reach a node that takes the
        // drop. dragMoveEvent decides node by node.
        event->acceptProposedAction();
        event->accept();
    }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        if (!targetAt(event->position().toPoint()) || fFrame->IsConfigTree()) {
            event->ignore();
            return;
        }
        // Ctrl asks for a move; without it the drop is a copy, whatever the source proposed.
        const bool move = event->modifiers() & Qt::ControlModifier;
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent *event) override
    {
        // Tested again at the drop itself, by the same rule as in dragMoveEvent. The action is
        // settled before dropOnNode starts the transfer.
        TZelvoFavoritesNode *node = targetAt(event->position().toPoint());
        if (!node || fFrame->IsConfigTree()) {
            event->ignore();
            return;
        }
        const bool move = event->modifiers() & Qt::ControlModifier;
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
        fFrame->dropOnNode(node, event->mimeData(), move);
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Return chooses only where OnItemChosen is set, as in the popup. Otherwise the key goes
        // to the base class.
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentItem()
            && fFrame->OnItemChosen) {
            fFrame->chosen(currentItem());
            return;
        }
        QTreeWidget::keyPressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The item is found before the base class handles the release, and reported only after it
        // has finished.
        QTreeWidgetItem *item = itemAt(event->position().toPoint());
        // Only a click on a label or icon chooses; the expand arrow does not.
        const bool onLabel = item && event->button() == Qt::LeftButton
                             && visualItemRect(item)
                                    .adjusted(indentation(), 0, 0, 0)
                                    .contains(event->position().toPoint());
        QTreeWidget::mouseReleaseEvent(event);
        if (onLabel && fFrame->OnItemChosen)
            fFrame->chosen(item);
    }

private:
    TZelvoFavoritesFrame *fFrame;
};

// ---- TZelvoFavoritesFrame

TZelvoFavoritesFrame::TZelvoFavoritesFrame(QWidget *parent)
    : QWidget(parent)
{
    // Every root counts as expanded until ReadExpandedState or the user says otherwise.
    fRootExpanded.fill(true);
    setObjectName(QStringLiteral("ZelvoFavoritesFrame"));
    resize(ScaleForDpi(200), ScaleForDpi(300));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fChrome = new TToolFrameChrome(alRight, QStringLiteral("Favorite"), 3, this);
    fChrome->Header()->SetCaption(QStringLiteral("Favorites"));
    layout->addWidget(fChrome);
    TWinSplitter::SetWidgetAlign(this, alLeft);

    fTree = new TFavoritesTreeWidget(this);
    fTree->setObjectName(QStringLiteral("Tree"));
    fTree->setFont(QApplication::font());
    fTree->setHeaderHidden(true);
    fTree->setColumnCount(1);
    fTree->setRootIsDecorated(true);
    fTree->setFocusPolicy(Qt::StrongFocus);
    fTree->setAcceptDrops(true);
    fTree->setDropIndicatorShown(true);
    fTree->setDragDropMode(QAbstractItemView::DropOnly);
    fTree->setMouseTracking(true);
    fTree->setFrameShape(QFrame::NoFrame);
    if (const TImageList *small = TZelvoBrowseButtons::SystemImageList(false))
        fTree->setIconSize(QSize(small->Width(), small->Height()));
    fChrome->BodyLayout()->addWidget(fTree);

    // A child of the viewport, so it lies over the tree's rows, beside the placeholder's text.
    fIndicator = new TIndicator(fTree->viewport());
    fIndicator->setObjectName(QStringLiteral("Indicator"));
    fIndicator->hide();

    connect(fTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *current) {
        currentChanged(current);
    });
    connect(fTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem *item) {
        itemChanged(item);
    });
    const auto expansion = [this](QTreeWidgetItem *item, bool expanded) {
        TZelvoFavoritesNode *node = nodeOf(item);
        // Only the user's expanding and collapsing of roots is remembered. Without the fFilling
        // test, rebuilding the tree would overwrite the stored states.
        if (fFilling || !node->IsRootItem)
            return;
        fRootExpanded[size_t(node->Index)] = expanded;
        Q_EMIT ExpandedChanged();
    };
    connect(fTree, &QTreeWidget::itemExpanded, this, [expansion](QTreeWidgetItem *item) {
        expansion(item, true);
    });
    connect(fTree, &QTreeWidget::itemCollapsed, this, [expansion](QTreeWidgetItem *item) {
        expansion(item, false);
    });

    // Pairs with RemoveFrame in the destructor. The tree and indicator must exist by now, since
    // RefreshTree uses both.
    GlobalFavoritesSettings().AddFrame(this);
    RefreshTree();
}

TZelvoFavoritesFrame::~TZelvoFavoritesFrame()
{
    // UnregisterFavorites may have freed the settings before this frame goes, so their existence
    // is checked first.
    if (GlobalFavoritesSettingsExists())
        GlobalFavoritesSettings().RemoveFrame(this);
}

QObject *TZelvoFavoritesFrame::GetParentControl()
{
    // The popup's frame is given no tool, so the result there is null.
    return fTool ? static_cast<QObject *>(fTool->Panel()) : nullptr;
}

void TZelvoFavoritesFrame::SetIsConfigTree(bool value)
{
    if (fIsConfigTree == value)
        return;
    fIsConfigTree = value;
    // Check boxes, children and hidden nodes all depend on the mode, so the tree is built anew.
    RefreshTree();
}

// Searches by the node's Index. The placeholder is not a root item, so the result is null while it
// is shown.
TZelvoFavoritesNode *TZelvoFavoritesFrame::RootNode(int index) const
{
    for (int i = 0; i < fTree->topLevelItemCount(); ++i) {
        TZelvoFavoritesNode *node = nodeOf(fTree->topLevelItem(i));
        if (node->IsRootItem && node->Index == index)
            return node;
    }
    return nullptr;
}

void TZelvoFavoritesFrame::RefreshTree()
{
    // Held through the whole rebuild. Otherwise clearing and filling could open folders through
    // currentChanged or write check states back through itemChanged.
    fFilling = true;
    fTree->clear();
    TZelvoFavoritesSettings &settings = GlobalFavoritesSettings();
    // A failed lock leaves only the disabled placeholder, and this path must reset fFilling
    // itself. A successful one must be matched by UnlockRoots once the roots have been copied.
    if (!settings.TryLockRoots()) {
        auto *node = new TZelvoFavoritesNode;
        node->setText(0, kReading);
        node->setDisabled(true);
        fTree->addTopLevelItem(node);
        // Beside the text, where the icon would be.
        fIndicator->move(ScaleForDpi(3), ScaleForDpi(1));
        fIndicator->show();
        fIndicator->SetActive(true);
        fFilling = false;
        return;
    }
    fIndicator->SetActive(false);
    fIndicator->hide();
    for (int i = 0; i < FavoritesRootCount; ++i) {
        auto *node = new TZelvoFavoritesNode;
        node->IsRootItem = true;
        node->Index = i;
        // Added before it is filled, because expanding or hiding an item has no effect until it
        // belongs to a tree.
        fTree->addTopLevelItem(node);
        fillRoot(node, settings.RootFolder(i));
    }
    settings.UnlockRoots();
    // Needs no lock, as it works on the copied nodes. It hides the roots and tools that are
    // switched off.
    ConfigChanged();
    fFilling = false;
}

void TZelvoFavoritesFrame::fillRoot(TZelvoFavoritesNode *node,
                                    const TZelvoFavoritesRootFolder *root)
{
    const TRootLook &look = kRootLooks[node->Index];
    node->Title = QString::fromLatin1(look.title);
    node->ImageName = QString::fromLatin1(look.image);
    node->NoCompare = node->Index == frSystem;
    // A missing root still gets a node, but a hidden one without a file. ConfigChanged keeps it
    // hidden because ZelvoFile is null.
    if (!root || !root->Item) {
        node->Title = QString::fromLatin1(kRootLooks[frBookmarks].title);
        node->ImageName = QString::fromLatin1(kRootLooks[frBookmarks].image);
        node->setText(0, node->Title);
        node->setHidden(true);
        return;
    }
    // The node owns a copy, so the tree does not depend on the settings' item once the lock is
    // released.
    node->ZelvoFile = root->Item->Clone();
    node->setText(0, node->Title.isEmpty() ? node->ZelvoFile->GetDisplayName() : node->Title);
    showIcon(node);
    if (fIsConfigTree)
        node->setCheckState(
            0, GlobalFavoritesSettings().RootVisible(node->Index) ? Qt::Checked : Qt::Unchecked);
    // Only the system folders carry check boxes of their own.
    if (!fIsConfigTree || node->Index == frSystem)
        fillChildren(node, root);
    // A stored state is applied only when there are children to show. The configuration tree
    // starts with its roots collapsed.
    node->setExpanded(fRootExpanded[size_t(node->Index)] && node->childCount() > 0
                      && !fIsConfigTree);
}

void TZelvoFavoritesFrame::fillChildren(TZelvoFavoritesNode *node,
                                        const TZelvoFavoritesRootFolder *root)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const QString settingsFolder = settingsFolderOrEmpty();
    QList<TZelvoFavoritesNode *> children;
    for (size_t i = 0; i < root->Children.size(); ++i) {
        auto *child = new TZelvoFavoritesNode;
        child->ZelvoFile = root->Children[i]->Clone();
        if (node->Index == frSystem) {
            child->IsToolItem = true;
            // A child beyond the end of ToolIndexes gets -1: with three children and two indexes,
            // that is the third. Such a child has no check box and is never hidden by the
            // settings.
            child->Index = i < root->ToolIndexes.size() ? root->ToolIndexes[i] : -1;
            if (fIsConfigTree && child->Index >= 0)
                child->setCheckState(0,
                                     GlobalFavoritesSettings().ToolsVisible(child->Index)
                                         ? Qt::Checked
                                         : Qt::Unchecked);
        }
        // The test for an empty path matters: without it, an item that has no file system path
        // would match a failed lookup.
        if (!settingsFolder.isEmpty() && child->ZelvoFile->GetFileSystemPath() == settingsFolder) {
            child->Title = QStringLiteral("Zelvo data folder");
            child->ImageName = QStringLiteral("Zelvo");
        }
        child->setText(0,
                       child->Title.isEmpty() ? child->ZelvoFile->GetDisplayName() : child->Title);
        showIcon(child);
        children.append(child);
    }
    // Folders come first, then names ignoring case: the folders "beta" and "Alpha" and the file
    // "aa" end as Alpha, beta, aa. The system root keeps its given order.
    if (!node->NoCompare)
        std::stable_sort(children.begin(),
                         children.end(),
                         [](const TZelvoFavoritesNode *a, const TZelvoFavoritesNode *b) {
                             const bool folderA = a->ZelvoFile->IsFolder();
                             const bool folderB = b->ZelvoFile->IsFolder();
                             if (folderA != folderB)
                                 return folderA;
                             return a->text(0).compare(b->text(0), Qt::CaseInsensitive) < 0;
                         });
    // Added only after sorting, when the tree takes over ownership of the nodes.
    for (TZelvoFavoritesNode *child : std::as_const(children))
        node->addChild(child);
    QApplication::restoreOverrideCursor();
}

void TZelvoFavoritesFrame::showIcon(TZelvoFavoritesNode *node)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    const TImageList *small = icons ? icons->SmallImageList() : nullptr;
    if (!small)
        return;
    // A named image goes before the file's own icon. If no index is found, the node stays without
    // an icon.
    int index = -1;
    if (!node->ImageName.isEmpty())
        index = icons->GetImageListIndex(node->ImageName);
    else if (node->ZelvoFile)
        index = node->ZelvoFile->GetIconIndex(false, false);
    if (index >= 0)
        node->setIcon(0, small->Icon(index));
}

void TZelvoFavoritesFrame::ConfigChanged()
{
    if (fIsConfigTree)
        return;
    // The old value is put back at the end, not false, because RefreshTree calls this while it is
    // still filling.
    const bool filling = fFilling;
    fFilling = true;
    TZelvoFavoritesSettings &settings = GlobalFavoritesSettings();
    for (int i = 0; i < fTree->topLevelItemCount(); ++i) {
        TZelvoFavoritesNode *root = nodeOf(fTree->topLevelItem(i));
        if (!root->IsRootItem)
            continue;
        root->setHidden(!root->ZelvoFile || !settings.RootVisible(root->Index));
        for (int j = 0; j < root->childCount(); ++j) {
            TZelvoFavoritesNode *child = nodeOf(root->child(j));
            if (child->IsToolItem && child->Index >= 0)
                child->setHidden(!settings.ToolsVisible(child->Index));
        }
    }
    fFilling = filling;
}

// A missing value leaves that root's state as it is. While the placeholder is shown there are no
// roots to expand, but the states are kept and fillRoot applies them later.
void TZelvoFavoritesFrame::ReadExpandedState(TTreeFilerNode &node)
{
    for (int i = 0; i < FavoritesRootCount; ++i)
        fRootExpanded[size_t(i)]
            = node.ReadBool(QStringLiteral("RootExpanded"), fRootExpanded[size_t(i)], i);
    fFilling = true;
    for (int i = 0; i < FavoritesRootCount; ++i)
        if (TZelvoFavoritesNode *root = RootNode(i))
            root->setExpanded(fRootExpanded[size_t(i)] && root->childCount() > 0 && !fIsConfigTree);
    // Up to here the flag kept the restored states from being reported through ExpandedChanged.
    fFilling = false;
}

void TZelvoFavoritesFrame::WriteExpandedState(TTreeFilerNode &node) const
{
    for (int i = 0; i < FavoritesRootCount; ++i)
        node.WriteBool(QStringLiteral("RootExpanded"), fRootExpanded[size_t(i)], {}, i);
}

// The right edge of the widest text shown. With an indentation of 20, an icon of 16 plus 4 and a
// text of 100, a root reaches 140 and a child 160.
int TZelvoFavoritesFrame::WidestTextRight() const
{
    int widest = 0;
    const QFontMetrics metrics(fTree->font());
    const int icon = fTree->iconSize().width() + ScaleForDpi(4);
    for (QTreeWidgetItemIterator it(fTree); *it; ++it) {
        QTreeWidgetItem *item = *it;
        if (item->isHidden() || (item->parent() && !item->parent()->isExpanded()))
            continue;
        const int depth = item->parent() ? 2 : 1;
        widest = std::max(
            widest, depth * fTree->indentation() + icon + metrics.horizontalAdvance(item->text(0)));
    }
    return widest;
}

void TZelvoFavoritesFrame::currentChanged(QTreeWidgetItem *current)
{
    // Moving with the arrow keys also changes the current item and so opens folders. Without a
    // tool, as in the popup, nothing is opened.
    if (fFilling || !current || !fTool)
        return;
    if (TZelvoFavoritesNode *node = nodeOf(current); node->ZelvoFile)
        fTool->OpenItem(node->ZelvoFile.get());
}

void TZelvoFavoritesFrame::itemChanged(QTreeWidgetItem *item)
{
    if (fFilling || !fIsConfigTree)
        return;
    TZelvoFavoritesNode *node = nodeOf(item);
    // itemChanged is emitted for other changes of an item too, so the check state is compared with
    // the settings and only a real difference is stored.
    const bool checked = node->checkState(0) == Qt::Checked;
    TZelvoFavoritesSettings &settings = GlobalFavoritesSettings();
    bool changed = false;
    if (node->IsRootItem && settings.RootVisible(node->Index) != checked) {
        settings.SetRootVisible(node->Index, checked);
        changed = true;
    } else if (node->IsToolItem && node->Index >= 0
               && settings.ToolsVisible(node->Index) != checked) {
        settings.SetToolsVisible(node->Index, checked);
        changed = true;
    }
    if (!changed)
        return;
    // Sent after the new value is stored, so that whoever is told reads the new state.
    settings.NotifyConfigChanged();
    Q_EMIT CheckedChanged();
}

void TZelvoFavoritesFrame::chosen(QTreeWidgetItem *item)
{
    TZelvoFavoritesNode *node = nodeOf(item);
    if (node->ZelvoFile && OnItemChosen)
        OnItemChosen(node->ZelvoFile.get());
}

void TZelvoFavoritesFrame::dropOnNode(TZelvoFavoritesNode *node, const QMimeData *data, bool move)
{
    // Data that yields no files ends the drop here. The smart pointer keeps the files alive until
    // DropFiles returns.
    TZelvoFolderPtr files(FilesFromDataObject(data));
    if (!files)
        return;
    IZelvoFileContainer *view = ReportView ? ReportView() : nullptr;
    node->ZelvoFile->DropFiles(files.get(), move ? cdeMove : cdeCopy, view);
}

// ---- TZelvoFavoritesTool

TZelvoFavoritesTool::TZelvoFavoritesTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    fFrame = new TZelvoFavoritesFrame;
    fFrame->SetTool(this);
    // Asked at each drop, so it gives the list view of that moment. A view that is not a file
    // container becomes null.
    fFrame->ReportView = [this] {
        return dynamic_cast<IZelvoFileContainer *>(ListView());
    };
    connect(fFrame->Chrome()->CloseButton(), &TAeroButton::OnClick, this, [this] {
        CloseFrame(false);
    });
    SetFrame(fFrame);
}

TZelvoFavoritesTool::~TZelvoFavoritesTool() = default;

QWidget *TZelvoFavoritesTool::GetFrame() const
{
    return fFrame.data();
}

void TZelvoFavoritesTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame)
        fFrame->Chrome()->SetChromeColor(value);
}

bool TZelvoFavoritesTool::WriteToFiler(TTreeFilerNode &filer)
{
    if (!fFrame)
        return false;
    fFrame->WriteExpandedState(filer);
    filer.WriteInteger(QStringLiteral("Width"), fFrame->width());
    return true;
}

bool TZelvoFavoritesTool::ReadFromFiler(TTreeFilerNode &filer)
{
    if (!fFrame)
        return false;
    fFrame->ReadExpandedState(filer);
    // Only the width is restored, with the present one as default; the height stays.
    fFrame->resize(filer.ReadInteger(QStringLiteral("Width"), fFrame->width()), fFrame->height());
    return true;
}

bool TZelvoFavoritesTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    return true;
}

void TZelvoFavoritesTool::OpenItem(const TZelvoFile *item)
{
    if (fUpdating || !item)
        return;
    TZelvoPanel *panel = Panel();
    if (!panel)
        return;
    // Stops a nested call while the panel is changing folder. The copy keeps the item valid even
    // if the tree is rebuilt meanwhile, which would delete the node that owns the original.
    fUpdating = true;
    const std::unique_ptr<TZelvoFile> copy = item->Clone();
    panel->SetFolderItem(copy.get());
    fUpdating = false;
}

// ---- TZelvoFavoritesPopup

TZelvoFavoritesPopup::TZelvoFavoritesPopup(QWidget *owner)
    : TZelvoDropDownWindow(owner)
{
    setObjectName(QStringLiteral("ZelvoFavoritesPopup"));
    // The hidden frame must stay alive: it fills the tree, handles its signals and registers with
    // the settings.
    fFrame = new TZelvoFavoritesFrame(this);
    fFrame->hide();
    // Only the tree rolls down; the header and splitter stay with the hidden frame.
    QTreeWidget *tree = fFrame->Tree();
    tree->setParent(this);
    tree->setFrameShape(QFrame::NoFrame);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(tree);
    tree->installEventFilter(this);
    // Works on a copy, so the item stays valid if the tree's nodes are replaced during the call.
    // The keyboard then goes back to the panel's list.
    fFrame->OnItemChosen = [this](TZelvoFile *item) {
        const std::unique_ptr<TZelvoFile> copy = item->Clone();
        ItemSelected(copy.get());
        focusPanelList();
    };
    connect(fFrame, &TZelvoFavoritesFrame::ExpandedChanged, this, [this] { UpdateWindowSize(); });
}

TZelvoFavoritesPopup::~TZelvoFavoritesPopup() = default;

// A widest text of 120 gives the minimum width of 180, one of 200 gives 230. With 500 of nodes at
// top 600 on a screen of 1080, the bottom would pass 1030, so the height becomes 430.
QSize TZelvoFavoritesPopup::ComputeSize(int widestTextRight,
                                        int nodesHeight,
                                        int top,
                                        int screenHeight)
{
    const int width = widestTextRight < 150 ? 180 : widestTextRight + 30;
    int height = nodesHeight;
    if (top + height > screenHeight - 50)
        height = screenHeight - top - 50;
    return QSize(width, height);
}

void TZelvoFavoritesPopup::UpdateWindowSize()
{
    QTreeWidget *tree = fFrame->Tree();
    // The height used while the placeholder is shown, and the least height for a filled tree.
    int nodesHeight = 30;
    if (!fFrame->Indicator()->Active()) {
        nodesHeight = 0;
        for (QTreeWidgetItemIterator it(tree); *it; ++it) {
            QTreeWidgetItem *item = *it;
            // Hidden nodes and children of collapsed roots take no room. A row without a rectangle
            // of its own is counted with the first row's height hint.
            if (!item->isHidden() && (!item->parent() || item->parent()->isExpanded()))
                nodesHeight += tree->visualItemRect(item).height() > 0
                                   ? tree->visualItemRect(item).height()
                                   : tree->sizeHintForRow(0);
        }
        nodesHeight = std::max(nodesHeight, 30);
    }
    QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
    // QRect::bottom is the last row inside the rectangle, so a screen of 1080 starting at 0 gives
    // 1079 and needs the 1 added.
    const int screenHeight = screen ? screen->geometry().bottom() + 1 : 10000;
    const int top = isVisible() ? y() : 0;
    const QSize size = ComputeSize(fFrame->WidestTextRight(), nodesHeight, top, screenHeight);
    // Kept even while the popup is hidden; only a visible window is resized at once.
    fLastExtents = QPoint(size.width(), size.height());
    if (isVisible())
        resize(size);
}

void TZelvoFavoritesPopup::SetControlFocus()
{
    TZelvoDropDownWindow::SetControlFocus();
    fFrame->Tree()->setFocus(Qt::PopupFocusReason);
    // The first root shown: the bookmarks' root hides when there are none.
    QTreeWidget *tree = fFrame->Tree();
    // Stops as soon as there is a current item, so an earlier choice is kept. Setting it opens no
    // folder, because this frame has no tool.
    for (int i = 0; !tree->currentItem() && i < tree->topLevelItemCount(); ++i)
        if (!tree->topLevelItem(i)->isHidden())
            tree->setCurrentItem(tree->topLevelItem(i));
}

bool TZelvoFavoritesPopup::eventFilter(QObject *watched, QEvent *event)
{
    // Esc is consumed here, after the popup has closed and the list has the keyboard again.
    if (watched == fFrame->Tree() && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
        RollUp();
        focusPanelList();
        return true;
    }
    return TZelvoDropDownWindow::eventFilter(watched, event);
}

void TZelvoFavoritesPopup::focusPanelList()
{
    // The bar gives the keyboard back to the list of its panel.
    for (QWidget *widget = OwnerControl(); widget; widget = widget->parentWidget())
        if (auto *panel = qobject_cast<TZelvoPanel *>(widget)) {
            // The popup was the active window: the main window takes the keyboard back first.
            panel->window()->activateWindow();
            panel->ListView()->setFocus(Qt::OtherFocusReason);
            return;
        }
}

// ---- module

void RegisterFavorites()
{
    // The bar gets a function that creates the popup, so it need not know this class.
    SetFavoritesPopupClass([](TZelvoCustomBrowse *bar) -> TZelvoDropDownWindow * {
        return new TZelvoFavoritesPopup(bar);
    });
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoFavoritesTool>());
    TZelvoFolders &folders = GlobalFolders();
    folders.AddFile(ZelvoFileClass<TZelvoFavouritesFolderRootItem>());
    folders.Add(ZelvoFolderClass<TZelvoFavouritesFolder>());
}

void UnregisterFavorites()
{
    // Takes everything back in the reverse order of RegisterFavorites. The settings go last, and
    // frames still alive then skip RemoveFrame.
    TZelvoFolders &folders = GlobalFolders();
    folders.Remove(ZelvoFolderClass<TZelvoFavouritesFolder>());
    folders.RemoveFile(ZelvoFileClass<TZelvoFavouritesFolderRootItem>());
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoFavoritesTool>());
    SetFavoritesPopupClass({});
    FreeGlobalFavoritesSettings();
}
