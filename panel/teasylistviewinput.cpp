// The list's mouse, keyboard and drag-and-drop handling.
#include "panel/teasylistview.h"

#include "panel/teasydragselectmanager.h"
#include "panel/teasyeditmanager.h"

#include <QApplication>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>

// ---- mouse

void TEasyListview::pressOnItem(const TEasyHitInfo &hit,
                                Qt::MouseButton button,
                                Qt::KeyboardModifiers mods)
{
    // Handles a press on an item's clickable area. Whatever has to wait for the release goes into
    // fPress, which mousePressEvent has just reset. Without multi-select both modifiers count as
    // not held, so Ctrl+click acts as a plain click.
    TEasyItem *item = hit.item;
    const bool ctrl = (mods & Qt::ControlModifier) && fMultiSelect;
    const bool shift = (mods & Qt::ShiftModifier) && fMultiSelect;
    const bool onLabel = hit.parts & TEasyHitInfo::OnLabel;
    if (fZelvoSelection) {
        // The selection stays as it is: the press only moves the focus and the anchor, and
        // Shift adds the range.
        fPress.armEdit = button == Qt::LeftButton && !ctrl && !shift && item == fFocused
                         && SelectedCount() == 0 && onLabel;
        if (shift)
            SelectRange(fAnchor ? fAnchor : item, item, false);
        // A Ctrl press leaves the focus alone here; releaseOnItem moves it when it toggles the
        // item.
        if (!ctrl)
            SetFocusedItem(item);
        if (!shift)
            fAnchor = item;
        return;
    }
    // This has to be worked out before the focus and selection change below, because it asks about
    // the state before the press. A first click on an item finds another one focused and arms
    // nothing; a second click on its label finds it focused and the only one selected, so it may
    // lead to an edit.
    fPress.armEdit = button == Qt::LeftButton && !ctrl && !shift && item == fFocused
                     && item->Selected() && SelectedCount() == 1 && onLabel;
    // A right press on a selected item keeps the whole selection, so a context menu can apply to
    // all of it. As deferred stays unset, a plain release does not shrink the selection either.
    if (button == Qt::RightButton) {
        if (!item->Selected()) {
            ClearSelection();
            setSelectedInternal(item, true);
        }
        SetFocusedItem(item);
        fAnchor = item;
        return;
    }
    if (shift) {
        // The anchor is stored but not moved by later Shift clicks, so they all pivot on it: with
        // the anchor on item 2, Shift+click on 5 selects 2 to 5, and then on 3 selects 2 to 3.
        // Holding Ctrl as well keeps what was selected before.
        if (!fAnchor)
            fAnchor = fFocused ? fFocused : item;
        SelectRange(fAnchor, item, !ctrl);
        SetFocusedItem(item);
    } else if (ctrl) {
        // Ctrl toggles at the release, so that a drag of the selection can start first.
        SetFocusedItem(item);
        fAnchor = item;
    } else {
        // Clearing at once would lose a multiple selection just as the user starts to drag it. The
        // press only notes the wish: releaseOnItem carries it out, and mouseMoveEvent drops it if
        // a drag begins.
        if (item->Selected()) {
            fPress.deferred = true;
        } else {
            ClearSelection();
            setSelectedInternal(item, true);
        }
        SetFocusedItem(item);
        fAnchor = item;
    }
}

// Completes what pressOnItem put off, once press and release have hit the same item. Shift needs
// nothing here, since its range was applied at the press. With three items selected, a plain click
// on one of them leaves all three at the press and only that one after the release.
void TEasyListview::releaseOnItem(const TEasyHitInfo &hit, Qt::KeyboardModifiers mods)
{
    TEasyItem *item = hit.item;
    const bool ctrl = (mods & Qt::ControlModifier) && fMultiSelect;
    const bool shift = (mods & Qt::ShiftModifier) && fMultiSelect;
    if (ctrl && !shift) {
        setSelectedInternal(item, !item->Selected());
        SetFocusedItem(item);
    } else if (!ctrl && !shift && !fZelvoSelection && fPress.deferred) {
        ClearSelection();
        setSelectedInternal(item, true);
    }
}

