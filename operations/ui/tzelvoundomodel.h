#pragma once

#include "operations/tzelvoundo.h"

#include <QAbstractItemModel>

#include <memory>
#include <vector>

// The undo dialog's tree: one top-level row per listed group (a radio row: one group checked at a
// time, none at start), its steps as check rows (checked at start) made when first needed. The
// rows hold the groups by shared pointer, so a group that leaves the history stays readable until
// the row goes. Main thread only.
class TZelvoUndoModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // The name of the row's icon in the icon set ("Undo", "Redo", "UndoError", "Warning", "OK").
    static constexpr int IconNameRole = Qt::UserRole + 1;

    explicit TZelvoUndoModel(QObject *parent = nullptr);
    ~TZelvoUndoModel() override;

    // Lists every group of the history that is neither locked nor empty, in history order.
    void FillGroups(TZelvoUndo *history);
    void Clear();

    bool IsGroup(const QModelIndex &index) const;
    TZelvoUndoGroup *GroupOf(const QModelIndex &index) const;
    TZelvoUndoItem *ItemOf(const QModelIndex &index) const;
    QModelIndex GroupIndex(const TZelvoUndoGroup *group) const;
    // The checked group row; invalid when none is checked.
    QModelIndex CheckedGroup() const;
    // Checks the group row (unchecking the others); an invalid index unchecks all.
    void CheckGroup(const QModelIndex &index);
    // The steps of the checked rows under the checked group, in tree order (its children made
    // first when needed).
    QList<TZelvoUndoItem *> CheckedItems();
    // For each index: its step, and for a group every step below it, checked or not.
    QList<TZelvoUndoItem *> ItemsOf(const QModelIndexList &indexes);
    // Removes rows and deletes their steps from their groups (a group row: all of its steps).
    void RemoveRows(const QModelIndexList &indexes);
    // Tells the views that the rows of group changed (after an undo or a check).
    void GroupChanged(const TZelvoUndoGroup *group);
    void AllChanged();

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

signals:
    // A group row was checked or unchecked by the user or by CheckGroup.
    void groupCheckChanged();

private:
    struct TNode;
    TNode *nodeOf(const QModelIndex &index) const;
    QString textOf(const TNode &node) const;
    QString iconNameOf(const TNode &node) const;

    std::vector<std::unique_ptr<TNode>> fGroups;
};
