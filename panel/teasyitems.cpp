/*
 * Keeps the rows and groups of a list: their captions, state bits, selection totals and running
 * indexes, plus the folding and matching used to search captions. An item finds its list through
 * its group, hands most questions and changes to it, and falls back on its own fields when there
 * is none. Inside a collection an item's state bits live in a table, fStates, at the item's slot,
 * so passes over the selection read that table and not the items. Adding items or groups only
 * marks the indexes dirty; getters ask for fresh ones first, and reindex then numbers the items
 * group by group and rebuilds fShown. Code that changes fItems or a visible bit has to see that
 * the indexes are renewed before they are read.
 */
#include "panel/teasyitems.h"

#include "panel/teasylistview.h"

#include <algorithm>

TEasyItem::~TEasyItem() = default;

// Both sides of a comparison have to go through this function: a key folded any other way may
// miss, because composed and decomposed accents are made equal only here.
QString EasySearchFold(const QString &text)
{
    // Most names are ASCII: there NFC changes nothing and folding is lower-casing.
    bool ascii = true;
    for (const QChar c : text) {
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    }
    // A single character from 0x80 up sends the whole text down the slower path, so the fast one
    // never meets a character that needs composing.
    if (ascii)
        return text.toLower();
    return text.normalized(QString::NormalizationForm_C).toCaseFolded();
}

// Looks for foldedText, which the caller has already passed through EasySearchFold, and answers
// the match as a range of the unfolded text. On false, start and length are left untouched.
bool EasyFindFolded(const QString &text, const QString &foldedText, int &start, int &length)
{
    if (foldedText.isEmpty())
        return false;
    const QString folded = EasySearchFold(text);
    const qsizetype at = folded.indexOf(foldedText);
    if (at < 0)
        return false;
    // With equal lengths the folded offsets are taken as offsets in the text itself.
    if (folded.size() == text.size()) {
        start = int(at);
        length = int(foldedText.size());
        return true;
    }
    // Composing shortened the text: the match's ends are where the folded prefixes reach them.
    const qsizetype end = at + foldedText.size();
    // Example: "e", a combining acute and "x" are three characters that fold to two. Searching "x"
    // gives at 1 and end 2; the prefixes fold to 1, 1 and 2 characters, so first becomes 2 and
    // last 3. Searching the accented letter gives at 0 and end 1; the first prefix already reaches
    // it, and the loop below then adds the mark, for a length of 2.
    int first = -1;
    int last = int(text.size());
    for (int i = 1; i <= text.size(); ++i) {
        // Each step folds the prefix afresh, so the cost grows with the square of the text's
        // length; only a match in a text whose length changed pays it.
        const qsizetype reached = EasySearchFold(text.left(i)).size();
        if (first < 0 && reached > at)
            first = i - 1;
        if (reached >= end) {
            last = i;
            break;
        }
    }
    // A base letter takes the marks that compose with it.
    while (last < text.size() && text.at(last).isMark())
        ++last;
    // The limits keep the range valid: start is never negative and the match is at least one
    // character long.
    start = std::max(first, 0);
    length = std::max(1, last - start);
    return true;
}

QString TEasyItem::Caption(int column) const
{
    const TEasyListview *list = ListView();
    return list ? list->DoItemGetCaption(this, column) : QString();
}

// Without a list only column 0 has an image, the item's own; the other columns answer -1.
int TEasyItem::GetImageIndex(int column, TEasyImageKind kind) const
{
    const TEasyListview *list = ListView();
    if (list)
        return list->DoItemGetImageIndex(this, column, kind);
    return column == 0 ? fImageIndex : -1;
}

int TEasyItem::GetOverlayIndex(int column) const
{
    const TEasyListview *list = ListView();
    if (list)
        return list->DoItemGetOverlayIndex(this, column);
    return column == 0 ? fOverlayIndex : -1;
}

// Null while the item has no group or its group has no list, so callers have to test the answer.
TEasyListview *TEasyItem::ListView() const
{
    return fGroup ? fGroup->ListView() : nullptr;
}

