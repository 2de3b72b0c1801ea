/*
 * Keeps named commands (items) and the bars and submenus that link to them, builds the Qt tool
 * bars, menu bar and menus from those links, and saves and loads the arrangement as an ini file. A
 * change of links calls back into linksChanged, which queues the owner; the queue is worked off at
 * once or, between BeginUpdate and EndUpdate, when the outermost update ends. The last EndUpdate
 * rebuilds first, then restores a loaded window state, then repaints, because each step needs the
 * result of the one before. Items own their actions, and bars and menus merely show them, so a
 * rebuild may throw away buttons but not actions.
 */
#include "tools/tzelvobarmanager.h"

#include "controls/icons/timagelist.h"
#include "foundation/settingsfiles.h"
#include "tools/teditorshortcutguard.h"
#include "tools/tzelvobarcontrol.h"
#include "tools/zelvoshortcuts.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPixmap>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidgetAction>

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace {

// The layout file's version; a file of another version is not a layout of ours.
constexpr int kLayoutVersion = 1;

// The text field of an edit item: one line edit per bar that shows it, kept in step with the
// item's text.
class TEditAction : public QWidgetAction
{
public:
    TEditAction(TZelvoBarItem *item)
        : QWidgetAction(item)
        , fItem(item)
    {}

protected:
    // Qt calls this for each bar or menu that shows the action, so one item can have several
    // fields at once. They meet in the item's text: typing in one sets the item, whose changed
    // signal updates the others.
    QWidget *createWidget(QWidget *parent) override
    {
        auto *edit = new QLineEdit(parent);
        edit->setText(fItem->Text());
        edit->setPlaceholderText(fItem->Caption());
        // The width is read once, when the field is made; a later SetWidth reaches a bar when its
        // fields are made anew. Zero leaves the size to the line edit.
        if (fItem->Width() > 0)
            edit->setFixedWidth(fItem->Width());
        // textEdited fires for typing but not for setText, so the update below does not come back
        // here as a new edit.
        QObject::connect(edit, &QLineEdit::textEdited, fItem, [item = fItem](const QString &text) {
            item->SetText(text);
        });
        // The field is the context object, so the connection ends with it while the item lives on.
        QObject::connect(fItem, &TZelvoBarItem::changed, edit, [edit](TZelvoBarItem *item) {
            // The changed signal also comes for captions, icons and the like, and for the field's
            // own typing. Setting an equal text again would throw the cursor to the end while the
            // user types.
            if (edit->text() != item->Text())
                edit->setText(item->Text());
        });
        return edit;
    }

private:
    TZelvoBarItem *fItem;
};

// Halfway from the text colour to the colour behind it.
QColor dimmedText(const QColor &text, const QColor &background)
{
    // A palette colour that was not set is invalid and its channels would mix as black, so plain
    // grey stands in.
    if (!text.isValid() || !background.isValid())
        return QColor(Qt::gray);
    // Integer halves of each channel: 0 on 200 gives 100, 255 on 0 gives 127. The result is opaque
    // whatever alpha the two colours had.
    return QColor((text.red() + background.red()) / 2,
                  (text.green() + background.green()) / 2,
                  (text.blue() + background.blue()) / 2);
}

// One link as "name,group,style", for example "Item1,1,2" for a link that begins a group and has
// style 2. LoadFromIniFile splits at the commas, so an item's name must hold none.
QString linkToText(const TZelvoItemLink &link)
{
    return QStringLiteral("%1,%2,%3")
        .arg(link.Item->Name())
        .arg(link.BeginGroup ? 1 : 0)
        .arg(int(link.PaintStyle));
}

} // namespace

// Shifts the two low option bits up by one, so that 0 stays free for a tag nobody set: bits 0 to 3
// become tags 1 to 4. Higher bits are dropped.
int BarOptionsToTag(TZelvoBarOptions options)
{
    return int(options.bits() & 3) + 1;
}

TZelvoBarOptions TagToBarOptions(int tag)
{
    // Both an unset tag (0) and tag 1 mean no options. Tag 3 gives bits 2; from tag 5 on the
    // values wrap, so 5 reads like 1.
    if (tag <= 0)
        return {};
    return TZelvoBarOptions::FromBits(uint32_t(tag - 1) & 3);
}

// TZelvoItemLinks

TZelvoItemLinks::TZelvoItemLinks(std::function<void()> changed)
    : fChanged(std::move(changed))
{}

void TZelvoItemLinks::Add(TZelvoBarItem *item, bool beginGroup, TZelvoPaintStyle style)
{
    Insert(Count(), TZelvoItemLink{item, beginGroup, style});
}

// Every single insertion comes through here, Add included. The index is clamped, so -1 puts the
// link first and a large number last; a link without an item is dropped and reports no change.
void TZelvoItemLinks::Insert(int index, const TZelvoItemLink &link)
{
    if (!link.Item)
        return;
    fLinks.insert(std::clamp(index, 0, Count()), link);
    fChanged();
}

void TZelvoItemLinks::RemoveAt(int index)
{
    if (index < 0 || index >= Count())
        return;
    fLinks.removeAt(index);
    fChanged();
}

// Takes out every link to the item, since one item may be linked several times, and reports the
// change once. Nothing is reported when there was no link.
bool TZelvoItemLinks::RemoveItem(const TZelvoBarItem *item)
{
    const auto removed
        = fLinks.removeIf([item](const TZelvoItemLink &link) { return link.Item == item; });
    if (removed > 0)
        fChanged();
    return removed > 0;
}

// Finds the first link only; a second link to the same item is not seen.
int TZelvoItemLinks::IndexOf(const TZelvoBarItem *item) const
{
    for (int i = 0; i < Count(); ++i) {
        if (fLinks[i].Item == item)
            return i;
    }
    return -1;
}

void TZelvoItemLinks::Clear()
{
    if (fLinks.isEmpty())
        return;
    fLinks.clear();
    fChanged();
}

