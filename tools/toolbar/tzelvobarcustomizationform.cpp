/*
 * Runs the window in which a user rearranges the bars of a TZelvoBarManager: the bars themselves,
 * draggable commands, hint and menu options, and the shortcut, caption and style of a command.
 * Rows hold names, not pointers, and the bar or item is looked up in the manager again when it is
 * needed. Most edits go straight to the manager, but a typed shortcut waits in fEditedShortCut for
 * the row in fAllItemsPreviousIndex until the tick button, a change of row, a refill or the
 * closing applies it. fFilling marks the time a list is being rebuilt, when its signals must not
 * be taken for user actions. The manager is put into customizing mode by the constructor and taken
 * out once, by finish() or, failing that, by the destructor.
 */
#include "tools/toolbar/tzelvobarcustomizationform.h"

#include "foundation/languages.h"
#include "foundation/ui/wideinputquery.h"
#include "foundation/ui/widemessagedlg.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/zelvoshortcuts.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDrag>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// Rows of lbItems and LAllCommands keep the item's name here; it is both the key for ItemByName
// and the data of a drag.
constexpr int kNameRole = Qt::UserRole;
// Rows of lbBarsList keep the bar's name here, because the text shown is the caption, which
// renaming changes and two bars may share.
constexpr int kBarNameRole = Qt::UserRole + 1;

// A list of commands that can be dragged onto a bar.
class TCommandList : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    // Replaces the view's own drag, which would take the row out of the list after a completed
    // move. Here the list stays as it was, and the drag carries nothing but the item's name in
    // UTF-8, so the receiver has to look the item up itself.
    void startDrag(Qt::DropActions) override
    {
        const QListWidgetItem *row = currentItem();
        if (!row)
            return;
        auto *drag = new QDrag(this);
        auto *data = new QMimeData;
        // The row pointer is used before exec(), which runs its own event loop until the drop;
        // nothing after it relies on the row still being there.
        data->setData(QLatin1String(kBarItemMimeType), row->data(kNameRole).toString().toUtf8());
        drag->setMimeData(data);
        const QRect rect = visualItemRect(row);
        drag->setPixmap(viewport()->grab(rect));
        drag->setHotSpot(QPoint(8, rect.height() / 2));
        drag->exec(Qt::MoveAction);
    }
};

// The row of the All commands list: picture, caption, and the shortcut right of a line 100
// pixels from the list's right edge.
class TAllCommandsDelegate : public QStyledItemDelegate
{
public:
    // The form is also the parent and so the owner: a view does not take ownership of a delegate
    // set with setItemDelegate().
    TAllCommandsDelegate(TZelvoBarCustomizationForm *form)
        : QStyledItemDelegate(form)
        , fForm(form)
    {}

    void paint(QPainter *painter,
               const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette &palette = option.palette;
        painter->fillRect(option.rect, selected ? palette.highlight() : palette.base());
        // The item is fetched at each painting, not cached in the row, so after a change of
        // caption or shortcut a viewport update is enough and no refill is needed. A row whose
        // item is gone keeps just the background painted above.
        const TZelvoBarItem *item = fForm->AllCommandsItem(index.row());
        if (!item)
            return;
        const QRect rect = option.rect;
        // A picture the command cannot give leaves the row without one.
        const QIcon icon = item->Icon(false);
        if (!icon.isNull())
            icon.paint(painter, QRect(rect.left() + 2, rect.top(), 16, rect.height()));
        painter->setPen(selected ? palette.highlightedText().color() : palette.text().color());
        // The line is measured from the viewport, not from the row. In a viewport 360 wide it
        // stands at 260: the caption gets 25 to 258, the shortcut 265 to 360.
        const int line = fForm->LAllCommands->viewport()->width() - 100;
        painter->drawText(QRect(rect.left() + 25, rect.top(), line - 25 - 2, rect.height()),
                          Qt::AlignVCenter | Qt::TextSingleLine,
                          QString(item->Caption()).remove(u'&'));
        painter->drawText(QRect(line + 5, rect.top(), 95, rect.height()),
                          Qt::AlignVCenter | Qt::TextSingleLine,
                          ShortCutToText(item->ShortCut()));
        painter->setPen(palette.button().color());
        painter->drawLine(line, rect.top(), line, rect.bottom());
    }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        // The height leaves room for the 16 pixel picture and grows with the font: a font height
        // of 18 gives 20, one of 12 gives 16. It does not depend on the row, which
        // setUniformItemSizes() on the list relies on.
        return QSize(200, std::max(16, option.fontMetrics.height() + 2));
    }

private:
    TZelvoBarCustomizationForm *fForm;
};

// The shortcut edit: a key shows the shortcut it makes, nothing is typed.
class TShortCutEdit : public QLineEdit
{
public:
    TShortCutEdit(QWidget *parent, std::function<void(QKeyEvent *)> onKey)
        : QLineEdit(parent)
        , fOnKey(std::move(onKey))
    {
        // Read-only keeps the context menu, pasting and input methods from changing the text,
        // which has to match fEditedShortCut.
        setReadOnly(true);
    }

protected:
    // Keys are taken here and not in keyPressEvent(), because QWidget::event() would use Tab to
    // move the focus before keyPressEvent() saw it.
    bool event(QEvent *event) override
    {
        // Tab and the window's shortcuts are keys to capture here.
        if (event->type() == QEvent::ShortcutOverride) {
            // Accepting the override makes Qt send the key on as an ordinary KeyPress instead of
            // triggering the shortcut it belongs to, so a combination already in use can be
            // entered too.
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // The event ends here even if the callback refuses the key. Escape therefore does not
            // close the window while this field has the focus.
            fOnKey(static_cast<QKeyEvent *>(event));
            return true;
        }
        return QLineEdit::event(event);
    }

private:
    std::function<void(QKeyEvent *)> fOnKey;
};

