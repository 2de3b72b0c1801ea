/*
 * Shows an XML document as a tree with an attribute table below it and turns the user's edits into
 * changes of the document. The model wraps elements in items made as branches open; the items hold
 * bare node pointers, so rows must go before their nodes are freed. Text edits and insertions
 * change the document first and then the model, while deletion goes the other way round. Attribute
 * edits wait in the table, flagged by fAttributeNodeChanged, until the current row moves or
 * prepareSave runs. Search walks the same model in document order and builds missing rows on its
 * way.
 */
#include "viewers/editor/txmleditorframe.h"

#include "foundation/languages.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"
#include "viewers/editor/tcommandsdatamodule.h"
#include "viewers/editor/teditordocument.h"
#include "viewers/editor/teditorform.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QStyle>
#include <QTableWidget>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Only A to Z fold: the search's own rule.
QString asciiLower(QString text)
{
    // 'A' (65) becomes 'a' (97), while É stays as it is, so a search for é does not match it.
    for (QChar &c : text) {
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    }
    return text;
}

int showError(const QString &text, QWidget *owner)
{
    return WideMessageDlg(text, TMsgDlgType::mtError, {mbOK}, 0, owner);
}

} // namespace

// ---------------------------------------------------------------- TXMLTreeModel

TXMLTreeModel::TXMLTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
{}

TXMLTreeModel::~TXMLTreeModel() = default;

// The hidden fRoot stands above the XML root element and is marked filled, because its one child
// is put in here and not fetched. A null or inactive document leaves the tree empty, which is how
// the frame makes the model let go of its node pointers.
void TXMLTreeModel::Reset(TXMLEditDocument *document)
{
    beginResetModel();
    fRoot.Children.clear();
    fRoot.Filled = true;
    if (document && document->DocumentElement()) {
        auto top = std::make_unique<TItem>();
        top->Node = document->DocumentElement();
        top->Parent = &fRoot;
        fRoot.Children.push_back(std::move(top));
    }
    endResetModel();
}

// An invalid index means the hidden top item. A valid one carries its own item's pointer, stored
// by index() and parent(), so it must not be used after that item is destroyed.
TXMLTreeModel::TItem *TXMLTreeModel::item(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<TItem *>(index.internalPointer())
                           : const_cast<TItem *>(&fRoot);
}

TXMLNodeRef TXMLTreeModel::Node(const QModelIndex &index) const
{
    return index.isValid() ? item(index)->Node : nullptr;
}

QModelIndex TXMLTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    TItem *up = item(parent);
    // Children hang under column 0 alone, the usual rule for Qt tree models, so a parent index in
    // column 1 or 2 has no rows.
    if (row < 0 || column < 0 || column > 2 || row >= int(up->Children.size())
        || (parent.isValid() && parent.column() != 0))
        return {};
    return createIndex(row, column, up->Children[size_t(row)].get());
}

QModelIndex TXMLTreeModel::parent(const QModelIndex &child) const
{
    if (!child.isValid())
        return {};
    TItem *up = item(child)->Parent;
    // fRoot is not a row of its own, so the XML root element answers with an invalid parent.
    if (!up || up == &fRoot)
        return {};
    return createIndex(up->Row, 0, up);
}

int TXMLTreeModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() && parent.column() != 0)
        return 0;
    return int(item(parent)->Children.size());
}

int TXMLTreeModel::columnCount(const QModelIndex &) const
{
    return 3;
}

// Search reads the cells through this too, so it finds what the tree shows. An element a with x=1,
// y=2 and the text 5 gives "a", "5" and "x: 1; y: 2; ".
QString TXMLTreeModel::CellText(TXMLNodeRef node, int column)
{
    switch (column) {
    case 0: {
        const QString name = TXMLEditDocument::NodeName(node);
        return name.isEmpty() ? QStringLiteral("Node") : name;
    }
    case 1:
        return TXMLEditDocument::IsTextElement(node) ? TXMLEditDocument::Text(node) : QString();
    case 2: {
        QString text;
        for (const auto &[name, value] : TXMLEditDocument::Attributes(node))
            text += name + QStringLiteral(": ") + value + QStringLiteral("; ");
        return text;
    }
    default:
        return {};
    }
}

