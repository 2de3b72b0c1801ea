// How the category buttons answer the user: selection and hot tracking, clicks and collapsing,
// the wheel, the keys, hints, and dragging buttons and categories to new places.
#include "controls/twidecategorybuttons.h"

#include "controls/aeropaint.h"
#include "foundation/ui/screencursors.h"

#include <QApplication>
#include <QDrag>
#include <QHelpEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QSvgRenderer>
#include <QToolTip>
#include <QWheelEvent>

#include <cmath>

namespace {

// Names the drag's payload, which DoBeginDrag leaves empty. The drag handlers recognise their own
// drags by the event's source and take the dragged item from fDragButton or fDragCategory.
const QString kDragFormat = QStringLiteral("application/x-zelvo-category-button");

// The screen cursor number of a copying drag.
constexpr int crCatDragCopy = -23;

// An empty category does not collapse on a click, gives the keys no place to land and carries no
// insertion mark.
bool hasButtons(const TWideButtonCategory *category)
{
    return category->Items()->Count() > 0;
}

} // namespace

// The cursor is built on the first call and kept for later ones. It draws into a QPixmap, so the
// first call has to come after the application object exists.
QCursor CatDragCopyCursor()
{
    static const QCursor cursor = [] {
        QPixmap picture(32, 32);
        picture.fill(Qt::transparent);
        QSvgRenderer renderer(QStringLiteral(":/zelvo/cursors/CAT_DRAG_COPY.svg"));
        // When the picture cannot be loaded, the pixmap stays transparent and is still registered
        // and returned, so callers get a cursor in either case.
        if (renderer.isValid()) {
            QPainter painter(&picture);
            renderer.render(&painter);
        }
        QCursor made(picture, 0, 0);
        SetScreenCursor(crCatDragCopy, made);
        return made;
    }();
    return cursor;
}

// ---- Selection and notifications

void TWideCategoryButtons::SetSelectedItem(TWideButtonItem *value)
{
    // Selecting the selected button again neither scrolls nor notifies. A repeated click therefore
    // raises the click event without another selection change.
    if (value == fSelectedItem)
        return;
    // The old focused button needs a repaint because a new selection takes the focus with it. A
    // null value clears the selection but leaves fFocusedItem alone, so the keys can carry on from
    // there.
    if (value != fFocusedItem)
        UpdateButton(fFocusedItem);
    if (TWideButtonItem *old = fSelectedItem) {
        UpdateButton(old);
        // For a button in a collapsed category the category itself is updated as well, since its
        // look can depend on holding the selection.
        if (old->Category() && old->Category()->Collapsed())
            updateCategory(old->Category());
    }
    if (value)
        ScrollIntoView(value);
    fSelectedItem = value;
    if (value) {
        fFocusedItem = value;
        if (value->Category() && value->Category()->Collapsed())
            updateCategory(value->Category());
        else
            UpdateButton(value);
    }
    // fSelectedItem is already the new value here, so a handler that reads the selection sees the
    // new state. No notification goes out during destruction.
    if (!fDestroying)
        DoSelectedItemChange(fSelectedItem);
}

void TWideCategoryButtons::SetFocusedItem(TWideButtonItem *value)
{
    if (value == fFocusedItem)
        return;
    fFocusedItem = value;
    viewport()->update();
}

// Marks the drag as already started, so mouseMoveEvent does not begin one of its own and the next
// left release does not count as a click.
void TWideCategoryButtons::SetDragButton(TWideButtonItem *value)
{
    fDragButton = value;
    fDragStarted = true;
    fDragStartPos = viewport()->mapFromGlobal(QCursor::pos());
}

// The copy is added first and then moved to the index of targetButton, which puts it in front of
// that button; without a targetButton it stays where Add put it. targetCategory must not be null.
// OnCopyButton runs last, when the copy already has its place and contents.
void TWideCategoryButtons::DoCopyButton(TWideButtonItem *button,
                                        TWideButtonCategory *targetCategory,
                                        TWideButtonItem *targetButton)
{
    TWideButtonItem *copy = targetCategory->Items()->Add();
    if (targetButton)
        copy->SetIndex(targetButton->Index());
    copy->Assign(*button);
    if (OnCopyButton)
        OnCopyButton(this, button, copy);
}

void TWideCategoryButtons::DoHotButtonChange(int x, int y)
{
    if (OnHotButton)
        OnHotButton(this, fHotButton, x, y);
}