// The one place that remembers the window made by Open(). It is returned by reference so that
// Open() can assign to it, and being a QPointer it turns null by itself when the form is deleted.
QPointer<TZelvoBarCustomizationForm> &openForm()
{
    static QPointer<TZelvoBarCustomizationForm> form;
    return form;
}

QString text(int id)
{
    return GetLangText(id);
}

} // namespace

// Builds the pages with empty texts, attaches to the manager, then fills the lists and lets
// Translate() put in the captions. The pages have to exist before the connections and fills below,
// which use their widgets directly.
TZelvoBarCustomizationForm::TZelvoBarCustomizationForm(TZelvoBarManager *manager, QWidget *parent)
    : QDialog(parent, Qt::Tool)
    , fManager(manager)
{
    setObjectName(QStringLiteral("TZelvoBarCustomizationForm"));
    // Both questions are function objects, so the code that asks them does not depend on a real
    // message box and they can be replaced after construction.
    AskYesNo = [this](const QString &question) {
        return WideMessageDlg(question, TMsgDlgType::mtConfirmation, {mbYes, mbNo}, 0, this)
               == mrYes;
    };
    AskText = [](const QString &caption, const QString &prompt, QString &value) {
        return WideInputQuery(caption, prompt, value);
    };

    PageControl = new QTabWidget(this);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    createToolbarsPage();
    createItemsPage();
    createOptionsPage();
    createCommandsPage();

    BHelp = new QPushButton(this);
    BHelp->setObjectName(QStringLiteral("BHelp"));
    // The bars have no help button to show it for.
    BHelp->hide();
    BClose = new QPushButton(this);
    BClose->setObjectName(QStringLiteral("BClose"));
    BClose->setDefault(true);
    connect(BClose, &QPushButton::clicked, this, &QWidget::close);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(BHelp);
    buttons->addWidget(BClose);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(PageControl);
    layout->addLayout(buttons);
    resize(420, 400);
    setMinimumWidth(width());

    if (fManager) {
        connect(fManager, &TZelvoBarManager::layoutChanged, this, [this] {
            if (!fFilling)
                LAllCommands->viewport()->update();
        });
        // Selecting a link on a bar moves the All commands list to the same command. That is a
        // normal change of row, so a shortcut still pending for the previous command is applied
        // first. A command the filter has left out gives row -1 and the selection stays.
        connect(fManager, &TZelvoBarManager::linkSelected, this, [this](TZelvoBar *bar, int index) {
            if (!bar || index < 0)
                return;
            const int row = AllCommandsRow(bar->ItemLinks().At(index).Item->Name());
            if (row >= 0)
                LAllCommands->setCurrentRow(row);
        });
        // Has to be matched by one SetCustomizing(false); fClosed records whether finish() has
        // already done that.
        fManager->SetCustomizing(true);
    }
    fillBars();
    fillCategories();
    RefillAllCommands();
    UpdateOptions();
    Translate();
}

// Covers a form deleted without being closed, for example together with its parent. It just ends
// customizing mode: a pending shortcut is not applied and OnClosed is not called.
TZelvoBarCustomizationForm::~TZelvoBarCustomizationForm()
{
    if (fManager && !fClosed)
        fManager->SetCustomizing(false);
}

// Asking again for the same manager brings the existing window to the front with its state intact;
// a new form is made when there is none or when it belongs to another manager.
TZelvoBarCustomizationForm *TZelvoBarCustomizationForm::Open(TZelvoBarManager *manager,
                                                             QWidget *parent)
{
    QPointer<TZelvoBarCustomizationForm> &form = openForm();
    if (!form || form->Manager() != manager) {
        form = new TZelvoBarCustomizationForm(manager, parent);
        // Closing deletes the form, which is what empties the pointer in openForm() for the next
        // call.
        form->setAttribute(Qt::WA_DeleteOnClose);
    }
    form->show();
    form->raise();
    form->activateWindow();
    return form;
}

TZelvoBarCustomizationForm *TZelvoBarCustomizationForm::OpenForm()
{
    return openForm();
}

// ---- Pages