QVariant TXMLTreeModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    TXMLNodeRef node = item(index)->Node;
    if (role == Qt::DisplayRole)
        return CellText(node, index.column());
    // Any child node counts here, text included, so an element that holds just the text 5 gets the
    // directory picture though no row opens under it.
    if (role == Qt::DecorationRole && index.column() == 0)
        return QApplication::style()->standardIcon(
            TXMLEditDocument::HasChildNodes(node) ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
    return {};
}

QVariant TXMLTreeModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    static const char *const names[] = {"Name", "Value", "Attributes"};
    return section >= 0 && section < 3 ? QString::fromLatin1(names[section]) : QVariant();
}

bool TXMLTreeModel::hasChildren(const QModelIndex &parent) const
{
    if (!parent.isValid())
        return !fRoot.Children.empty();
    if (parent.column() != 0)
        return false;
    // An item not yet filled answers from the XML itself, so the view can draw its expand mark
    // before any rows are made.
    TItem *it = item(parent);
    return it->Filled ? !it->Children.empty()
                      : !TXMLEditDocument::ChildElements(it->Node).isEmpty();
}

bool TXMLTreeModel::canFetchMore(const QModelIndex &parent) const
{
    return parent.isValid() && parent.column() == 0 && !item(parent)->Filled;
}

void TXMLTreeModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    TItem *it = item(parent);
    // Set before the insertion is announced, since a view reacting to it may ask canFetchMore
    // again and would get the rows twice. It also stops further asking for an element with no
    // child elements.
    it->Filled = true;
    const QList<TXMLNodeRef> elements = TXMLEditDocument::ChildElements(it->Node);
    if (elements.isEmpty())
        return;
    beginInsertRows(parent, 0, int(elements.size()) - 1);
    it->Children.reserve(size_t(elements.size()));
    for (TXMLNodeRef element : elements) {
        auto child = std::make_unique<TItem>();
        child->Node = element;
        child->Parent = it;
        // The size before the push is the item's place among its siblings: 0 for the first, 1 for
        // the second. parent() builds its index from this number.
        child->Row = int(it->Children.size());
        it->Children.push_back(std::move(child));
    }
    endInsertRows();
}

// Makes the rows under index anew after its child elements have changed in the XML. The items
// below are destroyed, so indexes to them are dead and deeper branches start unfilled again; the
// item of index itself stays, so index remains usable.
void TXMLTreeModel::Refill(const QModelIndex &index)
{
    TItem *it = item(index);
    if (!it->Children.empty()) {
        beginRemoveRows(index, 0, int(it->Children.size()) - 1);
        it->Children.clear();
        endRemoveRows();
    }
    it->Filled = false;
    fetchMore(index);
}

// Takes the row out of the tree but does not touch the XML node; DeleteItem frees that afterwards.
void TXMLTreeModel::RemoveNodeRow(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    // Parent and row are read now, because the erase below destroys the item.
    TItem *it = item(index);
    TItem *up = it->Parent;
    const int row = it->Row;
    const QModelIndex parentIndex = parent(index);
    beginRemoveRows(parentIndex, row, row);
    up->Children.erase(up->Children.begin() + row);
    // The later siblings move up: with row 1 of 4 removed, the old rows 2 and 3 become 1 and 2.
    // Without this parent() would give indexes with wrong rows.
    for (size_t i = size_t(row); i < up->Children.size(); ++i)
        up->Children[i]->Row = int(i);
    endRemoveRows();
    // The parent's picture may change with its last child gone.
    if (parentIndex.isValid())
        NodeChanged(parentIndex);
}

void TXMLTreeModel::NodeChanged(const QModelIndex &index)
{
    if (index.isValid())
        emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(2));
}

