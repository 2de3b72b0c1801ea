/*
 * Shows a folder tree whose rows are filled on first expansion. The expand handler starts a
 * directory listing on the thread pool; the names return to the main thread, replace the row's
 * placeholder and continue the walk towards the target folder, if one is set. Each folder row
 * keeps its path and listing state in item roles, which drive both the listing and the walk.
 * Choosing a row turns its path into an item, rolls the window up and hands the item to the path
 * bar.
 */
#include "panel/tpopupexplorerdropdownex.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "foundation/dpiscaling.h"
#include "foundation/tpathprobe.h"
#include "panel/tzelvobrowse.h"

#include <QCoreApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QStandardItemModel>
#include <QThreadPool>
#include <QTimer>
#include <QTreeView>

namespace {

constexpr int kPathRole = Qt::UserRole + 1;
constexpr int kListedRole = Qt::UserRole + 2; // 0 not asked, 1 asked, 2 listed

QStandardItem *treeRow(const QString &caption, const QString &path)
{
    auto *row = new QStandardItem(caption);
    row->setData(path, kPathRole);
    row->setData(0, kListedRole);
    row->setEditable(false);
    // A placeholder child gives the row its expand mark until the listing arrives.
    auto *placeholder = new QStandardItem(QStringLiteral("…"));
    placeholder->setEnabled(false);
    row->appendRow(placeholder);
    return row;
}

// The root already ends in a slash: "/" and "usr" give "/usr", while "/usr" and "lib" give
// "/usr/lib".
QString joinTreePath(const QString &folder, const QString &name)
{
    return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
}

} // namespace

TPopupExplorerDropDownEx::TPopupExplorerDropDownEx(TZelvoBrowse *browse)
    : TZelvoDropDownWindow(browse)
    , fBrowse(browse)
    , fTree(new QTreeView(this))
    , fModel(new QStandardItemModel(this))
{
    setObjectName(QStringLiteral("FolderTree"));
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->addWidget(fTree);
    fTree->setModel(fModel);
    fTree->setHeaderHidden(true);
    fTree->setIndentation(ScaleForDpi(12));
    fTree->setUniformRowHeights(true);
    fTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fModel->appendRow(treeRow(QDir::home().dirName(), QDir::homePath()));
    fModel->appendRow(treeRow(QStringLiteral("/"), QStringLiteral("/")));
    connect(fTree, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        listChildren(fModel->itemFromIndex(index));
    });
    connect(fTree, &QTreeView::activated, this, [this](const QModelIndex &index) {
        Choose(index.data(kPathRole).toString());
    });
    connect(fTree, &QTreeView::clicked, this, [this](const QModelIndex &index) {
        Choose(index.data(kPathRole).toString());
    });
}

TPopupExplorerDropDownEx::~TPopupExplorerDropDownEx() = default;

// The size from the last hide wins; before the first hide fUserSize is invalid and a default is
// computed. A row height of 19 gives 19 * 25 / 2 = 237 pixels, about half of MaxRows.
QPoint TPopupExplorerDropDownEx::GetExtents() const
{
    if (fUserSize.isValid())
        return QPoint(fUserSize.width(), fUserSize.height());
    const int row = std::max(16, fTree->fontMetrics().height() + ScaleForDpi(4));
    return QPoint(std::max(fBrowse ? fBrowse->width() : 300, 200), row * MaxRows / 2);
}

void TPopupExplorerDropDownEx::SetTarget(const TZelvoFile *item)
{
    fTargetPath = item && item->IsFileSystem() ? item->ZelvoPath() : QString();
    for (int i = 0; i < fModel->rowCount(); ++i)
        expandTowards(fModel->item(i));
}