// Replaces the whole list with one report, which comes even if the new list equals the old one.
// Links without an item are left out, so the count can be smaller than that of the list given.
void TZelvoItemLinks::Assign(const QList<TZelvoItemLink> &links)
{
    fLinks.clear();
    for (const TZelvoItemLink &link : links) {
        if (link.Item)
            fLinks.append(link);
    }
    fChanged();
}

// TZelvoBarItem

TZelvoBarItem::TZelvoBarItem(TZelvoBarManager *manager, TZelvoBarItemKind kind, const QString &name)
    : QObject(manager)
    , fManager(manager)
    , fKind(kind)
    , fLinks([this] { fManager->linksChanged(this); })
{
    // The name is checked before anything is made: a throw here leaves no action or menu behind
    // and nothing registered.
    manager->checkNewName(name);
    setObjectName(name);
    switch (kind) {
    case TZelvoBarItemKind::SubItem:
        // The menu has no parent, as an item is not a widget; the destructor deletes it. The
        // action is the menu's own and goes with it.
        fMenu = new QMenu();
        fAction = fMenu->menuAction();
        break;
    case TZelvoBarItemKind::Edit:
        fAction = new TEditAction(this);
        break;
    default:
        fAction = new QAction(this);
        break;
    }
    fAction->setObjectName(name);
    if (kind == TZelvoBarItemKind::Separator)
        fAction->setSeparator(true);
    fGlyphLeft = kind == TZelvoBarItemKind::LargeButton;
    // A submenu's action opens its menu rather than running a command, so it is neither counted
    // nor reported as a click.
    if (kind != TZelvoBarItemKind::SubItem) {
        // Mouse, shortcut and Click() all end in this signal. The count goes up first, so the
        // handlers of clicked already read the new number.
        connect(fAction, &QAction::triggered, this, [this] {
            ++fClickCount;
            emit clicked(this);
            if (fManager)
                emit fManager->itemClicked(this);
        });
    }
    // Comes last, because registering reads the name, sets the tool tip on the action and hands
    // the action to the window.
    manager->registerItem(this);
}

TZelvoBarItem::~TZelvoBarItem()
{
    // Has to run while name and action still exist: it removes the links to this item and takes
    // the action from the window. The manager's destructor clears fManager beforehand, and then
    // this is skipped.
    if (fManager)
        fManager->unregisterItem(this);
    delete fMenu;
}

void TZelvoBarItem::SetName(const QString &name)
{
    if (name == Name())
        return;
    // Throws for an empty or used name before the table is touched, so a failed renaming leaves
    // the item findable under its old name. The old key must go before setObjectName changes what
    // Name() returns.
    fManager->checkNewName(name);
    fManager->fItemNames.remove(Name());
    setObjectName(name);
    fAction->setObjectName(name);
    fManager->fItemNames.insert(name, this);
}

void TZelvoBarItem::SetCaption(const QString &caption)
{
    fCaption = caption;
    fAction->setText(Caption());
    updateToolTip();
    emit changed(this);
}

void TZelvoBarItem::SetCustomCaption(const QString &caption)
{
    if (fCustomCaption == caption)
        return;
    fCustomCaption = caption;
    fAction->setText(Caption());
    updateToolTip();
    emit changed(this);
    // The custom caption belongs to the saved layout, unlike the caption set by SetCaption, so
    // this change is also announced as one of the layout.
    if (fManager)
        emit fManager->layoutChanged();
}

void TZelvoBarItem::SetHint(const QString &hint)
{
    fHint = hint;
    updateToolTip();
    emit changed(this);
}

void TZelvoBarItem::SetShortCut(int shortCut)
{
    fShortCut = shortCut;
    fAction->setShortcut(ShortCutToKeySequence(shortCut));
    updateToolTip();
    emit changed(this);
}

bool TZelvoBarItem::Enabled() const
{
    return fAction->isEnabled();
}

void TZelvoBarItem::SetEnabled(bool enabled)
{
    fAction->setEnabled(enabled);
    emit changed(this);
}

bool TZelvoBarItem::Visible() const
{
    return fAction->isVisible();
}

void TZelvoBarItem::SetVisible(bool visible)
{
    fAction->setVisible(visible);
    emit changed(this);
}

bool TZelvoBarItem::Checkable() const
{
    return fAction->isCheckable();
}

void TZelvoBarItem::SetCheckable(bool checkable)
{
    fAction->setCheckable(checkable);
    emit changed(this);
}

bool TZelvoBarItem::Down() const
{
    return fAction->isChecked();
}

void TZelvoBarItem::SetDown(bool down)
{
    fAction->setChecked(down);
    emit changed(this);
}

void TZelvoBarItem::SetText(const QString &text)
{
    // Ends the round between item and fields: a field's edit sets the text, changed sets the other
    // fields, and an equal text goes no further.
    if (fText == text)
        return;
    fText = text;
    emit changed(this);
}

void TZelvoBarItem::SetImageIndex(int index)
{
    fImageIndex = index;
    UpdateLook();
}

void TZelvoBarItem::SetLargeImageIndex(int index)
{
    fLargeImageIndex = index;
    UpdateLook();
}

// The two sizes have separate lists and separate indexes. Without a list the icon is empty.
QIcon TZelvoBarItem::Icon(bool large) const
{
    const TImageList *list = large ? fManager->LargeImages() : fManager->Images();
    const int index = large ? fLargeImageIndex : fImageIndex;
    if (!list)
        return {};
    return list->Icon(index);
}

void TZelvoBarItem::SetShowCaption(bool show)
{
    fShowCaption = show;
    emit changed(this);
}

void TZelvoBarItem::SetPaintStyle(TZelvoPaintStyle style)
{
    fPaintStyle = style;
    emit changed(this);
}

void TZelvoBarItem::SetWidth(int width)
{
    fWidth = width;
    emit changed(this);
}

void TZelvoBarItem::SetHeight(int height)
{
    fHeight = height;
    emit changed(this);
}

void TZelvoBarItem::Click()
{
    // Goes through the action, so a disabled item does nothing and a click from code is counted
    // like one by the user.
    fAction->trigger();
}