// Gives the next row in document order: the first child, else the next sibling, else the next
// sibling of the nearest ancestor that has one. If a holds b and d, and b holds c, the walk is a,
// b, c, d. An invalid start gives the first row, and the end gives an invalid index.
QModelIndex TXMLTreeModel::Next(const QModelIndex &at)
{
    QModelIndex current = at.siblingAtColumn(0);
    if (!current.isValid())
        return index(0, 0);
    if (canFetchMore(current))
        fetchMore(current);
    if (rowCount(current) > 0)
        return index(0, 0, current);
    // From c there is no next sibling, so the loop climbs to b and returns d. From d it climbs to
    // a, which has no sibling either, and then to an invalid index, which ends it.
    while (current.isValid()) {
        const QModelIndex up = current.parent();
        if (current.row() + 1 < rowCount(up))
            return index(current.row() + 1, 0, up);
        current = up;
    }
    return {};
}

// The reverse of Next: the parent for a first row, else the last and deepest row under the sibling
// before. In the example of Next, d has b before it, b is filled if needed, and its last row c is
// returned. Before the root element comes an invalid index.
QModelIndex TXMLTreeModel::Previous(const QModelIndex &at)
{
    const QModelIndex current = at.siblingAtColumn(0);
    if (!current.isValid())
        return {};
    if (current.row() == 0)
        return current.parent();
    QModelIndex last = index(current.row() - 1, 0, current.parent());
    while (true) {
        if (canFetchMore(last))
            fetchMore(last);
        const int count = rowCount(last);
        if (count == 0)
            return last;
        last = index(count - 1, 0, last);
    }
}

// ---------------------------------------------------------------- TXMLEditorFrame

TXMLEditorFrame::TXMLEditorFrame(QWidget *owner)
    : TEditorPage(owner)
    , fXMLDoc(std::make_unique<TXMLEditDocument>())
{
    setObjectName(QStringLiteral("TXMLEditorFrame"));
    resize(897, 527);
    Splitter1 = new QSplitter(Qt::Vertical, this);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    PageLayout()->addWidget(Splitter1, 1);

    XMLTree = new QTreeView(Splitter1);
    XMLTree->setObjectName(QStringLiteral("XMLTree"));
    fModel = new TXMLTreeModel(this);
    XMLTree->setModel(fModel);
    XMLTree->setSelectionMode(QAbstractItemView::SingleSelection);
    XMLTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    XMLTree->setUniformRowHeights(true);
    XMLTree->setContextMenuPolicy(Qt::CustomContextMenu);
    XMLTree->setExpandsOnDoubleClick(false);
    XMLTree->header()->setSectionsMovable(true);
    // Without stretching, the attribute column keeps its own great width, so a long attribute list
    // can be reached by scrolling.
    XMLTree->header()->setStretchLastSection(false);
    XMLTree->setColumnWidth(0, 300);
    XMLTree->setColumnWidth(1, 150);
    XMLTree->setColumnWidth(2, 10000);
    XMLTree->installEventFilter(this);

    vleAttributes = new QTableWidget(0, 2, Splitter1);
    vleAttributes->setObjectName(QStringLiteral("vleAttributes"));
    vleAttributes->setHorizontalHeaderLabels(
        {QStringLiteral("Attribute"), QStringLiteral("Value")});
    vleAttributes->setColumnWidth(0, 150);
    vleAttributes->horizontalHeader()->setStretchLastSection(true);
    vleAttributes->verticalHeader()->setVisible(false);
    vleAttributes->setEnabled(false);
    vleAttributes->installEventFilter(this);
    Splitter1->setStretchFactor(0, 1);
    // The frame's height of 527 less the table's 143 and the handle's 3 leaves 381 for the tree.
    Splitter1->setSizes({527 - 143 - 3, 143});

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    Deleteitem1 = PopupMenu1->addAction(QStringLiteral("Delete item"));
    Deleteitem1->setObjectName(QStringLiteral("Deleteitem1"));
    Insertitem1 = PopupMenu1->addAction(QStringLiteral("Insert item"));
    Insertitem1->setObjectName(QStringLiteral("Insertitem1"));
    // The menu deletes without asking, while the Delete key in eventFilter asks first.
    connect(Deleteitem1, &QAction::triggered, this, [this] {
        DeleteItem(fPopupMenuNode, false);
        fPopupMenuNode = QPersistentModelIndex();
    });
    connect(Insertitem1, &QAction::triggered, this, [this] {
        InsertItem(fPopupMenuNode);
        fPopupMenuNode = QPersistentModelIndex();
    });
    connect(XMLTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &point) {
        // The member is a persistent index, so it follows its row if the tree changes while the
        // menu is open. Empty space gives an invalid index, which both menu actions ignore.
        fPopupMenuNode = XMLTree->indexAt(point).siblingAtColumn(0);
        PopupMenu1->popup(XMLTree->viewport()->mapToGlobal(point));
    });
    // Rows are made when a node is expanded, also while the view waits for its layout.
    connect(XMLTree, &QTreeView::expanded, fModel, [this](const QModelIndex &index) {
        fModel->fetchMore(index);
    });
    connect(XMLTree, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex &index) {
        EditValue(index);
    });
    connect(XMLTree->selectionModel(),
            &QItemSelectionModel::currentChanged,
            this,
            [this](const QModelIndex &current) { focusedChanged(current); });
    connect(vleAttributes, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *cell) {
        attributeEdited(cell);
    });

    FindDialog1 = new QDialog(this, Qt::Dialog);
    FindDialog1->setObjectName(QStringLiteral("FindDialog1"));
    FindDialog1->setWindowTitle(QStringLiteral("Find"));
    FindDialog1->setModal(false);
    auto *findLayout = new QHBoxLayout(FindDialog1);
    findLayout->addWidget(new QLabel(QStringLiteral("Find what:"), FindDialog1));
    FindText = new QLineEdit(FindDialog1);
    FindText->setObjectName(QStringLiteral("FindText"));
    findLayout->addWidget(FindText);
    auto *buttons = new QDialogButtonBox(FindDialog1);
    QPushButton *findNext
        = buttons->addButton(QStringLiteral("Find Next"), QDialogButtonBox::AcceptRole);
    findNext->setDefault(true);
    buttons->addButton(QDialogButtonBox::Cancel);
    findLayout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { Search(false); });
    connect(buttons, &QDialogButtonBox::rejected, FindDialog1, &QDialog::reject);
    setFocusProxy(XMLTree);
}

