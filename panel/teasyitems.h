#pragma once

#include <QString>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

class TEasyGroup;
class TEasyItemCollection;
class TEasyListview;

// How an item's caption matches the quick-search text: not at all, at its start, or elsewhere.
enum TEasyItemMatch : quint8 { qmNone, qmFirst, qmFree };

// The form in which the quick search compares texts: Unicode NFC, then simple case folding, so
// that a name stored decomposed is found by what a keyboard types and "Ü" by "ü".
QString EasySearchFold(const QString &text);
// Where foldedText (already in the search's form) lies in text as text is drawn: start and
// length in text's own characters. False when it is not there.
bool EasyFindFolded(const QString &text, const QString &foldedText, int &start, int &length);

// Which picture of an item is asked for: the normal one, or the one of its open state.
enum class TEasyImageKind : quint8 { Normal, Open };

// Changes of the selection of many items in one pass.
enum class TEasySelectChange : quint8 { Select, Deselect, Toggle };

// One item of a TEasyListview. Its state (selected, focused, visible, ghosted, cut,
// drop-highlighted, the quick search's marks) lies in its collection's dense array of states, in
// the item's slot; an item in no collection keeps it itself. It holds its image and overlay
// indexes and a data pointer and tag for its owner. Texts come from Caption: a plain TEasyItem
// asks its list (TEasyListview::DoItemGetCaption), so an item that carries an object of its own
// (a file) keeps no copy of its texts; TEasyItemStored keeps them itself.
//
// The state is changed through the list (SetSelected, SetFocusedItem, ...), which keeps its
// counts and repaints; the getters here are plain reads. Main thread only. Kept small: a list
// holds a million of them.
class TEasyItem
{
public:
    TEasyItem() = default;
    virtual ~TEasyItem();

    TEasyItem(const TEasyItem &) = delete;
    TEasyItem &operator=(const TEasyItem &) = delete;

    // The text of a column (0 is the caption); by default asked of the list.
    virtual QString Caption(int column) const;
    // The image of a column, -1 for none; by default asked of the list, whose own answer is the
    // stored ImageIndex for column 0.
    virtual int GetImageIndex(int column, TEasyImageKind kind) const;
    // The overlay slot of a column's image, -1 for none; by default asked of the list.
    virtual int GetOverlayIndex(int column) const;
    // The key under which a list remembers things about the item across listings; empty for
    // items that have no lasting identity.
    virtual QString GetHash() const { return {}; }

    TEasyListview *ListView() const;
    TEasyGroup *Group() const { return fGroup; }
    // The position in display order, and among the shown items (-1 while hidden); both are
    // brought up to date by the list before it answers.
    int Index() const;
    int ShownIndex() const;

    bool Selected() const { return has(stSelected); }
    bool Focused() const { return has(stFocused); }
    // Hidden items keep their place in display order but take no cell.
    bool Visible() const { return has(stVisible); }
    bool Enabled() const { return has(stEnabled); }
    // Whether a list may select it: enabled, and not marked never to be selected.
    bool Selectable() const { return Enabled() && !has(stUnselectable); }
    // Drawn dimmed (hidden files, vanished files).
    bool Ghosted() const { return has(stGhosted); }
    // Drawn dimmed as the subject of a cut to the clipboard.
    bool Cut() const { return has(stCut); }
    // Drawn as the target of a drag.
    bool Hilighted() const { return has(stHilighted); }
    // Drawn in bold (the differences a panel compare found).
    bool Bold() const { return has(stBold); }
    void SetBold(bool value);
    void SetGhosted(bool value);
    void SetCut(bool value);
    // Through the list: these change counts, the layout or the painting. Showing or hiding
    // many items belongs under the list's update lock: outside it each change lays out anew.
    void SetSelected(bool value);
    void SetFocused(bool value);
    void SetVisible(bool value);
    void SetEnabled(bool value);

    // The mark of the list's quick search (TEasyListview::QuickSearch sets it).
    TEasyItemMatch QuickSearchMatch() const
    {
        return TEasyItemMatch((state() & stMatchMask) >> stMatchShift);
    }

    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value);
    int OverlayIndex() const { return fOverlayIndex; }
    void SetOverlayIndex(int value);

    // Free for the owner; the item never looks at them and frees nothing.
    void *Data() const { return fData; }
    void SetData(void *value) { fData = value; }
    qintptr Tag() const { return fTag; }
    void SetTag(qintptr value) { fTag = value; }

    // Repaints the item where it is shown.
    void Invalidate();