// Does the whole work of a click on a report row outside the clickable area. The press there
// changed no selection, as it might have been the start of a band selection.
void TEasyListview::releaseOnRow(TEasyItem *item, Qt::KeyboardModifiers mods)
{
    // The row is the item, as it is for the keys: the click focuses it and makes it the anchor.
    const bool ctrl = (mods & Qt::ControlModifier) && fMultiSelect;
    const bool shift = (mods & Qt::ShiftModifier) && fMultiSelect;
    if (shift) {
        if (!fAnchor)
            fAnchor = fFocused ? fFocused : item;
        SelectRange(fAnchor, item, !fZelvoSelection && !ctrl);
    } else if (ctrl) {
        setSelectedInternal(item, !item->Selected());
        fAnchor = item;
    } else {
        // A plain click here does not select the row: it clears the selection, or with
        // fZelvoSelection leaves it as it is.
        if (!fZelvoSelection)
            ClearSelection();
        fAnchor = item;
    }
    // The focus moves last because the anchor's fallback above needs the item that was focused
    // before the click.
    SetFocusedItem(item);
}

void TEasyListview::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const Qt::MouseButton button = event->button();
    // Whatever an earlier gesture left open is closed first: a waiting edit click, an open editor,
    // a running band selection. The hit test follows, so it sees the list as these steps leave it.
    fEditManager->CancelClick();
    if (fEditManager->Editing())
        fEditManager->EndEdit(true);
    if (fDragSelect->Dragging())
        fDragSelect->End();
    setFocus(Qt::MouseFocusReason);
    const TEasyHitInfo hit = HitTest(pos);
    fPress = TPress();
    fPress.button = button;
    fPress.pos = pos;
    // The band selection starts from a content position, so its start stays on the same spot while
    // the list scrolls. Scrolled down by 300, a press at y 40 is stored as 340. The viewport
    // position in pos serves the drag distance test.
    fPress.contentPos = pos + scrollOffset();
    fPress.modifiers = event->modifiers();
    fPress.item = hit.item;
    fPress.onItem = hit.OnItem();
    // A press beside the items only arms the band. It begins in mouseMoveEvent after enough
    // movement, so a click on empty space remains a click.
    if ((button == Qt::LeftButton || button == Qt::RightButton) && fSelectionEnabled) {
        if (fPress.onItem)
            pressOnItem(hit, button, event->modifiers());
        else if (fDragSelect->Enabled() && (fDragSelect->MouseButtons() & button) && fMultiSelect)
            fPress.bandArmed = true;
    }
    event->accept();
}

void TEasyListview::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // With no button held this is plain hovering, and only the hot item can change.
    if (!(event->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton))) {
        if (fHotTrack) {
            const TEasyHitInfo hit = HitTest(pos);
            // Texts of hot-track columns act like links: over them the item turns hot too.
            const bool onLink
                = hit.item && (hit.parts & TEasyHitInfo::OnLabel) && hotTrackColumn(hit.column);
            setHot(hit.OnItem() || onLink ? hit.item : nullptr);
        }
        return;
    }
    if (fPress.button == Qt::NoButton)
        return;
    if (fDragSelect->Dragging()) {
        fDragSelect->Update(pos);
        return;
    }
    // The distance is the horizontal plus the vertical movement: with a start distance of 10,
    // moving 6 right and 4 down is enough. Until then the gesture may still turn out to be a
    // click.
    const bool far = (pos - fPress.pos).manhattanLength() >= QApplication::startDragDistance();
    if (!far)
        return;
    if (fPress.bandArmed) {
        fPress.bandArmed = false;
        fPress.armEdit = false;
        // The band begins at the press position and is then brought up to the pointer, so the
        // movement spent on reaching the start distance is not lost.
        fDragSelect->Begin(fPress.contentPos, fPress.modifiers);
        fDragSelect->Update(pos);
        return;
    }
    if (fPress.onItem && fPress.button == Qt::LeftButton && fDragEnabled && !fPress.dragged) {
        // The flags change before startDrag because the drag runs its own event loop and returns
        // only when it is over. dragged prevents a second start meanwhile, and the cleared
        // deferred and armEdit keep the gesture from ending as a click.
        fPress.dragged = true;
        fPress.deferred = false;
        fPress.armEdit = false;
        startDrag();
        // The drag took the release.
        fPress = TPress();
    }
}