// The stored number may be out of date after a change, so the list is asked to renew it first. An
// item without a list answers whatever was stored last.
int TEasyItem::Index() const
{
    if (const TEasyListview *list = ListView())
        list->ensureIndexes();
    return fIndex;
}

int TEasyItem::ShownIndex() const
{
    if (const TEasyListview *list = ListView())
        list->ensureIndexes();
    return fShownIndex;
}

// An unchanged value returns early and costs no repaint; the setters below work the same way.
void TEasyItem::SetBold(bool value)
{
    if (Bold() == value)
        return;
    put(stBold, value);
    Invalidate();
}

void TEasyItem::SetGhosted(bool value)
{
    if (Ghosted() == value)
        return;
    put(stGhosted, value);
    Invalidate();
}

void TEasyItem::SetCut(bool value)
{
    if (Cut() == value)
        return;
    put(stCut, value);
    Invalidate();
}

// In a collection the bit may not be flipped directly: the collection also counts the selected
// items and sums their sizes. Only an item with neither list nor collection sets its own bit.
void TEasyItem::SetSelected(bool value)
{
    if (TEasyListview *list = ListView())
        list->SetSelected(this, value);
    else if (TEasyItemCollection *items = collection())
        items->SetSelected(this, value);
    else
        put(stSelected, value);
}

void TEasyItem::SetFocused(bool value)
{
    TEasyListview *list = ListView();
    if (!list) {
        put(stFocused, value);
        return;
    }
    // Taking the focus away acts only on the item that has it; otherwise clearing it on one item
    // would drop the focus of another.
    if (value)
        list->SetFocusedItem(this);
    else if (Focused())
        list->SetFocusedItem(nullptr);
}

void TEasyItem::SetVisible(bool value)
{
    if (Visible() == value)
        return;
    put(stVisible, value);
    // More than a repaint is needed: visibility decides which items are in fShown, and so the
    // shown index of the rows after this one.
    if (TEasyListview *list = ListView())
        list->itemsChanged();
}

void TEasyItem::SetEnabled(bool value)
{
    if (Enabled() == value)
        return;
    put(stEnabled, value);
    // A disabled item may not stay selected. Enabling it again does not bring the selection back.
    if (!value && Selected())
        SetSelected(false);
    Invalidate();
}

void TEasyItem::SetImageIndex(int value)
{
    if (fImageIndex == value)
        return;
    fImageIndex = value;
    Invalidate();
}

void TEasyItem::SetOverlayIndex(int value)
{
    if (fOverlayIndex == value)
        return;
    fOverlayIndex = qint16(value);
    Invalidate();
}

void TEasyItem::Invalidate()
{
    if (TEasyListview *list = ListView())
        list->InvalidateItem(this);
}

QString TEasyItemStored::Caption(int column) const
{
    return column >= 0 && column < fCaptions.size() ? fCaptions.at(column) : QString();
}

// To be called by whatever changes an item's caption, as the stored captions below do; otherwise
// the list could go on searching by the old text.
void TEasyItem::ResetSearchKey() const
{
    if (TEasyListview *list = ListView())
        list->dropSearchKey(this);
}

void TEasyItemStored::SetCaption(int column, const QString &text)
{
    ResetSearchKey();
    if (column < 0)
        return;
    // Fills the gap with empty captions: setting column 2 on an item with one caption first grows
    // the list to three entries. Columns between stay empty until they are set.
    while (fCaptions.size() <= column)
        fCaptions.append(QString());
    fCaptions[column] = text;
    Invalidate();
}

void TEasyItemStored::SetCaptions(const QStringList &texts)
{
    ResetSearchKey();
    fCaptions = texts;
    Invalidate();
}

TEasyGroup::~TEasyGroup() = default;

void TEasyGroup::SetCaption(const QString &value)
{
    fCaption = value;
    if (fListView)
        fListView->viewport()->update();
}

void TEasyGroup::SetImageIndex(int value)
{
    fImageIndex = value;
    if (fListView)
        fListView->viewport()->update();
}

// This and the getters below read numbers that reindex writes, so each has them renewed first when
// the group is in a list.
int TEasyGroup::Index() const
{
    if (fListView)
        fListView->ensureIndexes();
    return fIndex;
}

