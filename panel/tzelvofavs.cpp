/*
 * Keeps an index of folder paths with search keys, ranks them against a typed text and stores them
 * as text lines in the settings folder. Recording and editing only mark the key index as stale or
 * a removal as pending; the next Find purges, rebuilds, scores and sorts. Entries live in fOwned,
 * while the path table and the key index point to them, so an entry dropped from the table can
 * still be held by a caller. CleanUp drops folders that no longer exist. One shared instance is
 * created at first use and is saved and released by FinalizeGlobalFavs.
 */
#include "panel/tzelvofavs.h"

#include "filesystem/tzelvofile.h"
#include "filesystem/tzelvofolders.h"
#include "filesystem/tzelvostorages.h"
#include "foundation/settingsfiles.h"
#include "foundation/settingsfolder.h"
#include "foundation/tpathprobe.h"
#include "panel/zelvoquicklocaterecord.h"
#include "platform/ansicodepage.h"
#include "platform/globalhotkey.h"
#include "platform/registrystore.h"

#include <QCursor>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

const QString kRegistryKey = QStringLiteral("\\Software\\Zelvo");
constexpr int kRecordedAncestors = 4;
// A remaining path of this length or less adds no ancestor key: the root and one-letter folders
// right under it.
constexpr int kShortAncestor = 4;
const QString kFtpPrefix = QStringLiteral("FTP:/");

// The first " ", else the first "_", else the first ";" of the text from position from.
int splitPoint(const QString &text, int from)
{
    // The separators have a priority, not just a position: a space further on wins over an
    // underscore that comes earlier.
    for (const QChar c : {QChar(u' '), QChar(u'_'), QChar(u';')}) {
        const int at = text.indexOf(c, from);
        if (at >= 0)
            return at;
    }
    return -1;
}

// A whole number of the file, 0 when it does not parse.
int fieldNumber(QStringView text)
{
    // The common case, a few ASCII digits, without the general conversion.
    const qsizetype sign = text.startsWith(u'-') ? 1 : 0;
    // Nine digits at most cannot overflow an int. An empty text or a lone "-" skips this block,
    // fails the general conversion and gives 0.
    if (text.size() > sign && text.size() - sign <= 9) {
        int value = 0;
        qsizetype i = sign;
        for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i)
            value = value * 10 + (text[i].unicode() - u'0');
        if (i == text.size())
            return sign ? -value : value;
    }
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok ? value : 0;
}

// An empty text and a lone "-" pass as well, because all_of is true for an empty range; a line
// with blank number fields therefore still has the regular shape.
bool isNumber(QStringView text)
{
    if (text.startsWith(u'-'))
        text = text.mid(1);
    // ASCII digits first: the Unicode table is only asked about the rare other characters.
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return (c >= u'0' && c <= u'9') || (c.unicode() >= 0x80 && c.isDigit());
    });
}

// Where the path ends in "PATH=STARS;TAGGED;KEYS": the first "=" followed by two numbers and a key
// string that is empty or runs from "|" to the end, ending with "|". -1 when there is none.
qsizetype pathEndOf(QStringView head)
{
    // Tries each "=" in turn because a path may contain one: in "C:/a=b=3;0;|docs|" the first is
    // followed by "b=3", which is no number, so the path ends at the second.
    for (qsizetype eq = head.indexOf(u'='); eq >= 0; eq = head.indexOf(u'=', eq + 1)) {
        const qsizetype first = head.indexOf(u';', eq + 1);
        // A later "=" has no more semicolons after it than this one, so the search can stop.
        if (first < 0)
            return -1;
        const qsizetype second = head.indexOf(u';', first + 1);
        if (second < 0)
            return -1;
        const QStringView keys = head.mid(second + 1);
        if (isNumber(head.mid(eq + 1, first - eq - 1))
            && isNumber(head.mid(first + 1, second - first - 1))
            && (keys.isEmpty()
                || (keys.size() >= 2 && keys.startsWith(u'|') && keys.endsWith(u'|'))))
            return eq;
    }
    return -1;
}

// About the number of lines, to size the path dictionary once: the line feeds of the bytes (in
// UTF-16 a character may add one), plus one for a last line without one.
qsizetype lineCount(const QByteArray &bytes)
{
    qsizetype count = 1;
    const char *at = bytes.constData();
    const char *const end = at + bytes.size();
    while ((at = static_cast<const char *>(std::memchr(at, '\n', size_t(end - at))))) {
        ++count;
        ++at;
    }
    return count;
}

