/*
 * Presents the undo history as a one-column tree, groups at the top and their steps below. Each
 * row is a TNode whose address travels in the model index, so an index leads straight to its data
 * while the row exists. FillGroups lists the groups; fetchMore makes the step nodes of a group
 * when a view expands it or a caller needs its steps. At most one group is checked, and
 * groupCheckChanged tells listeners to read that choice again. RemoveRows deletes steps from the
 * history too, so its caller should hold the locks of the groups concerned.
 */
#include "operations/ui/tzelvoundomodel.h"

#include "controls/icons/timagelist.h"
#include "controls/icons/tzelvoiconlibrary.h"
#include "foundation/languages.h"

#include <QCursor>
#include <QGuiApplication>

#include <QIcon>
#include <QPixmap>
#include <algorithm>

namespace undomodel {

constexpr int kTextStepUndo = 41145;
constexpr int kTextStepRedo = 41146;
constexpr int kTextStepNone = 41147;
constexpr int kTextStepFailed = 41148;

// An unknown name or a missing image gives an empty icon, so the row still appears, just without a
// picture.
QIcon iconNamed(const QString &name)
{
    TZelvoIconLibrary *icons = GlobalIconLibrary();
    const int index = icons->GetImageListIndex(name);
    if (index < 0)
        return QIcon();
    const QImage image = icons->SmallImageList()->Image(index);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace undomodel

// One row: a group (item null, children made on first need) or a step.
struct TZelvoUndoModel::TNode
{
    bool isGroup = false;
    TZelvoUndoGroupPtr group;
    TZelvoUndoItem *item = nullptr; // a step row's step, owned by the group
    TNode *parent = nullptr;
    bool checked = false;
    // Kept apart from children being empty: a group whose steps were all removed must not be
    // fetched again.
    bool fetched = false;
    // Held through pointers because indexes carry node addresses, which must survive the vector
    // growing or losing other rows.
    std::vector<std::unique_ptr<TNode>> children;
};

TZelvoUndoModel::TZelvoUndoModel(QObject *parent)
    : QAbstractItemModel(parent)
{}

// Defined here because destroying the nodes needs the complete TNode type.
TZelvoUndoModel::~TZelvoUndoModel() = default;

// Locked and empty groups get no row, so row numbers can differ from positions in the history:
// unlocked groups with 2, 0 and 3 steps give rows 0 and 1, and row 1 starts checked. The signal
// follows endResetModel so that receivers read the finished list.
void TZelvoUndoModel::FillGroups(TZelvoUndo *history)
{
    beginResetModel();
    fGroups.clear();
    if (history) {
        for (const TZelvoUndoGroupPtr &group : history->Groups()) {
            if (group->Locked() || group->Count() == 0)
                continue;
            auto node = std::make_unique<TNode>();
            node->isGroup = true;
            node->group = group;
            fGroups.push_back(std::move(node));
        }
    }
    // The newest listed group is the one checked at first.
    if (!fGroups.empty())
        fGroups.back()->checked = true;
    endResetModel();
    emit groupCheckChanged();
}

void TZelvoUndoModel::Clear()
{
    beginResetModel();
    fGroups.clear();
    endResetModel();
    emit groupCheckChanged();
}

TZelvoUndoModel::TNode *TZelvoUndoModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TNode *>(index.internalPointer()) : nullptr;
}

bool TZelvoUndoModel::IsGroup(const QModelIndex &index) const
{
    const TNode *node = nodeOf(index);
    return node && node->isGroup;
}

TZelvoUndoGroup *TZelvoUndoModel::GroupOf(const QModelIndex &index) const
{
    const TNode *node = nodeOf(index);
    return node ? node->group.get() : nullptr;
}

TZelvoUndoItem *TZelvoUndoModel::ItemOf(const QModelIndex &index) const
{
    const TNode *node = nodeOf(index);
    return node ? node->item : nullptr;
}

// Searches by pointer each time because removals shift the rows; an unlisted group gives an
// invalid index.
QModelIndex TZelvoUndoModel::GroupIndex(const TZelvoUndoGroup *group) const
{
    for (size_t row = 0; row < fGroups.size(); ++row)
        if (fGroups[row]->group.get() == group)
            return createIndex(int(row), 0, fGroups[row].get());
    return {};
}

QModelIndex TZelvoUndoModel::CheckedGroup() const
{
    for (size_t row = 0; row < fGroups.size(); ++row)
        if (fGroups[row]->checked)
            return createIndex(int(row), 0, fGroups[row].get());
    return {};
}

// Rows whose state stays the same send no dataChanged: moving the check from row 2 to row 0
// reports those two and skips row 1. An invalid index matches no row and so unchecks all.
// groupCheckChanged is sent even if nothing changed.
void TZelvoUndoModel::CheckGroup(const QModelIndex &index)
{
    const TNode *target = nodeOf(index);
    for (size_t row = 0; row < fGroups.size(); ++row) {
        TNode &node = *fGroups[row];
        const bool checked = &node == target;
        if (node.checked == checked)
            continue;
        node.checked = checked;
        const QModelIndex changed = createIndex(int(row), 0, &node);
        emit dataChanged(changed, changed, {Qt::CheckStateRole});
    }
    emit groupCheckChanged();
}

// Loads the steps first if the group was never expanded. New step nodes start checked, so such a
// group yields all its steps. They come in the order of GetItem, on which the undo and redo order
// of the dialog rests.
QList<TZelvoUndoItem *> TZelvoUndoModel::CheckedItems()
{
    QList<TZelvoUndoItem *> items;
    const QModelIndex group = CheckedGroup();
    if (!group.isValid())
        return items;
    if (canFetchMore(group))
        fetchMore(group);
    for (const auto &child : nodeOf(group)->children)
        if (child->checked && child->item)
            items.append(child->item);
    return items;
}

// A group row stands for all its steps, whatever their check marks; a step row adds itself. The
// result follows the order of the indexes.
QList<TZelvoUndoItem *> TZelvoUndoModel::ItemsOf(const QModelIndexList &indexes)
{
    QList<TZelvoUndoItem *> items;
    for (const QModelIndex &index : indexes) {
        TNode *node = nodeOf(index);
        if (!node || index.column() != 0)
            continue;
        if (node->item)
            items.append(node->item);
        if (node->isGroup) {
            if (canFetchMore(index))
                fetchMore(index);
            for (const auto &child : node->children)
                if (child->item)
                    items.append(child->item);
        }
    }
    return items;
}

// Erasing a group frees its step nodes, whose addresses may still wait in the list, so steps go
// first: a selection of G, s1, s2 is handled as s1, s2, G. Removing the checked group leaves none
// checked.
void TZelvoUndoModel::RemoveRows(const QModelIndexList &indexes)
{
    // Rows go one at a time, children before their groups, so each index is taken while valid.
    QList<TNode *> nodes;
    for (const QModelIndex &index : indexes)
        if (TNode *node = nodeOf(index); node && index.column() == 0)
            nodes.append(node);
    std::stable_sort(nodes.begin(), nodes.end(), [](const TNode *a, const TNode *b) {
        return !a->isGroup && b->isGroup;
    });
    for (TNode *node : std::as_const(nodes)) {
        if (node->isGroup) {
            const QModelIndex index = GroupIndex(node->group.get());
            if (!index.isValid())
                continue;
            // Every step of the group leaves the history with the row.
            TZelvoUndoGroupPtr group = node->group;
            // The group pointer was copied out of the node because erase destroys the node, while
            // ClearItems is still to come.
            beginRemoveRows({}, index.row(), index.row());
            fGroups.erase(fGroups.begin() + index.row());
            endRemoveRows();
            group->ClearItems();
            continue;
        }
        TNode *parentNode = node->parent;
        if (!parentNode)
            continue;
        auto &siblings = parentNode->children;
        auto it = std::find_if(siblings.begin(), siblings.end(), [node](const auto &held) {
            return held.get() == node;
        });
        if (it == siblings.end())
            continue;
        const int row = int(it - siblings.begin());
        // Read before erase destroys the node. The step itself is deleted after endRemoveRows,
        // when its row is gone from the tree.
        TZelvoUndoItem *item = node->item;
        beginRemoveRows(GroupIndex(parentNode->group.get()), row, row);
        siblings.erase(it);
        endRemoveRows();
        if (item)
            item->Delete();
    }
    emit groupCheckChanged();
}

// Without a role list, dataChanged makes views read text, icon and check mark again. The steps
// need their own signal, since one range covers rows of a single parent: four loaded steps report
// rows 0 to 3.
void TZelvoUndoModel::GroupChanged(const TZelvoUndoGroup *group)
{
    const QModelIndex index = GroupIndex(group);
    if (!index.isValid())
        return;
    emit dataChanged(index, index);
    const TNode *node = nodeOf(index);
    if (!node->children.empty())
        emit dataChanged(this->index(0, 0, index),
                         this->index(int(node->children.size()) - 1, 0, index));
}

void TZelvoUndoModel::AllChanged()
{
    for (const auto &node : fGroups)
        GroupChanged(node->group.get());
}

QModelIndex TZelvoUndoModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return row < int(fGroups.size()) ? createIndex(row, 0, fGroups[size_t(row)].get())
                                         : QModelIndex();
    const TNode *node = nodeOf(parent);
    if (!node || !node->isGroup || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

// A step's parent index is built from the group's present row, so it stays right after other
// groups are removed.
QModelIndex TZelvoUndoModel::parent(const QModelIndex &child) const
{
    const TNode *node = nodeOf(child);
    if (!node || !node->parent)
        return {};
    return GroupIndex(node->parent->group.get());
}

int TZelvoUndoModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return int(fGroups.size());
    if (parent.column() != 0)
        return 0;
    const TNode *node = nodeOf(parent);
    return node && node->isGroup ? int(node->children.size()) : 0;
}

int TZelvoUndoModel::columnCount(const QModelIndex &) const
{
    return 1;
}

// True for a group not fetched yet, although rowCount still gives 0: this lets the view offer to
// expand it, which leads to fetchMore.
bool TZelvoUndoModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !fGroups.empty();
    const TNode *node = nodeOf(parent);
    return node && node->isGroup && (!node->fetched || !node->children.empty());
}

