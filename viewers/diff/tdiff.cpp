#include "viewers/diff/tdiff.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <climits>

TDiff::TDiff(QObject *owner)
    : QObject(owner)
{}

TDiff::~TDiff() = default;

bool TDiff::Execute(const qint32 *a, const qint32 *b, int n, int m)
{
    fChanges.clear();
    fAdd.reset();
    fDelete.reset();
    fModify.reset();
    // An empty sequence may come without storage; only a missing one with elements fails.
    if ((!a && n > 0) || (!b && m > 0) || n < 0 || m < 0)
        return false;
    static const qint32 none = 0;
    a = a ? a : &none;
    b = b ? b : &none;
    fA = a;
    fB = b;
    fLimit = int(std::min<qint64>(2 * qint64(std::max(n, m)), kMaxLimit));
    // The outer entries make a pass at the edge take its inner neighbour.
    fForward.assign(std::size_t(2 * fLimit + 3), 0);
    fBackward.assign(std::size_t(2 * fLimit + 3), INT_MAX);
    fChanges.reserve(std::size_t(std::max(fLimit, 1024) / 32 * 4));
    fCancelled.store(false, std::memory_order_relaxed);
    const bool done = DiffRange(0, 0, n, m);
    closeAdd();
    closeDelete();
    if (!done)
        fChanges.clear();
    fForward = {};
    fBackward = {};
    fA = fB = nullptr;
    return done;
}

bool TDiff::DiffRange(int s1, int s2, int e1, int e2)
{
    const qint32 *a = fA;
    const qint32 *b = fB;
    while (s1 < e1 && s2 < e2 && a[s1] == b[s2]) {
        ++s1;
        ++s2;
    }
    while (e1 > s1 && e2 > s2 && a[e1 - 1] == b[e2 - 1]) {
        --e1;
        --e2;
    }
    if (s1 == e1) {
        for (int y = s2; y < e2; ++y)
            noteAdd(s1, y);
        return true;
    }
    if (s2 == e2) {
        for (int x = s1; x < e1; ++x)
            noteDelete(x);
        return true;
    }

    const int delta = (e1 - s1) - (e2 - s2);
    // A difference in length the backward vector cannot hold ends the run like the limit does.
    if (delta > fLimit || delta < -fLimit)
        return false;
    const bool odd = (delta & 1) != 0;
    forward(0) = s1;
    backward(delta) = e1;
    for (int d = 1; d <= fLimit; ++d) {
        if (fCancelled.load(std::memory_order_relaxed))
            return false;
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k < d && forward(k - 1) < forward(k + 1))) ? forward(k + 1)
                                                                            : forward(k - 1) + 1;
            int y = s2 + (x - s1) - k;
            while (x < e1 && y < e2 && a[x] == b[y]) {
                ++x;
                ++y;
            }
            forward(k) = x;
            if (odd && k > delta - d && k < delta + d && forward(k) >= backward(k)) {
                const int xe = x;
                const int ye = y;
                while (x > s1 && y > s2 && a[x - 1] == b[y - 1]) {
                    --x;
                    --y;
                }
                return DiffRange(s1, s2, x, y) && DiffRange(xe, ye, e1, e2);
            }
        }
        for (int k = delta - d; k <= delta + d; k += 2) {
            if (k < -fLimit)
                continue;
            if (k > fLimit)
                break;
            int x = (k == delta + d || (k > delta - d && backward(k - 1) < backward(k + 1)))
                        ? backward(k - 1)
                        : backward(k + 1) - 1;
            int y = s2 + (x - s1) - k;
            while (x > s1 && y > s2 && a[x - 1] == b[y - 1]) {
                --x;
                --y;
            }
            backward(k) = x;
            if (!odd && k >= -d && k <= d && forward(k) >= backward(k)) {
                if (d == 1)
                    return shortCase(s1, s2, e1, e2, delta);
                if (!DiffRange(s1, s2, x, y))
                    return false;
                while (x < e1 && y < e2 && a[x] == b[y]) {
                    ++x;
                    ++y;
                }
                return DiffRange(x, y, e1, e2);
            }
        }
    }
    return false;
}

// An edit distance of two with the ends already trimmed.
bool TDiff::shortCase(int s1, int s2, int e1, int e2, int delta)
{
    if (delta == 2) {
        noteDelete(s1);
        noteDelete(e1 - 1);
    } else if (delta == -2) {
        noteAdd(s1, s2);
        noteAdd(e1, e2 - 1);
    } else if (e1 == s1 + 1) {
        noteAdd(s1, s2);
        noteDelete(e1 - 1);
    } else if (std::equal(fA + s1 + 1, fA + e1, fB + s2)) {
        // Dropping A's first element must leave B without its last; one element alike is not
        // enough to tell.
        noteDelete(s1);
        noteAdd(e1, e2 - 1);
    } else {
        noteAdd(s1, s2);
        noteDelete(e1 - 1);
    }
    return true;
}

