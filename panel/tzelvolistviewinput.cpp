// The file list's selection, quick search, keys, mouse and in-place renaming.
#include "panel/tzelvolistview.h"

#include "filesystem/tzelvodiskfile.h"
#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofilter.h"
#include "foundation/languages.h"
#include "foundation/toperationtypesmodule.h"
#include "operations/izelvoundohistory.h"
#include "operations/tzelvooperationhandler.h"
#include "panel/teasydragselectmanager.h"
#include "panel/teasyeditmanager.h"
#include "panel/teasyexplorermemoeditor.h"
#include "panel/teasyexplorerstringeditor.h"
#include "panel/tzelvolistitem.h"
#include "panel/zelvoquicklocaterecord.h"
#include "platform/mountinfo.h"
#include "platform/rawfiles.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTimer>

#include <cerrno>

namespace {

// "Cannot rename to %s", then the system's reason.
constexpr int kInputRenameFailedTextId = 40810;
// "Rename" (the single form of the rename's undo title).
constexpr int kInputRenameTextId = 40008;
// The right-button selection scrolls on like the rubber band near the edges.
constexpr int kInputRightSelectMs = 50;
// Multiplies the pointer's depth in the edge margin into the distance scrolled per tick.
constexpr int kInputRightSelectAccelerator = 2;
constexpr int kInputRightSelectMargin = 30;

// One starter serves all lists of the process. It is returned by reference so that
// SetOperationStarter can replace it, and it is empty until then.
TZelvoListView::TOperationStarter &inputOperationStarter()
{
    static TZelvoListView::TOperationStarter starter;
    return starter;
}

TZelvoListItem *inputItem(TEasyItem *item)
{
    // The cast is unchecked and relies on this list holding nothing but TZelvoListItem objects. A
    // null item stays null.
    return static_cast<TZelvoListItem *>(item);
}

const TZelvoListItem *inputItem(const TEasyItem *item)
{
    return static_cast<const TZelvoListItem *>(item);
}

// The character a key gives the panel's type-ahead: any printable one but those the list keeps
// for itself (Space goes to the quick access, the backslash and the numeric pad's signs are
// commands, the key left of 1 switches to the path editor). Empty for every other key.
QString inputLocateText(const QString &text, int key, bool keypad)
{
    if (text.isEmpty() || key == Qt::Key_QuoteLeft)
        return {};
    const char32_t code = text.toUcs4().value(0);
    // The text must be exactly one code point: two UTF-16 units for a character outside the basic
    // plane, else one. A longer text, such as a letter followed by a combining accent, is refused.
    if (text.size() > (QChar::requiresSurrogates(code) ? 2 : 1) || !QChar::isPrint(code)
        || QChar::isSpace(code) || code == U'\\')
        return {};
    // The same four signs typed on the main keyboard pass and go to the type-ahead.
    if (keypad && (code == U'/' || code == U'*' || code == U'+' || code == U'-'))
        return {};
    return text;
}

// With Shift held a digit may arrive as its shifted sign (US layout).
int inputDigitOf(int key)
{
    // The position in the table is the digit: Key_Dollar stands at position 4, so Ctrl+Shift+4 is
    // read as 4 whether it arrives as Key_4 or as Key_Dollar.
    static constexpr int kShifted[] = {Qt::Key_ParenRight,
                                       Qt::Key_Exclam,
                                       Qt::Key_At,
                                       Qt::Key_NumberSign,
                                       Qt::Key_Dollar,
                                       Qt::Key_Percent,
                                       Qt::Key_AsciiCircum,
                                       Qt::Key_Ampersand,
                                       Qt::Key_Asterisk,
                                       Qt::Key_ParenLeft};
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return key - Qt::Key_0;
    for (int digit = 0; digit < 10; ++digit) {
        if (kShifted[digit] == key)
            return digit;
    }
    return -1;
}

} // namespace

// ---- selection and items

bool TZelvoListView::DoItemSelectionChanging(TEasyItem *, bool)
{
    // ".." and typeless items are marked unselectable (UpdateSelectionSize). A change of many
    // items reports once, at its end.
    if (!BulkSelecting() && OnItemSelectionChanged)
        OnItemSelectionChanged(this);
    // The change is never refused here; the callback above is only told of it.
    return true;
}