// A line of "fav.dat" cut into views: the path, then stars, re-recordings, keys, uses, date and
// status (empty where the line has fewer fields). False when the line has no "=".
bool cutFavLine(QStringView text, QStringView &path, QStringView (&fields)[6])
{
    // The last three fields are numbers, so they are cut from the end; the path and the keys are
    // then told apart by the shape of what follows the path.
    qsizetype cut = text.size();
    bool shaped = true;
    // For "C:/x=3;1;|x|;7;45000;0" this takes 0, 45000 and 7 from the end and leaves
    // "C:/x=3;1;|x|" for pathEndOf. A semicolon inside the path or the keys does no harm this way.
    for (int i = 5; i >= 3; --i) {
        const qsizetype at = text.lastIndexOf(u';', cut - 1);
        if (at < 0 || !isNumber(text.mid(at + 1, cut - at - 1))) {
            shaped = false;
            break;
        }
        fields[i] = text.mid(at + 1, cut - at - 1);
        cut = at;
    }
    const qsizetype eq = shaped ? pathEndOf(text.left(cut)) : -1;
    if (eq >= 0) {
        path = text.left(eq);
        const QStringView head = text.mid(eq + 1, cut - eq - 1);
        const qsizetype first = head.indexOf(u';');
        const qsizetype second = head.indexOf(u';', first + 1);
        fields[0] = head.left(first);
        fields[1] = head.mid(first + 1, second - first - 1);
        fields[2] = head.mid(second + 1);
        return true;
    }
    // A line of another shape: the path up to the first "=", the fields by position.
    const qsizetype at = text.indexOf(u'=');
    if (at < 0)
        return false;
    path = text.left(at);
    QStringView rest = text.mid(at + 1);
    for (int i = 0; i < 6; ++i) {
        const qsizetype end = rest.indexOf(u';');
        if (end < 0) {
            fields[i] = rest;
            // The caller reuses the array from line to line, and the loop above may have filled
            // some fields, so the missing ones are emptied: "C:/x=5;1" gives 5 stars, 1
            // re-recording and four empty fields.
            for (int j = i + 1; j < 6; ++j)
                fields[j] = QStringView();
            break;
        }
        fields[i] = rest.left(end);
        rest = rest.mid(end + 1);
    }
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TZelvoFavItem

TZelvoFavItem::TZelvoFavItem(TZelvoFavs *owner)
    : fOwner(owner)
{}

void TZelvoFavItem::SetStarred(int value)
{
    fStarred = std::clamp(value, 0, 5);
}

void TZelvoFavItem::setPath(const QString &zelvoPath)
{
    fZelvoPath = zelvoPath;
}

QString TZelvoFavItem::ItemName() const
{
    // A path that ends in "/" has an empty last component; its whole path then serves as the name.
    const QString name = TZelvoFavs::LastComponent(fZelvoPath);
    return name.isEmpty() ? fZelvoPath : name;
}

QString TZelvoFavItem::SearchRelevanceStr() const
{
    // The figures are those left by the last scoreItem for this entry, so they describe the latest
    // search that matched it.
    return QStringLiteral("~%1|#%2|\\%3|%4|*%5|+%6")
        .arg(fSearchDays)
        .arg(fUsed)
        .arg(fSearchDistance)
        .arg(fSearchKind)
        .arg(fSearchStars)
        .arg(fSearchTagMatch ? 1 : 0);
}

void TZelvoFavItem::keysChanged()
{
    // The temporary entries of the recent places are made without an owner.
    if (fOwner)
        fOwner->fIndexDirty = true;
}

void TZelvoFavItem::addKey(const QString &key, bool tag)
{
    // Tags keep the user's capitals for display; ordinary keys are lower case from the start.
    const QString text = tag ? key.trimmed() : key.trimmed().toLower();
    QStringList pieces;
    int from = 0;
    // Each search begins after the previous cut: "my_docs old" gives "my_docs" and "old", because
    // the space wins, while "my_docs" alone gives "my" and "docs".
    for (int at = splitPoint(text, from); at >= 0; at = splitPoint(text, from)) {
        pieces << text.mid(from, at - from);
        from = at + 1;
    }
    pieces << text.mid(from);
    for (QString piece : std::as_const(pieces)) {
        // The trailing "+" is what tells a tag from an ordinary key in the shared key string, so
        // "work" and "work+" can stand side by side.
        if (tag)
            piece += u'+';
        // Neighbouring keys share one "|": adding "old" to "|docs|" gives "|docs|old|". The
        // duplicate test includes both bars, so "doc" is not mistaken for "docs".
        if (fKeys.isEmpty())
            fKeys = u'|' + piece + u'|';
        else if (!fKeys.contains(u'|' + piece + u'|'))
            fKeys += piece + u'|';
    }
    keysChanged();
}

void TZelvoFavItem::removeKey(const QString &key, bool tag)
{
    const QString text = tag ? key + u'+' : key;
    // Matches a whole key only. Removing "docs" from "|docs|old|" cuts "|docs" and leaves "|old|";
    // removing the last key leaves a single "|".
    const int at = fKeys.indexOf(u'|' + text + u'|');
    if (at >= 0) {
        // The closing "|" stays as the next key's opening one.
        fKeys.remove(at, text.size() + 1);
        keysChanged();
    }
}

QStringList TZelvoFavItem::KeyList() const
{
    return fKeys.trimmed().split(u'|', Qt::SkipEmptyParts);
}

QString TZelvoFavItem::Tags() const
{
    QString result;
    for (const QString &key : KeyList())
        if (key.endsWith(u'+'))
            result += u' ' + key.chopped(1);
    return result.trimmed();
}

void TZelvoFavItem::SetTags(const QString &value)
{
    // KeyList returns a copy, so the keys can be removed during the loop. Ordinary keys stay; only
    // the tags are replaced, and an empty value just clears them.
    for (const QString &key : KeyList())
        if (key.endsWith(u'+'))
            removeKey(key.chopped(1), true);
    if (value.isEmpty())
        return;
    for (const QString &piece : value.split(u' '))
        addKey(piece, true);
}

void TZelvoFavItem::SetRemoved(bool value)
{
    // Removal goes one way: false does nothing. The entry is only marked here and leaves the path
    // table in purgeRemoved, so this can be called while the table is being walked.
    if (!value)
        return;
    fStatus |= 1;
    if (fOwner)
        fOwner->fRemovedPending = true;
}

void TZelvoFavItem::SetUsed()
{
    // Both values feed the ranking: a use adds 10 points and the new date ends the deduction for
    // age. The keys are unchanged, so the index stays valid.
    ++fUsed;
    fDate = TZelvoFavs::Today();
}

bool TZelvoFavItem::HasPartialKey(const QString &searchStr) const
{
    // The bar before the text ties the match to the start of a key: "do" finds "|docs|", "cs" does
    // not.
    return fKeys.contains(u'|' + searchStr.toLower());
}

QString TZelvoFavItem::AsString() const
{
    return QStringLiteral("%1=%2;%3;%4;%5;%6;%7")
        .arg(fZelvoPath)
        .arg(fStarred)
        .arg(fTagged)
        .arg(fKeys)
        .arg(fUsed)
        .arg(fDate)
        .arg(fStatus);
}

void TZelvoFavItem::SetAsString(QStringView line)
{
    QStringView path;
    QStringView fields[6];
    // A line without "=" or without a path leaves the entry as it was.
    if (!cutFavLine(line, path, fields) || path.isEmpty())
        return;
    setPath(path.toString());
    setFields(fields, TZelvoFavs::Today());
}

void TZelvoFavItem::setFields(const QStringView (&fields)[6], int today)
{
    fStarred = fieldNumber(fields[0]);
    fTagged = fieldNumber(fields[1]);
    fKeys = fields[2].toString();
    fUsed = fieldNumber(fields[3]);
    fDate = fieldNumber(fields[4]);
    fStatus = fieldNumber(fields[5]);
    // A missing or unreadable date counts as today; a 0 would make the entry look as old as the
    // ranking allows.
    if (fDate == 0)
        fDate = today;
    keysChanged();
}

// ---------------------------------------------------------------------------------------------
// Ranking

void SortFavItems(TZelvoFavItemList &items)
{
    // Each criterion decides only when those before it are equal: relevance, stars, uses, date,
    // then re-recordings. Full ties keep the order in which they came in.
    std::stable_sort(
        items.begin(), items.end(), [](const TZelvoFavItem *a, const TZelvoFavItem *b) {
            if (a->SearchRelevance() != b->SearchRelevance())
                return a->SearchRelevance() > b->SearchRelevance();
            if (a->Starred() != b->Starred())
                return a->Starred() > b->Starred();
            if (a->Used() != b->Used())
                return a->Used() > b->Used();
            if (a->Date() != b->Date())
                return a->Date() > b->Date();
            return a->Tagged() > b->Tagged();
        });
    // Drops removed entries and a repeat of the entry just kept; the result is built aside and
    // swapped in.
    TZelvoFavItemList kept;
    kept.reserve(items.size());
    for (TZelvoFavItem *item : items)
        if (!item->Removed() && (kept.empty() || kept.back() != item))
            kept.push_back(item);
    items.swap(kept);
}

// ---------------------------------------------------------------------------------------------
// TZelvoFavs

TZelvoFavs::TZelvoFavs(bool loadFile)
{
    if (loadFile)
        LoadFromFile(QStringLiteral("fav"));
    const QString name = QStringLiteral("QuickAccessDebug");
    if (Platform::RegistryValueExists(kRegistryKey, name))
        fUseRankingDebug = Platform::ReadRegistryValue(kRegistryKey, name).toBool();
}

TZelvoFavs::~TZelvoFavs()
{
    Platform::UnregisterGlobalHotKey(fFavsHotKeyHandle);
}

int TZelvoFavs::Today()
{
    // Day numbers count from 30 December 1899, so 1 January 1900 is 2. The saved file holds such
    // numbers, and another base would shift the age of every stored entry.
    return int(QDate(1899, 12, 30).daysTo(QDate::currentDate()));
}

QString TZelvoFavs::FolderPart(const QString &path)
{
    return TZelvoFile::FolderPartOf(path);
}

QString TZelvoFavs::LastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(u'/') + 1);
}

