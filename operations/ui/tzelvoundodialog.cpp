/*
 * Shows the undo history as a modal tree and runs, clears or deletes its steps. Prepare hooks
 * callbacks into the history, starts its check and picks the first group; check results come back
 * through GroupCheckDone. The buttons and the menu collect steps from the model and pass them to
 * PerformUndoRedo, which locks the groups, runs the steps, refreshes the display and starts a new
 * check. Undo and Redo follow the mode of the checked group, which UpdateButtons reads. The
 * history must outlive the dialog, whose destructor still writes to it.
 */
#include "operations/ui/tzelvoundodialog.h"

#include "filesystem/tzelvocontainers.h"
#include "foundation/languages.h"
#include "foundation/sizetexts.h"
#include "operations/ui/tzelvoundomodel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <QVBoxLayout>

namespace {

// Group rows are radio buttons (one group at a time), step rows check boxes.
class TUndoRowDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    // The flag is cleared after the base call because that call sets it for a row with a check
    // state.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // Clicks still find the indicator where a check box would be.
        if (fPaintingGroup)
            option->features &= ~QStyleOptionViewItem::HasCheckIndicator;
    }

    // A group row is drawn in three passes: the background at full width, then icon and text by
    // the base class with the box suppressed, then the radio button on top.
    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        if (index.parent().isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The row as a checked one would be laid out, with a radio button where the box goes.
        QStyleOptionViewItem row = option;
        QStyledItemDelegate::initStyleOption(&row, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : QApplication::style();
        QStyleOptionButton radio;
        radio.rect = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &row, widget);
        radio.state = (option.state & QStyle::State_Enabled) | QStyle::State_Enabled;
        radio.state |= row.checkState == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        // The selection's background spans the radio button too.
        style->drawPrimitive(QStyle::PE_PanelItemViewItem, &row, painter, widget);
        // right() is the last column inside the rectangle: a button 13 wide at x 3 ends at 15, so
        // the rest of the row starts at 16.
        row.rect.setLeft(radio.rect.right() + 1);
        // Set just for the nested base call, which runs initStyleOption above again; left on, it
        // would also remove the box from the layout used for clicks.
        fPaintingGroup = true;
        QStyledItemDelegate::paint(painter, row, index);
        fPaintingGroup = false;
        style->drawPrimitive(QStyle::PE_IndicatorRadioButton, &radio, painter, widget);
    }

private:
    mutable bool fPaintingGroup = false;
};

} // namespace

namespace undodialog {

// Ids for GetLangText. The model's step texts use 41145 to 41148, the gap in this list.
constexpr int kTextCaption = 41139;
constexpr int kTextChangedSince = 41140;
constexpr int kTextUndo = 41141;
constexpr int kTextRedo = 41142;
constexpr int kTextClearTrash = 41143;
constexpr int kTextTrashSummary = 41144;
constexpr int kTextNoTrash = 41149;
constexpr int kTextEmptyTrash = 41150;
constexpr int kTextClose = 30130;
constexpr int kTextClear = 40783;
constexpr int kTextConfirm = 15018;

// The questions of the steps, as message boxes over the dialog.
bool askUser(QWidget *parent, TZelvoUndoQuestion question, const QString &path)
{
    int id = kTextEmptyTrash;
    if (question == TZelvoUndoQuestion::ChangedSince)
        id = kTextChangedSince;
    else if (question == TZelvoUndoQuestion::NoTrash)
        id = kTextNoTrash;
    const QString text = FormatLangArg(GetLangText(id), path);
    // No is the default button, so Enter declines, and a result other than Yes counts as a
    // refusal.
    return QMessageBox::question(parent,
                                 GetLangText(kTextConfirm),
                                 text,
                                 QMessageBox::Yes | QMessageBox::No,
                                 QMessageBox::No)
           == QMessageBox::Yes;
}

} // namespace undodialog

using namespace undodialog;

