/*
 * Shows the folder tree beside a panel and keeps the two in step. A folder change in the panel
 * runs through FollowFolder to SelectFolder, which reveals and selects the node; a node chosen in
 * the tree runs through currentChanged to OpenItem, which sets the panel's folder. Both directions
 * hold fUpdating while they work, so neither sets off the other. Change notices reach the model
 * through UpdateItem, while the view holds the visible rows in place. Column fitting and row
 * corrections are queued to the event loop, so they run after the model has finished changing.
 */
#include "mainwindow/tools/tzelvotreetool.h"

#include "controls/taerobutton.h"
#include "controls/taeropanel.h"
#include "filesystem/tzelvocontainers.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvoshellitem.h"
#include "filesystem/zelvochangenotify.h"
#include "filesystem/zelvoshellfiles.h"
#include "foundation/dpiscaling.h"
#include "foundation/languages.h"
#include "foundation/ttreefilernode.h"
#include "mainwindow/tools/tzelvotreemodel.h"
#include "mainwindow/virtual/tzelvofoldericons.h"
#include "panel/tzelvopanel.h"
#include "panel/tzelvopanels.h"
#include "panel/zelvoopenwithmenu.h"
#include "tools/ttoolframechrome.h"

#include <QApplication>
#include <QClipboard>
#include <QDragMoveEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QMenu>
#include <QMimeData>
#include <QScrollBar>

#include <algorithm>
#include <utility>

namespace {

// The list's texts for its item menu, shared here.
constexpr int kTextOpen = 42530;
constexpr int kTextPaste = 42534;

} // namespace

// The tree: drops onto nodes and the node menu.
class TZelvoTreeView : public QTreeView
{
public:
    explicit TZelvoTreeView(TZelvoTreeFrame *frame)
        : QTreeView(frame)
        , fFrame(frame)
    {}

    // The scroll ranges follow a new column width at once, not at the view's next turn.
    void UpdateScrollRanges() { updateGeometries(); }

    // Every scroll to a node, also the view's own when it is shown, keeps the node's name in sight.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override
    {
        // A scroll asked for wins over keeping the rows in place.
        fAnchors.clear();
        QTreeView::scrollTo(index, hint);
        if (index.isValid())
            fFrame->showWholeName(index);
    }

    // Folders that come and go above what is in sight (another program working in /tmp, say)
    // leave the rows in sight where they are, so a click never lands on a row that moved.
    void HoldRowsInPlace()
    {
        // Anchors already taken mean a correction is queued. Further changes before it runs keep
        // the first positions, which are the ones the user last saw.
        if (!fAnchors.isEmpty() || !isVisible())
            return;
        const QModelIndex top = indexAt(QPoint(0, 0));
        const QModelIndex current = currentIndex();
        // The top row is the first choice. If that row is itself removed, its persistent index
        // turns invalid and putRowsBack falls back to the current row.
        for (const QModelIndex &index : {top, current}) {
            const QRect rect = visualRect(index);
            if (index.isValid() && rect.isValid() && viewport()->rect().intersects(rect))
                fAnchors.append({QPersistentModelIndex(index), rect.top()});
        }
        if (fAnchors.isEmpty())
            return;
        // Queued because the rows are only about to change here; their new places are known once
        // the change, and others in the same turn, are through.
        QMetaObject::invokeMethod(
            this, [this] { putRowsBack(); }, Qt::QueuedConnection);
    }

protected:
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override
    {
        // Taken before the base class reacts, while the rows still have their old places.
        HoldRowsInPlace();
        QTreeView::rowsAboutToBeRemoved(parent, start, end);
    }