protected:
    // The caption changed: the quick search folds it again.
    void ResetSearchKey() const;

private:
    friend class TEasyListview;
    friend class TEasyItemCollection;
    friend class TEasyDragSelectManager;
    friend class TEasyQuickSearch;

    enum : quint16 {
        stSelected = 0x0001,
        stFocused = 0x0002,
        stVisible = 0x0004,
        stEnabled = 0x0008,
        stGhosted = 0x0010,
        stCut = 0x0020,
        stHilighted = 0x0040,
        // Hidden by the quick search (shown again when the search ends).
        stSearchHidden = 0x0080,
        // The rubber band's bookkeeping: the item was reached by the band, and its selection
        // before the band touched it.
        stBandTouched = 0x0100,
        stBandInitial = 0x0200,
        // A background request ticket is held for the item (TEasyListview::TicketFor).
        stTicket = 0x0400,
        stBold = 0x0800,
        // Two bits: the quick-search mark.
        stMatchMask = 0x3000,
        // The owner never lets the item be selected (a parent-folder row).
        stUnselectable = 0x4000,
        // A collection's slot that holds no item.
        stVacant = 0x8000,
    };
    static constexpr int stMatchShift = 12;

    // The collection whose states hold the item's; null while it is in none.
    TEasyItemCollection *collection() const;
    quint16 state() const;
    quint16 &stateRef();

    void setMatch(TEasyItemMatch match)
    {
        quint16 &bits = stateRef();
        bits = quint16((bits & ~stMatchMask) | ((quint16(match) << stMatchShift) & stMatchMask));
    }

    bool has(quint16 bit) const { return state() & bit; }
    // Not for stSelected: the collection counts the selected items.
    void put(quint16 bit, bool value)
    {
        quint16 &bits = stateRef();
        bits = value ? (bits | bit) : (bits & ~bit);
    }

    TEasyGroup *fGroup = nullptr;
    void *fData = nullptr;
    qintptr fTag = 0;
    int fIndex = -1;
    int fShownIndex = -1;
    int fImageIndex = -1;
    // The item's place in its collection's dense arrays; kept while the items are reordered.
    quint32 fSlot = 0;
    qint16 fOverlayIndex = -1;
    // The state while the item is in no collection.
    quint16 fState = stVisible | stEnabled;
};

// An item that keeps its texts: Caption(column) answers what SetCaption stored.
class TEasyItemStored : public TEasyItem
{
public:
    TEasyItemStored() = default;
    explicit TEasyItemStored(const QString &caption) { fCaptions.append(caption); }

    QString Caption(int column) const override;
    void SetCaption(int column, const QString &text);
    // The caption, then one text per further column.
    void SetCaptions(const QStringList &texts);

private:
    QStringList fCaptions;
};

// A band of items: shown with a header line (caption, image, a band under the caption) above
// its items in every view while the list shows groups. Groups are ordered by the list's group
// comparison (by default their captions); Tag carries a sort key and Key the grouping key that
// made the group. Main thread only.
class TEasyGroup
{
public:
    TEasyGroup() = default;
    explicit TEasyGroup(const QString &caption)
        : fCaption(caption)
    {}
    virtual ~TEasyGroup();

    TEasyGroup(const TEasyGroup &) = delete;
    TEasyGroup &operator=(const TEasyGroup &) = delete;

    TEasyListview *ListView() const { return fListView; }
    QString Caption() const { return fCaption; }
    void SetCaption(const QString &value);
    int ImageIndex() const { return fImageIndex; }
    void SetImageIndex(int value);
    qint64 Tag() const { return fTag; }
    void SetTag(qint64 value) { fTag = value; }
    quint32 Key() const { return fKey; }
    void SetKey(quint32 value) { fKey = value; }
    void *Data() const { return fData; }
    void SetData(void *value) { fData = value; }

    // Position among the groups, and the items it holds in display order (first index and
    // count) and among the shown items; brought up to date by the list before it answers.
    int Index() const;
    int FirstItem() const;
    int ItemCount() const;
    int FirstShown() const;
    int ShownCount() const;

private:
    friend class TEasyItem;
    friend class TEasyListview;
    friend class TEasyItemCollection;