// The action carries the small icon; whoever draws the large one learns through changed that it
// must be fetched again.
void TZelvoBarItem::UpdateLook()
{
    fAction->setIcon(Icon(false));
    emit changed(this);
}

// Uses the hint, or the caption where there is none, without its mnemonic marks, and adds the
// shortcut in parentheses if the manager wants it. It depends on manager options, so their setters
// call it again for every item.
void TZelvoBarItem::updateToolTip()
{
    QString tip = fHint.isEmpty() ? Caption() : fHint;
    tip.remove(QLatin1Char('&'));
    if (fManager && !fManager->ShowHint()) {
        fAction->setToolTip(QString());
        return;
    }
    if (fShortCut != 0 && fManager && fManager->ShowShortCutsInHints())
        tip += QStringLiteral(" (%1)").arg(ShortCutToText(fShortCut));
    fAction->setToolTip(tip);
}

// TZelvoBar

TZelvoBar::TZelvoBar(TZelvoBarManager *manager, const QString &name, bool mainMenu)
    : QObject(manager)
    , fManager(manager)
    , fLinks([this] { fManager->linksChanged(this); })
    , fMainMenu(mainMenu)
{
    setObjectName(name);
}

TZelvoBar::~TZelvoBar()
{
    // The window may have been given another menu bar since, and that one is left alone. Taking
    // ours out through setMenuWidget lets the window dispose of it.
    if (fMenuBar && fManager->Window() && fManager->Window()->menuBar() == fMenuBar)
        fManager->Window()->setMenuWidget(nullptr);
    // The control is a child of the window, which may have deleted it already; the guarded pointer
    // is null then and the delete does nothing.
    delete fControl.data();
}

void TZelvoBar::SetCaption(const QString &caption)
{
    fCaption = caption;
    if (fControl)
        fControl->setWindowTitle(caption);
}

void TZelvoBar::SetTag(int tag)
{
    if (fTag == tag)
        return;
    fTag = tag;
    // The options change the size of the icons and the stretch.
    fManager->linksChanged(this);
}

// The main menu ignores its tag and reports small icons whatever was set.
TZelvoBarOptions TZelvoBar::Options() const
{
    if (fMainMenu)
        return {boSmallIcons};
    return TagToBarOptions(fTag);
}

// fVisible keeps what was asked for, while the window may stay hidden because the bar is empty.
// That way a bar comes up by itself when build calls this again after the first link arrives.
void TZelvoBar::SetVisible(bool visible)
{
    fVisible = visible;
    // An empty bar shows while customising, so that commands can be dropped on it.
    if (fControl) {
        const bool empty = fLinks.Count() == 0;
        fControl->setMinimumSize(empty ? QSize(60, 24) : QSize(0, 0));
        fControl->setVisible(visible && (!empty || fManager->Customizing()));
    }
    if (fMenuBar)
        fMenuBar->setVisible(visible);
}

void TZelvoBar::SetAllowClose(bool value)
{
    fAllowClose = value;
    if (fControl)
        fControl->toggleViewAction()->setEnabled(value);
}

// The widget that shows the link, or null for a bad index, a bar without a tool bar window, or a
// separator link, for which build adds a separator of the bar's own and not the item's action.
QWidget *TZelvoBar::LinkWidget(int index)
{
    if (!fControl || index < 0 || index >= fLinks.Count())
        return nullptr;
    // A bar that put off its build has no buttons yet, so they are made before the search.
    BuildPending();
    const TZelvoBarItem *item = fLinks.At(index).Item;
    for (QAction *action : fControl->actions()) {
        QWidget *widget = fControl->widgetForAction(action);
        auto *button = qobject_cast<TZelvoButtonControl *>(widget);
        // The item alone is not enough, as it can stand on the bar twice; build stores each
        // button's link index in this property.
        if (button && button->Item() == item && button->property("zelvoLink").toInt() == index)
            return widget;
        if (!button && action == item->Action())
            return widget;
    }
    return nullptr;
}

// Makes the Qt side match the links. A menu bar is filled at once; a tool bar that is hidden
// outside customising just notes that it is out of date, and BuildPending makes up for it.
void TZelvoBar::Rebuild()
{
    if (fMenuBar) {
        fMenuBar->clear();
        for (int i = 0; i < fLinks.Count(); ++i) {
            const TZelvoItemLink &link = fLinks.At(i);
            // The first link never gets a line before it, even if it begins a group; build and the
            // submenus keep the same rule.
            if (link.BeginGroup && i > 0)
                fMenuBar->addSeparator();
            if (link.Item->Menu())
                fMenuBar->addMenu(link.Item->Menu());
            else
                fMenuBar->addAction(link.Item->Action());
        }
        return;
    }
    if (!fControl)
        return;
    // A hidden bar's buttons would cost the start for nothing: they are made when it shows.
    if (!fVisible && !fControl->isVisible() && !fManager->Customizing()) {
        fBuildPending = true;
        return;
    }
    build();
}

void TZelvoBar::BuildPending()
{
    // The flag is cleared before the build, so a call that comes back here while the bar shows
    // itself finds nothing left to do.
    if (fControl && std::exchange(fBuildPending, false))
        build();
}

