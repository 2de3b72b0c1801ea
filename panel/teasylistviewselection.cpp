/*
 * Moves items in and out of the selection, and moves the focus, the hot mark and the drop target
 * from one item to another. A single item goes through setSelectedInternal. Changes to many go
 * through changeEvery, which either lets the collection set the flags in one pass or walks the
 * items in changeSelection so that the hooks run for each. Nested passes share fBulkSelecting:
 * only the pass that set it calls DoSelectionChanged, once everything is done. Indexes are brought
 * up to date before a pass relies on them.
 */
#include "panel/teasylistview.h"

#include "panel/teasydragselectmanager.h"
#include "panel/teasyeditmanager.h"
#include "panel/teasylistaccessible.h"

#include "controls/aeropaint.h"

#include "controls/icons/timagelist.h"
#include "foundation/ui/windowhelpers.h"

#include <QDrag>
#include <QMimeData>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <span>
#include <type_traits>
#include <utility>

// Selection, focus, anchor and the hot and drop-target items.

// ---- selection

std::vector<TEasyItem *> TEasyListview::SelectedItems() const
{
    // The count below sizes the vector and also ends the walk: with three items selected, the loop
    // stops after the third instead of going through the rest of the list. The result is in list
    // order, not in the order of selecting.
    ensureIndexes();
    std::vector<TEasyItem *> selected;
    const size_t count = size_t(SelectedCount());
    selected.reserve(count);
    for (const auto &item : items()) {
        if (selected.size() == count)
            break;
        if (item->Selected())
            selected.push_back(item.get());
    }
    return selected;
}

// Returns true when the item already has the wanted state or has just got it, false when the
// change was refused. Being disabled or unselectable blocks selecting only; an item can be
// deselected whatever its state, unless the hook objects.
bool TEasyListview::setSelectedInternal(TEasyItem *item, bool selected)
{
    if (item->Selected() == selected)
        return true;
    if (selected
        && (!fSelectionEnabled || !item->Enabled() || item->has(TEasyItem::stUnselectable)))
        return false;
    if (!DoItemSelectionChanging(item, selected))
        return false;
    // Comes after the refusals above, so that an item that cannot be selected leaves the earlier
    // selection as it was.
    if (selected && !fMultiSelect && SelectedCount() > 0)
        ClearSelection();
    // The flag is set before DoItemSelected, so the hook already sees the new state.
    fCollection->SetSelected(item, selected);
    DoItemSelected(item, selected);
    InvalidateItem(item);
    EasyListAccessibleSelectionChanged(this, item);
    return true;
}

bool TEasyListview::SetSelected(TEasyItem *item, bool selected)
{
    if (!item || item->ListView() != this)
        return false;
    return setSelectedInternal(item, selected);
}

void TEasyListview::SetItemSelectable(TEasyItem *item, bool selectable)
{
    if (!item || item->ListView() != this)
        return;
    if (!selectable)
        setSelectedInternal(item, false);
    fCollection->SetSelectable(item, selectable);
}

void TEasyListview::ClearSelection()
{
    if (SelectedCount() == 0)
        return;
    // The empty function stands for every item, shown or not, as a null match is skipped in the
    // test.
    changeEvery(TSelectChange::Deselect, false, {});
}

void TEasyListview::SelectAll()
{
    if (!fMultiSelect || !fSelectionEnabled)
        return;
    // Limited to the shown items, unlike ClearSelection, so items that are not shown do not become
    // selected unseen.
    changeEvery(TSelectChange::Select, true, {});
}

int TEasyListview::ChangeSelection(TSelectChange change,
                                   const std::function<bool(const TEasyItem *)> &matches)
{
    return changeEvery(change, false, matches);
}

