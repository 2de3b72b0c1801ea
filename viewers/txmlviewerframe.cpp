/*
 * Shows a loaded settings tree and the details of its current node. ShowLoaded moves the tree into
 * Nodes and gives its root to TXMLNodeModel, which makes rows level by level as the view expands
 * them. A change of the current row runs nodeTreeViewChange, which writes DetailText into the
 * memo. Model indexes carry raw node pointers, so the model has to let go of the root before the
 * nodes are changed or freed.
 */
#include "viewers/txmlviewerframe.h"

#include "foundation/languages.h"
#include "foundation/treefilerxml.h"
#include "foundation/ttreefilernode.h"

#include <QApplication>
#include <QFileInfo>
#include <QFontDatabase>
#include <QHeaderView>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QStyle>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

constexpr int kNameLabel = 40539;
constexpr int kCommentLabel = 40540;
constexpr int kValueLabel = 40541;
constexpr int kCaption = 40542;

QString quoted(const QString &text)
{
    return u'"' + text + u'"';
}

} // namespace

TXMLNodeModel::TXMLNodeModel(QObject *parent)
    : QAbstractItemModel(parent)
{}

TXMLNodeModel::~TXMLNodeModel() = default;

void TXMLNodeModel::SetRoot(TTreeFilerNode *root)
{
    beginResetModel();
    fRoot = root;
    fRows.clear();
    fFilled.clear();
    // The root has no parent whose fetchMore would enter its row, so it is entered here; parent()
    // looks it up later.
    if (fRoot)
        fRows.insert(fRoot, 0);
    endResetModel();
}

TTreeFilerNode *TXMLNodeModel::Node(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TTreeFilerNode *>(index.internalPointer()) : nullptr;
}

QString TXMLNodeModel::NodeLabel(const TTreeFilerNode &node)
{
    QString name = node.Name();
    if (name.isEmpty())
        name = QStringLiteral("Node");
    if (!node.HasValue())
        return name;
    QStringList values;
    // A missing slot leaves an empty place, so the positions stay readable: with slots 0 and 2 set
    // to a and c the label ends in "a, , c".
    for (int i = 0; i < node.ValueCount(); ++i)
        values.append(node.GetItemExists(i) ? TTreeFilerNode::FromStored(node.StoredSlot(i))
                                            : QString());
    return name + QStringLiteral(" = ") + values.join(QStringLiteral(", "));
}

QModelIndex TXMLNodeModel::index(int row, int column, const QModelIndex &parent) const
{
    if (column != 0 || row < 0)
        return {};
    if (!parent.isValid())
        return fRoot && row == 0 ? createIndex(0, 0, fRoot) : QModelIndex();
    TTreeFilerNode *node = Node(parent);
    // Children of an unfilled node have no index yet, in step with rowCount answering 0 for it.
    if (!fFilled.contains(node) || row >= node->NodeCount())
        return {};
    // The index keeps the bare node pointer, so the tree must not change its shape while the model
    // shows it.
    return createIndex(row, 0, node->GetNodeByIndex(row));
}

QModelIndex TXMLNodeModel::parent(const QModelIndex &child) const
{
    TTreeFilerNode *node = Node(child);
    if (!node || node == fRoot)
        return {};
    TTreeFilerNode *up = node->Parent();
    // The parent's row is already in fRows: a child gets an index only after its parent was
    // filled, and the parent was entered before that.
    return createIndex(fRows.value(up), 0, up);
}

int TXMLNodeModel::rowCount(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return fRoot ? 1 : 0;
    if (parent.column() != 0)
        return 0;
    TTreeFilerNode *node = Node(parent);
    return fFilled.contains(node) ? node->NodeCount() : 0;
}

int TXMLNodeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant TXMLNodeModel::data(const QModelIndex &index, int role) const
{
    TTreeFilerNode *node = Node(index);
    if (!node)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return NodeLabel(*node);
    // The icon follows the tree's own child count, so it is right before the rows are made.
    case Qt::DecorationRole:
        return QApplication::style()->standardIcon(node->NodeCount() > 0 ? QStyle::SP_DirIcon
                                                                         : QStyle::SP_FileIcon);
    default:
        return {};
    }
}

bool TXMLNodeModel::hasChildren(const QModelIndex &parent) const
{
    // Answers from the tree and not from rowCount, which is 0 until the node is filled; otherwise
    // the view would offer nothing to expand.
    if (!parent.isValid())
        return fRoot != nullptr;
    TTreeFilerNode *node = Node(parent);
    return node && node->NodeCount() > 0;
}

bool TXMLNodeModel::canFetchMore(const QModelIndex &parent) const
{
    TTreeFilerNode *node = Node(parent);
    return node && node->NodeCount() > 0 && !fFilled.contains(node);
}

void TXMLNodeModel::fetchMore(const QModelIndex &parent)
{
    // Also rules out a node without children, for which the last row below would be -1.
    if (!canFetchMore(parent))
        return;
    TTreeFilerNode *node = Node(parent);
    const int count = node->NodeCount();
    // The fill happens between begin and end because fFilled switches rowCount from 0 to count;
    // with 3 children, rows 0 to 2 are announced.
    beginInsertRows(parent, 0, count - 1);
    fFilled.insert(node, true);
    fRows.reserve(fRows.size() + count);
    for (int i = 0; i < count; ++i)
        fRows.insert(node->GetNodeByIndex(i), i);
    endInsertRows();
}