void TZelvoBarCustomizationForm::createToolbarsPage()
{
    tsToolbars = new QWidget;
    tsToolbars->setObjectName(QStringLiteral("tsToolbars"));
    LabelToobars = new QLabel(tsToolbars);
    lbBarsList = new QListWidget(tsToolbars);
    lbBarsList->setObjectName(QStringLiteral("lbBarsList"));
    const auto button = [this](const char *name) {
        auto *b = new QPushButton(tsToolbars);
        b->setObjectName(QLatin1String(name));
        return b;
    };
    BBarNew = button("BBarNew");
    BBarRename = button("BBarRename");
    BBarDelete = button("BBarDelete");
    BBarReset = button("BBarReset");
    cbStretch = new QCheckBox(tsToolbars);
    cbStretch->setObjectName(QStringLiteral("cbStretch"));
    cbBarLargeIcons = new QCheckBox(tsToolbars);
    cbBarLargeIcons->setObjectName(QStringLiteral("cbBarLargeIcons"));

    auto *side = new QVBoxLayout;
    for (QWidget *w : {static_cast<QWidget *>(BBarNew),
                       static_cast<QWidget *>(BBarRename),
                       static_cast<QWidget *>(BBarDelete),
                       static_cast<QWidget *>(BBarReset)})
        side->addWidget(w);
    side->addSpacing(12);
    side->addWidget(cbStretch);
    side->addWidget(cbBarLargeIcons);
    side->addStretch();
    auto *grid = new QGridLayout(tsToolbars);
    grid->addWidget(LabelToobars, 0, 0);
    grid->addWidget(lbBarsList, 1, 0);
    grid->addLayout(side, 1, 1);
    PageControl->addTab(tsToolbars, QString());

    connect(lbBarsList, &QListWidget::currentRowChanged, this, [this] { barSelected(); });
    // itemChanged also fires when fillBars() sets data and check marks, so without the fFilling
    // test a refill would write visibility back to the bars while it is still reading them.
    connect(lbBarsList, &QListWidget::itemChanged, this, [this](QListWidgetItem *row) {
        if (fFilling || !fManager)
            return;
        if (TZelvoBar *bar = fManager->BarByName(row->data(kBarNameRole).toString()))
            bar->SetVisible(row->checkState() == Qt::Checked);
    });
    // clicked, unlike toggled, is not sent for setChecked(), so barSelected() can show a bar's
    // options without barOptionClicked() writing them back.
    connect(cbStretch, &QCheckBox::clicked, this, [this] { barOptionClicked(); });
    connect(cbBarLargeIcons, &QCheckBox::clicked, this, [this] { barOptionClicked(); });
    connect(BBarNew, &QPushButton::clicked, this, [this] { newBar(); });
    connect(BBarRename, &QPushButton::clicked, this, [this] { renameBar(); });
    connect(BBarDelete, &QPushButton::clicked, this, [this] { deleteBar(); });
    connect(BBarReset, &QPushButton::clicked, this, [this] { resetBar(); });
}

void TZelvoBarCustomizationForm::createItemsPage()
{
    tsItems = new QWidget;
    tsItems->setObjectName(QStringLiteral("tsItems"));
    LabelCategories = new QLabel(tsItems);
    LabelCommands = new QLabel(tsItems);
    lbCategories = new QListWidget(tsItems);
    lbCategories->setObjectName(QStringLiteral("lbCategories"));
    lbItems = new TCommandList(tsItems);
    lbItems->setObjectName(QStringLiteral("lbItems"));
    // Commands can be dragged out of the list, but nothing can be dropped into it or reordered
    // within it.
    lbItems->setDragEnabled(true);
    lbItems->setDragDropMode(QAbstractItemView::DragOnly);
    auto *grid = new QGridLayout(tsItems);
    grid->addWidget(LabelCategories, 0, 0);
    grid->addWidget(LabelCommands, 0, 1);
    grid->addWidget(lbCategories, 1, 0);
    grid->addWidget(lbItems, 1, 1);
    grid->setColumnStretch(1, 2);
    PageControl->addTab(tsItems, QString());
    connect(lbCategories, &QListWidget::currentRowChanged, this, [this] { fillItems(); });
}

void TZelvoBarCustomizationForm::createOptionsPage()
{
    tsOptions = new QWidget;
    tsOptions->setObjectName(QStringLiteral("tsOptions"));
    EnhancedOptionsPanel = new QWidget(tsOptions);
    EnhancedOptionsPanel->setObjectName(QStringLiteral("EnhancedOptionsPanel"));
    CBHint1Ex = new QCheckBox(EnhancedOptionsPanel);
    CBHint1Ex->setObjectName(QStringLiteral("CBHint1Ex"));
    CBHint2Ex = new QCheckBox(EnhancedOptionsPanel);
    CBHint2Ex->setObjectName(QStringLiteral("CBHint2Ex"));
    LabelAnimationsEx = new QLabel(EnhancedOptionsPanel);
    ComboBoxMenuAnimationsEx = new QComboBox(EnhancedOptionsPanel);
    ComboBoxMenuAnimationsEx->setObjectName(QStringLiteral("ComboBoxMenuAnimationsEx"));
    // Empty entries that Translate() fills with text. Their positions matter: the index is cast to
    // TZelvoMenuAnimation and back, so the order has to follow that type's values.
    ComboBoxMenuAnimationsEx->addItems({QString(), QString(), QString(), QString()});
    LabelAnimationsEx->setBuddy(ComboBoxMenuAnimationsEx);
    BResetUsageData = new QPushButton(EnhancedOptionsPanel);
    BResetUsageData->setObjectName(QStringLiteral("BResetUsageData"));

    auto *panel = new QVBoxLayout(EnhancedOptionsPanel);
    panel->addWidget(CBHint1Ex);
    auto *indent = new QHBoxLayout;
    indent->addSpacing(20);
    indent->addWidget(CBHint2Ex);
    panel->addLayout(indent);
    auto *animation = new QHBoxLayout;
    animation->addWidget(LabelAnimationsEx);
    animation->addWidget(ComboBoxMenuAnimationsEx);
    animation->addStretch();
    panel->addLayout(animation);
    auto *reset = new QHBoxLayout;
    reset->addWidget(BResetUsageData);
    reset->addStretch();
    panel->addLayout(reset);
    panel->addStretch();
    auto *layout = new QVBoxLayout(tsOptions);
    layout->addWidget(EnhancedOptionsPanel);
    PageControl->addTab(tsOptions, QString());

    // The shortcut hint is an addition to the hint, so its box is usable just while hints are on;
    // its own check mark is left alone.
    connect(CBHint1Ex, &QCheckBox::clicked, this, [this](bool on) {
        if (fManager)
            fManager->SetShowHint(on);
        CBHint2Ex->setEnabled(on);
    });
    connect(CBHint2Ex, &QCheckBox::clicked, this, [this](bool on) {
        if (fManager)
            fManager->SetShowShortCutsInHints(on);
    });
    // activated comes from the user's choice, not from setCurrentIndex(), so UpdateOptions() and
    // Translate() can set the index without changing the manager.
    connect(ComboBoxMenuAnimationsEx, &QComboBox::activated, this, [this](int index) {
        if (fManager)
            fManager->SetMenuAnimation(TZelvoMenuAnimation(std::clamp(index, 0, 3)));
    });
    connect(BResetUsageData, &QPushButton::clicked, this, [this] {
        if (fManager && AskYesNo(text(40889)))
            fManager->ResetUsageData();
    });
}

