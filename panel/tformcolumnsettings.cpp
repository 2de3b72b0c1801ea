/*
 * Lets the user reorder, hide and resize a list's columns on copies held in tree rows, so the list
 * itself changes only after OK. ExecuteColumnSettings runs the whole path: FillColumnSettings
 * turns the header's columns into rows, the modal form edits them and ApplyColumnSettings writes
 * them back in row order. Width, header index and visibility sit in the row's data roles and so
 * travel with it when a drag ends in DropRow. One edit serves all rows: its text belongs to the
 * current row and is stored on Enter, on loss of focus and when another row becomes current.
 */
#include "panel/tformcolumnsettings.h"

#include "foundation/languages.h"
#include "panel/teasyheader.h"
#include "panel/teasylistview.h"

#include <QApplication>
#include <QDropEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace {

constexpr int WidthRole = Qt::UserRole;
constexpr int IndexRole = Qt::UserRole + 1;
constexpr int VisibleRole = Qt::UserRole + 2;

} // namespace

TColumnSettingsTree::TColumnSettingsTree(QWidget *parent)
    : QTreeWidget(parent)
{
    setColumnCount(1);
    setHeaderHidden(true);
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::InternalMove);
    // Double clicks toggle the check instead.
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setExpandsOnDoubleClick(false);
}

void TColumnSettingsTree::startDrag(Qt::DropActions supportedActions)
{
    FDragNode = currentItem();
    // The base call returns only when the drag is over, so FDragNode is set for just the enter,
    // move and drop events in between. DropRow runs inside this call; it takes the row out and
    // puts the same object back, so the pointer stays valid.
    QTreeWidget::startDrag(supportedActions);
    FDragNode = nullptr;
}