TXMLEditorFrame::~TXMLEditorFrame()
{
    fDestroying = true;
    // The member fXMLDoc is freed before Qt deletes the model as a child of this frame, so the
    // model is emptied while the nodes still live.
    fModel->Reset(nullptr);
}

void TXMLEditorFrame::Reset()
{
    // The attribute node is forgotten first, so that focusedChanged below has no old table
    // contents to write back.
    fAttributeNode = nullptr;
    fAttributeNodeChanged = false;
    fModel->Reset(fXMLDoc.get());
    fChanged = false;
    // Resetting a model clears the current index without a currentChanged signal, so this call is
    // what empties the attribute table.
    focusedChanged(XMLTree->currentIndex());
    stateChanged();
}

void TXMLEditorFrame::markChanged()
{
    fChanged = true;
    contentChanged();
    emit OnChanged();
    stateChanged();
}

bool TXMLEditorFrame::loadContent(QString &error, bool &told)
{
    QByteArray bytes;
    if (!EditorDocument()->ReadAll(bytes, TEditorForm::kMaxFileSize, error))
        return false;
    // Parsed apart: a reload that fails leaves the page's document as it was.
    auto document = std::make_unique<TXMLEditDocument>();
    QString why;
    if (!document->LoadFromBytes(bytes, GetFileName(), why)) {
        showError(QStringLiteral("Error loading file %1: %2")
                      .arg(QFileInfo(GetFileName()).fileName(), why),
                  window());
        // The message has been shown here with the file's name, so told is set and error is left
        // as it was.
        told = true;
        return false;
    }
    // The tree lets go of the old document's nodes before they are freed.
    fModel->Reset(nullptr);
    // The pointer belongs to the old document. With a flag left set, the next change of the
    // current row would write the table into freed nodes.
    fAttributeNode = nullptr;
    fAttributeNodeChanged = false;
    fXMLDoc = std::move(document);
    Reset();
    return true;
}

QPoint TXMLEditorFrame::GetCaretPos()
{
    const QModelIndex current = XMLTree->currentIndex();
    if (!current.isValid())
        return {0, 0};
    // x is the row under its parent and y the column, both counted from 1: the third child in the
    // first column gives {3, 1}. With no current row the answer is {0, 0}.
    return {current.row() + 1, current.column() + 1};
}