TXMLViewerFrame::TXMLViewerFrame(QWidget *parent)
    : TViewerFrame(parent)
    , Nodes(std::make_unique<TTreeFilerNode>())
{
    setMinimumSize(640, 360);
    resize(640, 360);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    layout->addWidget(Splitter1);

    NodeTreeView = new QTreeView(Splitter1);
    NodeTreeView->setObjectName(QStringLiteral("NodeTreeView"));
    NodeTreeView->setHeaderHidden(true);
    NodeTreeView->setIndentation(19);
    NodeTreeView->setUniformRowHeights(true);
    fModel = new TXMLNodeModel(this);
    NodeTreeView->setModel(fModel);
    // A node's rows are made when it is expanded, also while the view waits for its layout.
    connect(NodeTreeView, &QTreeView::expanded, fModel, [this](const QModelIndex &index) {
        fModel->fetchMore(index);
    });
    connect(NodeTreeView->selectionModel(),
            &QItemSelectionModel::currentChanged,
            this,
            [this](const QModelIndex &current) { nodeTreeViewChange(current); });

    Memo1 = new QPlainTextEdit(Splitter1);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    Memo1->setPlainText(QStringLiteral("Memo1"));
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    // Of the 360 pixels the tree gets 197, the handle 3 and the details 160.
    Splitter1->setSizes({360 - 160 - 3, 160});
    setFocusProxy(NodeTreeView);
}

TXMLViewerFrame::~TXMLViewerFrame()
{
    // Nodes is freed before the base class deletes the model and the view, its child widgets and
    // objects, so the model must drop its root first.
    fModel->SetRoot(nullptr);
}

void TXMLViewerFrame::LoadFile(const QString &fileName)
{
    TTreeFilerNode loaded;
    QString error;
    const auto result = TTreeFilerXML::LoadLenient(loaded, fileName, error);
    if (result == TTreeFilerXML::TLenientResult::Missing)
        error = QStringLiteral("File not found: %1").arg(fileName);
    ShowLoaded(&loaded, fileName, error);
}

void TXMLViewerFrame::ShowLoaded(TTreeFilerNode *loaded,
                                 const QString &fileName,
                                 const QString &error)
{
    // The view forgets its indexes before RemoveChilds frees the nodes they point to.
    fModel->SetRoot(nullptr);
    Nodes->RemoveChilds();
    setWindowTitle(GetLangText(kCaption)
                   + QStringLiteral(" - [%1]").arg(QFileInfo(fileName).fileName()));
    if (!error.isEmpty() || !loaded) {
        // No row becomes current on this path, so the memo is written directly; otherwise it would
        // keep the details of the earlier file.
        Memo1->setPlainText(error);
        return;
    }
    // The model has no root at this moment, so the exchange needs no row notices; SetRoot then
    // resets the view to the new tree.
    Nodes->Replace(loaded);
    fModel->SetRoot(Nodes.get());
    const QModelIndex top = fModel->index(0, 0);
    // The expanded signal leads to fetchMore, which makes the first level of rows.
    NodeTreeView->expand(top);
    // Making the top row current also fills the memo, through currentChanged.
    NodeTreeView->setCurrentIndex(top);
}

QString TXMLViewerFrame::DetailText(const TTreeFilerNode &node)
{
    QStringList lines;
    lines.append(GetLangText(kNameLabel) + u'=' + quoted(node.Name()));
    lines.append(GetLangText(kCommentLabel) + u'=' + quoted(node.Comment()));
    for (int i = 0; i < node.ValueCount(); ++i) {
        // Missing slots get no line, but the others keep their own numbers: with slots 0 and 2
        // set, the lines say [0] and [2].
        if (!node.GetItemExists(i))
            continue;
        lines.append(GetLangText(kValueLabel) + QStringLiteral("[%1] = ").arg(i)
                     + quoted(TTreeFilerNode::FromStored(node.StoredSlot(i))));
    }
    const QStringList attributes = node.Attributes();
    if (!attributes.isEmpty()) {
        lines.append(QString());
        lines.append(QStringLiteral("Attributes"));
        for (const QString &attribute : attributes) {
            // The first equals sign ends the name, so a value may hold more of them: "a=b=c"
            // becomes "a = b=c".
            const qsizetype equals = attribute.indexOf(u'=');
            lines.append(attribute.left(equals) + QStringLiteral(" = ")
                         + attribute.mid(equals + 1));
        }
    }
    return lines.join(u'\n');
}

void TXMLViewerFrame::nodeTreeViewChange(const QModelIndex &current)
{
    const TTreeFilerNode *node = fModel->Node(current);
    Memo1->setUpdatesEnabled(false);
    // An invalid index has no node and clears the details.
    Memo1->setPlainText(node ? DetailText(*node) : QString());
    Memo1->setUpdatesEnabled(true);
}