// Goes one level down per listing. For the target "/usr/share", "/" is expanded, its listing calls
// back here with "/usr", and that row's listing finds the match and selects it.
void TPopupExplorerDropDownEx::expandTowards(QStandardItem *from)
{
    if (!from || fTargetPath.isEmpty())
        return;
    const QString path = from->data(kPathRole).toString();
    if (path == fTargetPath) {
        fTree->setCurrentIndex(from->index());
        fTree->scrollTo(from->index());
        return;
    }
    // The closing slash keeps "/usr" from matching a target such as "/usr2/lib".
    const QString prefix = path.endsWith(u'/') ? path : path + u'/';
    if (!fTargetPath.startsWith(prefix))
        return;
    // The home branch is the better way down for a folder inside it.
    if (path == QStringLiteral("/") && fTargetPath.startsWith(QDir::homePath() + u'/'))
        return;
    if (from->data(kListedRole).toInt() == 2) {
        for (int i = 0; i < from->rowCount(); ++i)
            expandTowards(from->child(i));
    } else {
        // Expanding an unlisted row triggers listChildren, which resumes the walk when the names
        // arrive.
        fTree->expand(from->index());
    }
}

void TPopupExplorerDropDownEx::listChildren(QStandardItem *parent)
{
    if (!parent || parent->data(kListedRole).toInt() != 0)
        return;
    // Set before the work starts, so collapsing and expanding again does not start a second
    // listing.
    parent->setData(1, kListedRole);
    const QString folder = parent->data(kPathRole).toString();
    // The row may be gone by the time the listing ends; a persistent index then turns invalid,
    // where an item pointer would dangle.
    const QPersistentModelIndex where(parent->index());
    QPointer<TPopupExplorerDropDownEx> self(this);
    auto answered = std::make_shared<std::atomic<bool>>(false);
    // A mount that does not answer in time greys the row's placeholder; a late answer still fills.
    QTimer::singleShot(TPathProbe::QuickWaitMs, this, [self, where, folder, answered] {
        if (!self || answered->load() || !where.isValid())
            return;
        if (QStandardItem *row = self->fModel->itemFromIndex(where))
            if (row->rowCount() == 1)
                row->child(0)->setForeground(QColor(Qt::gray));
        emit self->FolderListed(folder, true);
    });
    QThreadPool::globalInstance()->start([self, where, folder, answered] {
        const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot,
                                                         QDir::Name | QDir::IgnoreCase);
        // Set on the worker, ahead of the queued call, so the timer does not grey a row whose
        // names are already on their way.
        answered->store(true);
        // Posted to the application object because the window may be deleted meanwhile; self is
        // tested only on the main thread.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, where, folder, names] {
                if (!self || !where.isValid())
                    return;
                QStandardItem *row = self->fModel->itemFromIndex(where);
                if (!row)
                    return;
                // Takes the placeholder out too, so a folder without sub-folders loses its expand
                // mark.
                row->removeRows(0, row->rowCount());
                for (const QString &name : names)
                    row->appendRow(treeRow(name, joinTreePath(folder, name)));
                row->setData(2, kListedRole);
                emit self->FolderListed(folder, false);
                for (int i = 0; i < row->rowCount(); ++i)
                    self->expandTowards(row->child(i));
            },
            Qt::QueuedConnection);
    });
}

// The placeholder row has no path and is ignored here. The window rolls up even when no item could
// be made from the path.
void TPopupExplorerDropDownEx::Choose(const QString &path)
{
    if (path.isEmpty())
        return;
    fChosen = true;
    std::unique_ptr<TZelvoFile> item(TZelvoDiskFile::CreateFromZelvoPath(path, perExists));
    RollUp();
    if (fBrowse && item)
        fBrowse->TreeFolderChosen(std::move(item));
}

void TPopupExplorerDropDownEx::hideEvent(QHideEvent *event)
{
    TZelvoDropDownWindow::hideEvent(event);
    fUserSize = size();
    // With no target left, a listing that arrives after the window is hidden still fills its row
    // but no longer moves the selection.
    fTargetPath.clear();
    fChosen = false;
    if (fBrowse)
        fBrowse->TreeRolledUp();
}
