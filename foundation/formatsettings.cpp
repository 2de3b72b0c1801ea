/*
 * Turns a QLocale into number, date and time conventions and writes day-number values by patterns
 * of format letters. LocaleFormatSettings passes Qt's own patterns through QtFormatToFormatLetters
 * and caches the result behind a mutex; DotFormatSettings alters a copy of it. Formatting first
 * splits a value with DecodeDateTime, which refuses what is out of range, then hands date and time
 * to one recursive writer that takes names, separators and nested formats from the settings passed
 * in. The encoders count from the same day zero, so values can go both ways.
 */
#include "foundation/formatsettings.h"

#include <QLocale>
#include <QMutex>

#include <cmath>

namespace {

// Day 0 of the values: 31 December 1899 is 1 and 1 January 1900 is 2.
const QDate kFsDayZero(1899, 12, 30);
// 1 January 1 and 31 December 9999 as day numbers.
constexpr double kFsFirstDay = -693593.0;
constexpr double kFsLastDay = 2958465.0;

// Finds the first character outside quotes that is neither letter nor blank: "dd.mm.yyyy" gives
// ".". Quoted words are skipped, since punctuation inside them separates no fields; a quote left
// open hides the rest of the format, and fallback is returned.
QChar fsFirstSeparator(const QString &format, QChar fallback)
{
    QChar quote;
    for (const QChar c : format) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
            continue;
        }
        if (!c.isLetter() && !c.isSpace())
            return c;
    }
    return fallback;
}

TFormatSettings fsBuildLocaleSettings(const QLocale &locale)
{
    TFormatSettings s;
    s.DecimalSeparator = locale.decimalPoint().at(0);
    const QString group = locale.groupSeparator();
    s.ThousandSeparator = group.isEmpty() ? QChar(u',') : group.at(0);
    s.ListSeparator = s.DecimalSeparator == u',' ? QChar(u';') : QChar(u',');
    s.ShortDateFormat = QtFormatToFormatLetters(locale.dateFormat(QLocale::ShortFormat));
    s.LongDateFormat = QtFormatToFormatLetters(locale.dateFormat(QLocale::LongFormat));
    s.ShortTimeFormat = QtFormatToFormatLetters(locale.timeFormat(QLocale::ShortFormat));
    s.LongTimeFormat = QtFormatToFormatLetters(locale.timeFormat(QLocale::LongFormat));
    // The separators are read from the converted formats, so those must be filled first. The
    // writer puts them wherever a pattern has "/" or ":".
    s.DateSeparator = fsFirstSeparator(s.ShortDateFormat, u'/');
    s.TimeSeparator = fsFirstSeparator(s.ShortTimeFormat, u':');
    s.TimeAMString = locale.amText();
    s.TimePMString = locale.pmText();
    for (int m = 1; m <= 12; ++m) {
        s.ShortMonthNames.append(locale.monthName(m, QLocale::ShortFormat));
        s.LongMonthNames.append(locale.monthName(m, QLocale::LongFormat));
    }
    // Qt counts Monday as 1; the names run from Sunday.
    for (int d = 0; d < 7; ++d) {
        const int qtDay = d == 0 ? 7 : d;
        s.ShortDayNames.append(locale.dayName(qtDay, QLocale::ShortFormat));
        s.LongDayNames.append(locale.dayName(qtDay, QLocale::LongFormat));
    }
    return s;
}

QString fsTwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

// Counts without regard to case, so "Dd" is a run of 2; a capital passed as lower would match
// nothing.
qsizetype fsRunLength(const QString &format, qsizetype at, QChar lower)
{
    qsizetype n = 0;
    while (at + n < format.size() && format.at(at + n).toLower() == lower)
        ++n;
    return n;
}

// Near the end of format, mid() returns fewer characters, which then compare unequal, so no bounds
// check is needed.
bool fsStartsWithCI(const QString &format, qsizetype at, QLatin1String word)
{
    return format.mid(at, word.size()).compare(word, Qt::CaseInsensitive) == 0;
}