TZelvoFavItem *TZelvoFavs::newItem(const QString &zelvoPath)
{
    // The address is kept in the path table and in the key index, so fOwned has to be a container
    // that does not move its elements when it grows.
    TZelvoFavItem *item = &fOwned.emplace_back(this);
    item->setPath(zelvoPath);
    item->fDate = Today();
    fIndexDirty = true;
    return item;
}

TZelvoFavItem *TZelvoFavs::Append(const QString &zelvoPath)
{
    // Recording a known path again raises only the re-recording count, the last criterion of the
    // sort; its keys, date and uses stay. The lookup is by the exact path, capitals included.
    if (TZelvoFavItem *existing = fFavs.value(zelvoPath)) {
        ++existing->fTagged;
        return existing;
    }
    TZelvoFavItem *item = newItem(zelvoPath);
    // Keys come from the lower-case copy, while the entry and the table keep the path as it was
    // given.
    QString path = zelvoPath.toLower();
    item->addKey(LastComponent(path), false);
    // Ancestor names become keys too, so a folder can be found by the name of a folder above it.
    // Names already present are skipped by addKey.
    for (int i = 0; i < kRecordedAncestors; ++i) {
        path = FolderPart(path);
        if (path.size() > kShortAncestor)
            item->addKey(LastComponent(path), false);
    }
    fFavs.insert(zelvoPath, item);
    return item;
}