void TZelvoBar::build()
{
    fBuildPending = false;
    // Widgets of the old links may be running the click that led here: they go later.
    const QList<QAction *> old = fControl->actions();
    // Must come before clear(), since widgetForAction knows the widgets only of actions still on
    // the bar. Hiding takes the old buttons from sight until the event loop deletes them.
    for (QAction *action : old) {
        if (QWidget *widget = fControl->widgetForAction(action);
            widget && qobject_cast<TZelvoButtonControl *>(widget)) {
            widget->hide();
            widget->deleteLater();
        }
    }
    fControl->clear();
    // Actions whose parent is the bar are the ones it made itself: separators and the wrappers of
    // buttons. An edit item's action belongs to its item and must outlive the rebuild.
    for (QAction *action : old) {
        if (action->parent() == fControl.data())
            action->deleteLater();
    }
    for (int i = 0; i < fLinks.Count(); ++i) {
        const TZelvoItemLink &link = fLinks.At(i);
        TZelvoBarItem *item = link.Item;
        if (link.BeginGroup && i > 0)
            fControl->addSeparator();
        switch (item->Kind()) {
        case TZelvoBarItemKind::Separator:
            fControl->addSeparator();
            break;
        case TZelvoBarItemKind::Edit:
            // The bar asks the action for its widget, which makes a fresh line edit in
            // TEditAction::createWidget.
            fControl->addAction(item->Action());
            break;
        default: {
            // Made without a parent: the bar's action gives it its one parent. A button made on
            // the bar would first leave it (a widget action holds its widget parentless), and a
            // widget leaving the window walks the window's whole focus chain.
            auto *button = new TZelvoButtonControl(item, this, link.PaintStyle, nullptr);
            // Lets LinkWidget tell two buttons of one item apart. The number holds until the links
            // change, and then all buttons are made again.
            button->setProperty("zelvoLink", i);
            fControl->addWidget(button);
            break;
        }
        }
    }
    // Applied again because the count of links may have become zero or left it, which decides the
    // minimum size and whether the window shows.
    SetVisible(fVisible);
    fControl->UpdateStretch();
}

// TZelvoBarManager

TZelvoBarManager::TZelvoBarManager(QMainWindow *window, QObject *parent)
    : QObject(parent)
    , fWindow(window)
{
    // The window carries every item's shortcut; a focused text editor keeps its own keys.
    if (window)
        new TEditorShortcutGuard(window, this);
}

TZelvoBarManager::~TZelvoBarManager()
{
    // Bars first: their windows hold widgets of the items.
    const QList<TZelvoBar *> bars = fBars;
    fBars.clear();
    qDeleteAll(bars);
    const QList<TZelvoBarItem *> items = fItems;
    // Without a manager the destructors skip unregisterItem, which would otherwise search and
    // rebuild menus whose items are partly gone.
    for (TZelvoBarItem *item : items)
        item->fManager = nullptr;
    fItems.clear();
    fItemNames.clear();
    qDeleteAll(items);
}

TZelvoBarItem *TZelvoBarManager::ItemByName(const QString &name) const
{
    return fItemNames.value(name);
}

// The lowest free number from 1 on: with X1 and X3 taken, prefix X gives X2. The name is not
// reserved, so it stays free until an item is made with it.
QString TZelvoBarManager::UniqueItemName(const QString &prefix) const
{
    for (int n = 1;; ++n) {
        const QString name = prefix + QString::number(n);
        if (!fItemNames.contains(name))
            return name;
    }
}

// The constructor registers the item and makes the manager its owner; the caller must not keep the
// pointer beyond the manager's life. An empty or used name throws std::invalid_argument, as in the
// other Add methods for items.
TZelvoBarItem *
TZelvoBarManager::AddLargeButton(const QString &name, const QString &caption, int shortCut)
{
    auto *item = new TZelvoBarItem(this, TZelvoBarItemKind::LargeButton, name);
    item->SetCaption(caption);
    item->SetShortCut(shortCut);
    return item;
}

TZelvoBarItem *
TZelvoBarManager::AddButton(const QString &name, const QString &caption, int shortCut)
{
    auto *item = new TZelvoBarItem(this, TZelvoBarItemKind::Button, name);
    item->SetCaption(caption);
    item->SetShortCut(shortCut);
    return item;
}

TZelvoBarItem *TZelvoBarManager::AddSubItem(const QString &name, const QString &caption)
{
    auto *item = new TZelvoBarItem(this, TZelvoBarItemKind::SubItem, name);
    item->SetCaption(caption);
    return item;
}

TZelvoBarItem *TZelvoBarManager::AddSeparator(const QString &name, const QString &caption)
{
    auto *item = new TZelvoBarItem(this, TZelvoBarItemKind::Separator, name);
    item->SetCaption(caption);
    return item;
}

TZelvoBarItem *TZelvoBarManager::AddEdit(const QString &name, const QString &text)
{
    auto *item = new TZelvoBarItem(this, TZelvoBarItemKind::Edit, name);
    item->SetText(text);
    return item;
}

TZelvoBar *TZelvoBarManager::BarByName(const QString &name) const
{
    for (TZelvoBar *bar : fBars) {
        if (bar->Name() == name)
            return bar;
    }
    return nullptr;
}

// Makes the bar and its window, hidden and without links. The row is merely stored here; DockBars
// turns rows into line breaks. An empty or used name throws before anything is made.
TZelvoBar *TZelvoBarManager::AddBar(
    const QString &name, const QString &caption, Qt::ToolBarArea area, int row, bool mainMenu)
{
    if (name.isEmpty() || BarByName(name))
        throw std::invalid_argument("a bar of this name exists: " + name.toStdString());
    auto *bar = new TZelvoBar(this, name, mainMenu);
    bar->fDockArea = area;
    bar->fRow = row;
    fBars.append(bar);
    createBarWindow(bar);
    // Caption and close option come after createBarWindow, since they are passed on to a control
    // that must exist by then.
    bar->SetCaption(caption);
    bar->SetAllowClose(fShowCloseButton);
    return bar;
}

TZelvoBar *TZelvoBarManager::AddUserBar(const QString &caption)
{
    QString name;
    for (int n = 1;; ++n) {
        name = QStringLiteral("CustomBar%1").arg(n);
        if (!BarByName(name))
            break;
    }
    // The new bar goes one row below the lowest bar at the top: rows 0 and 2 give row 3. The main
    // menu does not count, and with no other bar there the row is 0.
    int row = 0;
    for (const TZelvoBar *bar : fBars) {
        if (bar->DockArea() == Qt::TopToolBarArea && !bar->IsMainMenu())
            row = std::max(row, bar->Row() + 1);
    }
    TZelvoBar *bar = AddBar(name, caption, Qt::TopToolBarArea, row, false);
    if (OnBarAdd)
        OnBarAdd(bar);
    return bar;
}

