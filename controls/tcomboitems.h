#pragma once

#include <QString>

#include <algorithm>
#include <vector>

// The strings of a combo's or a popup's list, each with a number kept for the owner (a colour, an
// id).
class TComboItems
{
public:
    int Count() const { return int(fItems.size()); }
    QString Strings(int index) const { return fItems.at(size_t(index)).text; }
    qint64 Objects(int index) const { return fItems.at(size_t(index)).object; }
    void SetObject(int index, qint64 object) { fItems.at(size_t(index)).object = object; }
    int Add(const QString &text, qint64 object = 0);
    void Insert(int index, const QString &text, qint64 object = 0);
    void Delete(int index) { fItems.erase(fItems.begin() + index); }
    void Clear() { fItems.clear(); }
    void Reserve(int count) { fItems.reserve(size_t(std::max(0, count))); }
    // The first entry of that text, compared without case; -1 when there is none.
    int IndexOf(const QString &text) const;

private:
    struct Entry
    {
        QString text;
        qint64 object = 0;
    };
    std::vector<Entry> fItems;
};

// The list types: free text with suggestions, only the listed items, the completion of a word
// inside a cell editor.
enum TAutoCompleteListType : quint8 { ltEditor, ltFixed, ltInplace };

// The state of a list entry handed to the drawing hooks.
enum TListItemStateFlag : quint8 { odSelected = 0x01, odFocused = 0x02 };
using TListItemState = quint8;
