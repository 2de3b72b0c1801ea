#pragma once

#include "viewers/tviewerframe.h"

#include <QAbstractItemModel>
#include <QHash>

#include <memory>

class QPlainTextEdit;
class QSplitter;
class QTreeView;
class TTreeFilerNode;

// A settings tree as a tree model, one column, made lazily: a node's rows exist only once the
// view asked for them (fetchMore, on expanding). The top row is the tree's root. The model does
// not own the tree; SetRoot(nullptr) before the tree goes. Main thread only.
class TXMLNodeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TXMLNodeModel(QObject *parent = nullptr);
    ~TXMLNodeModel() override;

    void SetRoot(TTreeFilerNode *root);
    TTreeFilerNode *Node(const QModelIndex &index) const;
    // How many rows were made so far.
    int CreatedRows() const { return int(fRows.size()); }

    // Its name, or "Node" when it has none; with values, "name = v1, v2".
    static QString NodeLabel(const TTreeFilerNode &node);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    TTreeFilerNode *fRoot = nullptr;
    // Made rows: each node's row among its siblings. A node is filled when its first child is
    // here (filled nodes keep every child).
    QHash<const TTreeFilerNode *, int> fRows;
    QHash<const TTreeFilerNode *, bool> fFilled;
};

// The XML viewer's frame: the file as a settings tree above, the selected node's name, comment,
// values and attributes below. Main thread only.
class TXMLViewerFrame : public TViewerFrame
{
    Q_OBJECT

public:
    explicit TXMLViewerFrame(QWidget *parent = nullptr);
    ~TXMLViewerFrame() override;

    // Reads fileName here (tests); the viewer reads on a worker and calls ShowLoaded.
    void LoadFile(const QString &fileName);
    // Takes over the content of loaded (read from fileName); with a non-empty error the tree
    // stays empty and the details tell the error.
    void ShowLoaded(TTreeFilerNode *loaded, const QString &fileName, const QString &error);

    // The detail lines of a node.
    static QString DetailText(const TTreeFilerNode &node);

    QTreeView *NodeTreeView = nullptr;
    QSplitter *Splitter1 = nullptr;
    QPlainTextEdit *Memo1 = nullptr;
    std::unique_ptr<TTreeFilerNode> Nodes;
    TXMLNodeModel *Model() const { return fModel; }

private:
    void nodeTreeViewChange(const QModelIndex &current);

    TXMLNodeModel *fModel = nullptr;
};