    TEasyListview *fListView = nullptr;
    // Set as the group joins a collection: its items' states lie there.
    TEasyItemCollection *fCollection = nullptr;
    QString fCaption;
    void *fData = nullptr;
    qint64 fTag = 0;
    quint32 fKey = 0;
    // Made by a regrouping, which takes it again for its key; other groups never are.
    bool fAutoMade = false;
    int fImageIndex = -1;
    int fIndex = -1;
    int fFirstItem = 0;
    int fItemCount = 0;
    int fFirstShown = 0;
    int fShownCount = 0;
};

// A dense array by slot that grows a block at a time: a list filling with a million items never
// copies it, nor faults megabytes of a doubled buffer in at one step.
template<typename T>
class TEasyBlockArray
{
public:
    static constexpr size_t kShift = 15;
    static constexpr size_t kBlock = size_t(1) << kShift;

    size_t size() const { return fSize; }
    bool empty() const { return fSize == 0; }
    T &operator[](size_t index) { return fBlocks[index >> kShift][index & (kBlock - 1)]; }
    const T &operator[](size_t index) const
    {
        return fBlocks[index >> kShift][index & (kBlock - 1)];
    }
    void push_back(const T &value)
    {
        if ((fSize >> kShift) == fBlocks.size())
            fBlocks.push_back(std::make_unique_for_overwrite<T[]>(kBlock));
        (*this)[fSize++] = value;
    }
    // New entries are T{}.
    void resize(size_t count)
    {
        while (fSize < count)
            push_back(T{});
        fSize = std::min(fSize, count);
    }
    // Keeps the blocks, as a vector keeps its capacity: a list filled anew reuses them.
    void clear() { fSize = 0; }
    void swap(TEasyBlockArray &other) noexcept
    {
        fBlocks.swap(other.fBlocks);
        std::swap(fSize, other.fSize);
    }
    // For passes over every entry: block b holds the entries from b * kBlock on, BlockSize(b)
    // of them.
    size_t BlockCount() const { return (fSize + kBlock - 1) >> kShift; }
    T *Block(size_t b) { return fBlocks[b].get(); }
    size_t BlockSize(size_t b) const { return std::min(kBlock, fSize - (b << kShift)); }

private:
    std::vector<std::unique_ptr<T[]>> fBlocks;
    size_t fSize = 0;
};

// The items and groups of a list in display order, and what is worked out from them: each
// item's and group's indexes and the list of shown items. Holds no widget: a file list's model
// owns it, a plain list its own. The list changes the items and calls Changed (Append adds one
// at the end); the indexes are made anew on the first question that needs them.
//
// Each item has a slot, kept while the items are reordered: its state lies in a dense array by
// slot, so that a pass over the selection of a million items (select all, invert) reads two bytes
// of each and no item at all. The collection keeps the count of the selected items and, for an
// owner that gives its items sizes (SetSizes), their sums over the selected ones. Main thread only.
class TEasyItemCollection
{
public:
    // Two sizes an owner gives each item (a file list: the file's size, and the size it adds to a
    // sum of folder sizes).
    struct TSizes
    {
        qint64 file = 0;
        qint64 folder = 0;
        bool operator==(const TSizes &) const = default;
    };
    // What a pass over the selection did: the items it was asked about that matched, those that
    // changed, and one of them.
    struct TSelectionPass
    {
        int matched = 0;
        int changed = 0;
        TEasyItem *firstChanged = nullptr;
    };

    TEasyItemCollection() = default;
    ~TEasyItemCollection();
    TEasyItemCollection(const TEasyItemCollection &) = delete;
    TEasyItemCollection &operator=(const TEasyItemCollection &) = delete;

    int Count() const { return int(fItems.size()); }
    // The item at index in display order; null out of range.
    TEasyItem *Item(int index) const;
    int GroupCount() const { return int(fGroups.size()); }
    TEasyGroup *Group(int index) const;
    // The shown (visible) items in display order.
    int ShownCount() const;
    TEasyItem *ShownItem(int shownIndex) const;