// Puts the button in front of targetButton, or at the end of targetCategory when targetButton is
// null. The source category is read first, because AddItem gives the button a new one and
// OnReorderButton reports both.
void TWideCategoryButtons::DoReorderButton(TWideButtonItem *button,
                                           TWideButtonCategory *targetCategory,
                                           TWideButtonItem *targetButton)
{
    TWideButtonCategory *source = button->Category();
    {
        // Updates are held back while the indexes change. The guard lowers the flag at the end of
        // this block, before Relayout runs, so the layout is computed once on the final order.
        fIgnoreUpdates = true;
        const auto restore = qScopeGuard([this] { fIgnoreUpdates = false; });
        if (targetButton && targetButton->Category() == source) {
            const int target = targetButton->Index();
            // Moving forward, the button leaves a gap that shifts the target down by one. From
            // index 1 to a target at 4 the new index is 3, right in front of the target; from 4 to
            // a target at 1 it is 1.
            button->SetIndex(button->Index() < target ? target - 1 : target);
        } else if (targetCategory == source) {
            button->SetIndex(source->Items()->Count() - 1);
        } else if (targetCategory) {
            targetCategory->Items()->AddItem(button, -1);
            // No correction by one is needed here: the button comes from another category, so
            // taking it out does not shift targetButton.
            if (targetButton)
                button->SetIndex(targetButton->Index());
        }
    }
    Relayout();
    viewport()->update();
    if (OnReorderButton)
        OnReorderButton(this, button, source, targetCategory);
}

void TWideCategoryButtons::DoReorderCategory(TWideButtonCategory *sourceCategory,
                                             TWideButtonCategory *targetCategory)
{
    // The target's index is used as it is, so the direction matters: a category moved from 0 onto
    // 2 ends up behind the target, one moved from 2 onto 0 in front of it. A null target means the
    // last place.
    sourceCategory->SetIndex(targetCategory ? targetCategory->Index()
                                            : fButtonCategories->Count() - 1);
}

void TWideCategoryButtons::DoButtonClicked(TWideButtonItem *button, int x, int y)
{
    // A button's own OnClick replaces the control's OnButtonClicked; the two do not both run for
    // one click.
    if (button && button->OnClick)
        button->OnClick(this);
    else if (OnButtonClicked)
        OnButtonClicked(this, button, x, y);
}

void TWideCategoryButtons::DoSelectedItemChange(TWideButtonItem *button)
{
    if (OnSelectedItemChange)
        OnSelectedItemChange(this, button, 0, 0);
}

bool TWideCategoryButtons::CanDragReorder() const
{
    return fButtonOptions & boAllowReorder;
}

// Both the button that loses the highlight and the one that gains it are updated, and either may
// be null. fHotButton changes before the event, so OnHotButton reports the new button, or null
// when the mouse is over none.
void TWideCategoryButtons::setHotButton(TWideButtonItem *button, int x, int y)
{
    if (button == fHotButton)
        return;
    UpdateButton(fHotButton);
    fHotButton = button;
    UpdateButton(fHotButton);
    DoHotButtonChange(x, y);
}

// ---- Mouse

void TWideCategoryButtons::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mousePressEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    fDragStarted = false;
    TWideButtonCategory *category = GetCategoryAt(p.x(), p.y());
    fDownButton = GetButtonAt(p.x(), p.y(), category);
    // A press on a button arms two outcomes at once: fDownButton for a click and fDragButton for a
    // drag. The distance moved before the release decides between them.
    if (fDownButton) {
        fDragButton = fDownButton;
        fDragStartPos = p;
        UpdateButton(fDownButton);
    } else if (category && CanDragReorder()) {
        fDragCategory = category;
        fDragStartPos = p;
    }
}

void TWideCategoryButtons::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint p = event->position().toPoint();
    fMouseInControl = true;
    if (CanDragReorder() && (fDragButton || fDragCategory) && !fDragStarted) {
        const int threshold = QApplication::startDragDistance();
        // Reaching the distance on one axis is enough. With a distance of 10, a press at (50, 50)
        // followed by a move to (57, 61) starts the drag, because 11 vertically reaches it
        // although 7 horizontally does not.
        if (std::abs(p.x() - fDragStartPos.x()) >= threshold
            || std::abs(p.y() - fDragStartPos.y()) >= threshold) {
            // The start point moves to where the distance was reached, and GenerateDragImage
            // measures the hot spot from there. Clearing fDownButton gives up the pending click.
            fDragStartPos = p;
            fDownButton = nullptr;
            if (fHotButton) {
                TWideButtonItem *old = fHotButton;
                fHotButton = nullptr;
                UpdateButton(old);
                DoHotButtonChange(p.x(), p.y());
            }
            // Set before DoBeginDrag, which runs an event loop of its own; a mouse move handled in
            // there must not start a second drag.
            fDragStarted = true;
            DoBeginDrag();
            // Leave at once: the control may have been destroyed during the drag, so no member may
            // be touched after DoBeginDrag.
            return;
        }
    }
    setHotButton(GetButtonAt(p.x(), p.y()), p.x(), p.y());
}