void TZelvoBarManager::RemoveBar(TZelvoBar *bar)
{
    // A bar that is not in the list, a null pointer included, is left untouched. It leaves the
    // list before it is deleted, so nothing that walks the bars meets it half gone.
    if (fBars.removeOne(bar))
        delete bar;
}

TZelvoBar *TZelvoBarManager::BarOfControl(const QWidget *control) const
{
    for (TZelvoBar *bar : fBars) {
        // Bars without a window have null for control and menu bar; without the test of control, a
        // null argument would match the first of them.
        if (control && (bar->Control() == control || bar->MenuBar() == control))
            return bar;
    }
    return nullptr;
}

void TZelvoBarManager::createBarWindow(TZelvoBar *bar)
{
    // Without a window the bars are plain data: links can be set and saved, but nothing is shown.
    if (!Window())
        return;
    if (bar->IsMainMenu()) {
        auto *menuBar = new QMenuBar(Window());
        menuBar->setObjectName(bar->Name());
        Window()->setMenuBar(menuBar);
        bar->fMenuBar = menuBar;
        return;
    }
    auto *control = new TZelvoBarControl(bar, Window());
    // saveState and restoreState recognise tool bars by object name, so it must be set and stay
    // the same between runs.
    control->setObjectName(bar->Name());
    bar->fControl = control;
    Window()->addToolBar(bar->DockArea(), control);
    control->setVisible(false); // shown once it has links
}

// Lays out the bars of each dock area anew by row. Bars of equal row share a line, in the order
// they were added, unless one of them claims a whole row.
void TZelvoBarManager::DockBars()
{
    if (!Window())
        return;
    for (const Qt::ToolBarArea area :
         {Qt::TopToolBarArea, Qt::BottomToolBarArea, Qt::LeftToolBarArea, Qt::RightToolBarArea}) {
        QList<TZelvoBar *> bars;
        for (TZelvoBar *bar : fBars) {
            if (bar->Control() && bar->DockArea() == area)
                bars.append(bar);
        }
        std::stable_sort(bars.begin(), bars.end(), [](const TZelvoBar *a, const TZelvoBar *b) {
            return a->Row() < b->Row();
        });
        // The old breaks go while the bars still stand in the window, because a break is found
        // through the bar that follows it.
        for (TZelvoBar *bar : bars)
            Window()->removeToolBarBreak(bar->Control());
        for (int i = 0; i < bars.size(); ++i) {
            TZelvoBar *bar = bars[i];
            Window()->removeToolBar(bar->Control());
            // Rows are compared, not counted: rows 0, 0 and 5 give two lines. A whole-row bar gets
            // a break before it and one after it, the latter through its successor's test.
            const bool newRow = i > 0
                                && (bar->Row() != bars[i - 1]->Row() || bar->WholeRow()
                                    || bars[i - 1]->WholeRow());
            if (newRow)
                Window()->addToolBarBreak(area);
            Window()->addToolBar(area, bar->Control());
            // removeToolBar hid the control, so its visibility has to be set again.
            bar->Control()->setVisible(bar->Visible() && bar->ItemLinks().Count() > 0);
        }
    }
}

void TZelvoBarManager::SetImages(TImageList *images)
{
    fImages = images;
    for (TZelvoBarItem *item : fItems)
        item->UpdateLook();
}

void TZelvoBarManager::SetLargeImages(TImageList *images)
{
    fLargeImages = images;
    for (TZelvoBarItem *item : fItems)
        item->UpdateLook();
}

void TZelvoBarManager::BeginUpdate()
{
    ++fUpdateCount;
}

// Updates nest, and the work waits for the outermost end; an end without a beginning is ignored.
// The count is already 0 when the work starts, so changes made by it take effect at once.
void TZelvoBarManager::EndUpdate()
{
    if (fUpdateCount == 0)
        return;
    if (--fUpdateCount == 0) {
        rebuildPending();
        restorePendingState();
        if (fRepaintPending) {
            fRepaintPending = false;
            RepaintBars();
        }
    }
}

void TZelvoBarManager::SetShowCloseButton(bool value)
{
    fShowCloseButton = value;
    for (TZelvoBar *bar : fBars)
        bar->SetAllowClose(value);
}

void TZelvoBarManager::SetShowShortCutsInHints(bool value)
{
    fShowShortCutsInHints = value;
    for (TZelvoBarItem *item : fItems)
        item->updateToolTip();
}

void TZelvoBarManager::SetShowHint(bool value)
{
    fShowHint = value;
    for (TZelvoBarItem *item : std::as_const(fItems))
        item->updateToolTip();
}

// These switches belong to the whole application, not just to the bars. The general one is turned
// on when needed and not turned off again, as other effects depend on it.
void TZelvoBarManager::SetMenuAnimation(TZelvoMenuAnimation value)
{
    fMenuAnimation = value;
    // Qt shows no effect at all while its general switch is off.
    if (value != maNone)
        QApplication::setEffectEnabled(Qt::UI_General, true);
    QApplication::setEffectEnabled(Qt::UI_AnimateMenu, value != maNone);
}

void TZelvoBarManager::SetCustomizing(bool value)
{
    if (fCustomizing == value)
        return;
    // Set before the rebuilds, which ask for it: while customising, even hidden bars are built and
    // empty ones get a minimum size.
    fCustomizing = value;
    // Empty bars show and disabled commands take the mouse only while customising.
    for (TZelvoBar *bar : std::as_const(fBars))
        bar->Rebuild();
    if (!value)
        SelectLink(nullptr, -1);
    emit customizingChanged(value);
}

// Anything that is not a link of the bar clears the selection. The signal goes out on each call,
// even if the selection stays the same, and every bar repaints so that the old mark vanishes.
void TZelvoBarManager::SelectLink(TZelvoBar *bar, int index)
{
    if (!bar || index < 0 || index >= bar->ItemLinks().Count()) {
        bar = nullptr;
        index = -1;
    }
    fSelectedBar = bar;
    fSelectedLink = index;
    for (TZelvoBar *each : std::as_const(fBars)) {
        if (each->Control())
            each->Control()->update();
    }
    emit linkSelected(bar, index);
}