void TZelvoBarCustomizationForm::createCommandsPage()
{
    tsCommands = new QWidget;
    tsCommands->setObjectName(QStringLiteral("tsCommands"));
    LAllCommands = new TCommandList(tsCommands);
    LAllCommands->setObjectName(QStringLiteral("LAllCommands"));
    // The delegate reads LAllCommands through the form when painting, so the member has to be
    // assigned before this list is first shown.
    LAllCommands->setItemDelegate(new TAllCommandsDelegate(this));
    LAllCommands->setUniformItemSizes(true);
    LAllCommands->setDragEnabled(true);
    LAllCommands->setDragDropMode(QAbstractItemView::DragOnly);
    lbShortcut = new QLabel(tsCommands);
    // The field hands its keys to shortCutKey(), which decides whether they are allowed and what
    // is shown.
    edShortCut = new TShortCutEdit(tsCommands, [this](QKeyEvent *event) { shortCutKey(event); });
    edShortCut->setObjectName(QStringLiteral("edShortCut"));
    lbShortcut->setBuddy(edShortCut);
    TntSpeedButton1 = new QToolButton(tsCommands);
    TntSpeedButton1->setObjectName(QStringLiteral("TntSpeedButton1"));
    TntSpeedButton1->setText(QStringLiteral("\u2713"));
    TntSpeedButton2 = new QToolButton(tsCommands);
    TntSpeedButton2->setObjectName(QStringLiteral("TntSpeedButton2"));
    TntSpeedButton2->setText(QStringLiteral("\u2715"));
    Label4 = new QLabel(tsCommands);
    edCaption = new QLineEdit(tsCommands);
    edCaption->setObjectName(QStringLiteral("edCaption"));
    Label4->setBuddy(edCaption);
    cbStyle = new QComboBox(tsCommands);
    cbStyle->setObjectName(QStringLiteral("cbStyle"));
    cbStyle->addItems({QString(), QString(), QString(), QString()});
    CBShowCommandsWithShortCut = new QCheckBox(tsCommands);
    CBShowCommandsWithShortCut->setObjectName(QStringLiteral("CBShowCommandsWithShortCut"));
    // Set before the constructor's first RefillAllCommands(), which reads it: the list starts out
    // filtered.
    CBShowCommandsWithShortCut->setChecked(true);

    auto *grid = new QGridLayout(tsCommands);
    grid->addWidget(LAllCommands, 0, 0, 1, 5);
    grid->addWidget(lbShortcut, 1, 0);
    grid->addWidget(edShortCut, 1, 1);
    grid->addWidget(TntSpeedButton1, 1, 2);
    grid->addWidget(TntSpeedButton2, 1, 3);
    grid->addWidget(Label4, 2, 0);
    grid->addWidget(edCaption, 2, 1);
    grid->addWidget(cbStyle, 2, 2, 1, 3);
    grid->addWidget(CBShowCommandsWithShortCut, 3, 0, 1, 5);
    grid->setColumnStretch(1, 1);
    PageControl->addTab(tsCommands, QString());

    connect(LAllCommands, &QListWidget::currentRowChanged, this, [this](int row) {
        allCommandsRowChanged(row);
    });
    // Applies the shown shortcut at once. The pending row is cleared first, so that a change of
    // row while the question is open cannot apply the same edit a second time. Afterwards the
    // field shows what the item really has: if the user refused to take the key from another
    // command, the old shortcut comes back.
    connect(TntSpeedButton1, &QToolButton::clicked, this, [this] {
        const int row = LAllCommands->currentRow();
        fAllItemsPreviousIndex = -1;
        ApplyShortCut(row, fEditedShortCut);
        if (TZelvoBarItem *item = AllCommandsItem(row))
            showShortCut(item->ShortCut());
        // The row is pending again, but with the shortcut the item already has, so applying it
        // later does nothing until another key is pressed.
        fAllItemsPreviousIndex = row;
    });
    // Removes the shortcut without waiting for a change of row. showShortCut(0) also sets the
    // edited value to 0; otherwise the old one would still be pending and would return when the
    // row changes.
    connect(TntSpeedButton2, &QToolButton::clicked, this, [this] {
        const int row = LAllCommands->currentRow();
        if (TZelvoBarItem *item = AllCommandsItem(row)) {
            item->SetShortCut(0);
            showShortCut(0);
            LAllCommands->viewport()->update();
        }
    });
    // textEdited fires for typing but not for setText(), so showing another command's caption does
    // not store it as a custom one.
    connect(edCaption, &QLineEdit::textEdited, this, [this](const QString &caption) {
        TZelvoBarItem *item = AllCommandsItem(LAllCommands->currentRow());
        if (!item)
            return;
        // The caption the program gives stays underneath: typing it back drops the user's own.
        item->SetCustomCaption(caption == item->ProgramCaption() ? QString() : caption);
        LAllCommands->viewport()->update();
    });
    connect(cbStyle, &QComboBox::activated, this, [this](int index) {
        if (TZelvoBarItem *item = AllCommandsItem(LAllCommands->currentRow()))
            item->SetPaintStyle(TZelvoPaintStyle(std::clamp(index, 0, 3)));
    });
    connect(CBShowCommandsWithShortCut, &QCheckBox::clicked, this, [this] { RefillAllCommands(); });
}