void TZelvoListView::DoSelectionChanged()
{
    if (OnItemSelectionChanged)
        OnItemSelectionChanged(this);
}

void TZelvoListView::DoItemFocusChanged(TEasyItem *item)
{
    if (item && OnFileFocus && fFolder)
        OnFileFocus(fFolder, inputItem(item)->File());
}

TZelvoFile *TZelvoListView::FocusedFile() const
{
    if (TEasyItem *focused = FocusedItem())
        return inputItem(focused)->File();
    // Without a focused item the first one stands in. The file remains the item's own, so a caller
    // that may clear the list has to clone it first, as the key and mouse handlers do.
    return ItemCount() > 0 ? inputItem(Item(0))->File() : nullptr;
}

void TZelvoListView::SetFocusedFile(const TZelvoFile *value)
{
    if (!value || ItemCount() == 0)
        return;
    // A file that is in the list is focused directly. Otherwise its sorted place is searched,
    // which needs the folder for the comparison and items that stand in the order of fSortType.
    TZelvoListItem *target = Find(value);
    if (!target && fFolder) {
        // The first item that value does not sort after: where it would stand.
        int low = 0;
        // The upper bound is one past the last item, since value may sort after all of them.
        int high = ItemCount();
        while (low < high) {
            const int middle = low + (high - low) / 2;
            if (fFolder->CompareItems(value, inputItem(Item(middle))->File(), fSortType) > 0)
                low = middle + 1;
            else
                high = middle;
        }
        // With five items and a value that sorts after every one, low ends at 5 and is cut to 4,
        // so the last item gets the focus.
        target = inputItem(Item(std::min(low, ItemCount() - 1)));
    }
    focusItem(target, true);
}

TZelvoFolder *TZelvoListView::GetSelectionFolder() const
{
    return fModel.GetSelectionFolder(FocusedItem());
}

TZelvoFolder *TZelvoListView::GetFolderFiles(bool startAtCurrent) const
{
    return fModel.GetFolderFiles(startAtCurrent ? ItemIndex() : 0);
}

qint64 TZelvoListView::GetFileSelectionSize() const
{
    // With nothing selected the focused item counts as the selection, and without a focus the size
    // is 0.
    if (SelectedCount() == 0)
        return FocusedItem() ? inputItem(FocusedItem())->File()->GetSize() : 0;
    return fModel.Items().SelectedSizes().file;
}

qint64 TZelvoListView::GetFolderSelectionSize() const
{
    if (SelectedCount() == 0)
        return FocusedItem() ? inputItem(FocusedItem())->File()->GetSize() : 0;
    return fModel.Items().SelectedSizes().folder;
}

void TZelvoListView::UpdateSelectionSize(TZelvoListItem *item)
{
    // Items of another list and items without a file are passed over, and they are not counted as
    // visits either.
    if (!item || item->ListView() != this || !item->File())
        return;
    ++fSelectionSizeVisits;
    const TZelvoFile *file = item->File();
    const TZelvoFileType type = file->GetFileType();
    SetItemSelectable(item, type != ftUpFolder && type != ftNone);
    const qint64 fileSize = file->GetSize();
    // A folder not counted yet answers -1.
    const qint64 folderSize
        = file->IsFolder() ? std::max<qint64>(file->GetFolderSize(), 0) : fileSize;
    // The pair is what the model's selection sums are read from. A file of 500 bytes enters 500 in
    // both places; a folder not counted yet enters 0 as its folder size, so that its -1 does not
    // lower the sum.
    fModel.Items().SetSizes(item, {fileSize, folderSize});
}

std::vector<TZelvoNameSpace *> TZelvoListView::GetSelectedNamespaces() const
{
    std::vector<TZelvoNameSpace *> result;
    // The selection has priority, and the focused item is used only when nothing is selected.
    // Files without a namespace are left out, so the result can be shorter than the selection or
    // empty.
    if (SelectedCount() > 0) {
        for (const TEasyItem *item : SelectedItems()) {
            if (TZelvoNameSpace *space = inputItem(item)->File()->GetNameSpace())
                result.push_back(space);
        }
    } else if (const TEasyItem *focused = FocusedItem()) {
        if (TZelvoNameSpace *space = inputItem(focused)->File()->GetNameSpace())
            result.push_back(space);
    }
    return result;
}

