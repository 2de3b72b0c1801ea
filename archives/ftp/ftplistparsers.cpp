#include "archives/ftp/ftplistparsers.h"

#include <QHash>
#include <QTimeZone>
#include <QVarLengthArray>

namespace {

struct Token
{
    qsizetype start;
    qsizetype end;
};

// A listing line has about nine fields: kept off the heap, as a large listing has many lines.
using Tokens = QVarLengthArray<Token, 16>;

Tokens tokenize(const QByteArray &line)
{
    Tokens tokens;
    qsizetype i = 0;
    while (i < line.size()) {
        while (i < line.size() && line[i] == ' ')
            ++i;
        if (i >= line.size())
            break;
        const qsizetype start = i;
        while (i < line.size() && line[i] != ' ')
            ++i;
        tokens.append({start, i});
    }
    return tokens;
}

int monthOf(QByteArrayView word)
{
    static const char *const months[]
        = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec"};
    if (word.size() != 3)
        return 0;
    for (int m = 0; m < 12; ++m) {
        if (qstrnicmp(word.data(), months[m], 3) == 0)
            return m + 1;
    }
    return 0;
}

bool isNumber(QByteArrayView word)
{
    if (word.isEmpty())
        return false;
    for (const char c : word) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// "H:mm" or "HH:mm"; invalid otherwise.
QTime timeOf(QByteArrayView word)
{
    const qsizetype colon = word.indexOf(':');
    if ((colon != 1 && colon != 2) || word.size() != colon + 3 || !isNumber(word.first(colon))
        || !isNumber(word.sliced(colon + 1)))
        return QTime();
    return QTime(word.first(colon).toInt(), word.sliced(colon + 1).toInt());
}

// The number of the n digits at pos; -1 when they are not all digits.
int digitsAt(QByteArrayView text, qsizetype pos, qsizetype n)
{
    if (text.size() < pos + n || !isNumber(text.sliced(pos, n)))
        return -1;
    return text.sliced(pos, n).toInt();
}

bool isDot(const QByteArray &name)
{
    return name == "." || name == "..";
}

} // namespace

namespace FTPList {

bool ParseUnixLine(const QByteArray &line, const QDateTime &now, TFTPListItem &item)
{
    if (line.size() < 10 || QByteArrayView("-dlbcps").indexOf(line[0]) < 0)
        return false;
    const Tokens tokens = tokenize(line);
    auto word = [&](qsizetype i) {
        return QByteArrayView(line).sliced(tokens[i].start, tokens[i].end - tokens[i].start);
    };
    // Compared as wall-clock fields: a local QDateTime costs a mktime() (and glibc a stat of
    // /etc/localtime) each, which a listing of 10,000 lines feels.
    const QDate latestDate = now.date().addDays(1);
    const QTime latestTime = now.time();
    // The date is the first "month day year-or-time" after at least two fields; the field before
    // it is the size (or a device's minor number). The name is what follows the date.
    for (qsizetype i = 2; i + 3 < tokens.size(); ++i) {
        const int month = monthOf(word(i));
        if (month == 0 || !isNumber(word(i + 1)) || !isNumber(word(i - 1)))
            continue;
        const int day = word(i + 1).toInt();
        const QByteArrayView yearOrTime = word(i + 2);
        QDate date;
        QTime time(0, 0);
        if (isNumber(yearOrTime) && yearOrTime.size() == 4) {
            date = QDate(yearOrTime.toInt(), month, day);
        } else {
            time = timeOf(yearOrTime);
            if (!time.isValid())
                continue;
            date = QDate(now.date().year(), month, day);
            // Without a year the date lies within the last six months, the server's clock
            // possibly a little ahead.
            if (date.isValid() && (date > latestDate || (date == latestDate && time > latestTime)))
                date = date.addYears(-1);
        }
        if (!date.isValid())
            continue;
        QByteArray name = line.mid(tokens[i + 2].end + 1);
        const char type = line[0];
        item = TFTPListItem();
        item.PermissionDisplay = line.left(tokens[0].end);
        item.ModifiedDate = QDateTime(date, time);
        switch (type) {
        case 'd':
            item.ItemType = ditDirectory;
            break;
        case 'l': {
            item.ItemType = ditSymbolicLink;
            const qsizetype arrow = name.indexOf(" -> ");
            if (arrow >= 0) {
                item.LinkTarget = name.mid(arrow + 4);
                name.truncate(arrow);
            }
            break;
        }
        case 'b':
            item.ItemType = ditBlockDevice;
            break;
        case 'c':
            item.ItemType = ditCharDevice;
            break;
        default:
            item.ItemType = ditFile;
        }
        const bool device = type == 'b' || type == 'c';
        item.Size = device ? 0 : word(i - 1).toLongLong();
        item.RawName = name;
        return !name.isEmpty();
    }
    return false;
}

bool ParseDosLine(const QByteArray &line, TFTPListItem &item)
{
    const Tokens tokens = tokenize(line);
    if (tokens.size() < 4)
        return false;
    auto word = [&](qsizetype i) {
        return QString::fromLatin1(line.mid(tokens[i].start, tokens[i].end - tokens[i].start));
    };
    const QString dateText = word(0);
    QDate date = QDate::fromString(dateText, QStringLiteral("MM-dd-yyyy"));
    if (!date.isValid()) {
        date = QDate::fromString(dateText, QStringLiteral("MM-dd-yy"));
        // Two-digit years: 70 to 99 the last century, the rest this one.
        if (date.isValid() && date.year() < 1970)
            date = date.addYears(100);
        if (date.isValid() && date.year() >= 2070)
            date = date.addYears(-100);
    }
    if (!date.isValid())
        return false;
    const QString timeText = word(1).toUpper();
    QTime time = QTime::fromString(timeText, QStringLiteral("hh:mmAP"));
    if (!time.isValid())
        time = QTime::fromString(timeText, QStringLiteral("h:mmAP"));
    if (!time.isValid())
        time = QTime::fromString(timeText, QStringLiteral("H:mm"));
    if (!time.isValid())
        return false;
    const QString sizeText = word(2);
    item = TFTPListItem();
    if (sizeText.compare(QStringLiteral("<DIR>"), Qt::CaseInsensitive) == 0) {
        item.ItemType = ditDirectory;
    } else {
        bool ok = false;
        item.Size = QString(sizeText).remove(u',').toLongLong(&ok);
        if (!ok)
            return false;
    }
    item.ModifiedDate = QDateTime(date, time);
    // IIS pads the size column; the name is the rest of the line from its first character.
    item.RawName = line.mid(tokens[3].start);
    return !item.RawName.isEmpty();
}

bool ParseMlsdLine(const QByteArray &line, TFTPListItem &item)
{
    const qsizetype space = line.indexOf(' ');
    if (space <= 0 || !line.left(space).contains('='))
        return false;
    item = TFTPListItem();
    item.RawName = line.mid(space + 1);
    if (item.RawName.isEmpty())
        return false;
    for (const QByteArray &fact : line.left(space).split(';')) {
        const qsizetype eq = fact.indexOf('=');
        if (eq <= 0)
            continue;
        const QByteArray name = fact.left(eq).toLower();
        const QByteArray value = fact.mid(eq + 1);
        if (name == "type") {
            const QByteArray type = value.toLower();
            if (type == "cdir" || type == "pdir")
                return false;
            if (type == "dir")
                item.ItemType = ditDirectory;
            else if (type == "os.unix=symlink" || type.startsWith("os.unix=slink"))
                item.ItemType = ditSymbolicLink;
            else
                item.ItemType = ditFile;
        } else if (name == "size" || name == "sizd") {
            item.Size = value.toLongLong();
        } else if (name == "modify") {
            // YYYYMMDDHHMMSS[.sss], always UTC: built as UTC, never through local time.
            const QDate day(digitsAt(value, 0, 4), digitsAt(value, 4, 2), digitsAt(value, 6, 2));
            const QTime time(digitsAt(value, 8, 2), digitsAt(value, 10, 2), digitsAt(value, 12, 2));
            if (day.isValid() && time.isValid()) {
                QDateTime date(day, time, Qt::UTC);
                const qsizetype dot = value.indexOf('.');
                if (dot == 14)
                    date = date.addMSecs(value.mid(15, 3).leftJustified(3, '0').toInt());
                item.ModifiedDate = date;
            }
        } else if (name == "unix.mode" || name == "perm") {
            if (item.PermissionDisplay.isEmpty() || name == "unix.mode")
                item.PermissionDisplay = value;
        }
    }
    return true;
}

QList<TFTPListItem> ParseList(const QByteArray &reply, const QDateTime &now)
{
    QList<TFTPListItem> items;
    for (QByteArray line : reply.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        TFTPListItem item;
        if ((ParseUnixLine(line, now, item) || ParseDosLine(line, item)) && !isDot(item.RawName))
            items.append(item);
    }
    return items;
}

QList<TFTPListItem> ParseMlsd(const QByteArray &reply)
{
    QList<TFTPListItem> items;
    for (QByteArray line : reply.split('\n')) {
        if (line.endsWith('\r'))
            line.chop(1);
        TFTPListItem item;
        if (ParseMlsdLine(line, item) && !isDot(item.RawName))
            items.append(item);
    }
    return items;
}

void ResolveLinks(QList<TFTPListItem> &items, const QByteArray &folder)
{
    QByteArray prefix = folder;
    if (!prefix.endsWith('/'))
        prefix += '/';
    QHash<QByteArray, qsizetype> byName;
    for (qsizetype i = 0; i < items.size(); ++i)
        byName.insert(items.at(i).RawName, i);
    const auto entryNamed = [&](QByteArray target) -> qsizetype {
        if (target.startsWith('/')) {
            if (folder.isEmpty() || !target.startsWith(prefix))
                return -1;
            target.remove(0, prefix.size());
        }
        while (target.startsWith("./"))
            target.remove(0, 2);
        while (target.endsWith('/') && target.size() > 1)
            target.chop(1);
        if (target.isEmpty() || target.contains('/'))
            return -1;
        return byName.value(target, -1);
    };
    for (TFTPListItem &item : items) {
        if (item.ItemType != ditSymbolicLink)
            continue;
        // Each hop is one entry: more hops than entries is a loop.
        const TFTPListItem *at = &item;
        for (qsizetype hops = 0; hops <= items.size() && at->ItemType == ditSymbolicLink; ++hops) {
            const qsizetype next = entryNamed(at->LinkTarget);
            if (next < 0)
                break;
            at = &items.at(next);
        }
        if (at->ItemType == ditDirectory || at->ItemType == ditSymbolicLinkDir)
            item.ItemType = ditSymbolicLinkDir;
        else if (at->ItemType == ditFile || at->ItemType == ditSymbolicLinkFile)
            item.ItemType = ditSymbolicLinkFile;
    }
}

} // namespace FTPList
