/*
 * Serves the folder tree to a Qt view from nodes that read their folders only when asked. An index
 * carries its Node as internal pointer, and the node knows its parent and row, so indexes are
 * rebuilt without a search. fetchMore and Reveal go through list, which reads a node once; Relist
 * reads it again and merges the result, and RemoveNode drops a subtree. Nodes below the root enter
 * fByPath through makeNode, and forget must take a node out before it is destroyed.
 */
#include "mainwindow/tools/tzelvotreemodel.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "filesystem/filemodelhelpers.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolder.h"
#include "filesystem/tzelvofolders.h"

#include <QApplication>
#include <QDebug>
#include <QSet>

#include <algorithm>

struct TZelvoTreeModel::Node
{
    std::unique_ptr<TZelvoFile> item;
    Node *parent = nullptr;
    // Held by pointer so that a node keeps its address when the vector grows or shifts; model
    // indexes and fByPath point straight at it.
    std::vector<std::unique_ptr<Node>> children;
    QString path; // the item's unified path
    bool browsable = false;
    // Set once a listing was tried, also when it failed or came back empty, so the view does not
    // ask for the same folder over and over.
    bool listed = false;
    // Position in parent->children. Whoever inserts or erases must renumber the siblings behind,
    // or indexOf makes indexes for the wrong row.
    int row = 0;
};

TZelvoTreeModel::TZelvoTreeModel(std::unique_ptr<TZelvoFile> root, QObject *parent)
    : QAbstractItemModel(parent)
    , fRoot(std::make_unique<Node>())
{
    fRoot->item = std::move(root);
    fRoot->path = fRoot->item->ZelvoPath();
    fRoot->browsable = true;
    fByPath.insert(fRoot->path, fRoot.get());
}

TZelvoTreeModel::~TZelvoTreeModel()
{
    // The watches of the listed nodes end with the model.
    if (OnForgotten)
        forget(fRoot.get());
}

TZelvoTreeModel::Node *TZelvoTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : nullptr;
}

QModelIndex TZelvoTreeModel::indexOf(const Node *node) const
{
    if (!node)
        return {};
    return createIndex(node->row, 0, const_cast<Node *>(node));
}

QModelIndex TZelvoTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    // An invalid parent stands for the level above the root item, which has exactly one row.
    if (!parent.isValid())
        return row == 0 ? indexOf(fRoot.get()) : QModelIndex();
    const Node *node = nodeOf(parent);
    if (size_t(row) >= node->children.size())
        return {};
    return indexOf(node->children[size_t(row)].get());
}

QModelIndex TZelvoTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return node ? indexOf(node->parent) : QModelIndex();
}

int TZelvoTreeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return 1;
    if (parent.column() != 0)
        return 0;
    return int(nodeOf(parent)->children.size());
}

int TZelvoTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TZelvoTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return node->item->GetDisplayName();
    case Qt::DecorationRole: {
        TZelvoIconLibrary *icons = GlobalIconLibrary();
        const TImageList *small = icons ? icons->SmallImageList() : nullptr;
        const int icon = node->item->GetIconIndex(false, false);
        return small && icon >= 0 ? QVariant(small->Icon(icon)) : QVariant();
    }
    case Qt::AccessibleTextRole:
        return node->item->GetDisplayName();
    default:
        return {};
    }
}

// Before the listing this is only a guess from browsable, which gives an unread folder its expand
// mark without touching the disk. Afterwards the real children decide, so an empty folder loses
// the mark.
bool TZelvoTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (!node)
        return true;
    return node->listed ? !node->children.empty() : node->browsable;
}

bool TZelvoTreeModel::canFetchMore(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return node && !node->listed && node->browsable;
}

void TZelvoTreeModel::fetchMore(const QModelIndex &parent)
{
    if (Node *node = nodeOf(parent))
        list(node);
}

TZelvoFile *TZelvoTreeModel::Item(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node ? node->item.get() : nullptr;
}

bool TZelvoTreeModel::Listed(const QModelIndex &index) const
{
    const Node *node = nodeOf(index);
    return node && node->listed;
}