bool TXMLEditorFrame::prepareSave()
{
    // Edits still waiting in the table must reach the tree before writeContent serialises it.
    if (fAttributeNodeChanged)
        writeAttributesBack();
    return true;
}

bool TXMLEditorFrame::writeContent(const QString &fileName, QString &error, bool &cancelled)
{
    Q_UNUSED(cancelled)
    return TEditorDocument::WriteBytes(fileName, fXMLDoc->SaveToBytes(), error);
}

void TXMLEditorFrame::setUnmodified()
{
    fChanged = false;
}

void TXMLEditorFrame::InsertItem(const QModelIndex &at)
{
    const QModelIndex node = at.siblingAtColumn(0);
    if (!node.isValid() || !fXMLDoc->Active())
        return;
    QString name;
    if (!WideInputQuery(QStringLiteral("Enter new node name"), QStringLiteral("Name"), name))
        return;
    // The check belongs here because AppendElement takes any name as given.
    if (const QString why = TXMLEditDocument::NameError(name); !why.isEmpty()) {
        showError(why, window());
        return;
    }
    fXMLDoc->AppendElement(fModel->Node(node), name);
    // Refill makes the row of the new element, and NodeChanged repaints the parent: if it held
    // just the text 5, it is no longer a text element and its Value cell turns empty.
    fModel->Refill(node);
    fModel->NodeChanged(node);
    XMLTree->expand(node);
    markChanged();
}

void TXMLEditorFrame::DeleteItem(const QModelIndex &at, bool ask)
{
    const QModelIndex node = at.siblingAtColumn(0);
    if (!node.isValid())
        return;
    // An element whose row has no parent index is the XML root.
    if (!node.parent().isValid()) {
        showError(QStringLiteral("The root element cannot be deleted: a document needs one."),
                  window());
        return;
    }
    if (ask
        && WideMessageDlg(QStringLiteral("Delete selected node?"),
                          TMsgDlgType::mtConfirmation,
                          {mbYes, mbNo},
                          0,
                          window())
               != mrYes)
        return;
    TXMLNodeRef xmlNode = fModel->Node(node);
    // A waiting attribute edit of the doomed node is dropped. Otherwise removing its row would
    // move the current index, and focusedChanged would write the edit and mark a change for
    // nothing.
    if (xmlNode == fAttributeNode) {
        fAttributeNode = nullptr;
        fAttributeNodeChanged = false;
    }
    // The row goes before the node is freed, since the view and focusedChanged can still read the
    // node while the removal is under way.
    fModel->RemoveNodeRow(node);
    fXMLDoc->DeleteNode(xmlNode);
    markChanged();
}

void TXMLEditorFrame::EditValue(const QModelIndex &at)
{
    const QModelIndex node = at.siblingAtColumn(0);
    TXMLNodeRef xmlNode = fModel->Node(node);
    if (!xmlNode)
        return;
    // SetText replaces all children, so an element with child elements, comments or entity
    // references is refused here.
    if (!TXMLEditDocument::IsTextElement(xmlNode)) {
        showError(QStringLiteral("The element holds other nodes: its text cannot be set."),
                  window());
        return;
    }
    QString value = TXMLEditDocument::Text(xmlNode);
    if (!WideInputQuery(QStringLiteral("Enter new value"), QStringLiteral("New value"), value))
        return;
    fXMLDoc->SetText(xmlNode, value);
    fModel->NodeChanged(node);
    markChanged();
}

void TXMLEditorFrame::focusedChanged(const QModelIndex &current)
{
    // The write comes before fAttributeIndex changes, because writeAttributesBack repaints through
    // that index and reads the table, and both still describe the row being left.
    if (fAttributeNodeChanged && fAttributeNode)
        writeAttributesBack();
    fAttributeNode = nullptr;
    fAttributeNodeChanged = false;
    fAttributeIndex = QPersistentModelIndex(current.siblingAtColumn(0));
    fillAttributes();
    stateChanged();
}

