#pragma once

#include "viewers/editor/teditorpage.h"
#include "viewers/editor/txmleditdocument.h"

#include <QAbstractItemModel>
#include <QPersistentModelIndex>
#include <QWidget>

#include <memory>
#include <vector>

class QAction;
class QDialog;
class QLineEdit;
class QMenu;
class QSplitter;
class QTableWidget;
class QTableWidgetItem;
class QTreeView;

// The elements of a TXMLEditDocument as a tree model with the columns "Name", "Value" and
// "Attributes". Rows are made when the view asks (fetchMore); the top row is the document
// element. Main thread only.
class TXMLTreeModel : public QAbstractItemModel
{
    Q_OBJECT

public:
    explicit TXMLTreeModel(QObject *parent = nullptr);
    ~TXMLTreeModel() override;

    // Rebuilds from the document (null: empty).
    void Reset(TXMLEditDocument *document);
    TXMLNodeRef Node(const QModelIndex &index) const;
    // The children of index are made anew from the document.
    void Refill(const QModelIndex &index);
    void RemoveNodeRow(const QModelIndex &index);
    // The row of index shows its node anew.
    void NodeChanged(const QModelIndex &index);
    // The next (previous) row in tree order, children first, making rows on the way; invalid at
    // the end.
    QModelIndex Next(const QModelIndex &index);
    QModelIndex Previous(const QModelIndex &index);
    // The texts of the three cells.
    static QString CellText(TXMLNodeRef node, int column);

    QModelIndex index(int row, int column, const QModelIndex &parent = {}) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    bool hasChildren(const QModelIndex &parent = {}) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    struct TItem
    {
        TXMLNodeRef Node = nullptr;
        TItem *Parent = nullptr;
        int Row = 0;
        bool Filled = false;
        std::vector<std::unique_ptr<TItem>> Children;
    };
    TItem *item(const QModelIndex &index) const;

    TItem fRoot; // invisible; its one child is the document element
};

// The XML page of the editor window (kind ooXML): the document's elements as a tree with each
// element's text and attributes, and the selected element's attributes in an editable list
// below. Insert appends a child element, Delete removes one (not the root), a double click sets
// a text element's text, the list's edits are written back when another element is selected or
// the page saves. Saving keeps the page modified and tells the reason when it fails. Main thread
// only.
class TXMLEditorFrame : public TEditorPage
{
    Q_OBJECT

public:
    explicit TXMLEditorFrame(QWidget *owner = nullptr);
    ~TXMLEditorFrame() override;

    QTreeView *XMLTree = nullptr;
    QSplitter *Splitter1 = nullptr;
    QTableWidget *vleAttributes = nullptr;
    QMenu *PopupMenu1 = nullptr;
    QAction *Deleteitem1 = nullptr;
    QAction *Insertitem1 = nullptr;
    QDialog *FindDialog1 = nullptr;
    QLineEdit *FindText = nullptr;

    TXMLTreeModel *Model() const { return fModel; }
    TXMLEditDocument &Document() { return *fXMLDoc; }
    bool Changed() const { return fChanged; }

    // The tree is rebuilt from the document; the page is unchanged.
    void Reset();
    // Asks for a name and appends a child element to the node (Insert).
    void InsertItem(const QModelIndex &node);
    // Removes the node (Delete); with ask, after the question.
    void DeleteItem(const QModelIndex &node, bool ask);
    // Asks for the text of the node (double click).
    void EditValue(const QModelIndex &node);
    // One search step from the focused node with the find box's text.
    void Search(bool backwards);

    QPoint GetCaretPos() override;
    bool GetModified() override { return fChanged; }

signals:
    // Each time the page marks itself changed.
    void OnChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // The searches only: the tree's own keys edit it.
    bool canRun(TCommand command) override;
    void run(TCommand command) override;
    bool loadContent(QString &error, bool &told) override;
    bool prepareSave() override;
    bool writeContent(const QString &fileName, QString &error, bool &cancelled) override;
    void setUnmodified() override;
    void pageShown() override;

private:
    void markChanged();
    void focusedChanged(const QModelIndex &current);
    void fillAttributes();
    void attributeEdited(QTableWidgetItem *cell);
    void writeAttributesBack();
    void addBlankAttributeRow();

    std::unique_ptr<TXMLEditDocument> fXMLDoc;
    TXMLTreeModel *fModel = nullptr;
    bool fChanged = false;
    QPersistentModelIndex fPopupMenuNode;
    // The element the attribute list shows; its row.
    TXMLNodeRef fAttributeNode = nullptr;
    QPersistentModelIndex fAttributeIndex;
    bool fAttributeNodeChanged = false;
    // The page fills the list itself: no edit.
    bool fFillingAttributes = false;
};