// ---- quick search

bool TZelvoListView::SearchPanel(const QString &searchText,
                                 bool highlight,
                                 TEasyItemMatch mode,
                                 bool aShowMatchingOnly)
{
    const bool found = fModel.SearchPanel(searchText, mode, aShowMatchingOnly);
    // The focus moves only for a non-empty text that was found. Clearing the search therefore
    // leaves it where it is.
    if (found && highlight && !searchText.isEmpty())
        HighlightMatch();
    return found;
}

void TZelvoListView::HighlightMatch()
{
    // A focused item that still matches keeps the focus, so typing further letters does not jump
    // ahead needlessly.
    if (!IsMatching(FocusedItem()))
        NextMatching();
}

void TZelvoListView::ModelSearchChanged(bool shownChanged)
{
    // The update bracket joins the change of the shown items and the repaint of the first item
    // into one update.
    BeginUpdate();
    if (shownChanged)
        ItemsShownChanged();
    // ".." names the search text while only matches show.
    if (ItemCount() > 0)
        InvalidateItem(Item(0));
    EndUpdate();
}

void TZelvoListView::ModelSelectionChanged(TEasyItem *first, int changed)
{
    selectionPassDone(first, changed);
}

bool TZelvoListView::focusMatch(int from, int to)
{
    // Both ends are included and their order gives the direction: from 5 to 2 the items 5, 4, 3
    // and 2 are tried. Both must be valid indexes, which the callers check beforehand.
    const int step = from <= to ? 1 : -1;
    for (int i = from; i != to + step; i += step) {
        TEasyItem *item = Item(i);
        if (IsMatching(item)) {
            focusItem(inputItem(item), false);
            MakeVisible(item, emvMiddle);
            return true;
        }
    }
    return false;
}

bool TZelvoListView::FirstMatching()
{
    // The count is tested first because an empty list would give the range 0 to -1, which
    // focusMatch would walk downwards through items that do not exist.
    return ItemCount() > 0 && focusMatch(0, ItemCount() - 1);
}

bool TZelvoListView::LastMatching()
{
    return ItemCount() > 0 && focusMatch(ItemCount() - 1, 0);
}

bool TZelvoListView::NextMatching()
{
    TEasyItem *focused = FocusedItem();
    if (!focused)
        return FirstMatching();
    const int at = focused->Index();
    const int last = ItemCount() - 1;
    // The search wraps around: with five items and the focus on 2 it tries 3 and 4, then 0 and 1.
    // The focused item itself is not tried, so the answer is false when it is the only match. The
    // bounds tests keep an empty range from being walked in the wrong direction.
    return (at < last && focusMatch(at + 1, last)) || (at > 0 && focusMatch(0, at - 1));
}

bool TZelvoListView::PrevMatching()
{
    TEasyItem *focused = FocusedItem();
    if (!focused)
        return FirstMatching();
    const int at = focused->Index();
    const int last = ItemCount() - 1;
    // The mirror of NextMatching: with five items and the focus on 2 it tries 1 and 0, then 4 and
    // 3.
    return (at > 0 && focusMatch(at - 1, 0)) || (at < last && focusMatch(last, at + 1));
}

// ---- operations

void TZelvoListView::SetOperationStarter(TOperationStarter starter)
{
    // This replaces the starter for all lists, not just for this one. An empty starter gives the
    // work back to the global operation handler.
    inputOperationStarter() = std::move(starter);
}

TStartOperationResult TZelvoListView::StartListOperation(TOperationRequest request)
{
    // The source text and the container are set here for every request, overwriting what the
    // caller put there. Without a folder item the text is empty.
    const TZelvoFile *shown = FolderItem();
    request.sourceFolderText = shown ? shown->GetName() : QString();
    request.SetContainer(this);
    // A copy: a starter may replace itself while it runs.
    const TOperationStarter starter = inputOperationStarter();
    if (starter)
        return starter(std::move(request));
    return GlobalOperationHandler()->StartOperations(std::move(request));
}

// ---- keys