    // Adds item at the end of group, one of the collection's. Items that join the last group
    // after indexed ones are indexed alone: a list filling in batches would otherwise index every
    // row again for each batch.
    TEasyItem *Append(std::unique_ptr<TEasyItem> item, TEasyGroup *group);
    // Adds item at index in display order, in group.
    TEasyItem *Insert(int index, std::unique_ptr<TEasyItem> item, TEasyGroup *group);
    // Adds group after the others.
    TEasyGroup *AppendGroup(std::unique_ptr<TEasyGroup> group);
    // Puts the items in order, which holds each of them once, group after group; the caller
    // tells Changed.
    void Reorder(const std::vector<TEasyItem *> &order);
    // Any other change of the items, their order, groups or visibility.
    void Changed();
    // Counts every change (see TEasyListview::ItemsGeneration).
    quint64 Generation() const { return fGeneration; }
    bool IndexesDirty() const { return fIndexDirty; }
    void EnsureIndexes() const
    {
        if (fIndexDirty)
            const_cast<TEasyItemCollection *>(this)->reindex();
    }
    // Deletes every item and group.
    void Clear();
    // After a new order of the one group's items (Changed since), which item holds which place,
    // in the order the items lie in memory: the indexes are written in that order, near each
    // other, rather than in display order all over the heap. The places may cover only the
    // first items; those after them (rows that came meanwhile) are indexed in turn. False, the
    // indexes still dirty, unless every placed item shows.
    bool IndexInPlaces(const std::vector<std::pair<TEasyItem *, quint32>> &places);

    // ---- The selection's books. The rules (what may be selected, the list's hooks, repaints)
    // are the list's; these only count.
    int SelectedCount() const { return fSelectedCount; }
    TSizes SelectedSizes() const { return fSelectedSizes; }
    // Sets an item's selected flag as it is, counted; false when it was so already.
    bool SetSelected(TEasyItem *item, bool selected);
    // Changes the selection of every item, or of the shown ones only, in one pass over the
    // states: an item is selected only when select allows it and it is enabled and selectable.
    // matches, when given, picks the items (asked once for each, in no particular order).
    TSelectionPass ChangeSelection(TEasySelectChange change,
                                   bool shownOnly,
                                   bool select,
                                   const std::function<bool(const TEasyItem *)> &matches);
    // An item the owner never lets be selected; it leaves the selection when marked.
    void SetSelectable(TEasyItem *item, bool selectable);
    // The sizes of an item, counted in the sums while it is selected.
    void SetSizes(const TEasyItem *item, TSizes sizes);

private:
    friend class TEasyListview;
    friend class TEasyItem;
    friend class TEasyQuickSearch;

    void reindex();
    void indexTail();
    // Gives a joining item a slot, its state moving in; the slot of an item that leaves is free
    // again, its state moving back out.
    void occupy(TEasyItem *item);
    void vacate(TEasyItem *item);
    // Renumbers the slots in display order when most of them are free.
    void compactSlots();
    void count(size_t slot, bool selected)
    {
        fSelectedCount += selected ? 1 : -1;
        if (!fSizes.empty()) {
            const TSizes &sizes = fSizes[slot];
            const qint64 sign = selected ? 1 : -1;
            fSelectedSizes.file += sign * sizes.file;
            fSelectedSizes.folder += sign * sizes.folder;
        }
    }

    std::vector<std::unique_ptr<TEasyItem>> fItems;
    std::vector<std::unique_ptr<TEasyGroup>> fGroups;
    // Rebuilt by reindex: the shown items in display order.
    std::vector<TEasyItem *> fShown;
    bool fIndexDirty = false;
    // Only items appended to the last group since the last reindex lack their indexes: those
    // from fIndexedCount on.
    bool fIndexTailOnly = false;
    size_t fIndexedCount = 0;
    quint64 fGeneration = 0;

    // By slot: the states, the items (null in a free slot) and, once an owner gave any, the sizes.
    TEasyBlockArray<quint16> fStates;
    TEasyBlockArray<TEasyItem *> fSlotItems;
    TEasyBlockArray<TSizes> fSizes;
    std::vector<quint32> fFreeSlots;
    int fSelectedCount = 0;
    TSizes fSelectedSizes;
};

inline TEasyItemCollection *TEasyItem::collection() const
{
    return fGroup ? fGroup->fCollection : nullptr;
}

inline quint16 TEasyItem::state() const
{
    const TEasyItemCollection *items = collection();
    return items ? items->fStates[fSlot] : fState;
}

inline quint16 &TEasyItem::stateRef()
{
    TEasyItemCollection *items = collection();
    return items ? items->fStates[fSlot] : fState;
}