TZelvoUndoDialog::TZelvoUndoDialog(TZelvoUndo *history, QWidget *parent)
    : QDialog(parent)
    , fHistory(history)
{
    resize(900, 493);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(5, 5, 5, 5);

    auto *top = new QHBoxLayout();
    fBtnUndo = new QPushButton(this);
    fBtnRedo = new QPushButton(this);
    fBtnClear = new QPushButton(this);
    fBtnClearRecycleBin = new QPushButton(this);
    for (QPushButton *button : {fBtnUndo, fBtnRedo, fBtnClear, fBtnClearRecycleBin}) {
        button->setMinimumWidth(135);
        // Push buttons in a QDialog are auto-default unless told otherwise, and Enter could then
        // click one that undoes steps or clears the history.
        button->setAutoDefault(false);
        top->addWidget(button);
    }
    fBtnUndo->setEnabled(false);
    fBtnRedo->setEnabled(false);
    fLabel2 = new QLabel(this);
    fLabel2->setWordWrap(true);
    fLabel2->setMinimumWidth(221);
    top->addWidget(fLabel2, 1);
    fBtnClose = new QPushButton(this);
    fBtnClose->setMinimumWidth(110);
    fBtnClose->setAutoDefault(false);
    top->addWidget(fBtnClose);
    layout->addLayout(top);

    fModel = new TZelvoUndoModel(this);
    fTree = new QTreeView(this);
    fTree->setModel(fModel);
    // A view does not own its delegate, so the tree is made its parent to free it.
    fTree->setItemDelegate(new TUndoRowDelegate(fTree));
    fTree->setHeaderHidden(true);
    fTree->setSelectionMode(QAbstractItemView::ExtendedSelection);
    fTree->setContextMenuPolicy(Qt::CustomContextMenu);
    fTree->setExpandsOnDoubleClick(true);
    fTree->installEventFilter(this);
    layout->addWidget(fTree, 1);

    fPopupMenu1 = new QMenu(this);
    fUndo1 = fPopupMenu1->addAction(QString());
    fRedo1 = fPopupMenu1->addAction(QString());

    connect(fBtnUndo, &QPushButton::clicked, this, [this] { undoClicked(false); });
    connect(fBtnRedo, &QPushButton::clicked, this, [this] { undoClicked(true); });
    connect(fBtnClear, &QPushButton::clicked, this, [this] { clearClicked(false); });
    connect(fBtnClearRecycleBin, &QPushButton::clicked, this, [this] { clearClicked(true); });
    connect(fBtnClose, &QPushButton::clicked, this, &QDialog::reject);
    connect(fUndo1, &QAction::triggered, this, [this] { menuUndoClicked(false); });
    connect(fRedo1, &QAction::triggered, this, [this] { menuUndoClicked(true); });
    connect(fModel, &TZelvoUndoModel::groupCheckChanged, this, &TZelvoUndoDialog::UpdateButtons);
    connect(fTree, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // A scroll area reports this point in viewport coordinates, so the viewport has to map it.
        PreparedPopupMenu()->popup(fTree->viewport()->mapToGlobal(at));
    });

    Translate();
    // Filled after groupCheckChanged is connected, so the signal that ends the fill sets the trash
    // label and the buttons.
    fModel->FillGroups(fHistory);
}

TZelvoUndoDialog::~TZelvoUndoDialog()
{
    // The callbacks capture this and must not outlive the dialog. An OnAsk set by someone else
    // stays in place.
    if (fPrepared && fHistory) {
        fHistory->OnCheckDone = nullptr;
        if (fInstalledAsk)
            fHistory->OnAsk = nullptr;
    }
}

void TZelvoUndoDialog::Translate()
{
    setWindowTitle(GetLangText(kTextCaption));
    fBtnClose->setText(GetLangText(kTextClose));
    fBtnUndo->setText(GetLangText(kTextUndo));
    fUndo1->setText(GetLangText(kTextUndo));
    fBtnRedo->setText(GetLangText(kTextRedo));
    fRedo1->setText(GetLangText(kTextRedo));
    fBtnClear->setText(GetLangText(kTextClear));
    fBtnClearRecycleBin->setText(GetLangText(kTextClearTrash));
}