void TXMLEditorFrame::fillAttributes()
{
    // Putting cells into the table emits itemChanged; the flag keeps attributeEdited from taking
    // the filling for the user's edit.
    fFillingAttributes = true;
    vleAttributes->setRowCount(0);
    TXMLNodeRef node = fModel->Node(fAttributeIndex);
    vleAttributes->setEnabled(node != nullptr);
    if (node) {
        for (const auto &[name, value] : TXMLEditDocument::Attributes(node)) {
            const int row = vleAttributes->rowCount();
            vleAttributes->insertRow(row);
            auto *nameCell = new QTableWidgetItem(name);
            // The user role keeps the last accepted name, which attributeEdited compares with and
            // falls back to.
            nameCell->setData(Qt::UserRole, name);
            vleAttributes->setItem(row, 0, nameCell);
            vleAttributes->setItem(row, 1, new QTableWidgetItem(value));
        }
        addBlankAttributeRow();
        fAttributeNode = node;
    }
    fFillingAttributes = false;
}

// The last row is always empty: a name typed there adds an attribute.
void TXMLEditorFrame::addBlankAttributeRow()
{
    const int row = vleAttributes->rowCount();
    vleAttributes->insertRow(row);
    auto *nameCell = new QTableWidgetItem();
    nameCell->setData(Qt::UserRole, QString());
    vleAttributes->setItem(row, 0, nameCell);
    vleAttributes->setItem(row, 1, new QTableWidgetItem());
}

// Checks one edited cell and flags the table as changed; the document itself is not touched until
// writeAttributesBack. A refused name is put back at once, so the table holds valid and distinct
// names whenever it is written.
void TXMLEditorFrame::attributeEdited(QTableWidgetItem *cell)
{
    if (fFillingAttributes || !fAttributeNode)
        return;
    const int row = cell->row();
    if (cell->column() == 0) {
        const QString name = cell->text();
        const QString before = cell->data(Qt::UserRole).toString();
        if (name == before)
            return;
        QString why;
        // Emptying the name of a filled row is refused by NameError; such a row is removed with
        // the Delete key. The blank last row may stay without a name.
        if (!name.isEmpty() || row != vleAttributes->rowCount() - 1)
            why = TXMLEditDocument::NameError(name);
        // XML allows a name once per element and tells case apart, so "id" beside "ID" passes
        // while a second "id" is refused.
        for (int i = 0; why.isEmpty() && i < vleAttributes->rowCount(); ++i) {
            if (i != row && vleAttributes->item(i, 0) && vleAttributes->item(i, 0)->text() == name)
                why = QStringLiteral("An attribute named \"%1\" is there already.").arg(name);
        }
        if (!why.isEmpty()) {
            // setText emits itemChanged again, and the flag stops that from coming back into this
            // method. The old name is restored before the message opens, so the wrong one is not
            // left in the table meanwhile.
            fFillingAttributes = true;
            cell->setText(before);
            fFillingAttributes = false;
            showError(why, window());
            return;
        }
        fFillingAttributes = true;
        // The accepted name becomes the one to fall back to next time; setData also emits
        // itemChanged, hence the flag.
        cell->setData(Qt::UserRole, name);
        fFillingAttributes = false;
    } else {
        const QTableWidgetItem *nameCell = vleAttributes->item(row, 0);
        if (!nameCell || nameCell->text().isEmpty())
            return; // a value without a name is no attribute yet
    }
    // The blank row has just gained a name, as a value typed without one has returned above, so a
    // new blank row follows it.
    if (row == vleAttributes->rowCount() - 1) {
        fFillingAttributes = true;
        addBlankAttributeRow();
        fFillingAttributes = false;
    }
    fAttributeNodeChanged = true;
}

