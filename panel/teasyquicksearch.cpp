#include "panel/teasyquicksearch.h"

#include <algorithm>

namespace {

// Where needle first lies in text. Most names are short: a plain loop over them beats the call
// of a vectorised scan per candidate, which pays off on long texts only. The type-ahead runs
// this on every name per keystroke.
qsizetype easyIndexOf(QStringView text, QStringView needle)
{
    const qsizetype length = needle.size();
    if (length == 0)
        return 0;
    const char16_t *want = needle.utf16();
    const char16_t first = want[0];
    if (text.size() > 64) {
        for (qsizetype at = text.indexOf(QChar(first)); at >= 0 && at + length <= text.size();
             at = text.indexOf(QChar(first), at + 1)) {
            if (text.sliced(at, length) == needle)
                return at;
        }
        return -1;
    }
    const char16_t *data = text.utf16();
    const qsizetype last = text.size() - length;
    for (qsizetype at = 0; at <= last; ++at) {
        if (data[at] == first && std::equal(want + 1, want + length, data + at + 1))
            return at;
    }
    return -1;
}

} // namespace

// Calls visit(item, key) for every item of the list, until it answers false. Once a search has
// folded every item's key, the table holds the list's items and no others (an item drops its
// key when it goes): walking the table then spares a lookup per item, a quarter of a keystroke
// over a long list. The order of the visits is the table's.
template<typename Visit>
void TEasyQuickSearch::visitKeys(Visit visit) const
{
    if (kept() && fKeys.size() == qsizetype(fItems.fItems.size())) {
        for (auto it = fKeys.cbegin(); it != fKeys.cend(); ++it) {
            // The collection owns its items; the table only names them.
            if (!visit(const_cast<TEasyItem *>(it.key()), it.value()))
                return;
        }
        return;
    }
    QString scratch;
    for (const auto &item : fItems.fItems) {
        if (!visit(item.get(), key(item.get(), scratch)))
            return;
    }
}

bool TEasyQuickSearch::Search(const QString &text,
                              TEasyItemMatch mode,
                              bool showMatchingOnly,
                              bool &shownChanged)
{
    bool changed = false;
    bool found = false;
    if (text.isEmpty()) {
        fText.clear();
        fMode = mode;
        for (auto &item : fItems.fItems) {
            item->setMatch(qmNone);
            changed = SetHidden(item.get(), false) || changed;
        }
        found = true;
    } else {
        const QString folded = EasySearchFold(text);
        visitKeys([&](TEasyItem *item, const QString &key) {
            const qsizetype at = easyIndexOf(key, folded);
            const TEasyItemMatch match = at < 0 ? qmNone : at == 0 ? qmFirst : qmFree;
            found = found || match != qmNone;
            item->setMatch(match);
            changed = SetHidden(item, showMatchingOnly && match == qmNone) || changed;
            return true;
        });
        if (found) {
            fText = folded;
            fMode = mode;
        }
    }
    if (changed)
        fItems.Changed();
    shownChanged = changed;
    return found;
}

bool TEasyQuickSearch::SetHidden(TEasyItem *item, bool hidden)
{
    if (!hidden) {
        if (!item->has(TEasyItem::stSearchHidden))
            return false;
        item->put(TEasyItem::stSearchHidden, false);
        if (item->Visible())
            return false;
        item->put(TEasyItem::stVisible, true);
        return true;
    }
    if (!item->Visible())
        return false;
    item->put(TEasyItem::stSearchHidden, true);
    item->put(TEasyItem::stVisible, false);
    return true;
}

bool TEasyQuickSearch::Check(const QString &text, TEasyItemMatch mode) const
{
    if (mode != qmFirst && mode != qmFree)
        return false;
    const QString folded = EasySearchFold(text);
    bool found = false;
    visitKeys([&](TEasyItem *, const QString &key) {
        found = mode == qmFirst ? key.startsWith(folded) : easyIndexOf(key, folded) >= 0;
        return !found;
    });
    return found;
}

const QString &TEasyQuickSearch::key(const TEasyItem *item, QString &scratch) const
{
    if (!kept()) {
        scratch = fCaptions ? EasySearchFold(fCaptions->SearchCaption(item)) : QString();
        return scratch;
    }
    const auto found = fKeys.constFind(item);
    if (found != fKeys.cend())
        return *found;
    return *fKeys.insert(item, EasySearchFold(fCaptions->SearchCaption(item)));
}