TZelvoFavItem *TZelvoFavs::Append(const QString &zelvoPath, const QStringList &keys)
{
    TZelvoFavItem *item = Append(zelvoPath);
    for (const QString &key : keys)
        item->addKey(key.toLower(), false);
    return item;
}

TZelvoFavItem *TZelvoFavs::Append(const TZelvoFile &file)
{
    const QString path = file.ZelvoPath();
    // A file is recorded as the folder that holds it, since the index contains only folders.
    return Append(file.IsFolder() ? path : FolderPart(path));
}

bool TZelvoFavs::IsFav(const QString &zelvoPath) const
{
    return fFavs.contains(zelvoPath);
}

int TZelvoFavs::Starred(const QString &zelvoPath) const
{
    const TZelvoFavItem *item = fFavs.value(zelvoPath);
    return item ? item->Starred() : 0;
}

TZelvoFavItem *TZelvoFavs::Item(const QString &zelvoPath) const
{
    return fFavs.value(zelvoPath);
}

void TZelvoFavs::purgeRemoved()
{
    if (!fRemovedPending)
        return;
    // Erases from the path table only. The entry itself stays in fOwned, so pointers from an
    // earlier result list remain valid.
    fRemovedPending = false;
    for (auto it = fFavs.begin(); it != fFavs.end();) {
        if (it.value()->Removed())
            it = fFavs.erase(it);
        else
            ++it;
    }
    // The key index may still point to the erased entries and would bring them back in a search.
    fIndexDirty = true;
}