    // Accepts any drag, since Qt sends move events only after an accepted enter; dragMoveEvent
    // then decides by the row under the pointer.
    void dragEnterEvent(QDragEnterEvent *event) override { event->accept(); }
    void dragMoveEvent(QDragMoveEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid()) {
            event->ignore();
            return;
        }
        // Ctrl moves, anything else copies. dropEvent works it out the same way, so the cursor
        // shown during the drag matches what the drop does.
        const bool move = event->modifiers() & Qt::ControlModifier;
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        event->accept();
    }
    void dropEvent(QDropEvent *event) override
    {
        const QModelIndex index = indexAt(event->position().toPoint());
        if (!index.isValid()) {
            event->ignore();
            return;
        }
        const bool move = event->modifiers() & Qt::ControlModifier;
        event->setDropAction(move ? Qt::MoveAction : Qt::CopyAction);
        // Not acceptProposedAction, which would put the proposed action back in place of the one
        // just set.
        event->accept();
        fFrame->dropOn(index, event->mimeData(), move);
    }
    void contextMenuEvent(QContextMenuEvent *event) override
    {
        const QModelIndex index = indexAt(event->pos());
        if (!index.isValid())
            return;
        // The menu is a child of the frame, so without this owner each right click would leave one
        // more menu behind until the frame goes.
        const std::unique_ptr<QMenu> menu(fFrame->CreateNodeMenu(index));
        if (menu)
            menu->exec(event->globalPos());
    }

    void resizeEvent(QResizeEvent *event) override
    {
        QTreeView::resizeEvent(event);
        // A frame laid out after the reveal keeps the revealed name in sight.
        if (fFrame->fRevealed.isValid() && fFrame->fRevealed == currentIndex())
            fFrame->showWholeName(fFrame->fRevealed);
        // The viewport's width is the lower bound of the column's width, so a resize can call for
        // a new fit.
        fFrame->queueFitColumn();
    }

private:
    struct Anchor
    {
        QPersistentModelIndex index;
        int top;
    };

    void putRowsBack()
    {
        // Emptied first, so that changes arriving from here on can take fresh anchors. A call that
        // finds none, after scrollTo cleared them, does nothing.
        const QList<Anchor> anchors = std::exchange(fAnchors, {});
        // The view lays out lazily after row changes; without this visualRect could still answer
        // with the old places.
        executeDelayedItemsLayout();
        for (const Anchor &anchor : anchors) {
            const QRect rect = visualRect(anchor.index);
            if (!anchor.index.isValid() || !rect.isValid())
                continue;
            // With rows 20 high, an anchor at 40 that now sits at 80 has moved by 40: the bar goes
            // on by 40 when it counts pixels, or by 40 / 20 = 2 when it counts rows. The first
            // anchor still valid decides alone, also when it has not moved.
            const int moved = rect.top() - anchor.top;
            if (moved == 0)
                return;
            QScrollBar *bar = verticalScrollBar();
            if (verticalScrollMode() == ScrollPerPixel)
                bar->setValue(bar->value() + moved);
            else
                bar->setValue(bar->value() + moved / std::max(1, rowHeight(anchor.index)));
            return;
        }
    }

    TZelvoTreeFrame *fFrame;
    QList<Anchor> fAnchors;
};

// ---- TZelvoTreeFrame

TZelvoTreeFrame::TZelvoTreeFrame(TZelvoTreeTool *tool, QWidget *parent)
    : QWidget(parent)
    , fTool(tool)
{
    setObjectName(QStringLiteral("ZelvoTreeFrame"));
    resize(ScaleForDpi(220), ScaleForDpi(300));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    fChrome = new TToolFrameChrome(alRight, QStringLiteral("Tree"), 3, this);
    layout->addWidget(fChrome);

    fTree = new TZelvoTreeView(this);
    fTree->setObjectName(QStringLiteral("Tree"));
    fTree->setHeaderHidden(true);
    fTree->setFrameShape(QFrame::NoFrame);
    fTree->setUniformRowHeights(true);
    fTree->setAnimated(true);
    fTree->setAcceptDrops(true);
    fTree->setDragDropMode(QAbstractItemView::DropOnly);
    fTree->setDropIndicatorShown(true);
    fTree->setContextMenuPolicy(Qt::DefaultContextMenu);
    // Following the panel never takes the keyboard from the list; a click does.
    fTree->setFocusPolicy(Qt::ClickFocus);
    fChrome->BodyLayout()->addWidget(fTree);

    fModel = new TZelvoTreeModel(CreateDesktopItem(), this);
    // Both callbacks are set before the root is expanded below, or its listing would go unwatched.
    // The model reports a node once when listed and once when dropped, so watches and unwatches
    // pair up.
    fModel->OnListed = [](const TZelvoFile *item) {
        if (GlobalChangeNotifyAssigned())
            GlobalChangeNotify().WatchFolder(*item);
    };
    fModel->OnForgotten = [](const TZelvoFile *item) {
        if (GlobalChangeNotifyAssigned())
            GlobalChangeNotify().UnwatchFolder(*item);
    };
    fTree->setModel(fModel);
    // Qt's item views have an overridable handler for rows about to be removed but none for rows
    // about to be inserted, so this half is connected by signal.
    connect(fModel, &QAbstractItemModel::rowsAboutToBeInserted, fTree, [this] {
        static_cast<TZelvoTreeView *>(fTree)->HoldRowsInPlace();
    });
    // The column is as wide as its widest shown name, so a deep node scrolls into sight instead of
    // being cut off by its indentation.
    fTree->header()->setStretchLastSection(false);
    connect(fTree, &QTreeView::expanded, this, &TZelvoTreeFrame::queueFitColumn);
    connect(fTree, &QTreeView::collapsed, this, &TZelvoTreeFrame::queueFitColumn);
    connect(fModel, &QAbstractItemModel::rowsInserted, this, &TZelvoTreeFrame::queueFitColumn);
    connect(fModel, &QAbstractItemModel::rowsRemoved, this, &TZelvoTreeFrame::queueFitColumn);
    connect(fModel, &QAbstractItemModel::dataChanged, this, &TZelvoTreeFrame::queueFitColumn);
    // Scrolling brings other names into sight, and the column is measured from the rows in sight.
    connect(fTree->verticalScrollBar(),
            &QScrollBar::valueChanged,
            this,
            &TZelvoTreeFrame::queueFitColumn);
    fTree->expand(fModel->index(0, 0));

    // Connected after setModel, because setModel gives the view a new selection model.
    connect(fTree->selectionModel(),
            &QItemSelectionModel::currentChanged,
            this,
            [this](const QModelIndex &current) { currentChanged(current); });
    if (fTool && fTool->ListView()) {
        fTree->setFont(fTool->ListView()->font());
        fTree->setPalette(fTool->ListView()->palette());
    }
    GlobalContainers()->RegisterContainer(this);
}

