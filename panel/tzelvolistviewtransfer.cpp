// The file list's context menus, clipboard, and drag and drop: our own item and background menus
// (Open, Open With, the clipboard commands, Rename, the Trash and Delete), copies and moves by
// the clipboard, and drags in and out. Copies, moves and deletions are handed to the operations
// engine, which asks in its dialog and reports in a bar under the list.
#include "panel/tzelvolistview.h"

#include "controls/tquickhelp.h"
#include "filesystem/tzelvodataobject.h"
#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvooperationextraoptions.h"
#include "filesystem/zelvodropeffects.h"
#include "foundation/languages.h"
#include "panel/tzelvolistitem.h"
#include "panel/zelvoopenwithmenu.h"

#include <QApplication>
#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QMenu>
#include <QMimeData>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

namespace listtransfer {

// The menu texts.
constexpr int kTextOpen = 42530;
constexpr int kTextCut = 42532;
constexpr int kTextCopy = 42533;
constexpr int kTextPaste = 42534;
constexpr int kTextRename = 42535;
constexpr int kTextTrash = 42536;
constexpr int kTextDelete = 42537;
// The help balloon of a right click on an item's name in click-selection mode.
constexpr int kTextMenuHint = 41313;
constexpr int kTextMenuHintTitle = 41314;

TZelvoListView::TMenuHook &menuHook()
{
    static TZelvoListView::TMenuHook hook;
    return hook;
}

TZelvoListItem *transferItemOf(TEasyItem *item)
{
    return static_cast<TZelvoListItem *>(item);
}

bool notTransferable(const TEasyItem *item)
{
    const auto *file = static_cast<const TZelvoListItem *>(item)->File();
    return !file || file->IsUpFolder() || file->GetFileType() == ftNone;
}

Qt::DropAction actionOfEffect(int effect)
{
    if (effect & ZelvoDropEffectCopy)
        return Qt::CopyAction;
    if (effect & ZelvoDropEffectMove)
        return Qt::MoveAction;
    if (effect & ZelvoDropEffectLink)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

// The key state of a drag now: its modifiers and the buttons held.
int keyStateOf(Qt::KeyboardModifiers modifiers)
{
    return DragKeyStateFromQt(modifiers, QGuiApplication::mouseButtons());
}

// Whether the dragged data holds item itself: a folder is never dropped into itself.
bool dragHolds(const QMimeData *data, const TZelvoFile &item)
{
    if (const auto *own = qobject_cast<const TZelvoDataObject *>(data)) {
        const TZelvoFolder *folder = own->Folder();
        for (int i = 0; folder && i < folder->Count(); ++i) {
            if (folder->GetFiles(i)->EqualItemAbsolute(&item, false))
                return true;
        }
        return false;
    }
    if (!item.IsFileSystem() || !data->hasFormat(QLatin1String(ZelvoMime::UriList)))
        return false;
    return PathsFromUriList(data->data(QLatin1String(ZelvoMime::UriList)))
        .contains(DiskPathBytes(item));
}

// A drag that started in this very folder and would go back into it.
bool dragFromFolder(const QMimeData *data, const TZelvoFile *folderItem)
{
    const auto *own = qobject_cast<const TZelvoDataObject *>(data);
    return own && folderItem && own->Folder() && own->Folder()->Folder()
           && own->Folder()->Folder()->EqualItemAbsolute(folderItem, false);
}

// A copy of data that outlives the drop: the drop's own data goes when the drop returns.
std::unique_ptr<QMimeData> copyOf(const QMimeData &data)
{
    auto copy = std::make_unique<QMimeData>();
    for (const QString &format : data.formats())
        copy->setData(format, data.data(format));
    return copy;
}

} // namespace listtransfer

using namespace listtransfer;

static TZelvoListView::TFolderIconMenuMaker &folderIconMenuMaker()
{
    static TZelvoListView::TFolderIconMenuMaker maker;
    return maker;
}

void TZelvoListView::SetFolderIconMenuMaker(TFolderIconMenuMaker maker)
{
    folderIconMenuMaker() = std::move(maker);
}

void TZelvoListView::SetMenuHook(TMenuHook hook)
{
    menuHook() = std::move(hook);
}

// ---- the items a command works on

std::vector<TZelvoListItem *> TZelvoListView::transferItems() const
{
    std::vector<TZelvoListItem *> items;
    for (TEasyItem *item : SelectedItems()) {
        if (!notTransferable(item))
            items.push_back(transferItemOf(item));
    }
    TEasyItem *focused = TEasyListview::FocusedItem();
    if (items.empty() && focused && !notTransferable(focused))
        items.push_back(transferItemOf(focused));
    return items;
}

TZelvoFolder *TZelvoListView::transferFolder() const
{
    TZelvoFolderPtr folder(GetSelectionFolder());
    if (!folder || folder->Count() == 0
        || (folder->Count() == 1 && folder->GetFiles(0)->IsUpFolder()))
        return nullptr;
    return folder.release();
}

QString TZelvoListView::SelectionText(bool details) const
{
    QStringList lines;
    for (TZelvoListItem *item : transferItems()) {
        const TZelvoFile *file = item->File();
        if (details) {
            lines << QStringLiteral("%1 (%2 - %3)")
                         .arg(file->GetFileName(), file->SizeStr(), file->DateStr());
        } else if (file->IsFileSystem()) {
            lines << file->GetFileSystemPath();
        } else if (file->IsVirtual()) {
            lines << file->GetVirtualPath();
        } else {
            lines << file->GetName();
        }
    }
    return lines.join(u'\n').trimmed();
}

// ---- clipboard

bool TZelvoListView::putOnClipboard(bool cut)
{
    TZelvoFolder *folder = transferFolder();
    if (!folder)
        return false;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    auto *data = new TZelvoDataObject(folder, true);
    data->SetCutMark(cut);
    // The paths as text, also for items that are not on the disk (their virtual paths), whose
    // desktop formats the data object leaves out.
    auto text = std::make_unique<QMimeData>();
    text->setText(SelectionText(false));
    data->SetShellDataObject(std::move(text));
    QGuiApplication::clipboard()->setMimeData(data);

    for (int i = 0; i < ItemCount(); ++i)
        Item(i)->SetCut(false);
    if (cut) {
        for (TZelvoListItem *item : transferItems())
            item->SetCut(true);
    }
    viewport()->update();
    return true;
}

bool TZelvoListView::CopyToClipboard()
{
    return putOnClipboard(false);
}

bool TZelvoListView::CutToClipboard()
{
    return putOnClipboard(true);
}

bool TZelvoListView::CopyPathsToClipboard(bool details)
{
    const QString text = SelectionText(details);
    if (text.isEmpty())
        return false;
    QGuiApplication::clipboard()->setText(text);
    return true;
}

bool TZelvoListView::PasteFromClipboard()
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    if (!fFolder || !FolderItem() || !data || !DataObjectHasFiles(data))
        return false;
    const bool cut = DataObjectIsCut(data);
    // The files are read before anything else may change the clipboard.
    TZelvoFolderPtr files(FilesFromDataObject(data));
    if (!files)
        return false;
    const TStartOperationResult result = StartListOperation(
        {cut ? otMove : otCopy, std::move(files), fFolder ? fFolder->Clone(true) : nullptr});
    recordQuickLocate();
    if (result != sorOK)
        return false;
    // Moved files are gone from where the clipboard names them: a second paste finds nothing.
    if (cut)
        QGuiApplication::clipboard()->clear();
    return true;
}