void TZelvoFavs::buildIndex()
{
    if (!fIndexDirty)
        return;
    fIndexDirty = false;
    // The index holds views into the fLowerKeys strings, so it is emptied before those are
    // assigned anew. Nothing else may change fLowerKeys while the index is in use.
    fIndex.clear();
    // An estimate: the folder's name plus four ancestors. Names cut at separators and added tags
    // can give more keys.
    fIndex.reserve(fFavs.size() * 5);
    for (TZelvoFavItem *item : std::as_const(fFavs)) {
        item->fLowerKeys = item->fKeys.trimmed().toLower();
        item->fLowerPath = item->fZelvoPath.toLower();
        const QStringView keys(item->fLowerKeys);
        for (qsizetype start = 0; start < keys.size();) {
            qsizetype end = keys.indexOf(u'|', start);
            if (end < 0)
                end = keys.size();
            if (end > start)
                fIndex.emplace_back(keys.mid(start, end - start), item);
            start = end + 1;
        }
    }
    // Lower-case keys in ordinal order keep every key that begins with a text together.
    std::sort(fIndex.begin(), fIndex.end(), [](const auto &a, const auto &b) {
        return a.first < b.first;
    });
}

bool TZelvoFavs::shortTextResult(const QString &text, TZelvoFavItemList &items)
{
    // Drive letters have no meaning here; only a single space asks for the recent places.
    if (text != QLatin1String(" "))
        return false;
    // This frees the entries handed out by the previous single-space search, so a caller must not
    // keep that list across another one.
    fTempItems.clear();
    for (int i = 0; i < fRecent.size(); ++i) {
        const QString &line = fRecent[i];
        // A recent line is a path, optionally followed by ";" and a description; without one the
        // whole line serves as both.
        const int semicolon = line.indexOf(u';');
        auto item = std::make_unique<TZelvoFavItem>();
        item->setPath(semicolon >= 0 ? line.left(semicolon) : line);
        item->fInfo = semicolon >= 0 ? line.mid(semicolon + 1) : line;
        // Falling values preserve the order of the recent list: 100 for the first, 99 for the
        // second.
        item->fSearchRelevance = 100 - i;
        items.push_back(item.get());
        fTempItems.push_back(std::move(item));
    }
    return false;
}