void TZelvoListView::HandleKey(int key, Qt::KeyboardModifiers)
{
    // The modifiers come from the keyboard's present state. The event carries no text, so a key
    // sent this way starts no type-ahead. sendEvent delivers before it returns, which lets the
    // event live on the stack.
    QKeyEvent press(QEvent::KeyPress, key, QGuiApplication::keyboardModifiers());
    QCoreApplication::sendEvent(this, &press);
}

void TZelvoListView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // DoKeyAction gets a key code but no text, so the typed text is left for it in fKeyText. The
    // rollback puts the previous value back, which also keeps a nested key press from disturbing
    // the outer one.
    const QScopedValueRollback<QString> text(fKeyText, event->text());
    TEasyListview::keyPressEvent(event);
    // The key left of 1, pressed twice, is the panel's switch.
    if (key == Qt::Key_QuoteLeft && OnDblShift)
        OnDblShift(this);
}

void TZelvoListView::DoKeyAction(int &key, Qt::KeyboardModifiers modifiers, bool &doDefault)
{
    // The keypad flag is masked out so that the exact comparisons below hold for numeric pad keys
    // too; it is kept separately in keypad.
    const Qt::KeyboardModifiers mods
        = modifiers
          & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    const bool keypad = modifiers & Qt::KeypadModifier;
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = mods & Qt::ShiftModifier;
    const bool alt = mods & Qt::AltModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    // Besides stopping the default action this sets key to 0, so later tests of key fail. A branch
    // that still needs the key copies what it wants before calling it.
    const auto swallow = [&] {
        doDefault = false;
        key = 0;
    };
    const auto focusedClone = [this]() -> std::unique_ptr<TZelvoFile> {
        // Opening may clear the list, and the item with it.
        TEasyItem *focused = FocusedItem();
        return focused ? inputItem(focused)->File()->Clone() : nullptr;
    };

    // Escape is reported but not swallowed, so the default handling still gets it.
    if (key == Qt::Key_Escape) {
        if (OnSpecialKeyAction)
            OnSpecialKeyAction(this, 27, false);
        return;
    }
    if (ctrl && shift) {
        // Only 0 to 5 are sort tags. Ctrl+Shift with 6 to 9 falls through to the tests below.
        const int digit = inputDigitOf(key);
        if (digit >= 0 && digit <= 5) {
            swallow();
            SortByTag(digit);
            return;
        }
        // Alt may be held as well here, and it is handed on as the argument.
        if (key == Qt::Key_C || key == Qt::Key_Insert) {
            swallow();
            CopyPathsToClipboard(alt);
            return;
        }
    }

    // The clipboard keys of the list control: Ctrl+C or Ctrl+Insert, Ctrl+X, Ctrl+V or
    // Shift+Insert.
    if ((mods == Qt::ControlModifier && (key == Qt::Key_C || key == Qt::Key_Insert))
        || (mods == Qt::ControlModifier && key == Qt::Key_X)
        || (mods == Qt::ControlModifier && key == Qt::Key_V)
        || (mods == Qt::ShiftModifier && key == Qt::Key_Insert)) {
        // Insert serves two commands, so the modifiers decide: with Shift it pastes, with Ctrl it
        // ends in the copy branch.
        const int pressed = key;
        swallow();
        if (pressed == Qt::Key_X)
            CutToClipboard();
        else if (pressed == Qt::Key_V || mods == Qt::ShiftModifier)
            PasteFromClipboard();
        else
            CopyToClipboard();
        return;
    }

    // The rows below may act on one key together.
    if (mods == Qt::ControlModifier) {
        // The key is not swallowed and there is no return: the Ctrl+Enter row at the end acts on
        // the same press and also calls OnAddDirectoryTab.
        if (enter) {
            const std::unique_ptr<TZelvoFile> file = focusedClone();
            TryBrowseArchive(file.get());
        } else if (key == Qt::Key_Left || key == Qt::Key_Right) {
            const bool back = key == Qt::Key_Left;
            swallow();
            back ? BrowseBack() : BrowseForward();
        } else if (key == Qt::Key_Up || key == Qt::Key_Down) {
            const bool up = key == Qt::Key_Up;
            swallow();
            up ? PrevMatching() : NextMatching();
        }
    }
    // Back and forward as the desktop's other file browsers have them.
    if (mods == Qt::AltModifier && (key == Qt::Key_Left || key == Qt::Key_Right)) {
        const bool back = key == Qt::Key_Left;
        swallow();
        back ? BrowseBack() : BrowseForward();
        return;
    }
    if (mods == Qt::NoModifier) {
        if (key == Qt::Key_Backspace) {
            swallow();
            UpFolder();
        } else if (enter) {
            // Enter is swallowed only when an item has the focus; otherwise the default action
            // keeps it.
            if (const std::unique_ptr<TZelvoFile> file = focusedClone()) {
                swallow();
                OpenExecute(file.get());
            }
        } else if (key == Qt::Key_Space) {
            // Space goes to the locate handler as text, because inputLocateText refuses white
            // space. The key is left to the default action too.
            if (OnFileLocate)
                OnFileLocate(this, QStringLiteral(" "), false);
        } else if (key == Qt::Key_Delete) {
            swallow();
            DeleteSelection(true);
        } else if (key == Qt::Key_Menu) {
            swallow();
            ShowFocusedItemMenu();
        } else if ((keypad && key == Qt::Key_Slash) || key == Qt::Key_Backslash) {
            // This comes before the type-ahead branch, and a numeric pad slash is told from the
            // main keyboard's one by the keypad flag.
            swallow();
            openVolumeRoot();
        } else if (key == Qt::Key_Back || key == Qt::Key_Forward) {
            const bool back = key == Qt::Key_Back;
            swallow();
            back ? BrowseBack() : BrowseForward();
        } else if (const QString typed = inputLocateText(fKeyText, key, keypad); !typed.isEmpty()) {
            // Typed characters are reported without being swallowed. The last argument is false
            // here and true for the characters typed with Shift.
            if (OnFileLocate)
                OnFileLocate(this, typed, false);
        }
        return;
    }
    // Only Shift is tested, so the branch also runs when other modifiers are held with it.
    if (shift && key == Qt::Key_Delete) {
        swallow();
        DeleteSelection(false);
    } else if (mods == Qt::ShiftModifier) {
        // Shift gives capitals and signs; AltGr's characters arrive without these modifiers.
        if (const QString typed = inputLocateText(fKeyText, key, keypad);
            !typed.isEmpty() && OnFileLocate)
            OnFileLocate(this, typed, true);
    }
    // This rests on enter, which was worked out before any branch could set key to 0. The key is
    // swallowed even if no handler is set.
    if (ctrl && enter) {
        swallow();
        if (OnAddDirectoryTab)
            OnAddDirectoryTab(this);
    } else if (ctrl && key == Qt::Key_T) {
        swallow();
        ViewByTag(4);
    }
}