// The writer of the format letters; depth stops c, t, ddddd inside the locale's own formats from
// expanding without end.
void fsAppendFormatted(QString &out,
                       const QString &format,
                       const QDate &date,
                       const QTime &time,
                       const TFormatSettings &s,
                       int depth)
{
    // The 12-hour clock is settled for the whole pattern before writing, because the marker may
    // stand after the hour it changes. A nested format is scanned on its own when it is expanded.
    const bool twelveHours = format.contains(QLatin1String("am/pm"), Qt::CaseInsensitive)
                             || format.contains(QLatin1String("a/p"), Qt::CaseInsensitive)
                             || format.contains(QLatin1String("ampm"), Qt::CaseInsensitive);
    // Tells m as minutes from m as month. Separators and literals leave it set, so "h:mm" writes
    // minutes; d, m, y, n and s clear it, so in "h:nn mm" the mm is the month.
    bool afterHour = false;
    qsizetype i = 0;
    while (i < format.size()) {
        const QChar raw = format.at(i);
        const QChar c = raw.toLower();
        if (raw == u'"' || raw == u'\'') {
            const qsizetype end = format.indexOf(raw, i + 1);
            // Without a closing quote the rest of the pattern is written as it stands.
            const qsizetype stop = end < 0 ? format.size() : end;
            out += format.mid(i + 1, stop - i - 1);
            i = end < 0 ? format.size() : end + 1;
            continue;
        }
        if (c == u'a') {
            if (fsStartsWithCI(format, i, QLatin1String("am/pm"))) {
                // The marker is cut from the pattern itself and keeps its case: "am/pm" at 15:00
                // writes "pm". Only "ampm" takes the strings of the settings.
                out += time.hour() < 12 ? format.mid(i, 2) : format.mid(i + 3, 2);
                i += 5;
                continue;
            }
            if (fsStartsWithCI(format, i, QLatin1String("a/p"))) {
                out += time.hour() < 12 ? format.mid(i, 1) : format.mid(i + 2, 1);
                i += 3;
                continue;
            }
            if (fsStartsWithCI(format, i, QLatin1String("ampm"))) {
                out += time.hour() < 12 ? s.TimeAMString : s.TimePMString;
                i += 4;
                continue;
            }
        }
        if (raw == u'/') {
            out += s.DateSeparator;
            ++i;
            continue;
        }
        if (raw == u':') {
            out += s.TimeSeparator;
            ++i;
            continue;
        }
        const qsizetype n = fsRunLength(format, i, c);
        // How much of the run this pass consumes. What exceeds a letter's longest form is read
        // again on the next pass: seven d's are a long date followed by a day number.
        qsizetype used = n;
        switch (c.unicode()) {
        case u'c':
            used = 1;
            if (depth < 2) {
                fsAppendFormatted(out, s.ShortDateFormat, date, time, s, depth + 1);
                // A value at exact midnight shows its date alone.
                if (time != QTime(0, 0)) {
                    out += u' ';
                    fsAppendFormatted(out, s.LongTimeFormat, date, time, s, depth + 1);
                }
            }
            break;
        case u'd':
            used = std::min<qsizetype>(n, 6);
            // Qt's Sunday is 7, and % 7 makes it 0, the first name in the lists; Monday stays 1.
            if (used == 1)
                out += QString::number(date.day());
            else if (used == 2)
                out += fsTwoDigits(date.day());
            else if (used == 3)
                out += s.ShortDayNames.value(date.dayOfWeek() % 7);
            else if (used == 4)
                out += s.LongDayNames.value(date.dayOfWeek() % 7);
            else if (depth < 2)
                fsAppendFormatted(out,
                                  used == 5 ? s.ShortDateFormat : s.LongDateFormat,
                                  date,
                                  time,
                                  s,
                                  depth + 1);
            afterHour = false;
            break;
        case u'm':
            used = std::min<qsizetype>(n, 4);
            // Three or more m's name the month even after an hour.
            if (afterHour && used <= 2) {
                out += used == 1 ? QString::number(time.minute()) : fsTwoDigits(time.minute());
            } else if (used == 1) {
                out += QString::number(date.month());
            } else if (used == 2) {
                out += fsTwoDigits(date.month());
            } else if (used == 3) {
                out += s.ShortMonthNames.value(date.month() - 1);
            } else {
                out += s.LongMonthNames.value(date.month() - 1);
            }
            afterHour = false;
            break;
        case u'y':
            // The whole run is taken: one or two y's write the last two digits (2005 as "05"),
            // three or more the year in four digits.
            out += n <= 2 ? fsTwoDigits(date.year() % 100)
                          : QStringLiteral("%1").arg(date.year(), 4, 10, QLatin1Char('0'));
            afterHour = false;
            break;
        case u'h': {
            used = std::min<qsizetype>(n, 2);
            int hour = time.hour();
            if (twelveHours) {
                // Hours 0 and 12 both leave 0 here and show as 12; 15 becomes 3.
                hour %= 12;
                if (hour == 0)
                    hour = 12;
            }
            out += used == 1 ? QString::number(hour) : fsTwoDigits(hour);
            afterHour = true;
            break;
        }
        case u'n':
            used = std::min<qsizetype>(n, 2);
            out += used == 1 ? QString::number(time.minute()) : fsTwoDigits(time.minute());
            afterHour = false;
            break;
        case u's':
            used = std::min<qsizetype>(n, 2);
            out += used == 1 ? QString::number(time.second()) : fsTwoDigits(time.second());
            afterHour = false;
            break;
        case u'z':
            used = n >= 3 ? 3 : 1;
            // 7 ms are "7" with z and "007" with zzz.
            out += used == 1 ? QString::number(time.msec())
                             : QStringLiteral("%1").arg(time.msec(), 3, 10, QLatin1Char('0'));
            break;
        case u't':
            used = std::min<qsizetype>(n, 2);
            // At depth 2 the letter is consumed but writes nothing, which ends a format that names
            // itself.
            if (depth < 2)
                fsAppendFormatted(out,
                                  used == 1 ? s.ShortTimeFormat : s.LongTimeFormat,
                                  date,
                                  time,
                                  s,
                                  depth + 1);
            break;
        default:
            used = 1;
            out += raw;
            break;
        }
        i += used;
    }
}

} // namespace