void TXMLEditorFrame::writeAttributesBack()
{
    // Cleared first, so that a call caused by the repaint or the notifications below does not
    // write a second time.
    fAttributeNodeChanged = false;
    if (!fAttributeNode)
        return;
    TXMLEditDocument::TAttributes attributes;
    for (int row = 0; row < vleAttributes->rowCount(); ++row) {
        const QTableWidgetItem *name = vleAttributes->item(row, 0);
        const QTableWidgetItem *value = vleAttributes->item(row, 1);
        // Rows without a name are left out, the blank last row among them.
        if (name && !name->text().isEmpty())
            attributes.append({name->text(), value ? value->text() : QString()});
    }
    // A value changed from 1 to 2 and back to 1 ends here, and the document is not marked as
    // changed.
    if (attributes == TXMLEditDocument::Attributes(fAttributeNode))
        return;
    fXMLDoc->SetAttributes(fAttributeNode, attributes);
    fModel->NodeChanged(fAttributeIndex);
    markChanged();
}

bool TXMLEditorFrame::canRun(TCommand command)
{
    return command == TCommand::Find || command == TCommand::FindNext
           || command == TCommand::FindPrev;
}

void TXMLEditorFrame::run(TCommand command)
{
    if (command == TCommand::FindNext || command == TCommand::FindPrev) {
        Search(command == TCommand::FindPrev);
        return;
    }
    if (command != TCommand::Find)
        return;
    FindDialog1->show();
    FindDialog1->raise();
    FindDialog1->activateWindow();
    FindText->setFocus(Qt::OtherFocusReason);
    FindText->selectAll();
}

void TXMLEditorFrame::Search(bool backwards)
{
    FindDialog1->close();
    const QString wanted = asciiLower(FindText->text());
    if (wanted.isEmpty())
        return;
    // The search starts beyond the current row, so repeating it moves on to the next match. With
    // no current row it starts at the root element going forward and ends at once going backward.
    QModelIndex at = XMLTree->currentIndex().siblingAtColumn(0);
    QModelIndex next;
    if (!at.isValid())
        next = backwards ? QModelIndex() : fModel->index(0, 0);
    else
        next = backwards ? fModel->Previous(at) : fModel->Next(at);
    for (; next.isValid(); next = backwards ? fModel->Previous(next) : fModel->Next(next)) {
        TXMLNodeRef node = fModel->Node(next);
        bool found = false;
        for (int column = 0; column < 3 && !found; ++column)
            found = asciiLower(TXMLTreeModel::CellText(node, column)).contains(wanted);
        if (found) {
            XMLTree->setCurrentIndex(next);
            XMLTree->scrollTo(next);
            return;
        }
    }
    // The end: nothing is selected.
    XMLTree->selectionModel()->clearSelection();
    // With no current row left, the next forward search begins at the root element again.
    XMLTree->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
}

bool TXMLEditorFrame::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (watched == XMLTree) {
            const QModelIndex current = XMLTree->currentIndex().siblingAtColumn(0);
            if (key->key() == Qt::Key_Delete && key->modifiers() == Qt::NoModifier) {
                fPopupMenuNode = current;
                DeleteItem(fPopupMenuNode, true);
                fPopupMenuNode = QPersistentModelIndex();
                return true;
            }
            if (key->key() == Qt::Key_Insert && key->modifiers() == Qt::NoModifier) {
                fPopupMenuNode = current;
                InsertItem(fPopupMenuNode);
                fPopupMenuNode = QPersistentModelIndex();
                return true;
            }
            if (key->matches(QKeySequence::Find)) {
                ExecFind();
                return true;
            }
            if (key->key() == Qt::Key_F3) {
                Search(key->modifiers().testFlag(Qt::ShiftModifier));
                return true;
            }
        } else if (watched == vleAttributes && key->key() == Qt::Key_Delete) {
            // A cell being edited has its own editor, which takes the key instead.
            const int row = vleAttributes->currentRow();
            // The blank last row cannot be removed. Removing a row emits no itemChanged, so the
            // flag is set by hand.
            if (fAttributeNode && row >= 0 && row < vleAttributes->rowCount() - 1) {
                vleAttributes->removeRow(row);
                fAttributeNodeChanged = true;
            }
            // The key is consumed even when no row was removed.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TXMLEditorFrame::pageShown()
{
    // The first showing picks the root element, which fills the attribute table through
    // currentChanged; a later one keeps the row the user was on.
    if (fXMLDoc->Active() && !XMLTree->currentIndex().isValid())
        XMLTree->setCurrentIndex(fModel->index(0, 0));
    XMLTree->setFocus();
}
