/*
 * Turns the data grid's date, time and duration values, counted in days, into text and back. One
 * shared record of fixed-layout settings is derived from the locale, on first use if nobody asked
 * earlier; GridDateTimeToStr draws on it, while the cell readers and writers take the locale's
 * settings as they are. A cell text is tried against its picture first and given to the plain
 * locale reader second. Small values travel as spans, with a "(days)" prefix that both the writer
 * and the reader understand.
 */
#include "grid/floatgriddates.h"

#include "foundation/numbertexts.h"
#include "grid/floatgriddatetime.h"

#include <cmath>

// Index modulo 12 plus 1 is the month, so both halves must keep calendar order: "mei" at index 16
// gives 5.
const char *const kGridMonthAbbreviations[24]
    = {"jan", "feb", "mar", "apr", "may", "jun", "jul", "aug", "sep", "oct", "nov", "dec",
       "jan", "feb", "mrt", "apr", "mei", "jun", "jul", "aug", "sep", "okt", "nov", "dec"};

namespace {

struct TGdGridDateFormats
{
    bool built = false;
    TFormatSettings shortSettings;
    TFormatSettings longSettings;
};

TGdGridDateFormats &gdFormats()
{
    static TGdGridDateFormats instance;
    return instance;
}

// InitDateFormats works on gdFormats() directly; going through the getters would lead back here
// while built is still false.
void gdEnsureBuilt()
{
    if (!gdFormats().built)
        InitDateFormats();
}

// Fails on empty text, stray letters and overflow; a leading sign is accepted, as toLongLong takes
// one.
bool gdWholeNumber(const QString &text, qint64 &value)
{
    if (text.isEmpty())
        return false;
    bool ok = false;
    value = text.toLongLong(&ok, 10);
    return ok;
}

} // namespace

void InitDateFormats(const TFormatSettings &locale)
{
    TGdGridDateFormats &f = gdFormats();
    f.shortSettings = locale;
    QString date = locale.ShortDateFormat;
    // The letters are first shrunk and then widened, so one or two day letters both end as two:
    // "d/M/yy" becomes "d/M/y" and then "dd/MM/yyyy". The longer year runs must come before "yy",
    // which would turn "yyyy" into "yy" and leave eight letters at the end.
    const std::pair<const char *, const char *> steps[] = {{"dd", "d"},
                                                           {"MM", "M"},
                                                           {"yyyy", "y"},
                                                           {"yyy", "y"},
                                                           {"yy", "y"},
                                                           {"d", "dd"},
                                                           {"M", "MM"},
                                                           {"y", "yyyy"}};
    for (const auto &[from, to] : steps)
        date.replace(QLatin1String(from), QLatin1String(to), Qt::CaseInsensitive);
    f.shortSettings.ShortDateFormat = date;
    f.shortSettings.LongDateFormat = date;
    f.shortSettings.ShortTimeFormat = QStringLiteral("hh:mm");
    f.shortSettings.LongTimeFormat = QStringLiteral("hh:mm");
    if (!date.contains(f.shortSettings.DateSeparator)) {
        const QString today
            = FormatDateTimeFS(locale.ShortDateFormat,
                               DateTimeFromQDateTime(QDateTime(QDate::currentDate(), QTime())),
                               locale);
        // The order of this list decides, not the position in today's text; with none found,
        // separator and picture stay as they are.
        for (const QChar c : {u'.', u'/', u'-'}) {
            if (today.contains(c)) {
                f.shortSettings.DateSeparator = c;
                for (QChar &ch : date) {
                    if (ch == u'.' || ch == u'/' || ch == u'-')
                        ch = c;
                }
                // The picture was changed after its first copy into the settings, so both fields
                // need it again.
                f.shortSettings.ShortDateFormat = date;
                f.shortSettings.LongDateFormat = date;
                break;
            }
        }
    }
    // Copied only now, so that the long settings inherit the final picture and separator.
    f.longSettings = f.shortSettings;
    f.longSettings.ShortTimeFormat = QStringLiteral("hh:mm:ss");
    f.longSettings.LongTimeFormat = QStringLiteral("hh:mm:ss");
    f.built = true;
}

const TFormatSettings &GridShortDateSettings()
{
    gdEnsureBuilt();
    return gdFormats().shortSettings;
}

const TFormatSettings &GridLongDateSettings()
{
    gdEnsureBuilt();
    return gdFormats().longSettings;
}

QString GridDateTimeToStr(const QString &format, double value, bool longFormat)
{
    // Within either record the short and long time formats are equal, so longFormat alone decides
    // whether seconds appear.
    const TFormatSettings &x = longFormat ? GridLongDateSettings() : GridShortDateSettings();
    const QString word = format.toLower();
    const bool hasDate = word.contains(QLatin1String("date"));
    const bool hasTime = word.contains(QLatin1String("time"));
    // The combined case must come first, since "datetime" would also satisfy each single test
    // below.
    if (hasDate && hasTime)
        return FormatDateTimeFS(x.ShortDateFormat, value, x) + u' '
               + FormatDateTimeFS(x.LongTimeFormat, value, x);
    if (hasTime)
        return FormatDateTimeFS(x.LongTimeFormat, value, x);
    if (hasDate)
        return FormatDateTimeFS(x.ShortDateFormat, value, x);
    if (word.contains(QLatin1String("duration")))
        return DurationToStr(value, longFormat);
    return {};
}

