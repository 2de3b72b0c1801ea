/*
 * Holds the entries in order of name, ignoring case, with one binary search serving both lookup
 * and insertion. Each comparison must ignore case alike, or the search would miss entries.
 */
#include "controls/icons/ticonlist.h"

#include "controls/icons/tadvancedicon.h"

#include <algorithm>

TIconList::TIconList() = default;
TIconList::~TIconList() = default;

std::vector<TIconList::Entry>::const_iterator TIconList::lowerBound(const QString &name) const
{
    return std::lower_bound(
        fItems.begin(), fItems.end(), name, [](const Entry &entry, const QString &value) {
            return QString::compare(entry.name, value, Qt::CaseInsensitive) < 0;
        });
}

int TIconList::IndexOf(const QString &name) const
{
    const auto it = lowerBound(name);
    // The search may stop at a later name: with "Alert" and "Open" held, "Close" lands on "Open",
    // so equality is checked too.
    if (it == fItems.end() || QString::compare(it->name, name, Qt::CaseInsensitive) != 0)
        return -1;
    return int(it - fItems.begin());
}

int TIconList::AddObject(const QString &name, std::unique_ptr<TAdvancedIcon> icon)
{
    const auto it = lowerBound(name);
    const int index = int(it - fItems.begin());
    if (it != fItems.end() && QString::compare(it->name, name, Qt::CaseInsensitive) == 0)
        return index;
    fItems.insert(fItems.begin() + index, Entry{name, std::move(icon)});
    return index;
}

void TIconList::Clear()
{
    fItems.clear();
}