void TEasyListview::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::MouseButton button = event->button();
    // Only the button pressed last ends the gesture. If the right button goes down while the left
    // is held, fPress records the right one and the left button's release is ignored.
    if (fPress.button != button)
        return;
    if (fDragSelect->Dragging()) {
        fDragSelect->End();
        fPress = TPress();
        return;
    }
    const QPoint pos = event->position().toPoint();
    const Qt::KeyboardModifiers mods = event->modifiers();
    const TEasyHitInfo hit = HitTest(pos);
    const bool plain = !(mods & (Qt::ControlModifier | Qt::ShiftModifier));
    if ((button == Qt::LeftButton || button == Qt::RightButton) && fSelectionEnabled) {
        // A press on one item released on another changes nothing here, and no click is reported
        // for it below.
        if (hit.OnItem()) {
            if (hit.item == fPress.item)
                releaseOnItem(hit, mods);
        } else if (button == Qt::LeftButton && hit.item && hit.item == fPress.item && !fPress.onItem
                   && IsReportView(fView)) {
            releaseOnRow(hit.item, mods);
        } else if (!fPress.onItem && plain) {
            // Beside an item's clickable area the own click selection leaves things alone;
            // on empty space both modes clear.
            if (!hit.item || !fZelvoSelection)
                ClearSelection();
        }
    }
    // The record is copied and reset before the calls below, because a click handler may open a
    // menu or dialog and let new mouse events in, which need a fresh record.
    const TPress press = fPress;
    fPress = TPress();
    if (hit.item && hit.item == press.item) {
        // An edit needs both ends of the click on the label: armEdit covers the press, this test
        // the release. The click itself is reported for any button and also beside the clickable
        // area.
        if (press.armEdit && hit.OnItem() && (hit.parts & TEasyHitInfo::OnLabel))
            fEditManager->ArmClick(hit.item);
        DoItemClick(hit.item, button, hit);
    }
}

// Qt sends the second press of a double click here instead of to mousePressEvent, so it selects
// nothing. Cancelling the waiting click keeps the first one from opening an editor.
void TEasyListview::mouseDoubleClickEvent(QMouseEvent *event)
{
    fEditManager->CancelClick();
    fPress = TPress();
    const TEasyHitInfo hit = HitTest(event->position().toPoint());
    if (hit.OnItem())
        DoItemDblClick(hit.item, event->button(), hit);
    event->accept();
}

void TEasyListview::wheelEvent(QWheelEvent *event)
{
    // The list view scrolls across: the wheel moves it sideways.
    if (fLayout.Flow() == TEasyFlow::Horizontal && event->angleDelta().x() == 0) {
        // The scroll bar gets the wheel event itself, so it applies its own step and direction.
        // Wheels that already report sideways movement go to the base class.
        QApplication::sendEvent(horizontalScrollBar(), event);
        return;
    }
    QAbstractScrollArea::wheelEvent(event);
}

void TEasyListview::contextMenuEvent(QContextMenuEvent *event)
{
    bool handled = false;
    if (event->reason() == QContextMenuEvent::Keyboard && fFocused) {
        // The menu key asks for the focused item's menu, as a click on its icon would, at the
        // top left of its row.
        ensureIndexes();
        // A negative index means that the focused item is not shown. The request then goes on to
        // the hit test at the event's position.
        if (fFocused->fShownIndex >= 0) {
            // Scrolling has to come before ItemRect is read, or the menu could open at a place
            // outside the viewport.
            MakeVisible(fFocused, emvAuto);
            TEasyHitInfo hit;
            hit.item = fFocused;
            hit.group = fFocused->fGroup;
            hit.column = 0;
            hit.parts = TEasyHitInfo::OnIcon | TEasyHitInfo::OnClickSelect;
            DoItemContextMenu(hit, viewport()->mapToGlobal(ItemRect(fFocused).topLeft()), handled);
            event->setAccepted(handled);
            return;
        }
    }
    const TEasyHitInfo hit = HitTest(event->pos());
    if (hit.OnItem())
        DoItemContextMenu(hit, event->globalPos(), handled);
    else
        DoContextMenu(event->globalPos(), handled);
    // An event left unaccepted is passed on by Qt to the parent widget.
    event->setAccepted(handled);
}