// Moves a link within a bar or between two. toIndex names the place before the removal: with A, B,
// C, D, moving 0 to 3 puts A before D, as the index drops to 2 once A is out.
bool TZelvoBarManager::MoveLink(TZelvoBar *from, int fromIndex, TZelvoBar *to, int toIndex)
{
    if (!from || !to || fromIndex < 0 || fromIndex >= from->ItemLinks().Count())
        return false;
    // A copy, since RemoveAt takes the original out of the list.
    const TZelvoItemLink link = from->ItemLinks().At(fromIndex);
    // Holds back the rebuilds until the link is in its new place, so a bar is not built once
    // without it and again with it.
    BeginUpdate();
    from->ItemLinks().RemoveAt(fromIndex);
    // The index was counted with the moved link still in place.
    if (from == to && toIndex > fromIndex)
        --toIndex;
    // Insert clamps as well but does not return the place, and SelectLink needs the index where
    // the link really went.
    toIndex = std::clamp(toIndex, 0, to->ItemLinks().Count());
    to->ItemLinks().Insert(toIndex, link);
    EndUpdate();
    SelectLink(to, toIndex);
    return true;
}

void TZelvoBarManager::InsertLink(TZelvoBar *bar, int index, TZelvoBarItem *item)
{
    if (!bar || !item)
        return;
    index = std::clamp(index, 0, bar->ItemLinks().Count());
    bar->ItemLinks().Insert(index, TZelvoItemLink{item, false, psStandard});
    SelectLink(bar, index);
}

// Takes away the link and clears the selection, whose index could now mean a neighbour. The item
// itself stays registered and can be linked again.
void TZelvoBarManager::RemoveLink(TZelvoBar *bar, int index)
{
    if (!bar || index < 0 || index >= bar->ItemLinks().Count())
        return;
    bar->ItemLinks().RemoveAt(index);
    SelectLink(nullptr, -1);
}

// Lists the bars as they are now, with a check mark for each visible one, leaving out the main
// menu. The menu belongs to parent; with a null parent the caller must delete it.
QMenu *TZelvoBarManager::CreateBarsPopup(QWidget *parent)
{
    auto *menu = new QMenu(parent);
    for (TZelvoBar *bar : std::as_const(fBars)) {
        if (bar->IsMainMenu())
            continue;
        QAction *action = menu->addAction(QString(bar->Caption()).remove(u'&'));
        action->setCheckable(true);
        action->setChecked(bar->Visible());
        // The popup may outlive a bar, so its entry holds a guarded pointer and does nothing once
        // the bar is gone.
        QPointer<TZelvoBar> guard(bar);
        connect(action, &QAction::toggled, this, [this, guard](bool on) {
            if (guard) {
                guard->SetVisible(on);
                // SetVisible does not report a change of the layout, so the user's choice is
                // reported here.
                emit layoutChanged();
            }
        });
    }
    if (OnCustomize) {
        menu->addSeparator();
        QAction *customize = menu->addAction(CustomizeText);
        customize->setObjectName(QStringLiteral("Customize"));
        connect(customize, &QAction::triggered, this, [this] {
            // Asked again because the handler may have been taken away while the menu was open.
            if (OnCustomize)
                OnCustomize();
        });
    }
    return menu;
}

void TZelvoBarManager::SetStyle(TZelvoBarStyle style)
{
    fStyle = style;
    RepaintBars();
}

// The repaint may wait for the end of an update, but paletteChanged goes out at once, so listeners
// must read the palette and not the windows.
void TZelvoBarManager::SetPalette(const TZelvoBarPalette &palette)
{
    fPalette = palette;
    RepaintBars();
    emit paletteChanged();
}

void TZelvoBarManager::SetDockColor(const QColor &color)
{
    fPalette.Dock = {color, color};
    RepaintBars();
    emit paletteChanged();
}

// Hands the text colours to Qt's own palette of each bar window, for the parts that Qt draws
// itself. During an update it leaves a note, and EndUpdate repaints once for however many calls.
void TZelvoBarManager::RepaintBars()
{
    if (fUpdateCount > 0) {
        fRepaintPending = true;
        return;
    }
    for (TZelvoBar *bar : fBars) {
        if (QWidget *window
            = bar->Control() ? static_cast<QWidget *>(bar->Control()) : bar->MenuBar()) {
            // Starts from the window's present palette so that the roles not set here keep their
            // colours.
            QPalette palette = window->palette();
            palette.setColor(QPalette::ButtonText, fPalette.Text[0]);
            palette.setColor(QPalette::WindowText, fPalette.Text[1]);
            // A command that waits for its module shows greyed, as the painter of the bars
            // greys it, not in the text colour of one that works.
            const QColor behind
                = fPalette.Bar[0].isValid() ? fPalette.Bar[0] : palette.color(QPalette::Window);
            // Has to follow the two calls above, which set the colour for every state, the
            // disabled one included.
            palette.setColor(
                QPalette::Disabled, QPalette::ButtonText, dimmedText(fPalette.Text[0], behind));
            palette.setColor(
                QPalette::Disabled, QPalette::WindowText, dimmedText(fPalette.Text[1], behind));
            if (bar->MenuBar())
                palette.setColor(QPalette::Window, fPalette.Bar[1]);
            window->setPalette(palette);
            window->update();
        }
    }
}

void TZelvoBarManager::registerItem(TZelvoBarItem *item)
{
    fItems.append(item);
    fItemNames.insert(item->Name(), item);
    item->updateToolTip();
    // The window carries every action, so that shortcuts work whether the item stands on a bar
    // or not.
    if (Window())
        Window()->addAction(item->Action());
}

// Removing the links makes bars and menus rebuild without the item. The item has left fItems by
// then, so rebuildPending does not fill its own menu again.
void TZelvoBarManager::unregisterItem(TZelvoBarItem *item)
{
    fItems.removeOne(item);
    fItemNames.remove(item->Name());
    for (TZelvoBar *bar : fBars)
        bar->ItemLinks().RemoveItem(item);
    for (TZelvoBarItem *other : fItems)
        other->ItemLinks().RemoveItem(item);
    if (Window())
        Window()->removeAction(item->Action());
}