// Returns how many items matched, whether or not they changed. The number that really changed is
// added to changedCount, not assigned, so a caller can sum several passes and must start it at
// zero.
int TEasyListview::changeEvery(TSelectChange change,
                               bool shownOnly,
                               const std::function<bool(const TEasyItem *)> &matches,
                               int *changedCount)
{
    ensureIndexes();
    // Without multi-selection, selecting or toggling has to go item by item, because each newly
    // selected item must drop the previous one. Deselecting has no such need and can use the quick
    // pass.
    if (fItemHooksInPasses || (!fMultiSelect && change != TSelectChange::Deselect)) {
        return shownOnly ? changeSelection(shown(), change, matches, changedCount)
                         : changeSelection(items(), change, matches, changedCount);
    }
    // No hook per item: the flags change in the collection's states alone.
    const TEasyItemCollection::TSelectionPass pass
        = fCollection->ChangeSelection(change, shownOnly, fSelectionEnabled, matches);
    if (changedCount)
        *changedCount += pass.changed;
    if (pass.changed > 0)
        selectionPassDone(pass.firstChanged, pass.changed);
    return pass.matched;
}

void TEasyListview::selectionPassDone(TEasyItem *firstChanged, int changed)
{
    // A screen reader hears the pass as a whole, as it hears a selection made row by row.
    EasyListAccessibleSelectionChanged(this, firstChanged, changed);
    if (!Updating())
        viewport()->update();
    // Within an outer pass the outer one reports.
    if (!fBulkSelecting)
        DoSelectionChanged();
}

template<typename ItemRange>
int TEasyListview::changeSelection(const ItemRange &items,
                                   TSelectChange change,
                                   const std::function<bool(const TEasyItem *)> &matches,
                                   int *changedCount)
{
    // The shown list holds plain pointers while the full list holds owning ones; this lets one
    // loop serve both.
    const auto raw = [](const auto &item) -> TEasyItem * {
        if constexpr (std::is_pointer_v<std::decay_t<decltype(item)>>)
            return item;
        else
            return item.get();
    };
    int matched = 0;
    // One item at most stays selected: each selection drops the one before, as a click does.
    if (!fMultiSelect && change != TSelectChange::Deselect) {
        for (const auto &each : items) {
            TEasyItem *item = raw(each);
            if (matches && !matches(item))
                continue;
            ++matched;
            const bool was = item->Selected();
            setSelectedInternal(item, change == TSelectChange::Toggle ? !was : true);
            // The state is compared instead of trusting the return value, which is also true for
            // an item that needed no change.
            if (changedCount && item->Selected() != was)
                ++*changedCount;
        }
        return matched;
    }
    // Per item only the flag and the hooks: a repaint or a report for each of a million rows
    // froze the window for seconds.
    const bool outer = !std::exchange(fBulkSelecting, true);
    const auto restore = qScopeGuard([this, outer] {
        if (outer)
            fBulkSelecting = false;
    });
    int changed = 0;
    TEasyItem *firstChanged = nullptr;
    // The rows and what they carry lie all over the heap: both are asked for ahead of the pass,
    // or a million rows would each wait for their memory in turn.
    constexpr size_t itemsAhead = 16;
    // Asking for Data() reads the item itself, so this distance is the shorter one: the item was
    // asked for at 16 ahead and has had eight steps to arrive.
    constexpr size_t dataAhead = 8;
    // Taken once for the whole loop, so the hooks must not add or remove items while the pass
    // runs.
    const size_t count = items.size();
    for (size_t i = 0; i < count; ++i) {
        if (i + itemsAhead < count)
            __builtin_prefetch(raw(items[i + itemsAhead]));
        if (i + dataAhead < count)
            __builtin_prefetch(raw(items[i + dataAhead])->Data());
        TEasyItem *item = raw(items[i]);
        if (matches && !matches(item))
            continue;
        ++matched;
        const bool selected
            = change == TSelectChange::Toggle ? !item->Selected() : change == TSelectChange::Select;
        if (item->Selected() == selected)
            continue;
        if (selected
            && (!fSelectionEnabled || !item->Enabled() || item->has(TEasyItem::stUnselectable)))
            continue;
        // A refused item still counts as matched but not as changed.
        if (!DoItemSelectionChanging(item, selected))
            continue;
        fCollection->SetSelected(item, selected);
        DoItemSelected(item, selected);
        if (changed++ == 0)
            firstChanged = item;
    }
    if (changedCount)
        *changedCount += changed;
    if (changed == 0)
        return matched;
    // The flag is dropped here and not left to the guard, because selectionPassDone reports only
    // when it is clear. The guard covers the return above.
    if (outer)
        fBulkSelecting = false;
    selectionPassDone(firstChanged, changed);
    return matched;
}