void TWideCategoryButtons::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QAbstractScrollArea::mouseReleaseEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    if (!fDragStarted) {
        // The press state is copied and cleared before selection and click handlers run, so a
        // handler that opens a dialog or changes the buttons does not meet a press that is still
        // pending.
        TWideButtonItem *pressed = fDownButton;
        fDownButton = nullptr;
        fDragButton = nullptr;
        fDragCategory = nullptr;
        UpdateButton(pressed);
        // A click needs press and release on the same button. Sliding off before letting go
        // cancels it.
        if (pressed && pressed == GetButtonAt(p.x(), p.y())) {
            SetSelectedItem(pressed);
            // Passes fSelectedItem rather than the pressed button. If a handler of the selection
            // change picks another button, the click goes to that one.
            DoButtonClicked(fSelectedItem, p.x(), p.y());
        } else if (TWideButtonCategory *category = GetCategoryAt(p.x(), p.y());
                   category && hasButtons(category)) {
            category->SetCollapsed(!category->Collapsed());
        }
        // Follows each left release that did not end a drag, after the button or category has been
        // dealt with, and also when the release hit neither.
        if (OnClick)
            OnClick(this);
    }
    fDragStarted = false;
}

// Clears the highlight and reports the change with the position 0, 0, as the mouse is no longer
// over the control.
void TWideCategoryButtons::leaveEvent(QEvent *event)
{
    QAbstractScrollArea::leaveEvent(event);
    fMouseInControl = false;
    if (fHotButton) {
        TWideButtonItem *old = fHotButton;
        fHotButton = nullptr;
        UpdateButton(old);
        DoHotButtonChange(0, 0);
    }
}

bool TWideCategoryButtons::viewportEvent(QEvent *event)
{
    switch (event->type()) {
    // The mouse leaves the viewport, not the scroll area around it, and QAbstractScrollArea does
    // not pass that event on. Without this the last hot button would stay highlighted.
    case QEvent::Leave:
        leaveEvent(event);
        return true;
    case QEvent::ToolTip: {
        auto *help = static_cast<QHelpEvent *>(event);
        QString hint;
        QRect area;
        // The area ties the tip to one button or category: QToolTip hides it once the mouse moves
        // out of that rectangle.
        if (HintAt(help->pos(), hint, area) && !hint.isEmpty())
            QToolTip::showText(help->globalPos(), hint, viewport(), area);
        else
            QToolTip::hideText();
        return true;
    }
    default:
        return QAbstractScrollArea::viewportEvent(event);
    }
}

bool TWideCategoryButtons::HintAt(const QPoint &point, QString &hint, QRect &area)
{
    TWideButtonCategory *category = GetCategoryAt(point.x(), point.y());
    TWideButtonItem *button = category ? GetButtonAt(point.x(), point.y(), category) : nullptr;
    hint.clear();
    bool handled = false;
    // The handler is asked even over empty space, with button and category null. Its text counts
    // only if it sets handled; otherwise the caption or the button's own hint replaces it. Setting
    // handled with an empty text suppresses the tip.
    if (OnGetHint)
        OnGetHint(this, button, category, hint, handled);
    if (button) {
        if (!handled)
            hint = button->Hint().isEmpty() ? button->Caption() : button->Hint();
        area = GetButtonRect(button);
        return true;
    }
    if (category) {
        if (!handled)
            hint = category->Caption();
        area = GetCategoryRect(category);
        // An open category shows its hint for the gutter strip alone, so the tip goes away when
        // the mouse moves on to the buttons. A collapsed one keeps its whole rectangle.
        if (!category->Collapsed())
            area.setWidth(fGutterSize);
        return true;
    }
    return false;
}

// ---- Wheel and keys

void TWideCategoryButtons::wheelEvent(QWheelEvent *event)
{
    // Scrolling moves the buttons under a resting mouse, so the highlight is dropped until the
    // next mouse move finds the button again. OnHotButton is not raised for this.
    if (fHotButton) {
        TWideButtonItem *old = fHotButton;
        fHotButton = nullptr;
        UpdateButton(old);
    }
    // Some platforms turn a wheel with Shift into a sideways one.
    const QPoint delta = event->angleDelta();
    const int amount = delta.y() != 0 ? delta.y() : delta.x();
    const bool up = amount > 0;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    if (amount != 0) {
        // A plain wheel scrolls by lines and Ctrl by pages, both only when there is something to
        // scroll. Shift moves the selection instead: up selects the previous button, down the
        // next.
        if (fScrollMax > 0 && modifiers == Qt::NoModifier && event->buttons() == Qt::NoButton)
            Scroll(up ? scLineUp : scLineDown);
        else if (fScrollMax > 0 && (modifiers & Qt::ControlModifier))
            Scroll(up ? scPageUp : scPageDown);
        else if (modifiers & Qt::ShiftModifier)
            selectNeighbour(!up);
    }
    // Accepted even when nothing scrolled, so the wheel does not go on to scroll a parent.
    event->accept();
}