// ---- Toolbars page

void TZelvoBarCustomizationForm::fillBars()
{
    // Rebuilds the bar list and keeps the selection by name, since positions may shift. If the
    // selected bar no longer exists, as after deleteBar(), the first row is taken.
    if (!fManager)
        return;
    const QString current = lbBarsList->currentItem()
                                ? lbBarsList->currentItem()->data(kBarNameRole).toString()
                                : QString();
    // A plain flag, not a counter, shared with RefillAllCommands(): whichever fill ends first
    // clears it, so one fill must not be run inside another.
    fFilling = true;
    lbBarsList->clear();
    for (const TZelvoBar *bar : fManager->Bars()) {
        auto *row = new QListWidgetItem(QString(bar->Caption()).remove(u'&'), lbBarsList);
        row->setData(kBarNameRole, bar->Name());
        if (bar->IsMainMenu()) {
            // The main menu is always shown.
            row->setFlags(row->flags() & ~Qt::ItemIsUserCheckable);
        } else {
            row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
            row->setCheckState(bar->Visible() ? Qt::Checked : Qt::Unchecked);
        }
        if (bar->Name() == current)
            lbBarsList->setCurrentItem(row);
    }
    fFilling = false;
    if (!lbBarsList->currentItem() && lbBarsList->count() > 0)
        lbBarsList->setCurrentRow(0);
    // Selecting a row during the fill had no effect on the controls, because barSelected() returns
    // while fFilling is set, so they are brought up to date here.
    barSelected();
}

// Null when no row is selected, when there is no manager, or when no bar has that name any more. A
// result other than null therefore also means that fManager is set, which deleteBar() and
// resetBar() depend on.
TZelvoBar *TZelvoBarCustomizationForm::selectedBar() const
{
    const QListWidgetItem *row = lbBarsList->currentItem();
    return row && fManager ? fManager->BarByName(row->data(kBarNameRole).toString()) : nullptr;
}

// A user's own bar is recognized by the start of its name, not by its caption, so renaming does
// not change the answer. Null gives false, which lets callers pass selectedBar() unchecked.
bool TZelvoBarCustomizationForm::isUserBar(const TZelvoBar *bar) const
{
    return bar && !bar->IsMainMenu() && bar->Name().startsWith(QLatin1String("CustomBar"));
}

void TZelvoBarCustomizationForm::barSelected()
{
    if (fFilling)
        return;
    TZelvoBar *bar = selectedBar();
    const bool options = bar && !bar->IsMainMenu();
    cbStretch->setEnabled(options);
    cbBarLargeIcons->setEnabled(options);
    if (options) {
        // The tag stores small icons while the box says large icons, so the check is the reverse
        // of the option: a tag without boSmallIcons shows the box checked. barOptionClicked()
        // turns it round again.
        const TZelvoBarOptions set = TagToBarOptions(bar->Tag());
        cbBarLargeIcons->setChecked(!set.contains(boSmallIcons));
        cbStretch->setChecked(set.contains(boStretch));
    }
    BBarRename->setEnabled(isUserBar(bar));
    BBarDelete->setEnabled(isUserBar(bar));
    // Reset needs a source of original links that knows this bar: FreshLinks may be unset, or may
    // answer with no value for a bar it has no links for.
    BBarReset->setEnabled(bar && FreshLinks && FreshLinks(bar->Name()).has_value());
}

// Makes the tag anew from the two boxes, starting from an empty set. With large icons unchecked
// and stretch checked the set is boSmallIcons and boStretch; with just large icons checked it is
// empty.
void TZelvoBarCustomizationForm::barOptionClicked()
{
    TZelvoBar *bar = selectedBar();
    if (!bar || bar->IsMainMenu())
        return;
    TZelvoBarOptions set;
    if (!cbBarLargeIcons->isChecked())
        set += TZelvoBarOptions{boSmallIcons};
    if (cbStretch->isChecked())
        set += TZelvoBarOptions{boStretch};
    bar->SetTag(BarOptionsToTag(set));
}

void TZelvoBarCustomizationForm::newBar()
{
    if (!fManager)
        return;
    QString name;
    if (!AskText(QString(text(40797)).remove(u'&'), text(41174), name))
        return;
    // Trimmed before the test, so a name of nothing but spaces counts as empty and creates no bar.
    name = name.trimmed();
    if (name.isEmpty())
        return;
    TZelvoBar *bar = fManager->AddUserBar(name);
    fillBars();
    // The new row is found by the name the manager gave the bar, because another bar may already
    // have the caption just entered.
    for (int i = 0; i < lbBarsList->count(); ++i) {
        if (lbBarsList->item(i)->data(kBarNameRole).toString() == bar->Name())
            lbBarsList->setCurrentRow(i);
    }
}

// Changes the caption alone. The bar's name stays, and so fillBars() finds the same bar again and
// keeps it selected.
void TZelvoBarCustomizationForm::renameBar()
{
    TZelvoBar *bar = selectedBar();
    if (!isUserBar(bar))
        return;
    QString name = bar->Caption();
    if (!AskText(QString(text(40799)).remove(u'&'), text(41174), name))
        return;
    name = name.trimmed();
    if (name.isEmpty())
        return;
    bar->SetCaption(name);
    // A bar may have no control; where there is one, its window title has to follow the caption.
    if (bar->Control())
        bar->Control()->setWindowTitle(name);
    fillBars();
}