int TEasyGroup::FirstItem() const
{
    if (fListView)
        fListView->ensureIndexes();
    return fFirstItem;
}

int TEasyGroup::ItemCount() const
{
    if (fListView)
        fListView->ensureIndexes();
    return fItemCount;
}

int TEasyGroup::FirstShown() const
{
    if (fListView)
        fListView->ensureIndexes();
    return fFirstShown;
}

int TEasyGroup::ShownCount() const
{
    if (fListView)
        fListView->ensureIndexes();
    return fShownCount;
}

TEasyItemCollection::~TEasyItemCollection() = default;

TEasyItem *TEasyItemCollection::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    // Not only the numbers depend on this: reindex may move items to restore the group order, so
    // the item at a place is settled only afterwards.
    EnsureIndexes();
    return fItems[size_t(index)].get();
}

// Needs no fresh indexes, since reindexing never moves the groups.
TEasyGroup *TEasyItemCollection::Group(int index) const
{
    if (index < 0 || index >= GroupCount())
        return nullptr;
    return fGroups[size_t(index)].get();
}

int TEasyItemCollection::ShownCount() const
{
    EnsureIndexes();
    return int(fShown.size());
}

TEasyItem *TEasyItemCollection::ShownItem(int shownIndex) const
{
    // Has to come before the range check, because the size of fShown is itself a result of
    // indexing.
    EnsureIndexes();
    if (shownIndex < 0 || shownIndex >= int(fShown.size()))
        return nullptr;
    return fShown[size_t(shownIndex)];
}

// Takes ownership and answers the item. At least one group must exist, and the item needs one:
// reindexing several groups reads it from every item.
TEasyItem *TEasyItemCollection::Append(std::unique_ptr<TEasyItem> item, TEasyGroup *group)
{
    TEasyItem *raw = item.get();
    occupy(raw);
    raw->fGroup = group;
    // True while the only changes since the last indexing are appends to the last group, so that
    // just the new items need numbers. It is worked out before Changed, which clears the flag, and
    // stored after it.
    const bool tailOnly = (!fIndexDirty || fIndexTailOnly) && group == fGroups.back().get();
    // An item past its group's end breaks the group order; reindex puts it back in place.
    fItems.push_back(std::move(item));
    Changed();
    fIndexTailOnly = tailOnly;
    return raw;
}

TEasyItem *
TEasyItemCollection::Insert(int index, std::unique_ptr<TEasyItem> item, TEasyGroup *group)
{
    TEasyItem *raw = item.get();
    occupy(raw);
    raw->fGroup = group;
    // An index outside the list is brought to the nearest end: -1 inserts at the front, a too
    // large one appends.
    fItems.insert(fItems.begin() + std::clamp<qsizetype>(index, 0, Count()), std::move(item));
    Changed();
    return raw;
}

TEasyGroup *TEasyItemCollection::AppendGroup(std::unique_ptr<TEasyGroup> group)
{
    TEasyGroup *raw = group.get();
    raw->fIndex = GroupCount();
    raw->fCollection = this;
    fGroups.push_back(std::move(group));
    Changed();
    return raw;
}

// The order must name each item of the collection exactly once: one left out would have no owner,
// one named twice would have two. The indexes are not touched or marked dirty here, so the caller
// has to renew them, for instance through IndexInPlaces.
void TEasyItemCollection::Reorder(const std::vector<TEasyItem *> &order)
{
    Q_ASSERT(order.size() == fItems.size());
    // Nothing can fail from here on: the owners move from the old places to the new ones.
    for (auto &item : fItems)
        (void)item.release();
    for (size_t place = 0; place < order.size(); ++place)
        fItems[place].reset(order[place]);
}

// Asks for a full reindex; Append alone puts the tail-only flag back afterwards.
void TEasyItemCollection::Changed()
{
    ++fGeneration;
    fIndexDirty = true;
    fIndexTailOnly = false;
}