void TZelvoBarManager::checkNewName(const QString &name) const
{
    if (name.isEmpty() || fItemNames.contains(name))
        throw std::invalid_argument("an item of this name exists: " + name.toStdString());
}

// Called by each link list with its bar or submenu item as owner. layoutChanged goes out for each
// change, even during an update; the owner is queued just once, so ten changes in an update cost
// one rebuild.
void TZelvoBarManager::linksChanged(QObject *owner)
{
    emit layoutChanged();
    if (!fPending.contains(owner))
        fPending.append(owner);
    if (fUpdateCount == 0)
        rebuildPending();
}

void TZelvoBarManager::rebuildPending()
{
    // The queue is emptied before the work, so a change made during a rebuild starts a fresh queue
    // and does not alter the list being walked.
    const QList<QPointer<QObject>> pending = std::exchange(fPending, {});
    for (const QPointer<QObject> &owner : pending) {
        // An owner may have been deleted between its change and the end of the update; the guarded
        // pointer is null then.
        if (!owner)
            continue;
        if (auto *bar = qobject_cast<TZelvoBar *>(owner.data())) {
            if (fBars.contains(bar))
                bar->Rebuild();
        } else if (auto *item = qobject_cast<TZelvoBarItem *>(owner.data())) {
            QMenu *menu = item->Menu();
            // An item of another kind can hold links but has no menu to show them in.
            if (!menu || !fItems.contains(item))
                continue;
            // Deletes the separators the menu made for itself; the linked actions and submenus
            // belong to their items and stay.
            menu->clear();
            const TZelvoItemLinks &links = item->ItemLinks();
            for (int i = 0; i < links.Count(); ++i) {
                const TZelvoItemLink &link = links.At(i);
                if (link.BeginGroup && i > 0)
                    menu->addSeparator();
                if (link.Item->Menu())
                    menu->addMenu(link.Item->Menu());
                else
                    menu->addAction(link.Item->Action());
            }
        }
    }
}