// ---- deleting

bool TZelvoListView::DeleteSelection(bool toTrash)
{
    TZelvoFolderPtr folder(transferFolder());
    if (!folder)
        return false;
    const TZelvoOperationOptions undo{ooAllowUndo};
    TOperationRequest request(otDelete, std::move(folder), nullptr);
    request.options
        = TZelvoOperationExtraOptions::Create(false,
                                              toTrash ? undo : TZelvoOperationOptions(),
                                              toTrash ? TZelvoOperationOptions() : undo);
    const TStartOperationResult result = StartListOperation(std::move(request));
    recordQuickLocate();
    return result == sorOK;
}

// ---- menus

void TZelvoListView::showMenu(QMenu *menu, const QPoint &globalPos)
{
    fContextMenuShown = true;
    const auto shown = qScopeGuard([this] { fContextMenuShown = false; });
    if (menuHook())
        menuHook()(menu, globalPos);
    else
        menu->exec(globalPos);
}

void TZelvoListView::addOpenWith(QMenu *menu, TZelvoListItem *item)
{
    AddOpenWithMenu(menu, *item->File());
}

QMenu *TZelvoListView::CreateItemMenu()
{
    const std::vector<TZelvoListItem *> items = transferItems();
    if (items.empty())
        return nullptr;
    TEasyItem *focused = TEasyListview::FocusedItem();
    TZelvoListItem *item
        = focused && !notTransferable(focused) ? transferItemOf(focused) : items.front();

    auto *menu = new QMenu(this);
    const std::shared_ptr<TZelvoFile> file(item->File()->Clone());
    QAction *open = menu->addAction(GetLangText(kTextOpen));
    open->setObjectName(QStringLiteral("Open"));
    connect(open, &QAction::triggered, this, [this, file] { OpenExecute(file.get()); });
    addOpenWith(menu, item);
    menu->addSeparator();
    const auto add = [this, menu](const char *name, int text, auto slot) {
        QAction *action = menu->addAction(GetLangText(text));
        action->setObjectName(QLatin1String(name));
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    add("Cut", kTextCut, [this] { CutToClipboard(); });
    add("Copy", kTextCopy, [this] { CopyToClipboard(); });
    add("Paste", kTextPaste, [this] {
        PasteFromClipboard();
    })->setEnabled(DataObjectHasFiles(QGuiApplication::clipboard()->mimeData()));
    menu->addSeparator();
    add("Rename", kTextRename, [this] { Rename(); })->setEnabled(file->CanSetName());
    add("Trash", kTextTrash, [this] { DeleteSelection(true); });
    add("Delete", kTextDelete, [this] { DeleteSelection(false); });
    if (folderIconMenuMaker() && file->IsFileSystem() && file->IsFolder() && !file->IsDrive()) {
        if (QMenu *icons = folderIconMenuMaker()(menu, file.get())) {
            menu->addSeparator();
            icons->setTitle(GetLangText(40490));
            icons->menuAction()->setObjectName(QStringLiteral("FolderIcon"));
            menu->addMenu(icons);
        }
    }
    return menu;
}

QMenu *TZelvoListView::CreateBackgroundMenu()
{
    auto *menu = new QMenu(this);
    QAction *paste = menu->addAction(GetLangText(kTextPaste));
    paste->setObjectName(QStringLiteral("Paste"));
    paste->setEnabled(FolderItem() && DataObjectHasFiles(QGuiApplication::clipboard()->mimeData()));
    connect(paste, &QAction::triggered, this, [this] { PasteFromClipboard(); });
    menu->addSeparator();
    // The header menu's own entries: their checks and shortcuts stay one.
    menu->addActions(fPanelMenu->actions());
    return menu;
}

void TZelvoListView::showBackgroundMenu(const QPoint &globalPos)
{
    // A right-button selection ends with its button: no menu.
    if (fContextMenuShown || MouseSelectStartItem())
        return;
    const std::unique_ptr<QMenu> menu(CreateBackgroundMenu());
    showMenu(menu.get(), globalPos);
}

bool TZelvoListView::ShowFocusedItemMenu()
{
    TEasyItem *focused = TEasyListview::FocusedItem();
    if (!focused || fContextMenuShown)
        return false;
    const std::unique_ptr<QMenu> menu(CreateItemMenu());
    if (!menu)
        return false;
    const QRect rect = ItemRect(focused);
    showMenu(menu.get(), viewport()->mapToGlobal(rect.isEmpty() ? QPoint() : rect.topLeft()));
    return true;
}

void TZelvoListView::DoItemContextMenu(const TEasyHitInfo &hit,
                                       const QPoint &globalPos,
                                       bool &handled)
{
    const bool onIcon = hit.parts & TEasyHitInfo::OnIcon;
    const bool onText = hit.parts & TEasyHitInfo::OnLabel;
    // In click-selection mode a right click on the name selects: only the icon opens the menu.
    if (ZelvoSelection() ? !onIcon : !(onIcon || onText)) {
        handled = true;
        QuickHelp().ShowHelp(QStringLiteral("PanelContextMenu"),
                             kTextMenuHint,
                             kTextMenuHintTitle,
                             QString(),
                             QStringLiteral("List"),
                             -1,
                             globalPos,
                             false);
        return;
    }
    handled = true;
    if (fContextMenuShown || !hit.item)
        return;
    if (TEasyListview::FocusedItem() != hit.item)
        SetFocusedItem(hit.item);
    const std::unique_ptr<QMenu> menu(CreateItemMenu());
    if (menu)
        showMenu(menu.get(), globalPos);
}

// ---- dragging out

bool TZelvoListView::DoDragStart(Qt::DropActions &allowed)
{
    if (!fFolder || transferItems().empty())
        return false;
    allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    return true;
}

QMimeData *TZelvoListView::DoGetDragDataObject()
{
    TZelvoFolder *folder = transferFolder();
    return folder ? new TZelvoDataObject(folder, true) : nullptr;
}

Qt::DropAction TZelvoListView::DoDragLoop(QDrag &drag, Qt::DropActions allowed)
{
    // Other programs would otherwise be offered a move, and take the files away.
    return drag.exec(allowed, Qt::CopyAction);
}

// ---- dropping in

void TZelvoListView::forgetDrag()
{
    DragDataObject = nullptr;
    LastDropTarget.reset();
}

void TZelvoListView::DoDragEnter(const QMimeData *data,
                                 Qt::KeyboardModifiers modifiers,
                                 const QPoint &point,
                                 Qt::DropAction &effect)
{
    forgetDrag();
    effect = Qt::IgnoreAction;
    TZelvoFile *shown = FolderItem();
    if (!shown || !DataObjectHasFiles(data))
        return;
    DragDataObject = data;
    LastDropTarget = shown->Clone();
    int word = ZelvoDropEffectNone;
    LastDropTarget->DragEnter(data, keyStateOf(modifiers), point, word);
    effect = actionOfEffect(word);
}

void TZelvoListView::DoDragOver(TEasyItem *target,
                                const QMimeData *data,
                                Qt::KeyboardModifiers modifiers,
                                const QPoint &point,
                                Qt::DropAction &effect)
{
    effect = Qt::IgnoreAction;
    TZelvoFile *shown = FolderItem();
    if (!DragDataObject || !shown)
        return;
    const TZelvoFile *under
        = target && !notTransferable(target) ? transferItemOf(target)->File() : shown;
    if (!LastDropTarget || !LastDropTarget->EqualItemAbsolute(under, false)) {
        if (LastDropTarget)
            LastDropTarget->DragLeave();
        LastDropTarget = under->Clone();
        if (LastDropTarget->IsDropTarget() && dragHolds(data, *LastDropTarget)) {
            LastDropTarget.reset();
        } else {
            int word = ZelvoDropEffectNone;
            LastDropTarget->DragEnter(data, keyStateOf(modifiers), point, word);
        }
    }
    if (!LastDropTarget)
        return;
    // What does not take the drop itself hands it to the shown folder: nothing to do when the
    // drag came from that folder.
    const bool toShown = under == shown || !LastDropTarget->IsBrowsable(false);
    if (toShown && dragFromFolder(data, shown))
        return;
    int word = ZelvoDropEffectNone;
    if (LastDropTarget->DragOver(keyStateOf(modifiers), point, word) == 0)
        effect = actionOfEffect(word);
}

void TZelvoListView::DoDragLeave()
{
    if (DragDataObject && LastDropTarget)
        LastDropTarget->DragLeave();
    forgetDrag();
}

void TZelvoListView::DoDragDrop(TEasyItem *target,
                                const QMimeData *data,
                                Qt::KeyboardModifiers modifiers,
                                const QPoint &point,
                                Qt::DropAction &effect)
{
    const auto forget = qScopeGuard([this] { forgetDrag(); });
    effect = Qt::IgnoreAction;
    TZelvoFile *shown = FolderItem();
    if (!DragDataObject || !LastDropTarget || !shown)
        return;
    const TZelvoFile *under
        = target && !notTransferable(target) ? transferItemOf(target)->File() : shown;
    // A target that cannot hold items (a file) passes the drop to the shown folder.
    std::shared_ptr<TZelvoFile> into(under->IsBrowsable(false) ? under->Clone() : shown->Clone());
    if (dragFromFolder(data, into.get()) || (into->IsDropTarget() && dragHolds(data, *into)))
        return;
    const int keyState = keyStateOf(modifiers);
    effect = actionOfEffect(into->DragEffect(TZelvoFile::AdjustDragKeyState(keyState)));
    // The operation dialog must not run inside the drag's own loop (the source waits for the
    // drop to end): the drop is done once this event has returned, on a copy of its data.
    std::shared_ptr<QMimeData> dropped(copyOf(*data));
    QPointer<TZelvoListView> self(this);
    QTimer::singleShot(0, this, [self, into, dropped, keyState, point] {
        if (!self)
            return;
        int word = ZelvoDropEffectNone;
        into->Drop(dropped.get(), keyState, point, word, self.data());
        self->recordQuickLocate();
    });
}