TZelvoTreeFrame::~TZelvoTreeFrame()
{
    // First of all, so that the registry no longer holds a frame that is being taken apart.
    if (GlobalContainersAssigned())
        GlobalContainers()->UnRegisterContainer(this);
    // The model's watches end before the hub might.
    delete fModel;
    fModel = nullptr;
}

QObject *TZelvoTreeFrame::GetParentControl()
{
    return fTool ? static_cast<QObject *>(fTool->Panel()) : nullptr;
}

// Makes the folder's node if needed, opens its ancestors but not the node itself, and selects it.
// When Reveal finds nothing, the selection stays as it was. The selection change reaches
// currentChanged, so a caller that must not change the panel's folder has to hold the tool's
// fUpdating, as FollowFolder does.
bool TZelvoTreeFrame::SelectFolder(const TZelvoFile *folder)
{
    const QModelIndex index = fModel->Reveal(folder);
    if (!index.isValid())
        return false;
    for (QModelIndex up = index.parent(); up.isValid(); up = up.parent())
        fTree->expand(up);
    fTree->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    // Remembered for the queued call below and for resizeEvent. Both compare it with the current
    // index, so it has no effect once the user has gone to another node.
    fRevealed = index;
    fTree->scrollTo(index, QAbstractItemView::EnsureVisible);
    // A frame laid out before the reveal gets no resize to bring the whole name into sight; the
    // column is fitted to the expanded rows first.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (fRevealed.isValid() && fRevealed == fTree->currentIndex())
                showWholeName(fRevealed);
        },
        Qt::QueuedConnection);
    return true;
}

// Many signals in one turn, such as a row insert and an expand, end in a single fit.
void TZelvoTreeFrame::queueFitColumn()
{
    if (fFitQueued)
        return;
    fFitQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before the fit, so a signal raised by the fit can queue another one. This
            // settles, as fitColumn changes nothing once the width is right.
            fFitQueued = false;
            fitColumn();
        },
        Qt::QueuedConnection);
}

// The wider of viewport and widest name: a viewport of 220 with names up to 300 gives 300 and room
// to scroll, with names up to 150 it gives 220. The cast is needed because QTreeView declares
// sizeHintForColumn protected while its base class has it public; the call still reaches the
// tree's own version.
void TZelvoTreeFrame::fitColumn()
{
    // The view measures the rows in sight and a bounded number more, so this stays cheap on a
    // node with thousands of folders.
    const int width = std::max(fTree->viewport()->width(),
                               static_cast<QAbstractItemView *>(fTree)->sizeHintForColumn(0));
    if (fTree->columnWidth(0) != width) {
        fTree->setColumnWidth(0, width);
        // showWholeName sets the scroll bar right after this, and a value beyond the old range
        // would be cut to the old maximum.
        static_cast<TZelvoTreeView *>(fTree)->UpdateScrollRanges();
    }
}

