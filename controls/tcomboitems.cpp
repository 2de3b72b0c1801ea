/*
 * Adds, places and finds entries in a plain vector; equal texts may stand side by side.
 */
#include "controls/tcomboitems.h"

int TComboItems::Add(const QString &text, qint64 object)
{
    fItems.push_back({text, object});
    return Count() - 1;
}

void TComboItems::Insert(int index, const QString &text, qint64 object)
{
    // Clamped, so -1 inserts at the front and too large an index appends.
    fItems.insert(fItems.begin() + std::clamp(index, 0, Count()), Entry{text, object});
}

int TComboItems::IndexOf(const QString &text) const
{
    for (int i = 0; i < Count(); ++i) {
        if (fItems[size_t(i)].text.compare(text, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}