QString DurationToStr(double value, bool withSeconds)
{
    // Beyond some 10^13 hours the text would no longer be a duration anyone reads.
    if (!std::isfinite(value) || std::fabs(value) > 1e12)
        return {};
    // Whole days and the time of day are split from the magnitude: below zero they would pull
    // apart (-1.5 days is -36:00, not -12:00).
    const double magnitude = std::fabs(value);
    qint64 days = qint64(std::trunc(magnitude));
    qint64 ms = std::llround((magnitude - std::trunc(magnitude)) * 86400000.0);
    // Rounding can reach a full day: 0.999999999999 gives 86400000 ms, which is carried over so
    // that ms stays below one day.
    if (ms >= 86400000) {
        ms -= 86400000;
        ++days;
    }
    // For 1.5 days this is 1 * 24 + 43200000 / 3600000 = 36.
    const qint64 hours = days * 24 + ms / 3600000;
    auto two = [](qint64 v) {
        return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0'));
    };
    QString text = two(hours) + u':' + two(ms / 60000 % 60);
    if (withSeconds)
        text += u':' + two(ms / 1000 % 60);
    // A magnitude that rounds to zero milliseconds gets no minus sign.
    if (value < 0 && (days > 0 || ms > 0))
        text.prepend(u'-');
    return text;
}

bool TryStrToDuration(const QString &text, double &value)
{
    // A colon wins over a dot as the mark after the hours, and "1.30" reads like "1:30": 1 / 24 +
    // 30 / 1440 = 0.0625 days. Only a text with neither mark reaches the unit letters and the
    // plain number of hours.
    qsizetype p = text.indexOf(u':');
    if (p < 0)
        p = text.indexOf(u'.');
    qint64 n = 0;
    if (p < 0) {
        // "90m" gives 90 / 1440 = 0.0625; a lone "m" has no digits and falls through to the number
        // reader.
        if (text.endsWith(u'm') && gdWholeNumber(text.chopped(1), n)) {
            value = n / 1440.0;
            return true;
        }
        if (text.endsWith(u'h') && gdWholeNumber(text.chopped(1), n)) {
            value = n / 24.0;
            return true;
        }
        double x = 0;
        if (TryTextToFloat(text, x, LocaleFormatSettings())) {
            value = x / 24.0;
            return true;
        }
        return false;
    }
    const qsizetype q = text.indexOf(u':', p + 1);
    qint64 h = 0, m = 0, s = 0;
    if (!gdWholeNumber(text.left(p), h))
        return false;
    if (q < 0) {
        if (!gdWholeNumber(text.mid(p + 1), m) || m > 60)
            return false;
        value = h / 24.0 + m / 1440.0;
        return true;
    }
    if (!gdWholeNumber(text.mid(p + 1, q - p - 1), m) || m > 60
        || !gdWholeNumber(text.mid(q + 1), s))
        return false;
    value = h / 24.0 + m / 1440.0 + s / 86400.0;
    return true;
}

bool TryParseCellDateTime(const QString &pattern, const QString &text, double &value)
{
    QString t = text;
    for (int k = 0; k < 24; ++k) {
        // Names become two digits before any reading, so "05-mei-2024" turns into "05-05-2024".
        const QLatin1String abbreviation(kGridMonthAbbreviations[k]);
        if (t.contains(abbreviation, Qt::CaseSensitive))
            t.replace(abbreviation,
                      QStringLiteral("%1").arg(k % 12 + 1, 2, 10, QLatin1Char('0')),
                      Qt::CaseInsensitive);
    }
    qint64 days = 0;
    // "(3) 12:00" leaves 3 in days and "12:00" to be read, 3.5 in the end; a missing bracket or a
    // non-number inside fails the whole text.
    if (t.startsWith(u'(')) {
        const qsizetype close = t.indexOf(u')');
        if (close < 0 || !gdWholeNumber(t.mid(1, close - 1).trimmed(), days))
            return false;
        t = t.mid(close + 1).trimmed();
    }
    // The picture reader zeroes its output on a mismatch, so it gets a copy and the caller's value
    // changes only on success.
    double result = value;
    if (!TryParseDateTimeByFormat(pattern, t, result)
        && !TryStrToDateTimeFS(t, result, LocaleFormatSettings()))
        return false;
    value = result + double(days);
    return true;
}

bool TryFormatCellDateTime(const QString &pattern, double value, QString &text)
{
    const TFormatSettings locale = LocaleFormatSettings();
    // Negative values take this branch too, without the prefix. With "dd-mm-yyyy hh:nn" the part
    // from the first h is used, so 2.5 is written as "(2) 12:00".
    if (value < 1000) {
        QString timePattern;
        const qsizetype h = pattern.indexOf(u'h', 0, Qt::CaseInsensitive);
        const qsizetype blank = pattern.indexOf(u' ');
        if (h >= 0)
            timePattern = pattern.mid(h);
        else if (blank >= 0)
            timePattern = pattern.mid(blank + 1);
        else
            timePattern = QStringLiteral("hh:nn:ss");
        if (!TryFormatDateTimeFS(timePattern, value, locale, text))
            return false;
        if (value >= 1)
            text = QStringLiteral("(%1) %2").arg(qint64(std::trunc(value))).arg(text);
        return true;
    }
    return TryFormatDateTimeFS(pattern, value, locale, text);
}

QString FormatCellDateTime(const QString &pattern, double value)
{
    QString text;
    TryFormatCellDateTime(pattern, value, text);
    return text;
}