// Runs are matched by exact case, because Qt's M is the month and m the minutes. For example
// "h:mm:ss AP t" becomes "h:nn:ss AMPM", the last blank going with the zone.
QString QtFormatToFormatLetters(const QString &qtFormat)
{
    QString out;
    qsizetype i = 0;
    while (i < qtFormat.size()) {
        const QChar c = qtFormat.at(i);
        if (c == u'\'') {
            qsizetype end = qtFormat.indexOf(u'\'', i + 1);
            if (end < 0)
                end = qtFormat.size();
            // The text is quoted again, so that the writer does not take its letters for format
            // letters.
            out += u'"' + qtFormat.mid(i + 1, end - i - 1) + u'"';
            i = end + 1;
            continue;
        }
        qsizetype n = 1;
        while (i + n < qtFormat.size() && qtFormat.at(i + n) == c)
            ++n;
        switch (c.unicode()) {
        case u'M':
            out += QString(n, u'm');
            break;
        case u'm':
            out += QString(n, u'n');
            break;
        case u'H':
            out += QString(n, u'h');
            break;
        case u'A':
        case u'a':
            out += QStringLiteral("AMPM");
            // n counts only the a's; a following p belongs to the same marker and must be passed
            // over too, or it would end up in the pattern as a literal.
            if (i + 1 < qtFormat.size() && qtFormat.at(i + 1).toLower() == u'p')
                ++n;
            break;
        case u't':
            // A zone: drop it with the blank before it.
            if (out.endsWith(u' '))
                out.chop(1);
            break;
        default:
            out += qtFormat.mid(i, n);
            break;
        }
        i += n;
    }
    return out;
}