// Steps to the adjacent button and, at the end of a category, on to the nearest one that is open
// and not empty. With the last button of A selected, B collapsed and C open, next selects the
// first button of C. There is no wrapping: at either end the selection stays.
void TWideCategoryButtons::selectNeighbour(bool next)
{
    TWideButtonItem *selected = fSelectedItem;
    if (!selected)
        return;
    TWideButtonCategory *category = selected->Category();
    const int index = selected->Index();
    TWideButtonItem *target = nullptr;
    if (next && index + 1 < category->Items()->Count()) {
        target = category->Items()->Items(index + 1);
    } else if (!next && index > 0) {
        target = category->Items()->Items(index - 1);
    } else {
        const int step = next ? 1 : -1;
        for (int i = category->Index() + step; i >= 0 && i < fButtonCategories->Count();
             i += step) {
            TWideButtonCategory *other = fButtonCategories->Items(i);
            if (!other->Collapsed() && hasButtons(other)) {
                TWideButtonCollection *items = other->Items();
                target = items->Items(next ? 0 : items->Count() - 1);
                break;
            }
        }
    }
    if (target)
        SetSelectedItem(target);
}

int TWideCategoryButtons::perRow(const TWideButtonItem *item) const
{
    if (vertical())
        return columns();
    // In the horizontal layout the row length follows from the category's width: 250 with buttons
    // 80 wide gives 3. The minimum of 1 matters because moveTarget divides by the result.
    return std::max(1, GetCategoryRect(item->Category()).width() / fButtonWidth);
}

void TWideCategoryButtons::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    TWideButtonItem *current = fSelectedItem ? fSelectedItem : fFocusedItem;
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        if (current) {
            // The category opens before the selection, so SetSelectedItem scrolls to the button's
            // place in the open layout. If the button is already selected, that call does nothing
            // and Enter still clicks.
            current->Category()->SetCollapsed(false);
            SetSelectedItem(current);
            DoButtonClicked(current, 0, 0);
        }
        return;
    }
    static const QList<int> moves = {Qt::Key_Up,
                                     Qt::Key_Down,
                                     Qt::Key_Left,
                                     Qt::Key_Right,
                                     Qt::Key_PageUp,
                                     Qt::Key_PageDown,
                                     Qt::Key_Home,
                                     Qt::Key_End};
    if (!moves.contains(key)) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    // A null target is a normal result: the move met an edge, or Ctrl with an arrow collapsed or
    // opened the category inside moveTarget. The key counts as handled in both cases.
    if (TWideButtonItem *target = moveTarget(key, modifiers)) {
        if (fHotButton) {
            TWideButtonItem *old = fHotButton;
            fHotButton = nullptr;
            UpdateButton(old);
        }
        SetSelectedItem(target);
    }
}

