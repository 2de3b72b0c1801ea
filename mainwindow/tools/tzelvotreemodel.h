#pragma once

#include "filesystem/zelvofiletypes.h"

#include <QAbstractItemModel>
#include <QHash>

#include <functional>
#include <memory>
#include <vector>

class TZelvoFile;

// The folders of the namespace as a lazy tree, rooted at one item (the desktop, "Shell:/"). A
// node lists its folders the first time its children are asked for (fetchMore), at once on the
// calling thread, sorted folders first by sort name without regard to case; a node on a volume
// that may block is probed within the path probe's bound first, so a dead mount gives no
// children instead of a frozen window. Main thread only.
class TZelvoTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    // Takes the root item.
    explicit TZelvoTreeModel(std::unique_ptr<TZelvoFile> root, QObject *parent = nullptr);
    ~TZelvoTreeModel() override;

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The node's item (the model's; valid while the node lives); null for an invalid index.
    TZelvoFile *Item(const QModelIndex &index) const;
    // Whether the node has listed its children.
    bool Listed(const QModelIndex &index) const;
    // The node of the item's unified path among the nodes made so far; invalid when none.
    QModelIndex FindNode(const QString &zelvoPath) const;
    // Walks from the root to the folder, listing nodes on the way; the node of the folder, or
    // invalid when the walk runs out (a folder inside an archive).
    QModelIndex Reveal(const TZelvoFile *folder);

    // The node lists its folders again (when it had listed them): folders still there keep their
    // nodes and what is open below them; new ones come, gone ones go.
    void Relist(const QModelIndex &index);
    // The node and everything below it go.
    void RemoveNode(const QModelIndex &index);

    // Called for every node listed (the folders it shows are watched) and dropped.
    std::function<void(const TZelvoFile *item)> OnListed;
    std::function<void(const TZelvoFile *item)> OnForgotten;

private:
    struct Node;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(const Node *node) const;
    void list(Node *node);
    std::vector<std::unique_ptr<TZelvoFile>> listFolders(const Node *node) const;
    std::unique_ptr<Node> makeNode(std::unique_ptr<TZelvoFile> item, Node *parent);
    void forget(Node *node);
    // Whether the node's item holds the folder (the volume rule for volumes).
    static bool contains(const TZelvoFile *item, const TZelvoFile *folder);

    std::unique_ptr<Node> fRoot;
    QHash<QString, Node *> fByPath; // every node made, by unified path
};