// Takes effect once; later calls return at once. The callbacks are installed before Check(), so
// results and questions it raises already find a receiver.
void TZelvoUndoDialog::Prepare()
{
    if (fPrepared || !fHistory)
        return;
    fPrepared = true;
    Translate();
    fHistory->OnCheckDone = [this](TZelvoUndoGroup *group) {
        GroupCheckDone(group);
    };
    if (!fHistory->OnAsk) {
        fInstalledAsk = true;
        fHistory->OnAsk = [this](TZelvoUndoQuestion question, const QString &path) {
            return askUser(this, question, path);
        };
    }
    fHistory->Check();
    // An id of 0 picks the default group for fMode, while 7 looks up group 7 and checks its row if
    // the model lists it.
    if (fSelectedUndoID < 1) {
        SelectDefaultGroup(fMode == umRedo);
    } else {
        // A group not listed (still running) leaves the newest one checked.
        if (TZelvoUndoGroupPtr group = fHistory->FindGroup(fSelectedUndoID)) {
            const QModelIndex row = fModel->GroupIndex(group.get());
            if (row.isValid())
                fModel->CheckGroup(row);
        }
        UpdateButtons();
    }
    const QModelIndex checked = fModel->CheckedGroup();
    if (checked.isValid()) {
        fTree->setCurrentIndex(checked);
        fTree->scrollTo(checked);
    }
}

bool TZelvoUndoDialog::Execute()
{
    Prepare();
    const bool ok = exec() == QDialog::Accepted;
    if (fHistory)
        fHistory->OnCheckDone = nullptr;
    return ok;
}

// Undo takes the last umUndo row, redo the row right after it if that is umRedo. With modes undo,
// undo, redo, redo, undo gives row 1 and redo gives row 2. Without a umUndo row the scan leaves
// -1, so redo tries row 0 first.
void TZelvoUndoDialog::SelectDefaultGroup(bool redo)
{
    int candidate = -1;
    const int count = fModel->rowCount();
    for (int row = 0; row < count; ++row)
        if (fModel->GroupOf(fModel->index(row, 0))->Mode() == umUndo)
            candidate = row;
    if (redo) {
        const int next = candidate + 1;
        if (next < count && fModel->GroupOf(fModel->index(next, 0))->Mode() == umRedo) {
            candidate = next;
        } else if (candidate < 0) {
            // Everything undone: redo stays reachable through the newest group it can act on.
            for (int row = count - 1; row >= 0; --row)
                if (fModel->GroupOf(fModel->index(row, 0))->Mode() == umRedo) {
                    // Reached when row 0 cannot be redone: modes none, redo, redo end at row 2.
                    candidate = row;
                    break;
                }
        }
    }
    // Still -1 means that no group suits; the invalid index then unchecks all rows, which disables
    // both buttons.
    fModel->CheckGroup(candidate >= 0 ? fModel->index(candidate, 0) : QModelIndex());
    UpdateButtons();
}

// If TrashSummary returns false, the label keeps its earlier text. Without a checked group the
// mode is umNone, so both buttons are disabled.
void TZelvoUndoDialog::UpdateButtons()
{
    qint64 count = 0;
    qint64 size = 0;
    if (TZelvoUndo::TrashSummary(count, size))
        fLabel2->setText(FormatLangText(GetLangText(kTextTrashSummary),
                                        {QString::number(count), FormatSizeKB(size)}));
    const TZelvoUndoGroup *group = fModel->GroupOf(fModel->CheckedGroup());
    const TZelvoUndoMode mode = group ? group->Mode() : umNone;
    fBtnUndo->setEnabled(mode == umUndo);
    fBtnRedo->setEnabled(mode == umRedo);
}

// The items may come from several groups. Each group is locked at its first item, stays locked
// until the run is over and gets its new mode before the unlock. Items without a group, or whose
// group cannot be locked, are skipped. For steps A, B, C undo runs C, B, A, so a later step is
// reversed before one it may build on.
void TZelvoUndoDialog::PerformUndoRedo(const QList<TZelvoUndoItem *> &items, bool redo)
{
    fHistory->UpdateRecycleBinList();
    // Each group is changed only while we hold its lock, so the check never works on it meanwhile.
    QList<TZelvoUndoGroup *> held;
    auto hold = [&held](TZelvoUndoGroup *group) {
        if (held.contains(group))
            return true;
        if (!group->TryLock())
            return false;
        held.append(group);
        return true;
    };
    auto run = [&](TZelvoUndoItem *item) {
        if (item->Group() && hold(item->Group())) {
            if (redo)
                item->ExecuteRedo();
            else
                item->ExecuteUndo();
        }
    };
    // Steps are undone in the reverse of the order they were made, redone in that order.
    if (redo)
        for (TZelvoUndoItem *item : items)
            run(item);
    else
        for (qsizetype i = items.size() - 1; i >= 0; --i)
            run(items[i]);
    for (TZelvoUndoGroup *group : std::as_const(held)) {
        group->UpdateGroupMode();
        group->Unlock();
    }
    // These run after the locks are released. The rows are refreshed once the modes they show are
    // up to date, and the new check comes last.
    fHistory->UpdateGroupUndoMode();
    fModel->AllChanged();
    GlobalContainers()->Update(nullptr, utRefresh, hlNone, -1, false);
    fHistory->Check();
}

