#include "foundation/datetimetexts.h"

#include <QLocale>

namespace {

const QDate kDayZero(1899, 12, 30);

// How many times c repeats from at (case ignored).
qsizetype runLength(const QString &format, qsizetype at, QChar c)
{
    qsizetype n = 0;
    while (at + n < format.size() && format.at(at + n).toLower() == c)
        ++n;
    return n;
}

QString twoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

} // namespace

QString FormatDateTimeText(const QString &format, const QDateTime &value)
{
    const QLocale locale;
    const QDate date = value.date();
    const QTime time = value.time();
    const bool twelveHours = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive);
    QString out;
    // An "m" right after an hour letter stands for minutes, also across separators ("hh:mm").
    bool afterHour = false;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar raw = format.at(i);
        const QChar c = raw.toLower();
        if (raw == u'"' || raw == u'\'') {
            const qsizetype end = format.indexOf(raw, i + 1);
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        if (c == u'a'
            && format.mid(i, 5).compare(QLatin1String("am/pm"), Qt::CaseInsensitive) == 0) {
            const QString word = time.hour() < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
            out += word;
            i += 5;
            afterHour = false;
            continue;
        }
        const qsizetype n = runLength(format, i, c);
        switch (c.unicode()) {
        case u'd':
            if (n == 1)
                out += QString::number(date.day());
            else if (n == 2)
                out += twoDigits(date.day());
            else if (n == 3)
                out += locale.dayName(date.dayOfWeek(), QLocale::ShortFormat);
            else
                out += locale.dayName(date.dayOfWeek(), QLocale::LongFormat);
            afterHour = false;
            break;
        case u'm':
            if (afterHour) {
                out += n == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            } else if (n == 1) {
                out += QString::number(date.month());
            } else if (n == 2) {
                out += twoDigits(date.month());
            } else if (n == 3) {
                out += locale.monthName(date.month(), QLocale::ShortFormat);
            } else {
                out += locale.monthName(date.month(), QLocale::LongFormat);
            }
            afterHour = false;
            break;
        case u'y':
            out += n <= 2 ? twoDigits(date.year() % 100)
                          : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        case u'h': {
            int hour = time.hour();
            if (twelveHours) {
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += n == 1 ? QString::number(hour) : twoDigits(hour);
            afterHour = true;
            break;
        }
        case u'n':
            out += n == 1 ? QString::number(time.minute()) : twoDigits(time.minute());
            afterHour = false;
            break;
        case u's':
            out += n == 1 ? QString::number(time.second()) : twoDigits(time.second());
            afterHour = false;
            break;
        default:
            out += format.mid(i, n);
            break;
        }
        i += n;
    }
    return out;
}

QString FormatShortDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

qint64 DayNumberOfDate(const QDate &date)
{
    return kDayZero.daysTo(date);
}

QDate DateOfDayNumber(qint64 dayNumber)
{
    return kDayZero.addDays(dayNumber);
}