void TZelvoListView::openVolumeRoot()
{
    // Folders that are not in the file system have no mount to look up, so the command does
    // nothing there.
    if (!fFolder || !fFolder->IsFileSystem())
        return;
    const QString path = FolderItem()->GetFileSystemPath();
    const QString root = Platform::MountOfPath(path).mountPoint;
    if (root.isEmpty())
        return;
    // For a folder /media/disk/docs on a volume mounted at /media/disk, the item made is
    // /media/disk. It belongs to this method and lasts until OpenExecute returns.
    const std::unique_ptr<TZelvoFile> item = DiskFileFromPath(root);
    OpenExecute(item.get());
}

// ---- mouse

TEasyItem *TZelvoListView::rightSelectHit(const QPoint &pos) const
{
    const TEasyHitInfo hit = HitTest(pos);
    // A press on the icon counts as no hit, so it starts no selection and goes on to the list
    // control's own handling.
    return hit.item && !(hit.parts & TEasyHitInfo::OnIcon) ? hit.item : nullptr;
}

void TZelvoListView::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    switch (event->button()) {
    case Qt::RightButton: {
        if (!ZelvoSelection())
            break;
        // The start of an earlier drag is forgotten first, so a press that hits no row cannot
        // continue it.
        ZelvoMouseSelectStartItem = nullptr;
        TEasyItem *hit = rightSelectHit(pos);
        if (!hit)
            break;
        if (EditManager()->Editing())
            EditManager()->EndEdit(true);
        EditManager()->CancelClick();
        setFocus(Qt::MouseFocusReason);
        TEasyItem *start = hit;
        // On ".." the selection takes the state of the item below it.
        if (inputItem(hit)->File()->GetFileType() == ftUpFolder && ItemCount() > 1)
            start = Item(1);
        ZelvoMouseSelectStartItem = start;
        // The state is the opposite of the start item's and holds for the whole drag: starting on
        // an unselected row selects every row passed over, starting on a selected one deselects
        // them.
        ZelvoMouseSelectState = !start->Selected();
        // With -1 no row counts as reached yet, so the call below changes just the row under the
        // pointer. The state has to be set before that call, which reads it.
        fRightSelectLast = -1;
        rightSelectOver(hit);
        event->accept();
        return;
    }
    case Qt::MiddleButton: {
        const TEasyHitInfo hit = HitTest(pos);
        if (hit.OnItem()) {
            // The file is cloned because opening may clear the list and destroy the item with its
            // file.
            const std::unique_ptr<TZelvoFile> file = inputItem(hit.item)->File()->Clone();
            OpenExecute(file.get());
        }
        event->accept();
        return;
    }
    case Qt::BackButton:
    case Qt::ForwardButton:
        event->accept();
        event->button() == Qt::BackButton ? BrowseBack() : BrowseForward();
        return;
    default:
        break;
    }
    TEasyListview::mousePressEvent(event);
}