// Writes bars, links, submenus, click counts, the user's captions and styles, and the options.
// Returns false if a step fails; failures up to the final replacement leave the old file as it
// was.
bool TZelvoBarManager::SaveToIniFile(const QString &fileName) const
{
    // QSettings merges into a file it finds, so the layout is written fresh beside and then
    // replaces the old file whole.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        return false;
    const QString scratchFile = scratch.filePath(QStringLiteral("layout.ini"));
    {
        // The inner block ends the life of the settings object before the scratch file is read
        // back.
        QSettings ini(scratchFile, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Layout/Version"), kLayoutVersion);
        // The same version number goes to restoreState on loading, which refuses a state saved
        // under another one.
        if (Window())
            ini.setValue(QStringLiteral("Layout/State"), Window()->saveState(kLayoutVersion));
        ini.setValue(QStringLiteral("Layout/Bars"), int(fBars.size()));
        for (int i = 0; i < fBars.size(); ++i) {
            const TZelvoBar *bar = fBars[i];
            ini.beginGroup(QStringLiteral("Bar%1").arg(i));
            ini.setValue(QStringLiteral("Name"), bar->Name());
            ini.setValue(QStringLiteral("Caption"), bar->Caption());
            ini.setValue(QStringLiteral("MainMenu"), bar->IsMainMenu());
            ini.setValue(QStringLiteral("Visible"), bar->Visible());
            ini.setValue(QStringLiteral("DockArea"), int(bar->DockArea()));
            ini.setValue(QStringLiteral("Row"), bar->Row());
            ini.setValue(QStringLiteral("WholeRow"), bar->WholeRow());
            QStringList links;
            for (const TZelvoItemLink &link : bar->ItemLinks().List())
                links << linkToText(link);
            ini.setValue(QStringLiteral("Links"), links);
            ini.endGroup();
        }
        for (const TZelvoBarItem *item : fItems) {
            // Links held by items of other kinds are not written, in step with loading, which
            // assigns menus to submenus alone.
            if (item->Kind() != TZelvoBarItemKind::SubItem)
                continue;
            QStringList links;
            for (const TZelvoItemLink &link : item->ItemLinks().List())
                links << linkToText(link);
            ini.setValue(QStringLiteral("Menus/") + item->Name(), links);
        }
        for (const TZelvoBarItem *item : fItems) {
            if (item->ClickCount() > 0)
                ini.setValue(QStringLiteral("Usage/") + item->Name(), item->ClickCount());
        }
        // What the user changed on items: captions and paint styles.
        for (const TZelvoBarItem *item : fItems) {
            if (!item->CustomCaption().isEmpty())
                ini.setValue(QStringLiteral("Captions/") + item->Name(), item->CustomCaption());
            // The standard style is left out as the default, except for user buttons, whose style
            // is written in any case.
            if (item->PaintStyle() != psStandard || item->IsUserButton())
                ini.setValue(QStringLiteral("Styles/") + item->Name(), int(item->PaintStyle()));
        }
        ini.setValue(QStringLiteral("Options/ShowHint"), fShowHint);
        ini.setValue(QStringLiteral("Options/ShowShortCutsInHints"), fShowShortCutsInHints);
        ini.setValue(QStringLiteral("Options/MenuAnimation"), int(fMenuAnimation));
        ini.sync();
        // Writing errors show in the status only after sync, which is why both stand before the
        // file is read.
        if (ini.status() != QSettings::NoError)
            return false;
    }
    QFile written(scratchFile);
    if (!written.open(QIODevice::ReadOnly))
        return false;
    return SaveFileReplacing(fileName, written.readAll());
}

// Returns false, with nothing changed, for a file that is absent, unreadable or of another
// version. Otherwise it applies the file over the present bars and items; bars the file does not
// name keep their settings.
bool TZelvoBarManager::LoadFromIniFile(const QString &fileName)
{
    if (!QFile::exists(fileName))
        return false;
    QSettings ini(fileName, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError
        || ini.value(QStringLiteral("Layout/Version")).toInt() != kLayoutVersion)
        return false;

    // Turns saved texts back into links. Names without an item now are skipped, so a file may
    // mention commands that no longer exist. Missing parts mean no group and style 0, and a style
    // out of range is clamped: "Item1,1,7" begins a group with style 3.
    const auto readLinks = [this](const QStringList &texts) {
        QList<TZelvoItemLink> links;
        for (const QString &text : texts) {
            const QStringList parts = text.split(QLatin1Char(','));
            TZelvoBarItem *item = ItemByName(parts.value(0));
            if (!item)
                continue;
            const int style = parts.value(2).toInt();
            links.append(TZelvoItemLink{item,
                                        parts.value(1) == QLatin1String("1"),
                                        TZelvoPaintStyle(std::clamp(style, 0, 3))});
        }
        return links;
    };

    // Bars and menus are rebuilt once at the end, when every link, caption and style has been
    // read.
    BeginUpdate();
    const int barCount = ini.value(QStringLiteral("Layout/Bars")).toInt();
    for (int i = 0; i < barCount; ++i) {
        ini.beginGroup(QStringLiteral("Bar%1").arg(i));
        const QString name = ini.value(QStringLiteral("Name")).toString();
        const bool mainMenu = ini.value(QStringLiteral("MainMenu")).toBool();
        const int area = ini.value(QStringLiteral("DockArea"), int(Qt::TopToolBarArea)).toInt();
        // Any number that is not the left, right or bottom area, including one from a damaged
        // file, puts the bar at the top.
        const Qt::ToolBarArea dock = (area == Qt::LeftToolBarArea || area == Qt::RightToolBarArea
                                      || area == Qt::BottomToolBarArea)
                                         ? Qt::ToolBarArea(area)
                                         : Qt::TopToolBarArea;
        TZelvoBar *bar = BarByName(name);
        // A second main menu has no place to go; a nameless bar no identity.
        if (!bar && !name.isEmpty() && !mainMenu) {
            bar = AddBar(name,
                         ini.value(QStringLiteral("Caption")).toString(),
                         dock,
                         ini.value(QStringLiteral("Row")).toInt());
        }
        if (bar) {
            // The present values serve as defaults, so an entry that lacks a key leaves that
            // setting of an existing bar alone.
            bar->SetCaption(ini.value(QStringLiteral("Caption"), bar->Caption()).toString());
            bar->SetDockArea(dock);
            bar->SetRow(ini.value(QStringLiteral("Row"), bar->Row()).toInt());
            bar->SetWholeRow(ini.value(QStringLiteral("WholeRow"), bar->WholeRow()).toBool());
            bar->ItemLinks().Assign(readLinks(ini.value(QStringLiteral("Links")).toStringList()));
            // Set directly, because SetVisible would act on a window whose links are not built
            // yet. The rebuild and restorePendingState read it later.
            bar->fVisible = ini.value(QStringLiteral("Visible"), bar->Visible()).toBool();
        }
        ini.endGroup();
    }
    // Each section read whole: a few entries against some hundred items asked by name.
    const auto section = [&ini](const QString &name) {
        QHash<QString, QVariant> values;
        ini.beginGroup(name);
        for (const QString &key : ini.childKeys())
            values.insert(key, ini.value(key));
        ini.endGroup();
        return values;
    };
    const QHash<QString, QVariant> menus = section(QStringLiteral("Menus"));
    const QHash<QString, QVariant> usage = section(QStringLiteral("Usage"));
    const QHash<QString, QVariant> captions = section(QStringLiteral("Captions"));
    const QHash<QString, QVariant> styles = section(QStringLiteral("Styles"));
    // What a missing entry means differs: the click count returns to 0 and the custom caption is
    // cleared, since saving leaves such values out, while submenu links and paint style stay as
    // they are.
    for (TZelvoBarItem *item : std::as_const(fItems)) {
        const QString name = item->Name();
        if (const auto menu = menus.constFind(name);
            menu != menus.constEnd() && item->Kind() == TZelvoBarItemKind::SubItem)
            item->ItemLinks().Assign(readLinks(menu->toStringList()));
        item->SetClickCount(usage.value(name, 0).toInt());
        item->SetCustomCaption(captions.value(name).toString());
        if (const auto style = styles.constFind(name); style != styles.constEnd())
            item->SetPaintStyle(TZelvoPaintStyle(std::clamp(style->toInt(), 0, 3)));
    }
    SetShowHint(ini.value(QStringLiteral("Options/ShowHint"), fShowHint).toBool());
    SetShowShortCutsInHints(
        ini.value(QStringLiteral("Options/ShowShortCutsInHints"), fShowShortCutsInHints).toBool());
    SetMenuAnimation(TZelvoMenuAnimation(std::clamp(
        ini.value(QStringLiteral("Options/MenuAnimation"), int(fMenuAnimation)).toInt(), 0, 3)));
    // The window state places built bars: inside an outer update it waits for the build.
    fPendingState = ini.value(QStringLiteral("Layout/State")).toByteArray();
    // If the caller has an update open, this only lowers the count, and the build and the window
    // state follow at the caller's own EndUpdate.
    EndUpdate();
    return true;
}

// Runs after the rebuild in EndUpdate and takes the state out as it reads it, so later updates do
// not put the windows back again. Without a pending load it changes nothing.
void TZelvoBarManager::restorePendingState()
{
    const std::optional<QByteArray> state = std::exchange(fPendingState, std::nullopt);
    if (!state)
        return;
    if (Window())
        Window()->restoreState(*state, kLayoutVersion);
    // The file's visibility is the user's, whatever the window state held.
    for (TZelvoBar *bar : std::as_const(fBars))
        bar->SetVisible(bar->Visible());
}

// Sets every click count to 0; the next save then writes no usage entries, as it keeps counts
// above 0 alone.
void TZelvoBarManager::ResetUsageData()
{
    for (TZelvoBarItem *item : std::as_const(fItems))
        item->SetClickCount(0);
}