void TDiff::closeModify()
{
    if (fModify) {
        fChanges.push_back(*fModify);
        fModify.reset();
    }
}

void TDiff::closeAdd()
{
    closeModify();
    if (fAdd) {
        fChanges.push_back(*fAdd);
        fAdd.reset();
    }
}

void TDiff::closeDelete()
{
    closeModify();
    if (fDelete) {
        fChanges.push_back(*fDelete);
        fDelete.reset();
    }
}

void TDiff::noteAdd(int x, int y)
{
    if (fAdd) {
        if (x == fAdd->x && y == fAdd->y + fAdd->Range) {
            ++fAdd->Range;
        } else {
            closeAdd();
            fAdd = TChangeRec{ckAdd, x, y, 1};
        }
    } else if (fDelete) {
        if (x == fDelete->x) {
            // The modify grows when this pair follows its last one directly.
            if (fModify && fModify->x + fModify->Range == x && fModify->y + fModify->Range == y) {
                ++fModify->Range;
            } else {
                closeModify();
                fModify = TChangeRec{ckModify, x, y, 1};
            }
            if (fDelete->Range == 1) {
                fDelete.reset();
            } else {
                --fDelete->Range;
                ++fDelete->x;
            }
        } else {
            closeDelete();
            fAdd = TChangeRec{ckAdd, x, y, 1};
        }
    } else {
        fAdd = TChangeRec{ckAdd, x, y, 1};
    }
}

void TDiff::noteDelete(int x)
{
    if (fDelete) {
        if (x == fDelete->x + fDelete->Range) {
            ++fDelete->Range;
        } else {
            closeDelete();
            fDelete = TChangeRec{ckDelete, x, 0, 1};
        }
    } else if (!fAdd) {
        fDelete = TChangeRec{ckDelete, x, 0, 1};
    } else if (x != fAdd->x) {
        closeAdd();
        fDelete = TChangeRec{ckDelete, x, 0, 1};
    } else {
        if (fModify && fModify->x + fModify->Range == x) {
            ++fModify->Range;
        } else {
            closeModify();
            fModify = TChangeRec{ckModify, x, fAdd->y, 1};
        }
        if (fAdd->Range == 1) {
            fAdd.reset();
        } else {
            --fAdd->Range;
            ++fAdd->x;
            ++fAdd->y;
        }
    }
}

namespace {

std::array<quint32, 256> makeCrcTable()
{
    std::array<quint32, 256> table{};
    for (quint32 i = 0; i < 256; ++i) {
        quint32 c = i;
        for (int bit = 0; bit < 8; ++bit)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

QString BlankFreeLine(QStringView line)
{
    QString result;
    result.reserve(line.size());
    for (QChar c : line) {
        if (!isBlank(c))
            result.append(c);
    }
    return result;
}

quint32 HashLine(const QString &line, bool ignoreCase, bool ignoreBlanks)
{
    static const std::array<quint32, 256> table = makeCrcTable();
    QString text = ignoreBlanks ? BlankFreeLine(line) : line;
    if (ignoreCase)
        text = QLocale::system().toLower(text);
    if (text.isEmpty())
        return 0;
    quint32 crc = 0xFFFFFFFFu;
    for (QChar c : std::as_const(text)) {
        const quint16 unit = c.unicode();
        crc = table[(crc ^ (unit & 0xFF)) & 0xFF] ^ (crc >> 8);
        crc = table[(crc ^ (unit >> 8)) & 0xFF] ^ (crc >> 8);
    }
    return ~crc;
}

qint32 TLineIds::Id(QStringView line)
{
    return idOf(line, nullptr);
}

qint32 TLineIds::idOf(QStringView line, const QString *whole)
{
    // Most lines hold no blank: a whole line goes in as it is, shared. Any other key is built in
    // a buffer kept from line to line, so that a line seen before costs no allocation.
    const bool hasBlank = std::any_of(line.begin(), line.end(), isBlank);
    if (!hasBlank && whole) {
        const auto it = fIds.constFind(*whole);
        if (it != fIds.constEnd())
            return it.value();
        const qint32 id = qint32(fIds.size());
        fIds.insert(*whole, id);
        return id;
    }
    fKey.resize(line.size());
    QChar *to = fKey.data();
    for (const QChar c : line) {
        if (!isBlank(c))
            *to++ = c;
    }
    fKey.truncate(to - fKey.constData());
    const auto it = fIds.constFind(fKey);
    if (it != fIds.constEnd())
        return it.value();
    const qint32 id = qint32(fIds.size());
    // A copy of its own: the buffer is written again for the next line.
    fIds.insert(QString(fKey.constData(), fKey.size()), id);
    return id;
}

std::vector<qint32> TLineIds::Ids(const QStringList &lines)
{
    std::vector<qint32> ids;
    ids.reserve(std::size_t(lines.size()));
    for (const QString &line : lines)
        ids.push_back(idOf(line, &line));
    return ids;
}