// Finds where a movement key leads without selecting it. It is not free of effects, though: Ctrl
// with Left or Right changes the category's collapsed state and returns null.
TWideButtonItem *TWideCategoryButtons::moveTarget(int key, Qt::KeyboardModifiers modifiers)
{
    TWideButtonItem *current = fSelectedItem ? fSelectedItem : fFocusedItem;
    const int categoryCount = fButtonCategories->Count();
    // A start outside the range, such as -1 or categoryCount, yields null, so callers may pass an
    // index beyond either end. Collapsed categories are included here, unlike in selectNeighbour.
    auto firstWithButtons = [&](int from, int step) -> TWideButtonCategory * {
        for (int i = from; i >= 0 && i < categoryCount; i += step) {
            if (hasButtons(fButtonCategories->Items(i)))
                return fButtonCategories->Items(i);
        }
        return nullptr;
    };
    if (key == Qt::Key_Home || key == Qt::Key_End) {
        TWideButtonCategory *category = key == Qt::Key_Home
                                            ? firstWithButtons(0, 1)
                                            : firstWithButtons(categoryCount - 1, -1);
        if (!category)
            return nullptr;
        TWideButtonCollection *items = category->Items();
        return items->Items(key == Qt::Key_Home ? 0 : items->Count() - 1);
    }
    if (key == Qt::Key_PageUp || key == Qt::Key_PageDown) {
        if (categoryCount == 0)
            return nullptr;
        const int sign = key == Qt::Key_PageDown ? 1 : -1;
        // Works in unscrolled coordinates, the ones Start and End use. A button at 30 on screen
        // with a scroll offset of 100 lies at 130; PageDown with a client height of 200 aims at
        // 330.
        int y = current ? GetButtonRect(current).top() + scrollOffset() : 0;
        y += sign * clientHeight();
        y = std::max(y, 0);
        const int lastEnd = fButtonCategories->Items(categoryCount - 1)->End();
        // Aims just inside the last category when the page goes beyond the end; otherwise the loop
        // below would pass over all of them.
        if (y > lastEnd)
            y = lastEnd - 1;
        for (int i = 0; i < categoryCount; ++i) {
            TWideButtonCategory *category = fButtonCategories->Items(i);
            // Passes over empty categories and those that end above the aimed position, so the
            // first one left contains the position or follows it.
            if (!hasButtons(category) || category->End() <= y)
                continue;
            if (category->Collapsed())
                return category->Items()->Items(0);
            QRect bounds, area;
            GetCategoryBounds(category, category->Start(), bounds, area);
            const int count = category->Items()->Count();
            // Rounds up to the first step that starts at or below y: with y at 330, the area's top
            // at 250 and a height of 24, 80 / 24 gives 4. The clamp covers a y above the area,
            // which comes out negative, and categories with fewer buttons.
            const int k = int(std::ceil(double(y - area.top()) / fButtonHeight));
            return category->Items()->Items(std::clamp(k, 0, count - 1));
        }
        return nullptr;
    }
    // With neither selection nor focus there is nothing to move from. Only Down in the vertical
    // layout has an answer, the first button there is.
    if (!current) {
        if (key == Qt::Key_Down && vertical()) {
            if (TWideButtonCategory *category = firstWithButtons(0, 1))
                return category->Items()->Items(0);
        }
        return nullptr;
    }
    TWideButtonCategory *category = current->Category();
    TWideButtonCollection *items = category->Items();
    const int count = items->Count();
    const int n = perRow(current);
    const int i = current->Index();
    const int row = i / n;
    const int col = i % n;
    const int catIndex = category->Index();
    switch (key) {
    case Qt::Key_Down:
    case Qt::Key_Up: {
        const bool down = key == Qt::Key_Down;
        const int newRow = row + (down ? 1 : -1);
        // A shorter last row is handled by taking its last button. With 7 buttons in rows of 3,
        // Down from index 4 computes 1 + 6 = 7 and is limited to 6. A collapsed category has no
        // rows to walk, so the move goes straight on to a neighbour.
        if (newRow >= 0 && newRow * n < count && !category->Collapsed())
            return items->Items(std::min(col + newRow * n, count - 1));
        if (!vertical())
            return nullptr;
        TWideButtonCategory *other
            = down ? firstWithButtons(catIndex + 1, 1) : firstWithButtons(catIndex - 1, -1);
        if (!other)
            return nullptr;
        const int otherCount = other->Items()->Count();
        if (down)
            return other->Items()->Items(std::min(col, otherCount - 1));
        // The last row's number, counted from 0: 7 buttons in rows of 3 give 2, while 6 give 2 - 1
        // = 1 because the rows come out even. Up enters the category there and keeps the column.
        const int lastRow = otherCount / n - (otherCount % n == 0 ? 1 : 0);
        return other->Items()->Items(std::min(col + n * lastRow, otherCount - 1));
    }
    case Qt::Key_Left:
        // Ctrl collapses an open category and stays put. If it is collapsed already, the key acts
        // like a plain Left.
        if ((modifiers & Qt::ControlModifier) && !category->Collapsed()) {
            category->SetCollapsed(true);
            return nullptr;
        }
        if (col > 0)
            return items->Items(i - 1);
        if (vertical())
            return nullptr;
        if (TWideButtonCategory *other = firstWithButtons(catIndex - 1, -1)) {
            // The neighbour may be wider or narrower, so its own row length is used. From row 1
            // into a category with 3 per row the target is 1 * 3 + 2 = 5, the right end of the
            // same row, limited to the last button.
            const int np = std::max(1, GetCategoryRect(other).width() / fButtonWidth);
            const int otherCount = other->Items()->Count();
            return other->Items()->Items(std::min(row * np + np - 1, otherCount - 1));
        }
        return nullptr;
    case Qt::Key_Right:
        if ((modifiers & Qt::ControlModifier) && category->Collapsed()) {
            category->SetCollapsed(false);
            return nullptr;
        }
        if (col < n - 1 && i + 1 < count)
            return items->Items(i + 1);
        if (vertical())
            return nullptr;
        if (TWideButtonCategory *other = firstWithButtons(catIndex + 1, 1)) {
            const int np = std::max(1, GetCategoryRect(other).width() / fButtonWidth);
            const int otherCount = other->Items()->Count();
            // The counterpart of Left: the first button of the same row in the next category, or
            // its last button if it has fewer rows.
            return other->Items()->Items(std::min(row * np, otherCount - 1));
        }
        return nullptr;
    default:
        return nullptr;
    }
}