TFormatSettings LocaleFormatSettings()
{
    static QMutex mutex;
    static bool built = false;
    static QLocale cachedLocale;
    static TFormatSettings cached;
    const QLocale locale;
    QMutexLocker lock(&mutex);
    // built is needed beside the locale: cachedLocale starts out as the default locale, so on the
    // first call the comparison alone could find no change and return settings without month and
    // day names.
    if (!built || locale != cachedLocale) {
        cached = fsBuildLocaleSettings(locale);
        cachedLocale = locale;
        built = true;
    }
    return cached;
}

// Only the two number separators differ; dates, names and the list separator stay the locale's.
TFormatSettings DotFormatSettings()
{
    TFormatSettings s = LocaleFormatSettings();
    s.DecimalSeparator = u'.';
    s.ThousandSeparator = QChar();
    return s;
}

// value is written only on success. QDate refuses days the month lacks, such as 30 February.
bool TryEncodeDate(int year, int month, int day, double &value)
{
    if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1)
        return false;
    const QDate date(year, month, day);
    if (!date.isValid())
        return false;
    value = double(kFsDayZero.daysTo(date));
    return true;
}

// The result is a fraction of a day below 1: 18:00 is 64800000 / 86400000 = 0.75. 24:00 and second
// 60 are refused, and value then stays as it was.
bool TryEncodeTime(int hour, int minute, int second, int msec, double &value)
{
    if (hour < 0 || hour >= 24 || minute < 0 || minute >= 60 || second < 0 || second >= 60
        || msec < 0 || msec >= 1000)
        return false;
    value = (((hour * 60.0 + minute) * 60.0 + second) * 1000.0 + msec) / 86400000.0;
    return true;
}

bool DecodeDateTime(double value, QDate &date, QTime &time)
{
    // NaN would pass both range comparisons, so finiteness is tested too. The upper bound lies one
    // day past the last date to admit that day's times.
    if (!std::isfinite(value) || value < kFsFirstDay || value >= kFsLastDay + 1)
        return false;
    // trunc cuts towards zero and the fraction counts forward on either side of it: -1.25 is day
    // -1, 29 December 1899, at 06:00.
    const double whole = std::trunc(value);
    // Milliseconds of the day, rounded; a day's last half millisecond goes to the next day.
    qint64 ms = std::llround(std::fabs(value - whole) * 86400000.0);
    qint64 day = qint64(whole);
    if (ms >= 86400000) {
        ms -= 86400000;
        day += value < 0 ? -1 : 1;
    }
    date = kFsDayZero.addDays(day);
    time = QTime::fromMSecsSinceStartOfDay(int(ms));
    return date.isValid();
}

double DateTimeFromQDateTime(const QDateTime &value)
{
    const double day = double(kFsDayZero.daysTo(value.date()));
    const double fraction = value.time().msecsSinceStartOfDay() / 86400000.0;
    // Before day zero the time is subtracted, to match DecodeDateTime: day -2 at 06:00 is -2.25,
    // where adding would give -1.75, which reads as day -1 at 18:00.
    return day >= 0 ? day + fraction : day - fraction;
}

// A value that DecodeDateTime refuses becomes a null QDateTime, which callers can tell by
// isValid().
QDateTime QDateTimeFromDateTime(double value)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return {};
    return QDateTime(date, time);
}

bool TryFormatDateTimeFS(const QString &format,
                         double value,
                         const TFormatSettings &settings,
                         QString &text)
{
    QDate date;
    QTime time;
    if (!DecodeDateTime(value, date, time))
        return false;
    // The writer only appends, so old text must go first. After a refusal above, text keeps what
    // the caller had in it.
    text.clear();
    fsAppendFormatted(
        text, format.isEmpty() ? QStringLiteral("c") : format, date, time, settings, 0);
    return true;
}

QString FormatDateTimeFS(const QString &format, double value, const TFormatSettings &settings)
{
    QString text;
    // The result can be ignored: text starts empty and a refusal does not write to it.
    TryFormatDateTimeFS(format, value, settings, text);
    return text;
}