// ---- keyboard

TEasyItem *TEasyListview::keyTarget(int key) const
{
    // Finds the item a navigation key leads to without moving the focus. The caller makes sure
    // that fFocused is set and shown.
    ensureLayout();
    const TEasyGroup *group = fFocused->fGroup;
    int g = group->fIndex;
    // The layout counts within groups: shown item 12 in a group that starts at 10 has index 2.
    int index = fFocused->fShownIndex - group->fFirstShown;
    const bool vertical = fLayout.Flow() == TEasyFlow::Vertical;
    auto step = [&](TEasyMove move, int times) {
        for (int k = 0; k < times; ++k) {
            const auto next = fLayout.Move(g, index, move);
            // A move that leads nowhere returns the same position, which ends the loop early. A
            // page of 10 lines with only 3 left therefore stops after 3 steps.
            if (next == std::pair{g, index})
                break;
            g = next.first;
            index = next.second;
        }
    };
    switch (key) {
    case Qt::Key_Up:
        step(TEasyMove::Up, 1);
        break;
    case Qt::Key_Down:
        step(TEasyMove::Down, 1);
        break;
    case Qt::Key_Left:
        step(TEasyMove::Left, 1);
        break;
    case Qt::Key_Right:
        step(TEasyMove::Right, 1);
        break;
    case Qt::Key_Home:
        step(TEasyMove::Home, 1);
        break;
    case Qt::Key_End:
        step(TEasyMove::End, 1);
        break;
    case Qt::Key_PageUp:
        // A page follows the direction in which the view scrolls, so with horizontal flow the page
        // keys move sideways.
        step(vertical ? TEasyMove::Up : TEasyMove::Left, fLayout.LinesPerPage());
        break;
    case Qt::Key_PageDown:
        step(vertical ? TEasyMove::Down : TEasyMove::Right, fLayout.LinesPerPage());
        break;
    default:
        return nullptr;
    }
    return itemAt(g, index);
}

// Applies the modifiers to a key move. Shift selects from the anchor to the target, Ctrl alone
// moves just the focus, so Ctrl+Space can toggle the item reached, and a plain move also resets
// the anchor.
void TEasyListview::moveFocusTo(TEasyItem *target, Qt::KeyboardModifiers mods)
{
    const bool ctrl = mods & Qt::ControlModifier;
    const bool shift = (mods & Qt::ShiftModifier) && fMultiSelect;
    if (shift) {
        if (!fAnchor)
            fAnchor = fFocused ? fFocused : target;
        SelectRange(fAnchor, target, !fZelvoSelection && !ctrl);
        SetFocusedItem(target);
    } else if (ctrl) {
        SetFocusedItem(target);
    } else {
        if (!fZelvoSelection) {
            ClearSelection();
            setSelectedInternal(target, true);
        }
        SetFocusedItem(target);
        fAnchor = target;
    }
    MakeVisible(target, emvAuto);
}