void TZelvoTreeFrame::showWholeName(const QModelIndex &index)
{
    fitColumn();
    QScrollBar *bar = fTree->horizontalScrollBar();
    const QRect row = fTree->visualRect(index);
    if (!row.isValid())
        return;
    // visualRect is relative to the viewport, so the scroll position is added to get a place in
    // the whole column. A row at 60 with the bar at 40 starts at 100.
    const int left = row.left() + bar->value();
    const int right = left + fTree->sizeHintForIndex(index).width();
    const int view = fTree->viewport()->width();
    // The view moves only as far as needed: the whole name when it fits, else its start, one
    // level of indentation before it in sight.
    int value = bar->value();
    // With left 100, a name 180 wide, a view of 200 and the bar at 40, right is 280 and the bar
    // goes to 80. A name 250 wide would need 150 and hide its start, so with an indentation of 20
    // the next step sets 100 - 20 = 80.
    if (right - value > view)
        value = right - view;
    if (left < value)
        value = std::max(0, left - fTree->indentation());
    bar->setValue(value);
}

void TZelvoTreeFrame::currentChanged(const QModelIndex &current)
{
    // While the tool follows the panel, the selection moves without the user choosing anything, so
    // nothing is opened.
    if (!fTool || fTool->Updating())
        return;
    if (const TZelvoFile *item = fModel->Item(current))
        fTool->OpenItem(item);
}

void TZelvoTreeFrame::UpdateItem(TZelvoFile *item,
                                 TZelvoUpdateType updateType,
                                 TZelvoHighLight,
                                 qint32)
{
    if (!item)
        return;
    switch (updateType) {
    case utAdded: {
        if (!item->IsBrowsable(true))
            return;
        const std::unique_ptr<TZelvoFile> parent = item->GetParent();
        if (!parent)
            return;
        // An unlisted parent needs nothing, as it finds the new folder when first opened. A folder
        // that already has a node is skipped too, so a repeated notice costs no new listing.
        // Relist puts the newcomer in its sorted place.
        const QModelIndex node = fModel->FindNode(parent->ZelvoPath());
        if (node.isValid() && fModel->Listed(node)
            && !fModel->FindNode(item->ZelvoPath()).isValid())
            fModel->Relist(node);
        return;
    }
    case utDeleted: {
        // The node goes at once: choosing a folder that is gone would only fail.
        const QModelIndex node = fModel->FindNode(item->ZelvoPath());
        if (node.isValid())
            fModel->RemoveNode(node);
        return;
    }
    case utChanged: {
        const QModelIndex node = fModel->FindNode(item->ZelvoPath());
        // Item gives null for an invalid index, so a change to something the tree has no node for
        // ends here. dataChanged repaints the row and also queues a column fit, as the name's
        // width may differ.
        if (TZelvoFile *own = fModel->Item(node)) {
            own->Update();
            Q_EMIT fModel->dataChanged(node, node);
        }
        return;
    }
    case utRefresh: {
        const QModelIndex node = fModel->FindNode(item->ZelvoPath());
        if (node.isValid()) {
            // Relist does nothing on a node not listed yet; for that one the expand below makes
            // the view fetch its folders.
            fModel->Relist(node);
            fTree->expand(node);
        }
        return;
    }
    default:
        return;
    }
}

QMenu *TZelvoTreeFrame::CreateNodeMenu(const QModelIndex &index)
{
    const TZelvoFile *item = fModel->Item(index);
    if (!item)
        return nullptr;
    auto *menu = new QMenu(this);
    // The actions share a clone instead of pointing at the node's item, because a change notice
    // handled while the menu is open can remove the node and its item with it.
    const std::shared_ptr<TZelvoFile> file(item->Clone());
    QAction *open = menu->addAction(GetLangText(kTextOpen));
    open->setObjectName(QStringLiteral("Open"));
    connect(open, &QAction::triggered, this, [this, file] {
        if (fTool)
            fTool->OpenItem(file.get());
    });
    AddOpenWithMenu(menu, *file);
    menu->addSeparator();
    QAction *paste = menu->addAction(GetLangText(kTextPaste));
    paste->setObjectName(QStringLiteral("Paste"));
    paste->setEnabled(DataObjectHasFiles(QGuiApplication::clipboard()->mimeData()));
    connect(paste, &QAction::triggered, this, [this, file] {
        // Read again when triggered: the clipboard may have changed since the action was enabled,
        // so files can still turn out null.
        const QMimeData *data = QGuiApplication::clipboard()->mimeData();
        TZelvoFolderPtr files(FilesFromDataObject(data));
        if (!files)
            return;
        auto *view = fTool ? dynamic_cast<IZelvoFileContainer *>(fTool->ListView()) : nullptr;
        file->Paste(files.get(), DataObjectIsCut(data), view);
    });
    // The folder icon menu is offered only for real folders in the file system, not for drives or
    // virtual places.
    if (file->IsFileSystem() && file->IsFolder() && !file->IsDrive()) {
        menu->addSeparator();
        auto *icons = new TZelvoFolderColorPopup(menu);
        icons->SetFolder(file.get());
        icons->Populate();
        icons->menuAction()->setObjectName(QStringLiteral("FolderIcon"));
        menu->addMenu(icons);
    }
    return menu;
}