// The slot tables are emptied together, because slot numbers index all of them. fIndexedCount may
// stay as it is: the next indexing is a full one and sets it again.
void TEasyItemCollection::Clear()
{
    fItems.clear();
    fGroups.clear();
    fShown.clear();
    fStates.clear();
    fSlotItems.clear();
    fSizes.clear();
    fFreeSlots.clear();
    fSelectedCount = 0;
    fSelectedSizes = {};
    Changed();
}

// Gives the item a slot, a freed one if there is any, and copies its state bits there; from then
// on the table holds the valid ones. fSizes is either empty, while no sizes were ever set, or as
// long as fStates.
void TEasyItemCollection::occupy(TEasyItem *item)
{
    quint32 slot;
    if (!fFreeSlots.empty()) {
        slot = fFreeSlots.back();
        fFreeSlots.pop_back();
        fStates[slot] = item->fState;
        fSlotItems[slot] = item;
        // A reused slot must not hand its former item's sizes to the new one.
        if (!fSizes.empty())
            fSizes[slot] = {};
    } else {
        slot = quint32(fStates.size());
        fStates.push_back(item->fState);
        fSlotItems.push_back(item);
        if (!fSizes.empty())
            fSizes.push_back({});
    }
    item->fSlot = slot;
    if (item->fState & TEasyItem::stSelected)
        ++fSelectedCount; // it has no sizes yet
}

// Frees the slot and copies the state bits back into the item, without the selection. The item
// itself is not taken out of fItems here.
void TEasyItemCollection::vacate(TEasyItem *item)
{
    const size_t slot = item->fSlot;
    if (fStates[slot] & TEasyItem::stSelected)
        count(slot, false);
    // What a freed item's destructor or a late question reads.
    item->fState = quint16(fStates[slot] & ~TEasyItem::stSelected);
    item->fGroup = nullptr;
    // Neither visible nor enabled, so passes over the states skip the slot; the null item beside
    // it must not be read.
    fStates[slot] = TEasyItem::stVacant | TEasyItem::stUnselectable;
    fSlotItems[slot] = nullptr;
    fFreeSlots.push_back(quint32(slot));
}

void TEasyItemCollection::compactSlots()
{
    // Display order: the passes over the states then also read the items in it.
    TEasyBlockArray<quint16> states;
    TEasyBlockArray<TEasyItem *> slotItems;
    TEasyBlockArray<TSizes> sizes;
    const bool withSizes = !fSizes.empty();
    for (size_t i = 0; i < fItems.size(); ++i) {
        TEasyItem *item = fItems[i].get();
        states.push_back(fStates[item->fSlot]);
        slotItems.push_back(item);
        if (withSizes)
            sizes.push_back(fSizes[item->fSlot]);
        // Changed last, since the lines above still read the old tables by the old slot.
        // Afterwards the item at place i has slot i.
        item->fSlot = quint32(i);
    }
    fStates.swap(states);
    fSlotItems.swap(slotItems);
    fSizes.swap(sizes);
    fFreeSlots.clear();
}

// Answers whether anything changed. It does not ask if the item may be selected; that is left to
// the caller.
bool TEasyItemCollection::SetSelected(TEasyItem *item, bool selected)
{
    const size_t slot = item->fSlot;
    quint16 &state = fStates[slot];
    if (bool(state & TEasyItem::stSelected) == selected)
        return false;
    state ^= TEasyItem::stSelected;
    count(slot, selected);
    return true;
}