void TEasyListview::SelectRange(TEasyItem *from, TEasyItem *to, bool clearOthers)
{
    if (!from || !to || from->ListView() != this || to->ListView() != this)
        return;
    ensureIndexes();
    int first = from->fShownIndex;
    int last = to->fShownIndex;
    if (first < 0 || last < 0)
        return;
    // With single selection the range shrinks to its end, the item just reached.
    if (!fMultiSelect)
        first = last;
    // From row 7 to row 3 becomes 3 to 7, and the span below then has 7 - 3 + 1 = 5 rows.
    if (first > last)
        std::swap(first, last);
    // Both passes told as one: Shift+End over a million rows selected them one by one.
    const bool outer = !std::exchange(fBulkSelecting, true);
    const auto restore = qScopeGuard([this, outer] {
        if (outer)
            fBulkSelecting = false;
    });
    int changed = 0;
    if (clearOthers && SelectedCount() > 0) {
        changeEvery(
            TSelectChange::Deselect,
            false,
            [first, last](const TEasyItem *item) {
                // An item that is not shown has a negative index, which is below first, so it
                // loses its selection too.
                return item->fShownIndex < first || item->fShownIndex > last;
            },
            &changed);
    }
    changeSelection(
        std::span<TEasyItem *const>(shown()).subspan(size_t(first), size_t(last - first + 1)),
        TSelectChange::Select,
        {},
        &changed);
    // The inner passes have repainted but kept silent because the flag was set; their summed count
    // decides whether to report once here.
    if (outer && changed > 0) {
        fBulkSelecting = false;
        DoSelectionChanged();
    }
}

// Null takes the focus away from the current item. The selection is not touched here, and the
// hooks run after fFocused and both flags are in place.
void TEasyListview::SetFocusedItem(TEasyItem *item)
{
    if (item && item->ListView() != this)
        return;
    if (item == fFocused)
        return;
    if (TEasyItem *old = fFocused) {
        old->put(TEasyItem::stFocused, false);
        InvalidateItem(old);
    }
    fFocused = item;
    if (item) {
        item->put(TEasyItem::stFocused, true);
        InvalidateItem(item);
    }
    DoItemFocusChanged(item);
    EasyListAccessibleFocusChanged(this);
}

void TEasyListview::SetSelectionEnabled(bool value)
{
    fSelectionEnabled = value;
    if (!value)
        ClearSelection();
}

void TEasyListview::SetMultiSelect(bool value)
{
    fMultiSelect = value;
    if (!value && SelectedCount() > 1) {
        // Has to be read before ClearSelection, which removes the flag it looks at. If the focused
        // item is not among the selected ones, nothing is selected again.
        TEasyItem *keep = fFocused && fFocused->Selected() ? fFocused : nullptr;
        ClearSelection();
        if (keep)
            setSelectedInternal(keep, true);
    }
}

void TEasyListview::SetFullRowSelect(bool value)
{
    fFullRowSelect = value;
    viewport()->update();
}

void TEasyListview::SetHotTrack(bool value)
{
    fHotTrack = value;
    if (!value)
        setHot(nullptr);
}

void TEasyListview::SetLook(const TEasyPaintLook &look)
{
    fLook = look;
    // The look carries the font, so measured sizes and the layout both depend on it and a repaint
    // alone would not do.
    fAutoSizeDirty = true;
    fLayoutDirty = true;
    relayout();
}

// Being hot is held by this pointer alone, with no flag on the item, so the old and the new item
// are simply repainted.
void TEasyListview::setHot(TEasyItem *item)
{
    if (fHot == item)
        return;
    TEasyItem *old = fHot;
    fHot = item;
    if (old)
        InvalidateItem(old);
    if (item)
        InvalidateItem(item);
}

void TEasyListview::setDropTarget(TEasyItem *item)
{
    if (fDropTarget == item)
        return;
    if (TEasyItem *old = fDropTarget) {
        // The flag is what the item carries into painting, so it must leave the old target before
        // the new one gets it; otherwise two items would look like the target.
        old->put(TEasyItem::stHilighted, false);
        InvalidateItem(old);
    }
    fDropTarget = item;
    if (item) {
        item->put(TEasyItem::stHilighted, true);
        InvalidateItem(item);
    }
}