void TZelvoTreeFrame::dropOn(const QModelIndex &index, const QMimeData *data, bool move)
{
    TZelvoFile *item = fModel->Item(index);
    TZelvoFolderPtr files(FilesFromDataObject(data));
    // An invalid node, or data that yields no files, ends the drop with nothing done.
    if (!item || !files)
        return;
    auto *view = fTool ? dynamic_cast<IZelvoFileContainer *>(fTool->ListView()) : nullptr;
    item->DropFiles(files.get(), move ? cdeMove : cdeCopy, view);
}

// ---- TZelvoTreeTool

TZelvoTreeTool::TZelvoTreeTool(TZelvoToolHost *host)
    : TZelvoTool(host)
{
    fFrame = new TZelvoTreeFrame(this);
    connect(fFrame->Chrome()->CloseButton(), &TAeroButton::OnClick, this, [this] {
        CloseFrame(false);
    });
    SetFrame(fFrame);
}

TZelvoTreeTool::~TZelvoTreeTool() = default;

TZelvoToolOptions TZelvoTreeTool::GetZelvoToolOptions()
{
    TZelvoToolOptions options = TZelvoTool::GetZelvoToolOptions();
    options.include(wtoCanOpenAtStartup);
    return options;
}

QWidget *TZelvoTreeTool::GetFrame() const
{
    return fFrame.data();
}

void TZelvoTreeTool::FolderChanged(TZelvoFolder *folder)
{
    TZelvoTool::FolderChanged(folder);
    // Without a folder the tree stays where it is.
    if (folder)
        FollowFolder(folder->Folder());
}

void TZelvoTreeTool::SetColor(TColor value)
{
    TZelvoTool::SetColor(value);
    if (fFrame)
        fFrame->Chrome()->SetChromeColor(value);
}

bool TZelvoTreeTool::WriteToFiler(TTreeFilerNode &filer)
{
    if (!fFrame)
        return false;
    filer.WriteInteger(QStringLiteral("Width"), fFrame->width());
    return true;
}

bool TZelvoTreeTool::ReadFromFiler(TTreeFilerNode &filer)
{
    if (!fFrame)
        return false;
    // Only the width is stored. A missing entry falls back to the present width, and the height is
    // left alone.
    fFrame->resize(filer.ReadInteger(QStringLiteral("Width"), fFrame->width()), fFrame->height());
    return true;
}

bool TZelvoTreeTool::OpenFrame()
{
    TZelvoTool::OpenFrame();
    // Goes to the panel's folder at once, without waiting for its next folder change.
    if (TZelvoPanel *panel = Panel())
        FollowFolder(panel->FolderItem());
    return true;
}

// The caption is set even when SelectFolder finds no node, as for a folder inside an archive: the
// tree then keeps its old selection while the header names the panel's folder.
void TZelvoTreeTool::FollowFolder(const TZelvoFile *folderItem)
{
    if (fUpdating || !fFrame || !folderItem)
        return;
    fUpdating = true;
    fFrame->SelectFolder(folderItem);
    fFrame->Chrome()->Header()->SetCaption(folderItem->GetDisplayName());
    fUpdating = false;
}

void TZelvoTreeTool::OpenItem(const TZelvoFile *item)
{
    // Also stops a request that comes back while FollowFolder or an earlier OpenItem is still at
    // work.
    if (fUpdating || !item)
        return;
    TZelvoPanel *panel = Panel();
    if (!panel)
        return;
    fUpdating = true;
    // The item usually belongs to a tree node, and a node dropped while the panel changes folder
    // takes its item along; the clone lasts until the call is over.
    const std::unique_ptr<TZelvoFile> copy = item->Clone();
    panel->SetFolderItem(copy.get());
    fUpdating = false;
}

void RegisterTreeTool()
{
    TZelvoPanels::RegisterToolClass(ZelvoToolClass<TZelvoTreeTool>());
}

void UnregisterTreeTool()
{
    TZelvoPanels::UnregisterToolClass(ZelvoToolClass<TZelvoTreeTool>());
}