bool TZelvoUndoModel::canFetchMore(const QModelIndex &parent) const
{
    const TNode *node = nodeOf(parent);
    return node && node->isGroup && !node->fetched;
}

void TZelvoUndoModel::fetchMore(const QModelIndex &parent)
{
    TNode *node = nodeOf(parent);
    if (!node || !node->isGroup || node->fetched)
        return;
    // Set before the insertion, so a call made by a receiver of the insert signals returns at
    // once.
    node->fetched = true;
    const int count = node->group->Count();
    if (count == 0)
        return;
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    // Three steps insert rows 0 to 2. A group without steps has returned above, since its range
    // would be 0 to -1.
    beginInsertRows(parent, 0, count - 1);
    node->children.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        auto child = std::make_unique<TNode>();
        child->group = node->group;
        child->item = node->group->GetItem(i);
        child->parent = node;
        child->checked = true;
        node->children.push_back(std::move(child));
    }
    endInsertRows();
    QGuiApplication::restoreOverrideCursor();
}

// The state outranks the mode: a failed step shows the failure text even while its mode is umUndo.
// The mode decides for states other than usFailed and usInvalid.
QString TZelvoUndoModel::textOf(const TNode &node) const
{
    if (node.isGroup)
        return node.group->Title();
    const TZelvoUndoItem *item = node.item;
    if (!item)
        return {};
    int id = undomodel::kTextStepNone;
    switch (item->State()) {
    case usFailed:
        id = undomodel::kTextStepFailed;
        break;
    case usInvalid:
        id = undomodel::kTextStepNone;
        break;
    default:
        id = item->Mode() == umUndo   ? undomodel::kTextStepUndo
             : item->Mode() == umRedo ? undomodel::kTextStepRedo
                                      : undomodel::kTextStepNone;
        break;
    }
    return FormatLangArg(GetLangText(id), item->Name());
}