// Moving the check afterwards lets repeated clicks walk through the history: when the newest of
// three undoable groups is undone and no longer umUndo, the next older one becomes checked.
void TZelvoUndoDialog::undoClicked(bool redo)
{
    PerformUndoRedo(fModel->CheckedItems(), redo);
    SelectDefaultGroup(redo);
}

// Works on the selection, which can span groups and ignores check marks, so the checked group
// stays where it is.
void TZelvoUndoDialog::menuUndoClicked(bool redo)
{
    PerformUndoRedo(fModel->ItemsOf(fTree->selectionModel()->selectedRows()), redo);
    UpdateButtons();
}

// One suitable step is enough to enable its action, so a mixed selection can enable both. Steps in
// a state other than usNone or usSucces count for neither. A selected group row stands for its
// steps, which ItemsOf loads if needed.
QMenu *TZelvoUndoDialog::PreparedPopupMenu()
{
    fUndo1->setEnabled(false);
    fRedo1->setEnabled(false);
    for (TZelvoUndoItem *item : fModel->ItemsOf(fTree->selectionModel()->selectedRows())) {
        if (item->State() != usNone && item->State() != usSucces)
            continue;
        if (item->Mode() == umUndo)
            fUndo1->setEnabled(true);
        else if (item->Mode() == umRedo)
            fRedo1->setEnabled(true);
    }
    return fPopupMenu1;
}

void TZelvoUndoDialog::deleteSelected()
{
    const QModelIndexList rows = fTree->selectionModel()->selectedRows();
    // Only groups we can hold: the check may be working on one right now.
    QList<TZelvoUndoGroup *> held;
    QModelIndexList removable;
    for (const QModelIndex &row : rows) {
        TZelvoUndoGroup *group = fModel->GroupOf(row);
        if (!group)
            continue;
        // Selected rows can share a group: three steps of one group take its lock once. Rows of a
        // group that cannot be locked stay in the tree.
        if (!held.contains(group)) {
            if (!group->TryLock())
                continue;
            held.append(group);
        }
        removable.append(row);
    }
    fModel->RemoveRows(removable);
    for (TZelvoUndoGroup *group : std::as_const(held))
        group->Unlock();
    UpdateButtons();
}

// The rows go only if the history reports that it was cleared; on false the tree stays as it was.
void TZelvoUndoDialog::clearClicked(bool emptyTrash)
{
    if (fHistory->Clear(emptyTrash))
        fModel->Clear();
    UpdateButtons();
}

// A group that the model does not list passes through without effect. The buttons depend on the
// checked group alone, so results for other groups leave them as they are.
void TZelvoUndoDialog::GroupCheckDone(TZelvoUndoGroup *group)
{
    fModel->GroupChanged(group);
    if (group == fModel->GroupOf(fModel->CheckedGroup()))
        UpdateButtons();
}

void TZelvoUndoDialog::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape) {
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The type is tested before the cast, since the event need not be a key event. Returning true
// keeps the tree from handling Delete as well.
bool TZelvoUndoDialog::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == fTree && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteSelected();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Mode and id are set before Execute because Prepare reads them. A mode other than umRedo counts
// as umUndo. activeWindow() may be null, which gives a dialog without a parent.
void ShowUndoDialog(TZelvoUndoMode mode, qint64 selectedId)
{
    QWidget *parent = QApplication::activeWindow();
    TZelvoUndoDialog dialog(GlobalUndo(), parent);
    dialog.SetMode(mode == umRedo ? umRedo : umUndo);
    dialog.SetSelectedUndoID(selectedId);
    dialog.Execute();
}