// Word "doc", key "docs", path "C:/Work/Docs" with keys "|docs|work|", 3 uses, dated today, 2
// stars: 1200 + 30 for the uses, + 3 for a segment equal to the key at the end of the path, + 300,
// + 100 for the one key beginning with the word, + 2000 for the stars, 3633 in all.
void TZelvoFavs::scoreItem(TZelvoFavItem &item, QStringView word, QStringView key, int today) const
{
    int score = 1200;
    // The age costs a point a day up to MaxAgeDays, so an entry untouched for years loses no more
    // than that.
    const int days = std::min(today - item.fDate, MaxAgeDays);
    score += item.fUsed * 10 - days;

    // The lower-cased path cut at every "/"; a trailing "/" gives an empty last segment.
    const QStringView path(item.fLowerPath);
    int segments = 0;
    int lastMatch = -1;
    int kind = 0;
    for (qsizetype start = 0;; ++segments) {
        qsizetype end = path.indexOf(u'/', start);
        const QStringView segment = path.mid(start, (end < 0 ? path.size() : end) - start);
        if (segment.contains(key)) {
            // The match nearest the end of the path wins, as later segments overwrite earlier
            // ones. The kind is 3 for an equal segment, 2 for one that begins with the key and 1
            // for one that merely contains it.
            lastMatch = segments;
            kind = segment == key ? 3 : segment.startsWith(key) ? 2 : 1;
        }
        if (end < 0)
            break;
        start = end + 1;
    }
    // The loop leaves before counting the last segment.
    ++segments;
    int distance = -1;
    if (lastMatch >= 0) {
        // Counts the levels below the match, 5 at most. In "c:/work/docs" the key "work" has
        // distance 1 and adds 3 - 5 = -2. A level costs more than the kinds differ, so depth
        // outweighs the quality of the match.
        distance = std::clamp(segments - 1 - lastMatch, 0, 5);
        score += kind - 5 * distance;
    }

    bool nameMatch = QStringView(item.fZelvoPath)
                         .mid(item.fZelvoPath.lastIndexOf(u'/') + 1)
                         .startsWith(word, Qt::CaseInsensitive);
    // With a trailing "/" the text after the last slash is empty and could not match, so ItemName,
    // here the whole path, is tested instead.
    if (item.fZelvoPath.endsWith(u'/'))
        nameMatch = item.ItemName().toLower().startsWith(word);
    bool tagMatch = false;
    score += 300;
    const QStringView keys(item.fLowerKeys);
    for (qsizetype start = 0; start < keys.size();) {
        qsizetype end = keys.indexOf(u'|', start);
        if (end < 0)
            end = keys.size();
        const QStringView k = keys.mid(start, end - start);
        start = end + 1;
        if (k.isEmpty() || !k.startsWith(word))
            continue;
        score += 100;
        if (k.endsWith(u'+')) {
            score += 1000;
            // A matching tag counts as a name match, so the stars apply even when the folder's own
            // name does not begin with the word.
            nameMatch = true;
            tagMatch = true;
        }
    }
    // Stars count only for a match on the folder's name or on a tag; typing an ancestor's name
    // does not lift every starred folder below it.
    const int stars = nameMatch ? item.fStarred : 0;
    score += stars * 1000;

    item.fSearchRelevance = score;
    item.fSearchDays = days;
    item.fSearchDistance = distance;
    item.fSearchKind = kind;
    item.fSearchStars = stars;
    item.fSearchTagMatch = tagMatch;
}

bool TZelvoFavs::Find(const QString &searchStr, TZelvoFavItemList &items)
{
    // A new number for each search: an entry carrying it is already in the result, which avoids
    // resetting a mark on all entries beforehand.
    ++fInterLock;
    // Comes before buildIndex, because purging makes the index stale.
    purgeRemoved();
    const QString text = searchStr.toLower();
    items.clear();
    if (text.size() < 3)
        return shortTextResult(text, items);
    // "x:\" named a drive root: nothing here.
    if (text.size() == 3 && text[1] == u':' && (text[2] == u'\\' || text[2] == u'/'))
        return false;

    const QStringList words = text.split(u' ');
    const QString &first = words.first();
    buildIndex();
    // Asked once: the date reads the time zone.
    const int today = Today();
    bool found = false;
    // A longer text that starts with a space has an empty first word; it looks up nothing and
    // leaves the list empty.
    if (!first.isEmpty()) {
        // Jumps to the first key not less than the word. Keys beginning with it follow in one run,
        // and the first key without that beginning ends the loop.
        auto row = std::lower_bound(
            fIndex.begin(), fIndex.end(), first, [](const auto &entry, const QString &word) {
                return entry.first < word;
            });
        for (; row != fIndex.end(); ++row) {
            TZelvoFavItem *item = row->second;
            if (item->Removed())
                continue;
            if (!row->first.startsWith(QStringView(first)))
                break;
            // An entry is indexed once per key, so "do" can meet it under both "docs" and
            // "download"; only the first is scored.
            if (item->fInterLock == fInterLock)
                continue;
            item->fSearchTag = row->first.toString();
            scoreItem(*item, first, row->first, today);
            item->fInterLock = fInterLock;
            items.push_back(item);
            found = true;
        }
    }
    // Each further word must begin some key of the entry: "doc old" keeps entries with a key
    // starting with "doc" and one starting with "old". A trailing space gives an empty word, which
    // matches any entry that has keys.
    for (int w = 1; w < words.size(); ++w) {
        const QString &word = words[w];
        items.erase(std::remove_if(
                        items.begin(),
                        items.end(),
                        [&word](const TZelvoFavItem *item) { return !item->HasPartialKey(word); }),
                    items.end());
    }
    SortFavItems(items);
    return found;
}