// ---- Dragging

void TWideCategoryButtons::GenerateDragImage()
{
    QRect r;
    QImage picture;
    if (fDragButton) {
        r = GetButtonRect(fDragButton);
        picture = QImage(r.size(), QImage::Format_RGB32);
        // The RGB32 format has no transparency and a new QImage holds undefined pixels, so the
        // background must be filled before drawing.
        picture.fill(ColorToQRgb(ColorToRGB(clBtnFace)));
        QPainter canvas(&picture);
        canvas.setFont(font());
        TWideButtonDrawState state = bdsDragged;
        if (fDragButton == fSelectedItem)
            state |= bdsSelected;
        DrawButton(fDragButton, canvas, QRect(QPoint(0, 0), r.size()), state);
    } else if (fDragCategory) {
        r = GetCategoryRect(fDragCategory);
        picture = QImage(r.width() + 3, r.height() + 2, QImage::Format_RGB32);
        picture.fill(ColorToQRgb(ColorToRGB(clBtnFace)));
        QPainter canvas(&picture);
        canvas.setFont(font());
        DrawCategory(fDragCategory, canvas, 0);
    } else {
        return;
    }
    const int threshold = QApplication::startDragDistance();
    fDragImage = picture;
    // Gives the grip point relative to the picture, less the drag distance on both axes. With the
    // item at (20, 40), a start point of (45, 52) and a distance of 10, it is (15, 2).
    fDragHotSpot
        = QPoint(fDragStartPos.x() - r.left() - threshold, fDragStartPos.y() - r.top() - threshold);
}

void TWideCategoryButtons::DoBeginDrag()
{
    GenerateDragImage();
    // Handlers that run during exec may destroy the control; the guarded pointer then turns null
    // and EndDrag is skipped.
    QPointer<TWideCategoryButtons> alive(this);
    auto *drag = new QDrag(this);
    auto *data = new QMimeData;
    data->setData(kDragFormat, QByteArray());
    drag->setMimeData(data);
    if (!fDragImage.isNull()) {
        drag->setPixmap(QPixmap::fromImage(fDragImage));
        drag->setHotSpot(fDragHotSpot);
    }
    drag->setDragCursor(CatDragCopyCursor().pixmap(), Qt::CopyAction);
    // Blocks until the drop or the cancellation, while the drag events below reach this control
    // from inside the call. A move is the default action.
    drag->exec(Qt::MoveAction | Qt::CopyAction, Qt::MoveAction);
    if (alive)
        EndDrag();
}

// Runs after a drop as well as after a cancelled drag, so it must cope with state that DropAt has
// already cleared.
void TWideCategoryButtons::EndDrag()
{
    fAutoScrollTimer.stop();
    fDragButton = nullptr;
    fDragCategory = nullptr;
    fDragStarted = false;
    RemoveInsertionPoints();
}

// Translates a point into an insertion place: targetButton is the button to insert in front of,
// and null with a category means its end. SetInsertionButton and the two reorder steps rely on
// this reading.
void TWideCategoryButtons::GetTargetAt(int x,
                                       int y,
                                       TWideButtonItem *&targetButton,
                                       TWideButtonCategory *&targetCategory)
{
    targetCategory = GetCategoryAt(x, y);
    targetButton = targetCategory ? GetButtonAt(x, y, targetCategory) : nullptr;
    const bool acrossRows = !vertical() || columns() > 1;
    if (targetButton) {
        const QRect cell = GetButtonRect(targetButton);
        const bool beyond
            = acrossRows ? x > cell.left() + cell.width() / 2 : y > cell.top() + cell.height() / 2;
        // Past the middle of a button the place is in front of the next one. For a single column
        // with a cell from 100 and a height of 24 the middle is 112, so 115 means the next button,
        // or the end of the category if there is none.
        if (beyond) {
            TWideButtonCollection *items = targetCategory->Items();
            const int next = targetButton->Index() + 1;
            targetButton = next < items->Count() ? items->Items(next) : nullptr;
        }
    } else if (targetCategory && hasButtons(targetCategory)) {
        // Start and End do not include scrolling, so the offset is added before comparing with
        // their middle.
        const int unscrolledY = y + (vertical() ? scrollOffset() : 0);
        const bool firstHalf
            = acrossRows ? x < clientWidth() / 2
                         : unscrolledY < (targetCategory->Start() + targetCategory->End()) / 2;
        if (firstHalf && !targetCategory->Collapsed())
            targetButton = targetCategory->Items()->Items(0);
    }
}

