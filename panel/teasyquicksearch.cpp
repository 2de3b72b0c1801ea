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
// folded every item's key, the kept keys are the list's items and no others (an item drops its
// key when it goes): walking them then spares a lookup per item. The order of the visits is the
// order the keys were made in.
template<typename Visit>
void TEasyQuickSearch::visitKeys(Visit visit) const
{
    if (fDroppedKeys > fKept.size() / 2)
        compactKeys();
    if (kept() && fKeyIndex.size() == qsizetype(fItems.fItems.size())) {
        const char16_t *text = fKeyText.data();
        for (const TKeptKey &entry : fKept) {
            // The collection owns its items; the keys only name them.
            if (entry.item
                && !visit(const_cast<TEasyItem *>(entry.item),
                          QStringView(text + entry.offset, qsizetype(entry.length))))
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
        visitKeys([&](TEasyItem *item, QStringView key) {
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
    visitKeys([&](TEasyItem *, QStringView key) {
        found = mode == qmFirst ? key.startsWith(folded) : easyIndexOf(key, folded) >= 0;
        return !found;
    });
    return found;
}

QStringView TEasyQuickSearch::key(const TEasyItem *item, QString &scratch) const
{
    if (!kept()) {
        scratch = fCaptions ? EasySearchFold(fCaptions->SearchCaption(item)) : QString();
        return scratch;
    }
    const auto found = fKeyIndex.constFind(item);
    if (found != fKeyIndex.cend()) {
        const TKeptKey &entry = fKept[*found];
        return QStringView(fKeyText.data() + entry.offset, qsizetype(entry.length));
    }
    const QString folded = EasySearchFold(fCaptions->SearchCaption(item));
    const size_t offset = fKeyText.size();
    fKeyText.insert(fKeyText.end(), folded.utf16(), folded.utf16() + folded.size());
    fKeyIndex.insert(item, quint32(fKept.size()));
    fKept.push_back({item, quint32(offset), quint32(folded.size())});
    return QStringView(fKeyText.data() + offset, folded.size());
}

void TEasyQuickSearch::dropKey(const TEasyItem *item)
{
    const auto found = fKeyIndex.constFind(item);
    if (found == fKeyIndex.cend())
        return;
    fKept[*found].item = nullptr;
    ++fDroppedKeys;
    fKeyIndex.erase(found);
}

// Drops the texts of the dropped keys, keeping the order of the rest.
void TEasyQuickSearch::compactKeys() const
{
    std::vector<TKeptKey> kept;
    std::vector<char16_t> text;
    kept.reserve(fKeyIndex.size());
    for (const TKeptKey &key : fKept) {
        if (!key.item)
            continue;
        const char16_t *from = fKeyText.data() + key.offset;
        fKeyIndex[key.item] = quint32(kept.size());
        kept.push_back({key.item, quint32(text.size()), key.length});
        text.insert(text.end(), from, from + key.length);
    }
    fKept = std::move(kept);
    fKeyText = std::move(text);
    fDroppedKeys = 0;
}

void TEasyQuickSearch::ClearKeys()
{
    fKept = {};
    fKeyText = {};
    fKeyIndex.clear();
    fDroppedKeys = 0;
}