// Only a drag this list started carries a row; anything dropped from outside is refused.
void TColumnSettingsTree::dragEnterEvent(QDragEnterEvent *event)
{
    if (FDragNode)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TColumnSettingsTree::dragMoveEvent(QDragMoveEvent *event)
{
    if (!FDragNode) {
        event->ignore();
        return;
    }
    QTreeWidget::dragMoveEvent(event);
    // The rows lack the drop flag, so the base class may refuse a position over a row. Accepting
    // after its call keeps such positions open for dropEvent.
    event->acceptProposedAction();
}

void TColumnSettingsTree::dropEvent(QDropEvent *event)
{
    if (!FDragNode) {
        event->ignore();
        return;
    }
    QTreeWidgetItem *dragged = FDragNode;
    // Below the last row there is no item, and such a drop moves nothing.
    QTreeWidgetItem *target = itemAt(event->position().toPoint());
    // No move action goes back to the drag, or the view would remove the dragged row.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    // The base dropEvent is not called, so the view's dragging state and the painted drop
    // indicator have to be cleared here.
    setState(QAbstractItemView::NoState);
    viewport()->update();
    if (dragged && target && dragged != target)
        emit RowDropped(indexOfTopLevelItem(dragged), indexOfTopLevelItem(target));
}

TFormColumnSettings::TFormColumnSettings(QWidget *owner)
    : QDialog(owner,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                  | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("FormColumnSettings"));
    setWindowTitle(QStringLiteral("Column Settings"));
    setMinimumSize(295, 370);
    resize(327, 370);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Label1 = new QLabel(Panel1);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    VSTColumnNames = new TColumnSettingsTree(Panel1);
    VSTColumnNames->setObjectName(QStringLiteral("VSTColumnNames"));
    Label2 = new QLabel(this);
    Label2->setObjectName(QStringLiteral("Label2"));
    EditPixelWidth = new QLineEdit(this);
    EditPixelWidth->setObjectName(QStringLiteral("EditPixelWidth"));
    // Sends the edit's keys and focus changes through eventFilter before the edit sees them.
    EditPixelWidth->installEventFilter(this);
    Label3 = new QLabel(this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Bevel1 = new QFrame(this);
    Bevel1->setObjectName(QStringLiteral("Bevel1"));
    Bevel1->setFrameShape(QFrame::HLine);
    Bevel1->setFrameShadow(QFrame::Sunken);
    ButtonOk = new QPushButton(this);
    ButtonOk->setObjectName(QStringLiteral("ButtonOk"));
    ButtonOk->setDefault(true);
    ButtonOk->setAutoDefault(false);
    ButtonCancel = new QPushButton(this);
    ButtonCancel->setObjectName(QStringLiteral("ButtonCancel"));
    // Enter on a focused Cancel still reaches the dialog and presses OK.
    ButtonCancel->setAutoDefault(false);
    connect(ButtonOk, &QPushButton::clicked, this, &QDialog::accept);
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);

    connect(VSTColumnNames,
            &QTreeWidget::currentItemChanged,
            this,
            &TFormColumnSettings::currentRowChanged);
    connect(VSTColumnNames, &QTreeWidget::itemChanged, this, &TFormColumnSettings::rowChanged);
    connect(VSTColumnNames, &QTreeWidget::itemDoubleClicked, this, [](QTreeWidgetItem *row) {
        // The row without a check box ignores double clicks. For the others the new check state
        // raises itemChanged, and rowChanged copies it into the row's data.
        if (row->flags() & Qt::ItemIsUserCheckable)
            row->setCheckState(0, row->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    });
    connect(VSTColumnNames, &TColumnSettingsTree::RowDropped, this, &TFormColumnSettings::DropRow);

    Label2->setText(QStringLiteral("The selected column should be "));
    Label3->setText(QStringLiteral("pixels wide"));
    RegisterTranslatable(this, true);

    // Uses the size set by resize above: 327 x 370 on a free area of 1920 x 1080 at the origin
    // puts the corner at 959 - 163 = 796 and 539 - 184 = 355.
    if (const QScreen *screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    layoutControls();
}

TFormColumnSettings::~TFormColumnSettings()
{
    UnregisterTranslatable(this);
}

void TFormColumnSettings::Translate()
{
    setWindowTitle(GetLangText(40623));
    Label1->setText(GetLangText(40819));
    Label2->setText(GetLangText(40624));
    Label3->setText(GetLangText(40625));
    ButtonOk->setText(GetLangText(40626));
    ButtonCancel->setText(GetLangText(40627));
    // The new texts change the widths of Label2 and Label3, from which the width line is placed.
    layoutControls();
}

void TFormColumnSettings::AddColumn(const TColumnData &column)
{
    auto *row = new QTreeWidgetItem;
    row->setText(0, column.caption);
    row->setData(0, WidthRole, column.width);
    row->setData(0, IndexRole, column.columnIndex);
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    // The first row cannot be hidden, so it has no check box.
    if (VSTColumnNames->topLevelItemCount() == 0) {
        // Visible whatever the caller passed. The row keeps this value and its missing check box
        // even when it is dragged away from the top.
        row->setData(0, VisibleRole, true);
    } else {
        flags |= Qt::ItemIsUserCheckable;
        row->setData(0, VisibleRole, column.visible);
        row->setCheckState(0, column.visible ? Qt::Checked : Qt::Unchecked);
    }
    row->setFlags(flags);
    VSTColumnNames->addTopLevelItem(row);
}

std::vector<TColumnData> TFormColumnSettings::Columns() const
{
    std::vector<TColumnData> columns;
    for (int place = 0; place < VSTColumnNames->topLevelItemCount(); ++place) {
        const QTreeWidgetItem *row = VSTColumnNames->topLevelItem(place);
        // Visibility comes from the data role, not the check state, because the row without a
        // check box has none.
        columns.push_back({row->text(0),
                           row->data(0, VisibleRole).toBool(),
                           row->data(0, WidthRole).toInt(),
                           row->data(0, IndexRole).toInt()});
    }
    return columns;
}

int TFormColumnSettings::DropPlace(int draggedPlace, int targetPlace)
{
    // Downwards the target moves up by one when the dragged row is taken out, so "after the
    // target" is the target's old place; upwards "before the target" is its place as well.
    Q_UNUSED(draggedPlace);
    // With rows A B C D, dragging A (0) onto C (2) leaves B C D and inserts at 2: B C A D.
    // Dragging D (3) onto B (1) gives A D B C.
    return targetPlace;
}

void TFormColumnSettings::DropRow(int draggedPlace, int targetPlace)
{
    const int count = VSTColumnNames->topLevelItemCount();
    if (draggedPlace == targetPlace || draggedPlace < 0 || targetPlace < 0 || draggedPlace >= count
        || targetPlace >= count)
        return;
    QTreeWidgetItem *current = VSTColumnNames->currentItem();
    // Taking the row out moves the focus; that is no move by the user.
    fMovingRow = true;
    QTreeWidgetItem *row = VSTColumnNames->takeTopLevelItem(draggedPlace);
    VSTColumnNames->insertTopLevelItem(DropPlace(draggedPlace, targetPlace), row);
    // Done while fMovingRow is still set, so currentRowChanged ignores both focus changes and the
    // edit keeps its text, even a width not stored yet, for the same current row.
    if (current)
        VSTColumnNames->setCurrentItem(current);
    fMovingRow = false;
}

void TFormColumnSettings::StoreWidth(QTreeWidgetItem *row)
{
    // eventFilter passes the current row unchecked, and there may be none.
    if (!row)
        return;
    bool ok = false;
    const int width = EditPixelWidth->text().toInt(&ok);
    if (!ok)
        return;
    // With a minimum of 10, a typed 5 is stored as 10 and 120 stays 120. The edit's own text is
    // not rewritten here.
    row->setData(0, WidthRole, std::max(width, fMinimumWidth));
}

bool TFormColumnSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == EditPixelWidth) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                StoreWidth(VSTColumnNames->currentItem());
                // The key ends here, so Enter in the edit stores the width without pressing OK.
                return true;
            }
            const QString text = key->text();
            const bool digit = text.size() == 1 && text[0] >= u'0' && text[0] <= u'9';
            // Keys that type nothing (moving the cursor, Delete, Tab) and Esc for the dialog
            // are no input to refuse.
            const bool typesNothing = text.isEmpty() || key->key() == Qt::Key_Delete
                                      || key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab
                                      || key->key() == Qt::Key_Escape;
            // Backspace, like Delete, Tab and Esc, can carry a control character as its text, so
            // it must be let through by key code.
            if (!digit && key->key() != Qt::Key_Backspace && !typesNothing) {
                QApplication::beep();
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // The event is not swallowed: the edit still has to handle its own loss of focus.
            StoreWidth(VSTColumnNames->currentItem());
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormColumnSettings::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    layoutControls();
}