TWideButtonItem *TWideCategoryButtons::InsertionButton(TWideButtonDrawStateFlag mark) const
{
    switch (mark) {
    case bdsInsertLeft:
        return fInsertLeft;
    case bdsInsertTop:
        return fInsertTop;
    case bdsInsertRight:
        return fInsertRight;
    case bdsInsertBottom:
        return fInsertBottom;
    default:
        return nullptr;
    }
}

void TWideCategoryButtons::RemoveInsertionPoints()
{
    for (TWideButtonItem **mark : {&fInsertTop, &fInsertLeft, &fInsertRight, &fInsertBottom}) {
        if (*mark) {
            UpdateButton(*mark);
            *mark = nullptr;
        }
    }
}

void TWideCategoryButtons::SetInsertionButton(TWideButtonItem *insertionButton,
                                              TWideButtonCategory *insertionCategory)
{
    if (fDragCategory)
        return;
    // One button per row is marked above and below, several per row left and right. The result is
    // 0 when the horizontal layout has no category or one narrower than a button.
    const int n
        = vertical()
              ? columns()
              : (insertionCategory ? GetCategoryRect(insertionCategory).width() / fButtonWidth : 0);
    if (!insertionButton) {
        RemoveInsertionPoints();
        if (insertionCategory && hasButtons(insertionCategory)) {
            TWideButtonCollection *items = insertionCategory->Items();
            TWideButtonItem *last = items->Items(items->Count() - 1);
            (n == 1 ? fInsertBottom : fInsertRight) = last;
        }
    } else {
        // Leaves the marks alone while the place is unchanged, which spares a repaint on each
        // mouse move.
        if ((n == 1 && fInsertTop == insertionButton) || (n > 1 && fInsertLeft == insertionButton)
            || n < 1)
            return;
        RemoveInsertionPoints();
        const int index = insertionButton->Index();
        // The gap is drawn by both neighbours: the button behind it gets the left or top mark, the
        // one in front the right or bottom mark. In front of the first button there is just one.
        TWideButtonItem *before
            = index > 0 ? insertionButton->Collection()->Items(index - 1) : nullptr;
        if (n == 1) {
            fInsertTop = insertionButton;
            fInsertBottom = before;
        } else {
            fInsertLeft = insertionButton;
            fInsertRight = before;
        }
    }
    for (TWideButtonItem *mark : {fInsertTop, fInsertLeft, fInsertRight, fInsertBottom})
        UpdateButton(mark);
}

bool TWideCategoryButtons::DragOverAt(const QPoint &point, bool copy)
{
    TWideButtonItem *targetButton = nullptr;
    TWideButtonCategory *targetCategory = nullptr;
    GetTargetAt(point.x(), point.y(), targetButton, targetCategory);
    bool accepted = false;
    // A copy leaves the original where it is, so each place is acceptable, including right beside
    // it. Over no category DropAt then does nothing.
    if ((fButtonOptions & boAllowCopyingButtons) && copy) {
        accepted = fDragButton != nullptr;
    } else if (fDragButton) {
        // Within its own category a button cannot land on itself, just behind itself, or at the
        // end of the category.
        const bool movesAway = targetButton && targetButton != fDragButton
                               && targetButton->Index() != fDragButton->Index() + 1;
        // With the dragged button at index 2, targets 2 and 3 of its own category would leave it
        // in place and are refused. In another category each position is a real move.
        accepted = movesAway
                   || (targetCategory && (targetCategory != fDragButton->Category() || movesAway));
    }
    if (!accepted && fDragCategory) {
        // Beside all categories the drop means moving to the end, which is refused for the
        // category that is already last.
        if (targetCategory)
            accepted = targetCategory != fDragCategory;
        else
            accepted = fDragCategory->Index() != fButtonCategories->Count() - 1;
    }
    if (fDragButton) {
        if (accepted)
            SetInsertionButton(targetButton, targetCategory);
        else
            RemoveInsertionPoints();
    }
    return accepted;
}