QModelIndex TZelvoTreeModel::FindNode(const QString &zelvoPath) const
{
    return indexOf(fByPath.value(zelvoPath));
}

std::vector<std::unique_ptr<TZelvoFile>> TZelvoTreeModel::listFolders(const Node *node) const
{
    std::vector<std::unique_ptr<TZelvoFile>> result;
    const TZelvoFile *item = node->item.get();
    // A dead mount answers nothing within the bound: no children, and the window goes on.
    // The desktop lists its places even when its own folder is missing.
    if (item->IsFileSystem() && !item->IsDesktop()
        && ProbePathQuick(item->GetFileSystemPath(), eftFolder) != perExists)
        return result;
    std::vector<std::unique_ptr<TZelvoFile>> items;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The clone leaves its unique_ptr because the created folder takes it over; only when no
    // folder comes back is it still ours to delete.
    TZelvoFile *copy = item->Clone().release();
    TZelvoFolderPtr folder(GlobalFolders().CreateFolder(copy, true, false));
    if (!folder)
        delete copy;
    else {
        // A failed listing is logged and leaves items empty, so callers see a folder without
        // children. Catching the error here also lets the override cursor below be restored, which
        // Qt needs once for each time it was set.
        try {
            folder->OpenFolder({eoFoldersOnly, eoSilent});
            items = folder->TakeFiles();
        } catch (const std::exception &error) {
            qWarning() << "tree: listing" << node->path << "failed:" << error.what();
        }
    }
    QApplication::restoreOverrideCursor();
    struct Key
    {
        bool folder;
        QString name;
        std::unique_ptr<TZelvoFile> item;
    };
    // The sort keys are read once per child here, not again in every comparison.
    std::vector<Key> keys;
    keys.reserve(items.size());
    for (std::unique_ptr<TZelvoFile> &child : items)
        if (child->IsBrowsable(true)) {
            const bool isFolder = child->IsFolder();
            const QString name = child->GetSortName();
            keys.push_back({isFolder, name, std::move(child)});
        }
    // Folders come before other browsable items, then names count: folders "Gamma" and "beta" with
    // a non-folder "alpha" give beta, Gamma, alpha. Equal names stay in the order of the listing.
    std::stable_sort(keys.begin(), keys.end(), [](const Key &a, const Key &b) {
        if (a.folder != b.folder)
            return a.folder;
        return CompareTextLowered(a.name, b.name) < 0;
    });
    result.reserve(keys.size());
    for (Key &key : keys)
        result.push_back(std::move(key.item));
    return result;
}

std::unique_ptr<TZelvoTreeModel::Node> TZelvoTreeModel::makeNode(std::unique_ptr<TZelvoFile> item,
                                                                 Node *parent)
{
    auto child = std::make_unique<Node>();
    child->item = std::move(item);
    child->parent = parent;
    child->path = child->item->ZelvoPath();
    child->browsable = true;
    // A second node with the same path replaces the first in the map; forget allows for that.
    fByPath.insert(child->path, child.get());
    return child;
}

void TZelvoTreeModel::list(Node *node)
{
    if (node->listed || !node->browsable)
        return;
    // Set before the folder is read, so a nested call for this node returns at once instead of
    // adding the children twice.
    node->listed = true;
    std::vector<std::unique_ptr<TZelvoFile>> items = listFolders(node);
    if (!items.empty()) {
        beginInsertRows(indexOf(node), 0, int(items.size()) - 1);
        node->children.reserve(items.size());
        for (std::unique_ptr<TZelvoFile> &item : items) {
            node->children.push_back(makeNode(std::move(item), node));
            node->children.back()->row = int(node->children.size()) - 1;
        }
        endInsertRows();
    }
    // Called for an empty or failed listing too, so that it pairs with the OnForgotten call that
    // forget makes for every listed node.
    if (OnListed)
        OnListed(node->item.get());
}