void TZelvoBarCustomizationForm::deleteBar()
{
    TZelvoBar *bar = selectedBar();
    if (!isUserBar(bar))
        return;
    // The selected link is given up while the bar still exists, so the manager's selection does
    // not refer to a bar that has been removed.
    if (fManager->SelectedBar() == bar)
        fManager->SelectLink(nullptr, -1);
    fManager->RemoveBar(bar);
    fillBars();
}

void TZelvoBarCustomizationForm::resetBar()
{
    TZelvoBar *bar = selectedBar();
    if (!bar || !FreshLinks)
        return;
    // No value means the bar cannot be reset and ends here; an empty list is a value, and resets
    // the bar to having no links.
    const std::optional<QList<TZelvoItemLink>> links = FreshLinks(bar->Name());
    if (!links)
        return;
    if (!AskYesNo(FormatLangText(text(40892), {QString(bar->Caption()).remove(u'&')})))
        return;
    // The selection is an index into the links about to be replaced, so it is dropped before
    // Assign() puts others in those positions.
    fManager->SelectLink(nullptr, -1);
    bar->ItemLinks().Assign(*links);
}

// ---- Commands page

void TZelvoBarCustomizationForm::fillCategories()
{
    if (!fManager)
        return;
    // The selection is kept by position, not by text, so it survives a change of language. With
    // row 7 selected and 5 categories afterwards, row 4 is taken; with no selection, row 0.
    const int current = std::max(0, lbCategories->currentRow());
    lbCategories->clear();
    lbCategories->addItems(fManager->Categories());
    if (lbCategories->count() > 0)
        lbCategories->setCurrentRow(std::min(current, lbCategories->count() - 1));
    // Called even if the row number is unchanged or there are no categories, so the commands shown
    // do not stay behind from before.
    fillItems();
}

void TZelvoBarCustomizationForm::fillItems()
{
    lbItems->clear();
    // The row number is itself the category number that items carry, so lbCategories has to keep
    // the manager's order and must not be sorted or filtered.
    const int category = lbCategories->currentRow();
    if (!fManager || category < 0)
        return;
    for (const TZelvoBarItem *item : fManager->Items()) {
        // An item without a caption would be an empty row here and is left out.
        if (item->Category() != category || item->Caption().isEmpty())
            continue;
        auto *row = new QListWidgetItem(
            item->Icon(false), QString(item->Caption()).remove(u'&'), lbItems);
        row->setData(kNameRole, item->Name());
    }
}

// ---- All commands page

TZelvoBarItem *TZelvoBarCustomizationForm::AllCommandsItem(int row) const
{
    // Accepts a row such as the -1 of an empty selection and answers null, as it does for a row
    // past the end or an item the manager no longer has. Callers use that as their test for a
    // selected command.
    const QListWidgetItem *entry = row >= 0 ? LAllCommands->item(row) : nullptr;
    return entry && fManager ? fManager->ItemByName(entry->data(kNameRole).toString()) : nullptr;
}

// Answers -1 for a command that is not in the list, which includes one left out by the
// CBShowCommandsWithShortCut filter.
int TZelvoBarCustomizationForm::AllCommandsRow(const QString &itemName) const
{
    for (int i = 0; i < LAllCommands->count(); ++i) {
        if (LAllCommands->item(i)->data(kNameRole).toString() == itemName)
            return i;
    }
    return -1;
}

// Rebuilds the list under the current filter. The selected and the pending command are remembered
// by name, since the filter moves rows: a command in row 12 may be in row 9 afterwards, and its
// old number would then mean another command.
void TZelvoBarCustomizationForm::RefillAllCommands()
{
    if (!fManager)
        return;
    const QString current = AllCommandsItem(LAllCommands->currentRow())
                                ? AllCommandsItem(LAllCommands->currentRow())->Name()
                                : QString();
    // A refill is no change of row: the pending edit stays with its command.
    const QString pending = AllCommandsItem(fAllItemsPreviousIndex)
                                ? AllCommandsItem(fAllItemsPreviousIndex)->Name()
                                : QString();
    const bool withShortCut = CBShowCommandsWithShortCut->isChecked();
    const int categories = int(fManager->Categories().size());
    fFilling = true;
    LAllCommands->clear();
    const QFontMetrics metrics = LAllCommands->fontMetrics();
    FAllCommandsCaptionWidth = FAllCommandsNameWidth = FAllCommandsLinksCountWidth
        = FAllCommandsShortCutWidth = 0;
    for (const TZelvoBarItem *item : fManager->Items()) {
        // Items whose category number is outside the manager's list, negative ones included, are
        // not offered.
        if (item->Category() < 0 || item->Category() >= categories)
            continue;
        const TZelvoBarItemKind kind = item->Kind();
        // While the box is checked just the two button kinds are listed; unchecked, the kind does
        // not matter.
        if (withShortCut && kind != TZelvoBarItemKind::Button
            && kind != TZelvoBarItemKind::LargeButton)
            continue;
        auto *row = new QListWidgetItem(LAllCommands);
        row->setData(kNameRole, item->Name());
        row->setData(Qt::DisplayRole, QString(item->Caption()).remove(u'&'));
        FAllCommandsCaptionWidth
            = std::max(FAllCommandsCaptionWidth, metrics.horizontalAdvance(item->Caption()));
        FAllCommandsNameWidth
            = std::max(FAllCommandsNameWidth, metrics.horizontalAdvance(item->Name()));
        FAllCommandsShortCutWidth = std::max(
            FAllCommandsShortCutWidth, metrics.horizontalAdvance(ShortCutToText(item->ShortCut())));
    }
    FAllCommandsLinksCountWidth = metrics.horizontalAdvance(QStringLiteral("99 link(s)"));
    // The pending edit follows its command to the new row. If the filter has removed the command,
    // the row is -1 and the edit is dropped.
    fAllItemsPreviousIndex = pending.isEmpty() ? -1 : AllCommandsRow(pending);
    if (!current.isEmpty())
        LAllCommands->setCurrentRow(AllCommandsRow(current));
    fFilling = false;
    // Run by hand because the signals during the fill were ignored. It also applies an edit that
    // is still pending, now to the right row, so a refill can lead to the question in
    // ApplyShortCut().
    allCommandsRowChanged(LAllCommands->currentRow());
}