// One pass over the state table. matched counts every item that passes the filters, also those
// already in the wanted state or refused; changed counts only the flipped ones.
TEasyItemCollection::TSelectionPass
TEasyItemCollection::ChangeSelection(TEasySelectChange change,
                                     bool shownOnly,
                                     bool select,
                                     const std::function<bool(const TEasyItem *)> &matches)
{
    TSelectionPass pass;
    const quint16 skip = quint16(TEasyItem::stVacant);
    const quint16 need = shownOnly ? quint16(TEasyItem::stVisible) : quint16(0);
    // Of these bits a selectable item has only stEnabled.
    const quint16 rule = TEasyItem::stEnabled | TEasyItem::stUnselectable;
    size_t first = 0;
    for (size_t b = 0; b < fStates.BlockCount(); ++b) {
        quint16 *states = fStates.Block(b);
        const size_t base = b << TEasyBlockArray<quint16>::kShift;
        const size_t end = fStates.BlockSize(b);
        for (size_t i = 0; i < end; ++i) {
            const quint16 state = states[i];
            if ((state & skip) || (state & need) != need)
                continue;
            // Asked after the bit tests, so the function is never handed the null item of a vacant
            // slot.
            if (matches && !matches(fSlotItems[base + i]))
                continue;
            ++pass.matched;
            const bool was = state & TEasyItem::stSelected;
            const bool selected
                = change == TEasySelectChange::Toggle ? !was : change == TEasySelectChange::Select;
            if (was == selected)
                continue;
            // Only selecting can be refused, by the caller's flag or the item's own bits;
            // deselecting always goes through.
            if (selected && (!select || (state & rule) != TEasyItem::stEnabled))
                continue;
            states[i] = state ^ TEasyItem::stSelected;
            count(base + i, selected);
            if (pass.changed++ == 0)
                first = base + i;
        }
    }
    // This is the changed item with the lowest slot, which need not be the topmost row. Without a
    // change, first would still be 0 and name an unrelated item.
    if (pass.changed > 0)
        pass.firstChanged = fSlotItems[first];
    return pass;
}

void TEasyItemCollection::SetSelectable(TEasyItem *item, bool selectable)
{
    // Deselects before the bit is set, so no item is both selected and unselectable; making an
    // item selectable leaves its selection as it is.
    SetSelected(item, item->Selected() && selectable);
    quint16 &state = fStates[item->fSlot];
    state = selectable ? quint16(state & ~TEasyItem::stUnselectable)
                       : quint16(state | TEasyItem::stUnselectable);
}

void TEasyItemCollection::SetSizes(const TEasyItem *item, TSizes sizes)
{
    const size_t slot = item->fSlot;
    if (fSizes.empty())
        fSizes.resize(fStates.size());
    TSizes &kept = fSizes[slot];
    // The total moves by the difference: a selected file going from 100 to 150 adds 50. The old
    // sizes are therefore replaced only afterwards.
    if (fStates[slot] & TEasyItem::stSelected) {
        fSelectedSizes.file += sizes.file - kept.file;
        fSelectedSizes.folder += sizes.folder - kept.folder;
    }
    kept = sizes;
}