void TFormColumnSettings::currentRowChanged(QTreeWidgetItem *current, QTreeWidgetItem *previous)
{
    if (fMovingRow)
        return;
    // The edit still holds the previous row's text, so it must be stored before the next line
    // replaces it.
    if (previous)
        StoreWidth(previous);
    EditPixelWidth->setText(current ? QString::number(current->data(0, WidthRole).toInt())
                                    : QString());
}

void TFormColumnSettings::rowChanged(QTreeWidgetItem *row)
{
    if (row->flags() & Qt::ItemIsUserCheckable)
        row->setData(0, VisibleRole, row->checkState(0) == Qt::Checked);
}

void TFormColumnSettings::layoutControls()
{
    const int w = width();
    const int h = height();
    // Everything is placed upwards from the bottom edge and the list takes the rest. At 327 x 370
    // the buttons start at 337, the bevel at 327 and the width line at 297; the panel is 289 high
    // and the list 233.
    const int buttonTop = h - 33;
    ButtonCancel->setGeometry(w - 8 - 75, buttonTop, 75, 25);
    ButtonOk->setGeometry(w - 8 - 75 - 6 - 75, buttonTop, 75, 25);
    Bevel1->setGeometry(8, buttonTop - 10, w - 16, 2);

    const int lineTop = buttonTop - 40;
    const int editWidth = 45;
    // Both labels need their final size first, as the line is placed by their widths. Labels 150
    // and 70 wide in a 327 wide form give (327 - 265) / 2 - 8 = 23 for Label2 and 177 for the
    // edit.
    Label2->adjustSize();
    Label3->adjustSize();
    const int label2Left = (w - Label2->width() - Label3->width() - editWidth) / 2 - 8;
    Label2->move(label2Left, lineTop + 4);
    EditPixelWidth->setGeometry(label2Left + Label2->width() + 4, lineTop, editWidth, 21);
    // QRect::right() is one less than left plus width, hence the extra 1 before the gap of 4.
    Label3->move(EditPixelWidth->geometry().right() + 1 + 4, lineTop + 4);

    Panel1->setGeometry(0, 0, w, lineTop - 8);
    Label1->setGeometry(8, 8, w - 16, 44);
    VSTColumnNames->setGeometry(8, 56, w - 16, std::max(0, Panel1->height() - 56));
}

void FillColumnSettings(TFormColumnSettings &form, const TEasyListview &list)
{
    const TEasyHeader *header = list.Header();
    // At least 1, so a typed 0 cannot be stored as a width.
    form.SetMinimumColumnWidth(std::max(1, header->minimumSectionSize()));
    std::vector<int> order(size_t(header->ColumnCount()));
    // Turns "position of each column" into "column at each position": positions 2, 0, 1 for
    // columns 0, 1, 2 give the order 1, 2, 0. The positions must be a permutation of 0 to count -
    // 1, since they index the vector unchecked.
    for (int index = 0; index < header->ColumnCount(); ++index)
        order[size_t(header->ColumnPosition(index))] = index;
    for (const int index : order) {
        const TEasyColumn column = header->Column(index);
        if (!column.caption.isEmpty())
            form.AddColumn({column.caption, column.visible, column.width, index});
    }
}

void ApplyColumnSettings(const TFormColumnSettings &form, TEasyListview &list)
{
    TEasyHeader *header = list.Header();
    const std::vector<TColumnData> columns = form.Columns();
    for (size_t place = 0; place < columns.size(); ++place) {
        const TColumnData &column = columns[place];
        // AddColumn accepts any index, so a row that matches no header column is passed over; its
        // place still counts for the rows after it.
        if (column.columnIndex < 0 || column.columnIndex >= header->ColumnCount())
            continue;
        // Places are handed out from the left: rows with the column indexes 2, 0, 1 put column 2
        // at 0, column 0 at 1 and column 1 at 2.
        header->SetColumnPosition(column.columnIndex, int(place));
        header->SetColumnWidth(column.columnIndex, column.width);
        header->SetColumnVisible(column.columnIndex, column.columnIndex == 0 || column.visible);
    }
}

bool ExecuteColumnSettings(TEasyListview &list, QWidget *owner)
{
    TFormColumnSettings form(owner);
    FillColumnSettings(form, list);
    // Cancelling drops the form with its copies, and the list stays as it was.
    if (form.exec() != QDialog::Accepted)
        return false;
    ApplyColumnSettings(form, list);
    return true;
}