void TWideCategoryButtons::DropAt(const QPoint &point, bool copy)
{
    // Only where the drag over the same point is taken: a drop handed in from elsewhere must not
    // move a button onto itself.
    const bool accepted = DragOverAt(point, copy);
    // The marks go before the items change places, while they still point at the buttons that show
    // them.
    RemoveInsertionPoints();
    if (accepted) {
        TWideButtonItem *targetButton = nullptr;
        TWideButtonCategory *targetCategory = nullptr;
        // Worked out again because DragOverAt keeps its targets to itself; nothing has moved in
        // between, so the result is the same.
        GetTargetAt(point.x(), point.y(), targetButton, targetCategory);
        if (targetCategory && fDragButton) {
            if ((fButtonOptions & boAllowCopyingButtons) && copy)
                DoCopyButton(fDragButton, targetCategory, targetButton);
            else
                DoReorderButton(fDragButton, targetCategory, targetButton);
        } else if (fDragCategory) {
            DoReorderCategory(fDragCategory, targetCategory);
        }
    }
    fDragButton = nullptr;
    fDragCategory = nullptr;
}

// Returns 1 near the far edge, -1 near the start and 0 elsewhere or when there is nothing left to
// scroll that way. The delay is set only with a nonzero result.
int TWideCategoryButtons::AutoScrollZone(const QPoint &point, int &delay) const
{
    const int z = 2 * fGutterSize > 4 ? 2 * fGutterSize : 6;
    const int along = vertical() ? point.y() : point.x();
    const int across = vertical() ? point.x() : point.y();
    const int length = vertical() ? clientHeight() : clientWidth();
    const int breadth = vertical() ? clientWidth() : clientHeight();
    if (across < 0 || across > breadth)
        return 0;
    if (fScrollPos < fScrollMax && along >= length - z && along <= length) {
        // The closer to the edge, the shorter the delay. With a zone of 20 and a length of 200,
        // position 195 gives 5 / 20 * 400 + 20 = 120; the inner border gives 420 and the edge
        // itself 20.
        delay = int(std::trunc(double(length - along) / z * 400)) + 20;
        return 1;
    }
    if (fScrollPos > 0 && along >= 0 && along <= z) {
        delay = int(std::trunc(double(along) / z * 400)) + 20;
        return -1;
    }
    return 0;
}

void TWideCategoryButtons::autoScrollStep()
{
    int delay = 0;
    // Reads the real cursor position, since a step from the timer comes without a mouse event.
    // Outside the zone or without a drag it returns before starting the timer again.
    const int direction = AutoScrollZone(viewport()->mapFromGlobal(QCursor::pos()), delay);
    if (direction == 0 || !(fDragButton || fDragCategory))
        return;
    // The marks belong to the place before the scroll; the next drag move sets them for what then
    // lies under the mouse.
    RemoveInsertionPoints();
    Scroll(direction > 0 ? scLineDown : scLineUp);
    viewport()->repaint();
    fAutoScrollTimer.start(delay);
}

void TWideCategoryButtons::dragEnterEvent(QDragEnterEvent *event)
{
    // Takes drags that began in this very control and leaves all others, even from another control
    // of the same class, to the base class.
    if ((fButtonOptions & boAllowReorder) && event->source() == this) {
        event->acceptProposedAction();
        return;
    }
    QAbstractScrollArea::dragEnterEvent(event);
}

void TWideCategoryButtons::dragMoveEvent(QDragMoveEvent *event)
{
    if (!(fButtonOptions & boAllowReorder) || event->source() != this) {
        QAbstractScrollArea::dragMoveEvent(event);
        return;
    }
    const QPoint p = event->position().toPoint();
    int delay = 0;
    // A running timer already paces the scrolling; stepping on each mouse move as well would make
    // the speed depend on how much the mouse moves.
    if (AutoScrollZone(p, delay) != 0 && !fAutoScrollTimer.isActive())
        autoScrollStep(); // the first step at once, the next after the zone's delay
    const bool copy = event->modifiers() & Qt::ControlModifier;
    if (DragOverAt(p, copy)) {
        // The action follows the same condition DropAt uses, so Ctrl without the copying option
        // shows and performs a move.
        event->setDropAction(copy && (fButtonOptions & boAllowCopyingButtons) ? Qt::CopyAction
                                                                              : Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void TWideCategoryButtons::dragLeaveEvent(QDragLeaveEvent *event)
{
    // Without stopping the timer, a pending step could still scroll after the drag has left.
    fAutoScrollTimer.stop();
    RemoveInsertionPoints();
    QAbstractScrollArea::dragLeaveEvent(event);
}

void TWideCategoryButtons::dropEvent(QDropEvent *event)
{
    if (!(fButtonOptions & boAllowReorder) || event->source() != this) {
        QAbstractScrollArea::dropEvent(event);
        return;
    }
    fAutoScrollTimer.stop();
    // Performs the change while exec in DoBeginDrag is still running; EndDrag clears the rest once
    // exec returns.
    DropAt(event->position().toPoint(), event->modifiers() & Qt::ControlModifier);
    event->acceptProposedAction();
}
