#pragma once

#include "panel/teasyitems.h"

#include <QHash>
#include <QString>
#include <QStringView>

#include <vector>

// Where a quick search reads the captions it searches: the list that draws the items.
class IEasySearchCaptions
{
public:
    virtual ~IEasySearchCaptions() = default;
    // The text the search looks in.
    virtual QString SearchCaption(const TEasyItem *item) const = 0;
    // Whether the items drop their folded caption when it changes (DropKey): the search then
    // folds each caption once and keeps it.
    virtual bool SearchCaptionsKept() const = 0;
};

// The quick search over the items of a collection: the kept text and mode, each item's mark,
// and the items it hides. Holds no widget: a file list's model keeps one, a plain list its own.
// It lays nothing out: a caller whose search hid or showed items lays the list out again.
// Main thread only.
class TEasyQuickSearch
{
public:
    explicit TEasyQuickSearch(TEasyItemCollection &items)
        : fItems(items)
    {}
    TEasyQuickSearch(const TEasyQuickSearch &) = delete;
    TEasyQuickSearch &operator=(const TEasyQuickSearch &) = delete;

    // Null: no caption is found (nothing matches).
    void SetCaptions(const IEasySearchCaptions *captions) { fCaptions = captions; }

    // Marks every item whose caption holds text (both in EasySearchFold's form): qmFirst where it
    // begins the caption, qmFree where it lies further on. With showMatchingOnly the items
    // without a mark are hidden, else every item the search hid is shown again. When some item
    // matches, text (in that form) and mode are kept; when none does they stay as they were and
    // the answer is false. An empty text clears every mark, shows the hidden items and answers
    // true. shownChanged is set when an item was hidden or shown (the collection is told).
    bool
    Search(const QString &text, TEasyItemMatch mode, bool showMatchingOnly, bool &shownChanged);
    // Whether some caption begins with (qmFirst) or holds (qmFree) text; changes nothing.
    bool Check(const QString &text, TEasyItemMatch mode) const;
    // Whether the item is a hit of the kept search: a qmFirst mark in mode qmFirst, any mark in
    // mode qmFree.
    bool IsMatching(const TEasyItem *item) const
    {
        if (!item)
            return false;
        const TEasyItemMatch match = item->QuickSearchMatch();
        return fMode == qmFirst ? match == qmFirst : fMode == qmFree && match != qmNone;
    }
    const QString &Text() const { return fText; }
    TEasyItemMatch Mode() const { return fMode; }
    void SetMode(TEasyItemMatch mode) { fMode = mode; }
    // Hides an item as the search does, or shows it again when the search hid it (an item hidden
    // by its owner stays hidden); whether its visibility changed. The caller tells the
    // collection (Changed), once for many items.
    static bool SetHidden(TEasyItem *item, bool hidden);

    void DropKey(const TEasyItem *item)
    {
        if (!fKeyIndex.isEmpty())
            dropKey(item);
    }
    void ClearKeys();

private:
    // A kept key: its item (null once dropped) and where its text lies in fKeyText.
    struct TKeptKey
    {
        const TEasyItem *item;
        quint32 offset;
        quint32 length;
    };

    // The item's caption in the search's form: kept where the items drop it on a change of
    // caption, else folded into scratch. Valid until the next key is kept.
    QStringView key(const TEasyItem *item, QString &scratch) const;
    bool kept() const { return fCaptions && fCaptions->SearchCaptionsKept(); }
    template<typename Visit>
    void visitKeys(Visit visit) const;
    void dropKey(const TEasyItem *item);
    void compactKeys() const;

    TEasyItemCollection &fItems;
    const IEasySearchCaptions *fCaptions = nullptr;
    // The captions in the search's form, made by the first search where the items drop theirs
    // when their caption changes, so that a keystroke does not fold a long list again. Kept
    // here, not in the items: most items of a long list are never searched. One run of text and
    // one array in the order they were made, walked straight through per keystroke: a table of
    // strings cost three cache misses an item, most of a keystroke over a long list.
    mutable std::vector<TKeptKey> fKept;
    mutable std::vector<char16_t> fKeyText;
    mutable QHash<const TEasyItem *, quint32> fKeyIndex; // item -> its place in fKept
    mutable size_t fDroppedKeys = 0;
    QString fText;
    TEasyItemMatch fMode = qmNone;
};