// Decides which keys may be a shortcut, so that plain typing and moving in lists keep working.
// Ctrl+A passes by its modifier, while A and Shift+A are refused, because Shift alone does not
// count. The last test uses the fact that Qt's codes for Latin-1 characters equal the characters:
// Qt::Key_A is 0x41 and falls in the first range, whereas a code such as Qt::Key_Pause lies above
// both and passes.
bool TZelvoBarCustomizationForm::IsAllowedShortCut(int shortCut)
{
    // 0 stands for no shortcut and has to pass, otherwise ApplyShortCut() could not remove one.
    if (shortCut == 0)
        return true;
    if (shortCut & (ZelvoShortCutCtrl | ZelvoShortCutAlt))
        return true;
    // The low byte is the virtual key and the modifiers lie above it, so Shift+F5 is judged as F5.
    const int key = shortCut & 0xFF;
    // Function keys alone are free; so are Insert and Delete, which the program's commands use.
    if (key >= VK_F1 && key <= VK_F1 + 23)
        return true;
    if (key == VK_INSERT || key == VK_DELETE)
        return true;
    const QKeyCombination combination = ShortCutToKey(shortCut);
    const int qtKey = combination.key();
    // A key that has no Qt equivalent could not be used as a shortcut here, so it is refused.
    if (qtKey == Qt::Key_unknown)
        return false;
    // Typing and editing keys, and the list's moving keys.
    switch (qtKey) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Backspace:
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return false;
    default:
        break;
    }
    // Letters, digits and punctuation type.
    return !(qtKey >= Qt::Key_Space && qtKey <= Qt::Key_AsciiTilde)
           && !(qtKey >= Qt::Key_nobreakspace && qtKey <= Qt::Key_ydiaeresis);
}

// Answers true just when the item's shortcut was changed. An unknown row, the shortcut it already
// has, a key that is not allowed and a No to the question give false and change nothing. If Ctrl+K
// belongs to another command, a Yes clears it there and sets it here.
bool TZelvoBarCustomizationForm::ApplyShortCut(int row, int shortCut)
{
    TZelvoBarItem *item = AllCommandsItem(row);
    if (!item || !fManager || item->ShortCut() == shortCut || !IsAllowedShortCut(shortCut))
        return false;
    // Many commands may have no shortcut at once, so 0 is not looked up as a conflict.
    if (shortCut != 0) {
        TZelvoBarItem *holder = nullptr;
        for (TZelvoBarItem *other : fManager->Items()) {
            if (other != item && other->ShortCut() == shortCut) {
                holder = other;
                break;
            }
        }
        // Two actions sharing a key would both be silenced, so the key moves or stays.
        if (holder) {
            const QString question = FormatLangText(
                text(41173), {ShortCutToText(shortCut), QString(holder->Caption()).remove(u'&')});
            if (!AskYesNo(question))
                return false;
            // Cleared before the item gets the key, so the two commands do not hold it at the same
            // time.
            holder->SetShortCut(0);
        }
    }
    item->SetShortCut(shortCut);
    LAllCommands->viewport()->update();
    return true;
}

void TZelvoBarCustomizationForm::applyPending()
{
    // The index is taken and reset before anything is applied: ApplyShortCut() may open a question
    // with its own event loop, and a second call from there then finds nothing pending.
    const int pending = std::exchange(fAllItemsPreviousIndex, -1);
    if (pending >= 0)
        ApplyShortCut(pending, fEditedShortCut);
}

// Finishes the edit of the row being left, then shows the new one. If row 3 is selected and Ctrl+L
// pressed, moving to row 5 gives Ctrl+L to row 3's command and loads row 5's shortcut. If no key
// was pressed, the edited value equals the item's own and nothing happens.
void TZelvoBarCustomizationForm::allCommandsRowChanged(int row)
{
    if (fFilling)
        return;
    // Has to come before showShortCut() below, which overwrites the edited value that belongs to
    // the row being left.
    applyPending();
    TZelvoBarItem *item = AllCommandsItem(row);
    const bool selected = item != nullptr;
    // The casts give the list one element type; pointers to different widget classes would not
    // deduce to one.
    for (QWidget *w : {static_cast<QWidget *>(lbShortcut),
                       static_cast<QWidget *>(Label4),
                       static_cast<QWidget *>(edShortCut),
                       static_cast<QWidget *>(edCaption),
                       static_cast<QWidget *>(TntSpeedButton1),
                       static_cast<QWidget *>(TntSpeedButton2),
                       static_cast<QWidget *>(cbStyle)})
        w->setEnabled(selected);
    // With no command selected nothing is pending either, because applyPending() has already left
    // the index at -1.
    if (!item) {
        showShortCut(0);
        edCaption->clear();
        return;
    }
    showShortCut(item->ShortCut());
    edCaption->setText(item->Caption());
    // Relies on the entries of cbStyle standing in the order of the TZelvoPaintStyle values.
    cbStyle->setCurrentIndex(int(item->PaintStyle()));
    fAllItemsPreviousIndex = row;
}