void TZelvoListView::mouseMoveEvent(QMouseEvent *event)
{
    // Moves are taken over only while the right button is held after a press that set a start
    // item. Everything else is the list control's.
    if (!(event->buttons() & Qt::RightButton) || !ZelvoMouseSelectStartItem || !ZelvoSelection()) {
        TEasyListview::mouseMoveEvent(event);
        return;
    }
    event->accept();
    // The position is kept for the timer, which must go on scrolling while the mouse rests and
    // sends no moves.
    fRightSelectPointer = event->position().toPoint();
    if (TEasyItem *hit = rightSelectHit(fRightSelectPointer))
        rightSelectOver(hit);
    TEasyDragSelectManager *band = DragSelect();
    const bool scroll = band->ScrollDown(fRightSelectPointer) || band->ScrollUp(fRightSelectPointer)
                        || band->ScrollLeft(fRightSelectPointer)
                        || band->ScrollRight(fRightSelectPointer);
    if (!scroll) {
        if (fRightSelectTimer)
            fRightSelectTimer->stop();
        return;
    }
    if (!fRightSelectTimer) {
        // The timer is made when first needed and is a child of the list, which deletes it.
        fRightSelectTimer = new QTimer(this);
        fRightSelectTimer->setInterval(kInputRightSelectMs);
        connect(fRightSelectTimer, &QTimer::timeout, this, [this] { rightSelectTick(); });
    }
    // A running timer is left alone: starting it again would restart its interval, and moves
    // arriving faster than that would hold the tick off.
    if (!fRightSelectTimer->isActive())
        fRightSelectTimer->start();
}

void TZelvoListView::rightSelectTick()
{
    // The release handler does not stop the timer, so each tick asks for the real button state and
    // ends the scrolling itself.
    if (!(QApplication::mouseButtons() & Qt::RightButton) || !ZelvoMouseSelectStartItem) {
        fRightSelectTimer->stop();
        return;
    }
    const QPoint p = fRightSelectPointer;
    const int height = viewport()->height();
    const int width = viewport()->width();
    // With a viewport 400 high and the pointer at 380, the depth is 380 - (400 - 30) = 10 and the
    // step 20. A depth of 0 counts as 1, so the list still moves by 2.
    const auto step = [](int depth) {
        return std::max(1, depth) * kInputRightSelectAccelerator;
    };
    TEasyDragSelectManager *band = DragSelect();
    QScrollBar *vertical = verticalScrollBar();
    QScrollBar *horizontal = horizontalScrollBar();
    if (band->ScrollDown(p))
        vertical->setValue(vertical->value() + step(p.y() - (height - kInputRightSelectMargin)));
    else if (band->ScrollUp(p))
        vertical->setValue(vertical->value() - step(kInputRightSelectMargin - p.y()));
    // Tested apart from the vertical direction, so a pointer in a corner scrolls both ways in one
    // tick. The scroll bars keep their values within range themselves.
    if (band->ScrollRight(p))
        horizontal->setValue(horizontal->value() + step(p.x() - (width - kInputRightSelectMargin)));
    else if (band->ScrollLeft(p))
        horizontal->setValue(horizontal->value() - step(kInputRightSelectMargin - p.x()));
    // After the scroll another row may lie under the resting pointer, and it joins the selection
    // along with the rows between.
    if (TEasyItem *hit = rightSelectHit(p))
        rightSelectOver(hit);
}