// Takes a subtree out of the map and reports its listed nodes, children first. It destroys
// nothing: the items must still be alive for OnForgotten, so callers erase the node afterwards.
void TZelvoTreeModel::forget(Node *node)
{
    for (std::unique_ptr<Node> &child : node->children)
        forget(child.get());
    // The path may by now lead to a newer node, whose entry has to stay.
    if (fByPath.value(node->path) == node)
        fByPath.remove(node->path);
    if (node->listed && OnForgotten)
        OnForgotten(node->item.get());
}

void TZelvoTreeModel::Relist(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    // A node never listed has nothing to bring up to date; its first listing reads the folder as
    // it is then.
    if (!node || !node->listed)
        return;
    // Folders still there keep their nodes, and so what is open below them.
    std::vector<std::unique_ptr<TZelvoFile>> items = listFolders(node);
    QSet<QString> present;
    for (const std::unique_ptr<TZelvoFile> &item : items)
        present.insert(item->ZelvoPath());
    // From the last row up, so an erase does not shift the rows still to be checked.
    for (int row = int(node->children.size()) - 1; row >= 0; --row) {
        if (present.contains(node->children[size_t(row)]->path))
            continue;
        beginRemoveRows(index, row, row);
        forget(node->children[size_t(row)].get());
        node->children.erase(node->children.begin() + row);
        // Before the view moves its kept indexes: they are made from these rows.
        for (size_t k = size_t(row); k < node->children.size(); ++k)
            node->children[k]->row = int(k);
        endRemoveRows();
    }
    for (size_t i = 0; i < items.size(); ++i) {
        const QString path = items[i]->ZelvoPath();
        if (i < node->children.size() && node->children[i]->path == path)
            continue;
        bool kept = false;
        for (size_t j = i + 1; j < node->children.size(); ++j)
            kept = kept || node->children[j]->path == path;
        if (kept)
            continue; // an order that changed (a rename): the node stays where it is
        const size_t at = std::min(i, node->children.size());
        beginInsertRows(index, int(at), int(at));
        node->children.insert(node->children.begin() + qsizetype(at),
                              makeNode(std::move(items[i]), node));
        for (size_t k = 0; k < node->children.size(); ++k)
            node->children[k]->row = int(k);
        endInsertRows();
    }
    for (size_t k = 0; k < node->children.size(); ++k)
        node->children[k]->row = int(k);
}

void TZelvoTreeModel::RemoveNode(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    // The root has no parent and cannot be removed.
    if (!node || !node->parent)
        return;
    Node *parentNode = node->parent;
    const int row = node->row;
    beginRemoveRows(indexOf(parentNode), row, row);
    forget(node);
    parentNode->children.erase(parentNode->children.begin() + row);
    for (size_t i = size_t(row); i < parentNode->children.size(); ++i)
        parentNode->children[i]->row = int(i);
    endRemoveRows();
}

bool TZelvoTreeModel::contains(const TZelvoFile *item, const TZelvoFile *folder)
{
    return item->IsChild(folder, false);
}

QModelIndex TZelvoTreeModel::Reveal(const TZelvoFile *folder)
{
    if (!folder)
        return {};
    Node *node = fRoot.get();
    if (node->item->EqualItemAbsolute(folder, false))
        return indexOf(node);
    // Goes down one level per turn. list does nothing on a node already read, so only unread
    // levels on the way cost a folder listing.
    for (;;) {
        list(node);
        Node *best = nullptr;
        int bestLength = -1;
        for (const std::unique_ptr<Node> &child : node->children) {
            if (child->item->EqualItemAbsolute(folder, false))
                return indexOf(child.get());
            if (!contains(child->item.get(), folder))
                continue;
            // Volumes nest: the one with the longest mount point holds the path.
            const int length
                = child->item->IsFileSystem() ? int(child->item->GetFileSystemPath().size()) : -1;
            // For a folder below /home, mounts "/" (length 1) and "/home" (length 5) both hold it,
            // and the longer one wins. A first match outside the file system has length -1 and is
            // not replaced by later ones.
            if (!best || (length > bestLength && bestLength >= 0))
                best = child.get(), bestLength = length;
        }
        if (!best)
            return {};
        node = best;
    }
}
