#pragma once

#include <QString>
#include <QStringList>

#include <memory>
#include <utility>
#include <vector>

class TEasyGroup;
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

// One item of a TEasyListview. It holds its own state (selected, focused, visible, ghosted, cut,
// drop-highlighted), its image and overlay indexes and a data pointer and tag for its owner.
// Texts come from Caption: a plain TEasyItem asks its list (TEasyListview::DoItemGetCaption), so
// an item that carries an object of its own (a file) keeps no copy of its texts; TEasyItemStored
// keeps them itself.
//
// The state is changed through the list (SetSelected, SetFocusedItem, ...), which keeps its
// counts and repaints; the getters here are plain reads. Main thread only. Kept small: a list
// holds a hundred thousand of them.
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

    bool Selected() const { return fState & stSelected; }
    bool Focused() const { return fState & stFocused; }
    // Hidden items keep their place in display order but take no cell.
    bool Visible() const { return fState & stVisible; }
    bool Enabled() const { return fState & stEnabled; }
    // Drawn dimmed (hidden files, vanished files).
    bool Ghosted() const { return fState & stGhosted; }
    // Drawn dimmed as the subject of a cut to the clipboard.
    bool Cut() const { return fState & stCut; }
    // Drawn as the target of a drag.
    bool Hilighted() const { return fState & stHilighted; }
    // Drawn in bold (the differences a panel compare found).
    bool Bold() const { return fState & stBold; }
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
        return TEasyItemMatch((fState & stMatchMask) >> stMatchShift);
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
    };
    static constexpr int stMatchShift = 12;

    void setMatch(TEasyItemMatch match)
    {
        fState
            = quint16((fState & ~stMatchMask) | ((quint16(match) << stMatchShift) & stMatchMask));
    }

    bool has(quint16 bit) const { return fState & bit; }
    void put(quint16 bit, bool value) { fState = value ? (fState | bit) : (fState & ~bit); }

    TEasyGroup *fGroup = nullptr;
    void *fData = nullptr;
    qintptr fTag = 0;
    int fIndex = -1;
    int fShownIndex = -1;
    int fImageIndex = -1;
    qint16 fOverlayIndex = -1;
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
    friend class TEasyListview;
    friend class TEasyItemCollection;

    TEasyListview *fListView = nullptr;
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

// The items and groups of a list in display order, and what is worked out from them: each
// item's and group's indexes and the list of shown items. Holds no widget: a file list's model
// owns it, a plain list its own. The list changes the items and calls Changed (Append adds one
// at the end); the indexes are made anew on the first question that needs them. Main thread only.
class TEasyItemCollection
{
public:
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
    // Adds group after the others.
    TEasyGroup *AppendGroup(std::unique_ptr<TEasyGroup> group);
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
    // other, rather than in display order all over the heap. False, the indexes still dirty,
    // unless every item shows.
    bool IndexInPlaces(const std::vector<std::pair<TEasyItem *, quint32>> &places);

private:
    friend class TEasyListview;

    void reindex();
    void indexTail();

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
};