void TZelvoListView::rightSelectOver(TEasyItem *hit)
{
    // The pointer crosses rows faster than its moves are reported: every row between the one
    // reached last and this one was passed over too.
    const int to = hit->ShownIndex();
    // The remembered row is used only if it is still a shown index; otherwise the walk begins and
    // ends at the row hit.
    const int from
        = fRightSelectLast >= 0 && fRightSelectLast < ShownCount() ? fRightSelectLast : to;
    const int step = from <= to ? 1 : -1;
    // From row 3 to row 7 the rows 3 to 7 all get the drag's state. Going back to 5 gives 7, 6 and
    // 5 the same state again, so moving back undoes nothing.
    for (int i = from; to >= 0 && i != to + step; i += step)
        SetSelected(ShownItem(i), ZelvoMouseSelectState);
    // An item without a shown index cannot take part in the walk and is set alone. The -1 stored
    // afterwards makes the next call start afresh.
    if (to < 0)
        SetSelected(hit, ZelvoMouseSelectState);
    fRightSelectLast = to;
    SetFocusedItem(hit);
}

void TZelvoListView::mouseReleaseEvent(QMouseEvent *event)
{
    // The list control reports the click from inside its release, without the modifiers.
    fClickModifiers = event->modifiers();
    TEasyListview::mouseReleaseEvent(event);
}

void TZelvoListView::DoItemClick(TEasyItem *item, Qt::MouseButton button, const TEasyHitInfo &hit)
{
    const Qt::KeyboardModifiers held = Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier;
    // Only a plain left click in the report view acts here. The modifiers are those
    // mouseReleaseEvent stored before the list control reported the click.
    if (!item || button != Qt::LeftButton || (fClickModifiers & held) || View() != elsReport)
        return;
    const TZelvoFile *file = inputItem(item)->File();
    const bool onText = hit.parts & TEasyHitInfo::OnLabel;
    // A link is followed, not renamed: the click on an already selected item armed the rename.
    if (onText && hit.column == colPath) {
        if (!OnItemHotClick || !file)
            return;
        EditManager()->CancelClick();
        // The handler runs other panels and may spin an event loop: the item may go meanwhile.
        const std::unique_ptr<TZelvoFile> clicked = file->Clone();
        OnItemHotClick(fFolder, clicked.get());
        return;
    }
    SetFocusedItem(item);
    // The hot item is the one the mouse rests on as a link.
    const bool namesAreLinks = Header()->Definition(colName).hotTrackItem && HotItem();
    // From here on only the text of the name column opens the file, and only while names are shown
    // as links. Any other click ends with the focus set above.
    if (!namesAreLinks || !onText || hit.column != colName || !file)
        return;
    EditManager()->CancelClick();
    // Opening clears the list, and the item with it.
    const std::unique_ptr<TZelvoFile> opened = file->Clone();
    OpenExecute(opened.get());
}

// ---- renaming

void TZelvoListView::Rename()
{
    TEasyItem *focused = FocusedItem();
    if (!focused)
        return;
    const TZelvoFileType type = inputItem(focused)->File()->GetFileType();
    // The parent entry, links and typeless items are never offered for renaming.
    if (type == ftUpFolder || type == ftLink || type == ftNone)
        return;
    if (!hasFocus()) {
        setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        // The pending events may have changed the list.
        focused = FocusedItem();
        if (!focused)
            return;
    }
    // Column 0 is the only one DoItemEditBegin accepts, and it still refuses a file whose name
    // cannot be set.
    EditManager()->BeginEdit(focused, 0);
}

bool TZelvoListView::DoItemEditBegin(TEasyItem *item, int column)
{
    return column == 0 && inputItem(item)->File()->CanSetName();
}

QString TZelvoListView::DoItemGetEditCaption(TEasyItem *item, int column)
{
    if (column != 0)
        return TEasyListview::DoItemGetEditCaption(item, column);
    ++UpdateLockCount;
    // The guard runs after the return value has been made, so the lock covers the whole GetName
    // call. It is a count, so locks may nest.
    const auto unlock = qScopeGuard([this] { --UpdateLockCount; });
    return inputItem(item)->File()->GetName();
}