// Sets the edited value and its text together so they cannot differ. The item itself is not
// touched; that is left to ApplyShortCut().
void TZelvoBarCustomizationForm::showShortCut(int shortCut)
{
    fEditedShortCut = shortCut;
    edShortCut->setText(ShortCutToText(shortCut));
}

void TZelvoBarCustomizationForm::shortCutKey(QKeyEvent *event)
{
    const int shortCut = KeyToShortCut(event->keyCombination());
    // A modifier alone, an unknown key or a key the lists and edits need changes nothing.
    if (shortCut == 0 || !IsAllowedShortCut(shortCut))
        return;
    // The key replaces the one shown and is merely pending; a conflict with another command is not
    // looked for until it is applied.
    showShortCut(shortCut);
    if (LAllCommands->currentRow() >= 0)
        fAllItemsPreviousIndex = LAllCommands->currentRow();
}

// ---- Window

void TZelvoBarCustomizationForm::SelectPage(int index)
{
    PageControl->setCurrentIndex(index);
}

// Reads the manager's settings into the controls. The handlers listen to clicked and activated,
// which these setters do not send, so nothing is written back.
void TZelvoBarCustomizationForm::UpdateOptions()
{
    if (!fManager)
        return;
    CBHint1Ex->setChecked(fManager->ShowHint());
    CBHint2Ex->setChecked(fManager->ShowShortCutsInHints());
    CBHint2Ex->setEnabled(fManager->ShowHint());
    ComboBoxMenuAnimationsEx->setCurrentIndex(int(fManager->MenuAnimation()));
}

void TZelvoBarCustomizationForm::Translate()
{
    // Tab captions get a space in front of the text.
    const auto blank = [](int id) {
        return u' ' + text(id);
    };
    setWindowTitle(text(40736));
    BClose->setText(text(30130));
    PageControl->setTabText(PageControl->indexOf(tsToolbars), blank(40737));
    LabelToobars->setText(text(40738));
    cbStretch->setText(text(40739));
    cbBarLargeIcons->setText(text(40472));
    BBarNew->setText(text(40797));
    BBarRename->setText(text(40799));
    BBarDelete->setText(text(40801));
    BBarReset->setText(text(40802));
    PageControl->setTabText(PageControl->indexOf(tsItems), blank(40740));
    LabelCategories->setText(text(40741));
    LabelCommands->setText(text(40742));
    PageControl->setTabText(PageControl->indexOf(tsOptions), blank(40744));
    LabelAnimationsEx->setText(text(40745));
    // The chosen index is held over the change of texts and set again, so a new language does not
    // alter the choice; cbStyle is treated the same way below.
    const int animation = ComboBoxMenuAnimationsEx->currentIndex();
    const int ids[] = {40557, 40746, 40747, 40748};
    for (int i = 0; i < 4; ++i)
        ComboBoxMenuAnimationsEx->setItemText(i, text(ids[i]));
    ComboBoxMenuAnimationsEx->setCurrentIndex(animation);
    CBHint1Ex->setText(text(40749));
    CBHint2Ex->setText(text(40750));
    BResetUsageData->setText(text(40756));
    PageControl->setTabText(PageControl->indexOf(tsCommands), blank(40757));
    lbShortcut->setText(text(40463));
    Label4->setText(text(40758));
    CBShowCommandsWithShortCut->setText(text(40759));
    const int style = cbStyle->currentIndex();
    const int styles[] = {40760, 40761, 40762, 40763};
    for (int i = 0; i < 4; ++i)
        cbStyle->setItemText(i, text(styles[i]));
    cbStyle->setCurrentIndex(style);
    // Bar and category captions come from the manager and are read again by refilling.
    // LAllCommands needs no refill, since its delegate takes the captions from the items when
    // painting.
    fillBars();
    fillCategories();
}

void TZelvoBarCustomizationForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Repeated at each showing, so texts, bars and categories are current even if they changed
    // while the window was hidden.
    Translate();
}

void TZelvoBarCustomizationForm::keyPressEvent(QKeyEvent *event)
{
    // Plain Escape takes the same way out as BClose; with a modifier the key is left to QDialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TZelvoBarCustomizationForm::closeEvent(QCloseEvent *event)
{
    QDialog::closeEvent(event);
    // A refused close leaves the window open, so customizing mode has to go on and finish() must
    // not run.
    if (event->isAccepted())
        finish();
}

// accept() and reject() end here, and QDialog's own closeEvent() of a visible dialog calls
// reject(), so one closing can reach finish() twice.
void TZelvoBarCustomizationForm::done(int result)
{
    QDialog::done(result);
    finish();
}

// Ends the customizing once, whichever way the window was closed; later calls return at fClosed.
void TZelvoBarCustomizationForm::finish()
{
    if (fClosed)
        return;
    // Done while the manager is still customizing and the window still counts as open, since it
    // may have to ask about a key that is in use.
    applyPending();
    // Set before the calls below, so that if one of them leads back here nothing is done twice;
    // the destructor also reads it.
    fClosed = true;
    if (fManager)
        fManager->SetCustomizing(false);
    // Comes last, so the receiver finds the shortcuts applied and customizing mode ended.
    if (OnClosed)
        OnClosed();
}