void TZelvoFavs::LoadFromBytes(const QByteArray &bytes)
{
    QString text;
    qsizetype start = 0;
    const std::optional<QStringConverter::Encoding> marked
        = QStringConverter::encodingForData(bytes);
    // Only a UTF-8 or UTF-16 byte order mark selects Unicode; text without one is read in the ANSI
    // code page. SaveToBytes writes the UTF-8 mark, so its own files come through here.
    if (marked && bytes.size() >= 2
        && (bytes.startsWith("\xEF\xBB\xBF") || bytes.startsWith("\xFF\xFE")
            || bytes.startsWith("\xFE\xFF"))) {
        QStringDecoder decoder(*marked, QStringDecoder::Flag::ConvertInitialBom);
        text = decoder(bytes);
        // Stepped over rather than removed, which would move the whole text.
        if (text.startsWith(QChar(0xFEFF)))
            start = 1;
    } else {
        text = Platform::fromAnsi(bytes);
    }
    fFavs.reserve(fFavs.size() + lineCount(bytes));
    const int today = Today();
    // Lines and fields are views into text, which must stay unchanged until the loop ends; only
    // paths and keys are copied out.
    const QStringView all(text);
    QStringView path;
    QStringView fields[6];
    while (start < all.size()) {
        qsizetype end = all.indexOf(u'\n', start);
        if (end < 0)
            end = all.size();
        QStringView line = all.mid(start, end - start);
        // Accepts lines ending in a line feed alone as well as in a carriage return and line feed.
        if (line.endsWith(u'\r'))
            line.chop(1);
        start = end + 1;
        if (line.isEmpty() || !cutFavLine(line, path, fields) || path.isEmpty())
            continue;
        // One lookup both tests and reserves the path, and the entry shares the hash's copy of
        // it; the first line of a path wins.
        const QString key = path.toString();
        TZelvoFavItem *&slot = fFavs[key];
        if (slot)
            continue;
        TZelvoFavItem *item = &fOwned.emplace_back(this);
        // The lookup has inserted a null pointer, and other methods use the table's values without
        // a test, so it is filled at once, before another insertion can invalidate the reference.
        slot = item;
        item->setPath(key);
        item->setFields(fields, today);
        // The status field can carry the removed mark; the next Find then purges the entry.
        if (item->Removed())
            fRemovedPending = true;
    }
    fIndexDirty = true;
}