void TEasyListview::keyPressEvent(QKeyEvent *event)
{
    int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    bool doDefault = true;
    // The override gets first say: it can replace the key, since key is passed by reference, or
    // stop the handling by setting the key to 0 or doDefault to false.
    DoKeyAction(key, mods, doDefault);
    if (!doDefault || key == 0) {
        event->accept();
        return;
    }
    ensureIndexes();
    const bool ctrl = mods & Qt::ControlModifier;
    switch (key) {
    case Qt::Key_Left:
    case Qt::Key_Right:
        // A report scrolls sideways with these keys instead of moving the focus. Other views fall
        // through to the navigation below.
        if (IsReportView(fView)) {
            QScrollBar *bar = horizontalScrollBar();
            bar->setValue(bar->value() + (key == Qt::Key_Left ? -1 : 1) * bar->singleStep());
            event->accept();
            return;
        }
        [[fallthrough]];
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown: {
        event->accept();
        // A focused item that is not shown counts as none, since keyTarget needs a valid index. In
        // an empty list the key is accepted and nothing happens.
        if (!fFocused || fFocused->fShownIndex < 0) {
            // Nothing focused yet: the first shown item takes focus and selection.
            TEasyItem *first = ShownItem(0);
            if (!first)
                return;
            if (!fZelvoSelection)
                ClearSelection();
            setSelectedInternal(first, true);
            SetFocusedItem(first);
            fAnchor = first;
            MakeVisible(first, emvAuto);
            return;
        }
        // At the edge of the list the target is the focused item itself, and the selection stays
        // untouched.
        TEasyItem *target = keyTarget(key);
        if (target && target != fFocused)
            moveFocusTo(target, mods);
        return;
    }
    case Qt::Key_Space:
        if (ctrl && fFocused) {
            setSelectedInternal(fFocused, !fFocused->Selected());
            event->accept();
            return;
        }
        break;
    case Qt::Key_Insert:
        // Toggles the item and steps to the next, so repeated presses mark a run of items. On the
        // last one the focus stays.
        if (fZelvoSelection && fSelectionEnabled && fFocused && mods == Qt::NoModifier) {
            TEasyItem *item = fFocused;
            setSelectedInternal(item, !item->Selected());
            if (TEasyItem *next = ShownItem(item->fShownIndex + 1)) {
                SetFocusedItem(next);
                fAnchor = next;
                MakeVisible(next, emvAuto);
            }
            event->accept();
            return;
        }
        break;
    case Qt::Key_A:
        if (ctrl && fMultiSelect) {
            SelectAll();
            event->accept();
            return;
        }
        break;
    case Qt::Key_F2:
        if (fFocused && fEditManager->Enabled()) {
            fEditManager->BeginEdit(fFocused, 0);
            event->accept();
            return;
        }
        break;
    default:
        break;
    }
    QAbstractScrollArea::keyPressEvent(event);
}

// ---- drag and drop

void TEasyListview::startDrag()
{
    // Several steps can call the drag off: nothing to drag, a refusal by DoDragStart, which may
    // also change the allowed actions, or no data. The QDrag is created only after these and takes
    // ownership of the data.
    if (!fFocused && SelectedCount() == 0)
        return;
    Qt::DropActions allowed = Qt::CopyAction | Qt::MoveAction | Qt::LinkAction;
    if (!DoDragStart(allowed))
        return;
    QMimeData *data = DoGetDragDataObject();
    if (!data)
        return;
    // Qt deletes the drag object when the drag ends.
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    DoDragLoop(*drag, allowed);
}

void TEasyListview::dragEnterEvent(QDragEnterEvent *event)
{
    Qt::DropAction effect = event->proposedAction();
    DoDragEnter(event->mimeData(), event->modifiers(), event->position().toPoint(), effect);
    // DoDragEnter answers through effect, and IgnoreAction refuses the drag. Qt then sends no move
    // or drop events for it.
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

void TEasyListview::dragMoveEvent(QDragMoveEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const TEasyHitInfo hit = HitTest(pos);
    TEasyItem *target = hit.OnItem() ? hit.item : nullptr;
    Qt::DropAction effect = event->proposedAction();
    DoDragOver(target, event->mimeData(), event->modifiers(), pos, effect);
    // Marked only after DoDragOver has answered, so an item that refuses the drop is not
    // highlighted. Over empty space the target is null, yet the drop can still be accepted.
    setDropTarget(effect != Qt::IgnoreAction ? target : nullptr);
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

void TEasyListview::dragLeaveEvent(QDragLeaveEvent *)
{
    setDropTarget(nullptr);
    DoDragLeave();
}

void TEasyListview::dropEvent(QDropEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const TEasyHitInfo hit = HitTest(pos);
    TEasyItem *target = hit.OnItem() ? hit.item : nullptr;
    Qt::DropAction effect = event->proposedAction();
    // The highlight goes before the drop is carried out, so it does not linger while the handler
    // works.
    setDropTarget(nullptr);
    DoDragDrop(target, event->mimeData(), event->modifiers(), pos, effect);
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    // The action set here is reported back to the drag's source, which may act on it, for instance
    // by removing moved data.
    event->setDropAction(effect);
    event->accept();
}