std::unique_ptr<TEasyEditor> TZelvoListView::DoItemCreateEditor(TEasyItem *, int)
{
    const TEasyListStyle view = View();
    if (view == elsIcon || view == elsThumbnail || view == elsTile || view == elsReportDetail)
        return std::make_unique<TEasyExplorerMemoEditor>();
    return std::make_unique<TEasyExplorerStringEditor>();
}

// Returns an empty string on success and the complete message on failure. On success file already
// carries its new name, and a rename on disk is entered in the undo history.
QString TZelvoListView::renameFile(TZelvoFile &file, const QString &text)
{
    const auto failed = [&text](int error) {
        return FormatLangText(GetLangText(kInputRenameFailedTextId),
                              {text, Platform::ErrorText(error)});
    };
    // A name that would leave the folder or name it is refused before the disk sees it.
    if (text.isEmpty() || text.contains(u'/') || text == u"." || text == u"..")
        return failed(EINVAL);
    const auto *disk = dynamic_cast<const TZelvoDiskFile *>(&file);
    // The old path has to be taken now, since the file answers with its new one after SetName. It
    // stays empty for items that are not disk files.
    const QByteArray oldPath = disk ? disk->RawFileSystemPath() : QByteArray();
    // The disk source answers a failed rename by its system call's errno, nothing else.
    errno = 0;
    if (!file.SetName(text)) {
        // errno is copied at once because any later call may overwrite it.
        const int error = errno;
        // Items inside a storage tell their own reason; errno belongs to the disk.
        if (!disk && !file.SetNameError().isEmpty())
            return FormatLangText(GetLangText(kInputRenameFailedTextId),
                                  {text, file.SetNameError()});
        // A failure that left errno at 0 is reported as EINVAL, so the message does not give
        // success as its reason.
        return failed(error != 0 ? error : EINVAL);
    }
    // An empty old path also covers the case where disk is null, so disk can be used below without
    // another test.
    if (!file.IsFileSystem() || oldPath.isEmpty())
        return {};
    // Without a history the rename stands, but there is nothing to undo it with.
    if (IZelvoUndoHistory *history = ZelvoUndoHistory()) {
        IZelvoUndoGroup *group
            = history->AddLockedGroup(QStringLiteral("Rename %d files"),
                                      GetLangText(kInputRenameTextId) + QStringLiteral(" \"%s\""),
                                      OperationTypeText(otMove, ottIconName));
        // The group comes locked and is unlocked on leaving this block, after the move has been
        // added to it.
        const auto unlock = qScopeGuard([group] { group->Unlock(); });
        // The present path comes first and the one before the rename second.
        group->AddMove(disk->RawFileSystemPath(), oldPath);
    }
    return {};
}

void TZelvoListView::DoItemSetCaption(TEasyItem *item, int column, const QString &text)
{
    if (column != 0)
        return;
    TZelvoListItem *renamed = inputItem(item);
    QString error;
    {
        // The rename's own change reports must not touch the item meanwhile.
        ++UpdateLockCount;
        // The lock ends with this block, before the item is exchanged below.
        const auto unlock = qScopeGuard([this] { --UpdateLockCount; });
        error = renameFile(*renamed->File(), text);
    }
    // After a failure the item stays as it was, and the reason is left in fMessage before the
    // message is sent.
    if (!error.isEmpty()) {
        fMessage = error;
        privateMessage(3);
        return;
    }
    // The item is known by its path: it goes, and the renamed file comes in its sorted place.
    const bool selected = renamed->Selected();
    // The clone already has the new name, and it must be made before removeItem takes the item and
    // its file away.
    std::unique_ptr<TZelvoFile> file = renamed->File()->Clone();
    BeginUpdate();
    removeItem(renamed);
    // release gives the clone up to the list. The result may be null, and then there is no item to
    // select or focus.
    TZelvoListItem *added = addSingle(file.release(), true, true);
    EndUpdate();
    if (added) {
        SetSelected(added, selected);
        focusItem(added, true);
    }
    recordQuickLocate();
}