QByteArray TZelvoFavs::SaveToBytes() const
{
    QString text;
    text.reserve(int(fFavs.size()) * 80);
    for (const TZelvoFavItem *item : std::as_const(fFavs)) {
        // Entries marked but not yet purged are left out, so a removal takes effect in the file
        // even without a Find in between.
        if (item->Removed())
            continue;
        text += item->AsString();
        text += QLatin1String("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

void TZelvoFavs::LoadFromFullPath(const QString &fullPath)
{
    QFile file(fullPath);
    // A file that cannot be opened, as when none has been saved yet, leaves the index as it is.
    if (!file.open(QIODevice::ReadOnly))
        return;
    LoadFromBytes(file.readAll());
}

bool TZelvoFavs::SaveToFullPath(const QString &fullPath) const
{
    QString error;
    if (SaveFileReplacing(fullPath, SaveToBytes(), &error))
        return true;
    ReportSettingsProblem(QStringLiteral("Cannot save %1: %2").arg(fullPath, error));
    return false;
}

namespace {

// The index file in the settings folder; empty when that folder cannot be used (the start has
// told the user: the index then lasts this run).
QString favsFile(const QString &fileName, const QString &extension = QStringLiteral(".dat"))
{
    try {
        return GetSettingsFile(fileName, extension);
    } catch (const std::exception &e) {
        qWarning("The quick-locate index will not be kept: %s", e.what());
        return QString();
    }
}

} // namespace

void TZelvoFavs::LoadFromFile(const QString &fileName)
{
    const QString fullPath = favsFile(fileName);
    if (!fullPath.isEmpty())
        LoadFromFullPath(fullPath);
}

bool TZelvoFavs::SaveToFile(const QString &fileName) const
{
    const QString fullPath = favsFile(fileName);
    return !fullPath.isEmpty() && SaveToFullPath(fullPath);
}

bool TZelvoFavs::RegHotKey(const QString &hotKey, std::function<void()> onHotKey)
{
    // The old key is released first, so the same combination can be registered again. A handle of
    // 0 means that the registration failed.
    Platform::UnregisterGlobalHotKey(fFavsHotKeyHandle);
    fFavsHotKeyHandle = Platform::RegisterGlobalHotKey(hotKey, std::move(onHotKey));
    return fFavsHotKeyHandle != 0;
}

void TZelvoFavs::SetExistsFunction(TFavsExistsFunction exists)
{
    fExists = std::move(exists);
}

void TZelvoFavs::SetFtpAvailableFunction(std::function<bool()> available)
{
    fFtpAvailable = std::move(available);
}

bool TZelvoFavs::keepOnCleanUp(const TZelvoFavItem &item, bool &quick) const
{
    const QString &path = item.fZelvoPath;
    if (path.startsWith(kFtpPrefix)) {
        // The injected function answers when there is one; otherwise FTP counts as available when
        // a storage class is found for the path.
        const bool ftp = fFtpAvailable ? fFtpAvailable() : [&path] {
            QString storagePath;
            return GlobalFolders().Storages().FindStorageClass(
                       path, storagePath, perPathNotExist, false)
                   != nullptr;
        }();
        if (!ftp)
            return true;
        const QString rest = path.mid(kFtpPrefix.size());
        // "FTP:/host/dir" gives the site "host", looked up as a settings file with the extension
        // ".ftp". The entry stays as long as that file exists; the server itself is not asked.
        const QString site = rest.left(rest.indexOf(u'/'));
        const QString siteFile = favsFile(site, QStringLiteral(".ftp"));
        // Without a settings folder nothing is known of the site: its entries stay.
        return siteFile.isEmpty() || QFileInfo::exists(siteFile);
    }
    const TPathExistsResult result
        = fExists ? fExists(path, quick) : PathExists(path, eftFolder, quick);
    if (result == perRootNotExists) {
        // A volume that does not answer says nothing of its folders; the rest is asked quickly
        // so that roots known to be silent answer at once.
        quick = true;
        return true;
    }
    // Any answer other than "exists" or "root does not exist" lets the entry be dropped.
    return result == perExists;
}

void TZelvoFavs::CleanUp()
{
    // The backup is written before anything is marked, so it still holds the entries this run
    // drops.
    SaveToFile(QStringLiteral("favbackup"));
    // Override cursors exist only in a GUI application; the same flag guards the restore, so the
    // two calls stay paired.
    const bool cursor = qobject_cast<QGuiApplication *>(QCoreApplication::instance()) != nullptr;
    if (cursor)
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
    bool marked = false;
    // Passed by reference through the whole loop: after the first silent root, all later checks
    // are quick ones.
    bool quick = false;
    for (TZelvoFavItem *item : std::as_const(fFavs)) {
        if (item->Removed() || keepOnCleanUp(*item, quick))
            continue;
        item->SetRemoved(true);
        marked = true;
    }
    if (cursor)
        QGuiApplication::restoreOverrideCursor();
    // The entries were only marked while the table was being walked; erasing them there would have
    // upset the loop.
    if (marked)
        purgeRemoved();
    SaveToFile(QStringLiteral("fav"));
}

// ---------------------------------------------------------------------------------------------
// The program's index

namespace {

std::unique_ptr<TZelvoFavs> &globalFavs()
{
    // The holder is made on first call and can be emptied again, which lets FinalizeGlobalFavs
    // release the index at a chosen moment rather than during static destruction.
    static std::unique_ptr<TZelvoFavs> instance;
    return instance;
}

} // namespace

TZelvoFavs &GlobalFavs()
{
    if (!globalFavs())
        globalFavs() = std::make_unique<TZelvoFavs>();
    return *globalFavs();
}

void FinalizeGlobalFavs()
{
    // An index that was never used is not created just to be saved, so its file stays untouched.
    if (!globalFavs())
        return;
    globalFavs()->SaveToFile(QStringLiteral("fav"));
    globalFavs().reset();
}

void RegisterQuickLocateIndex()
{
    // The recorder reaches the index through GlobalFavs at each call, so registering it does not
    // create the index; the first recorded folder does, unless something else used it earlier.
    SetQuickLocateRecorder([](const TZelvoFile &folderItem) { GlobalFavs().Append(folderItem); });
}