// A group that can be neither undone nor redone shows OK if it was fully undone, else UndoError.
// For steps the state again goes first: a failed step in mode umRedo gets Warning, not Redo.
QString TZelvoUndoModel::iconNameOf(const TNode &node) const
{
    if (node.isGroup) {
        switch (node.group->Mode()) {
        case umUndo:
            return QStringLiteral("Undo");
        case umRedo:
            return QStringLiteral("Redo");
        default:
            return node.group->FullyUndone() ? QStringLiteral("OK") : QStringLiteral("UndoError");
        }
    }
    const TZelvoUndoItem *item = node.item;
    if (!item)
        return {};
    if (item->State() == usFailed)
        return QStringLiteral("Warning");
    if (item->State() == usInvalid)
        return QStringLiteral("UndoError");
    switch (item->Mode()) {
    case umUndo:
        return QStringLiteral("Undo");
    case umRedo:
        return QStringLiteral("Redo");
    default:
        return QStringLiteral("OK");
    }
}

QVariant TZelvoUndoModel::data(const QModelIndex &index, int role) const
{
    const TNode *node = nodeOf(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return textOf(*node);
    case Qt::DecorationRole:
        return undomodel::iconNamed(iconNameOf(*node));
    case IconNameRole:
        return iconNameOf(*node);
    case Qt::CheckStateRole:
        return node->checked ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

// Unchecking a group is accepted but changes nothing, so one click cannot leave the tree without a
// checked group. A step's change sends no groupCheckChanged, because the checked group is still
// the same.
bool TZelvoUndoModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    TNode *node = nodeOf(index);
    if (!node || role != Qt::CheckStateRole)
        return false;
    const bool checked = value.toInt() == Qt::Checked;
    if (node->isGroup) {
        // A radio row: checking one unchecks the others; a checked one stays checked.
        if (checked)
            CheckGroup(index);
        return true;
    }
    node->checked = checked;
    emit dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

// Groups must be checkable as well as steps, or the delegate would ignore clicks on the radio
// button.
Qt::ItemFlags TZelvoUndoModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}