void TEasyItemCollection::reindex()
{
    fIndexDirty = false;
    // Reads and clears the flag in one step, so the short way is taken once per run of appends.
    if (std::exchange(fIndexTailOnly, false)) {
        indexTail();
        return;
    }
    // Free slots cost every pass over the states; many of them are gathered up here.
    if (fFreeSlots.size() > fItems.size())
        compactSlots();
    // The counts start from zero because the passes below add to them, and the group numbers must
    // be right before the order check reads them.
    for (size_t g = 0; g < fGroups.size(); ++g) {
        fGroups[g]->fIndex = int(g);
        fGroups[g]->fItemCount = 0;
        fGroups[g]->fShownCount = 0;
    }
    if (fGroups.size() == 1) {
        // One group: one pass over the items (each is a cache miss in a long list).
        TEasyGroup *group = fGroups.front().get();
        fShown.clear();
        fShown.reserve(fItems.size());
        group->fFirstItem = 0;
        group->fFirstShown = 0;
        // Sorted rows lie all over the heap: each is asked for a few rows ahead, or every one
        // would wait for its memory in turn.
        constexpr size_t ahead = 16;
        for (size_t i = 0; i < fItems.size(); ++i) {
            if (i + ahead < fItems.size())
                __builtin_prefetch(fItems[i + ahead].get(), 1);
            TEasyItem *item = fItems[i].get();
            item->fIndex = int(i);
            if (fStates[item->fSlot] & TEasyItem::stVisible) {
                item->fShownIndex = int(fShown.size());
                fShown.push_back(item);
            } else {
                item->fShownIndex = -1;
            }
        }
        group->fItemCount = int(fItems.size());
        group->fShownCount = int(fShown.size());
        fIndexedCount = fItems.size();
        return;
    }
    // Items are kept group by group; when some are out of place (added to an earlier group),
    // a stable bucket pass by group restores the order in O(n).
    bool ordered = true;
    // The order holds while the group numbers never fall: 0, 0, 1, 1 is in order, 0, 1, 0 is not.
    int last = 0;
    for (const auto &item : fItems) {
        const int g = item->fGroup->fIndex;
        ++item->fGroup->fItemCount;
        if (g < last)
            ordered = false;
        last = g;
    }
    if (!ordered) {
        // Holds the next free place of each group: with counts 3, 2 and 4 they start at 0, 3 and
        // 5. Items are taken in their present order, so those of one group keep it.
        std::vector<size_t> next(fGroups.size(), 0);
        for (size_t g = 1; g < fGroups.size(); ++g)
            next[g] = next[g - 1] + size_t(fGroups[g - 1]->fItemCount);
        std::vector<std::unique_ptr<TEasyItem>> sorted(fItems.size());
        for (auto &item : fItems)
            sorted[next[size_t(item->fGroup->fIndex)]++] = std::move(item);
        fItems.swap(sorted);
    }
    fShown.clear();
    fShown.reserve(fItems.size());
    int first = 0;
    for (auto &group : fGroups) {
        // An empty group gets the place where the next one begins, with a count of 0.
        group->fFirstItem = first;
        group->fFirstShown = int(fShown.size());
        for (int i = first; i < first + group->fItemCount; ++i) {
            TEasyItem *item = fItems[size_t(i)].get();
            item->fIndex = i;
            if (fStates[item->fSlot] & TEasyItem::stVisible) {
                item->fShownIndex = int(fShown.size());
                fShown.push_back(item);
            } else {
                item->fShownIndex = -1;
            }
        }
        group->fShownCount = int(fShown.size()) - group->fFirstShown;
        first += group->fItemCount;
    }
    fIndexedCount = fItems.size();
}

// Numbers the first items of a single group from pairs that already carry each item's place in
// fItems; the pairs may come in any order but must cover places 0 up to their count. On false the
// dirty flag stays as it was and some numbers may already be written, so a full reindex has to
// follow.
bool TEasyItemCollection::IndexInPlaces(const std::vector<std::pair<TEasyItem *, quint32>> &places)
{
    if (fGroups.size() != 1 || places.size() > fItems.size())
        return false;
    bool allShown = true;
    for (const auto &[item, place] : places) {
        item->fIndex = int(place);
        item->fShownIndex = int(place);
        allShown = allShown && (fStates[item->fSlot] & TEasyItem::stVisible);
    }
    // Hidden ones: reindex puts every shown index right.
    if (!allShown)
        return false;
    // Items beyond the pairs are left to indexTail: with 8 pairs and 10 items it starts at 8 and
    // numbers the last two. The group's counts and fIndexedCount must therefore be set to the head
    // first.
    const size_t head = places.size();
    fShown.clear();
    fShown.reserve(fItems.size());
    for (size_t i = 0; i < head; ++i)
        fShown.push_back(fItems[i].get());
    TEasyGroup *group = fGroups.front().get();
    group->fIndex = 0;
    group->fFirstItem = 0;
    group->fFirstShown = 0;
    group->fItemCount = int(head);
    group->fShownCount = int(head);
    fIndexedCount = head;
    indexTail();
    fIndexDirty = false;
    fIndexTailOnly = false;
    return true;
}

// Continues the numbering from fIndexedCount. The items before it must have valid numbers, and
// those after it must belong to the last group, whose counts are extended here.
void TEasyItemCollection::indexTail()
{
    TEasyGroup *group = fGroups.back().get();
    for (size_t i = fIndexedCount; i < fItems.size(); ++i) {
        TEasyItem *item = fItems[i].get();
        item->fIndex = int(i);
        ++group->fItemCount;
        if (fStates[item->fSlot] & TEasyItem::stVisible) {
            item->fShownIndex = int(fShown.size());
            fShown.push_back(item);
            ++group->fShownCount;
        } else {
            item->fShownIndex = -1;
        }
    }
    fIndexedCount = fItems.size();
}
