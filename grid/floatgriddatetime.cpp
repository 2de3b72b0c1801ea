/*
 * Reads date and time texts in two ways: by a picture, or by the plain layout that the settings
 * describe. For a picture, dtExpand first replaces the letters that stand for whole formats;
 * TDtTokenizer then hands out one token at a time while TDtMatcher consumes the matching piece of
 * the text. The picture has to be in upper case before it is tokenized. The plain readers split
 * the text at the separators instead, and the date-time reader is built from the date and the time
 * reader. Both ways leave it to TryEncodeDate and TryEncodeTime to judge whether the fields form a
 * valid value.
 */
#include "grid/floatgriddatetime.h"

#include <QDate>
#include <QRegularExpression>

namespace {

enum class TDtToken {
    // Stands for the end of the picture and also for a letter or run length the tokenizer does not
    // know; in neither case is anything consumed.
    End,
    Separator,
    C,
    D,
    DD,
    DDD,
    DDDD,
    DDDDD,
    DDDDDD,
    M,
    MM,
    MMM,
    MMMM,
    Y,
    YY,
    YYYY,
    H,
    HH,
    N,
    NN,
    S,
    SS,
    T,
    TT,
    Z,
    ZZZ,
    AmPm,
    AP,
    AmPmLocale,
    Literal,
    DateSep,
    TimeSep,
};

// Slash, colon and the quotes must stay out: this set is tested before the switch in next() and
// would hide their own tokens.
const QString kDtSeparators = QStringLiteral("\t\n\r .,`~!@#$%^&*()_-=+\\|]}[{?;");

// Cuts a picture into tokens from left to right. Letters are compared in upper case only, so the
// caller has to raise the picture first.
struct TDtTokenizer
{
    explicit TDtTokenizer(const QString &text)
        : format(text)
    {}

    // Held by reference, so the string must outlive the tokenizer.
    const QString &format;
    qsizetype pos = 0;
    QString tokenText; // what the token consumed
    // Changed by a quoted token only and not cleared by later ones, so it is meaningful right
    // after Literal.
    QString literal;   // a quoted literal's text, without its quotes

    qsizetype run(QChar c) const
    {
        qsizetype n = 0;
        while (pos + n < format.size() && format.at(pos + n) == c)
            ++n;
        return n;
    }

    TDtToken next()
    {
        tokenText.clear();
        if (pos >= format.size())
            return TDtToken::End;
        const QChar c = format.at(pos);
        auto take = [&](qsizetype n, TDtToken token) {
            tokenText = format.mid(pos, n);
            pos += n;
            return token;
        };
        if (kDtSeparators.contains(c))
            return take(1, TDtToken::Separator);
        const qsizetype n = run(c);
        switch (c.unicode()) {
        case u'C':
            return take(1, TDtToken::C);
        case u'D': {
            static const TDtToken kinds[] = {TDtToken::D,
                                             TDtToken::DD,
                                             TDtToken::DDD,
                                             TDtToken::DDDD,
                                             TDtToken::DDDDD,
                                             TDtToken::DDDDDD};
            // Seven letters give DDDDDD now and a single D on the next call.
            const qsizetype k = std::min<qsizetype>(n, 6);
            return take(k, kinds[k - 1]);
        }
        case u'M': {
            static const TDtToken kinds[]
                = {TDtToken::M, TDtToken::MM, TDtToken::MMM, TDtToken::MMMM};
            // Longer runs are not split as they are for D: five letters yield End.
            if (n > 4)
                return TDtToken::End;
            return take(n, kinds[n - 1]);
        }
        case u'Y':
            if (n == 1)
                return take(1, TDtToken::Y);
            if (n == 2)
                return take(2, TDtToken::YY);
            // Three letters fit no year token and yield End, while five give YYYY and then Y.
            if (n >= 4)
                return take(4, TDtToken::YYYY);
            return TDtToken::End;
        case u'H':
            return n == 1 ? take(1, TDtToken::H) : take(2, TDtToken::HH);
        case u'N':
            return n == 1 ? take(1, TDtToken::N) : take(2, TDtToken::NN);
        case u'S':
            return n == 1 ? take(1, TDtToken::S) : take(2, TDtToken::SS);
        case u'T':
            return n == 1 ? take(1, TDtToken::T) : take(2, TDtToken::TT);
        case u'Z':
            if (n == 1)
                return take(1, TDtToken::Z);
            if (n >= 3)
                return take(3, TDtToken::ZZZ);
            return TDtToken::End;
        case u'A':
            if (format.mid(pos, 5) == QLatin1String("AM/PM"))
                return take(5, TDtToken::AmPm);
            if (format.mid(pos, 3) == QLatin1String("A/P"))
                return take(3, TDtToken::AP);
            if (format.mid(pos, 4) == QLatin1String("AMPM"))
                return take(4, TDtToken::AmPmLocale);
            return TDtToken::End;
        case u'"':
        case u'\'': {
            // An unclosed quote runs to the end of the picture. For 'AT' at position 0, end is 3:
            // the literal gets the two letters between the quotes and four characters are
            // consumed.
            const qsizetype end = format.indexOf(c, pos + 1);
            const qsizetype stop = end < 0 ? format.size() : end + 1;
            literal = format.mid(pos + 1, (end < 0 ? format.size() : end) - pos - 1);
            return take(stop - pos, TDtToken::Literal);
        }
        case u'/':
            return take(1, TDtToken::DateSep);
        case u':':
            return take(1, TDtToken::TimeSep);
        default:
            return TDtToken::End;
        }
    }
};

// Rewrites C, DDDDD, DDDDDD, T and TT into the formats they stand for, one level deep: such a
// letter inside a settings format is not expanded again. An unknown letter or run cuts the picture
// off there, and what came before it is returned.
QString dtExpand(const QString &format, const TFormatSettings &s)
{
    TDtTokenizer tokens(format);
    QString out;
    for (;;) {
        const TDtToken token = tokens.next();
        switch (token) {
        case TDtToken::End:
            return out;
        case TDtToken::C:
            out += s.ShortDateFormat + u' ' + s.LongTimeFormat;
            break;
        case TDtToken::DDDDD:
            out += s.ShortDateFormat;
            break;
        case TDtToken::DDDDDD:
            out += s.LongDateFormat;
            break;
        case TDtToken::T:
            out += s.ShortTimeFormat;
            break;
        case TDtToken::TT:
            out += s.LongTimeFormat;
            break;
        case TDtToken::Literal:
            // The tokenizer has taken the quotes off; without new ones the second pass would read
            // the literal's letters as tokens.
            out += u'"' + tokens.literal + u'"';
            break;
        default:
            out += tokens.tokenText;
            break;
        }
    }
}

// Walks along the text. A failed match leaves pos where it was, so another word can be tried at
// the same place.
struct TDtMatcher
{
    QString text; // upper-cased
    qsizetype pos = 0;

    // Takes the digits that are there, up to the limit: "5-" yields 5, and "1530" under HHNN
    // yields 15 and then 30. Without a digit it returns 0 and consumes nothing, which is no
    // failure here; the encoding at the end judges the field.
    int number(int maxDigits)
    {
        int value = 0;
        for (int k = 0; k < maxDigits && pos < text.size(); ++k) {
            const QChar c = text.at(pos);
            if (c < u'0' || c > u'9')
                break;
            value = value * 10 + (c.unicode() - u'0');
            ++pos;
        }
        return value;
    }

    bool match(const QString &word)
    {
        // Near the end of the text mid() returns fewer characters, so a word that is only partly
        // there does not match.
        if (text.mid(pos, word.size()).compare(word, Qt::CaseInsensitive) != 0)
            return false;
        pos += word.size();
        return true;
    }

    // The first name the text starts with; its position plus 1, or 0.
    int matchName(const QStringList &names)
    {
        for (int i = 0; i < names.size(); ++i) {
            if (match(names.at(i).toUpper()))
                return i + 1;
        }
        return 0;
    }
};

} // namespace

bool TryParseDateTimeByFormat(const QString &format,
                              const QString &text,
                              double &value,
                              const TFormatSettings &settings)
{
    // Raised twice: the tokenizer in dtExpand needs upper case, and the formats inserted from the
    // settings may bring in small letters.
    const QString expanded = dtExpand(format.toUpper(), settings).toUpper();
    TDtTokenizer tokens(expanded);
    TDtMatcher m{text.toUpper()};
    int year = 1899, month = 12, day = 30, hour = 0, minute = 0, second = 0, msec = 0;
    bool failed = false;
    // A 12-hour mark fixes the hour read before it: PM adds 12 to 1 to 11, AM makes 12 hour 0.
    auto meridiem = [&](const QString &pm, const QString &am) {
        if (m.match(pm.toUpper())) {
            if (hour >= 1 && hour <= 11)
                hour += 12;
        } else if (m.match(am.toUpper())) {
            if (hour == 12)
                hour = 0;
        } else {
            failed = true;
        }
    };
    // The first token is read before any test, so an empty picture meets End and fails. After that
    // the loop ends as soon as the picture or the text is used up.
    do {
        const TDtToken token = tokens.next();
        switch (token) {
        case TDtToken::End:
            failed = true;
            break;
        case TDtToken::D:
        case TDtToken::DD:
            day = m.number(2);
            break;
        case TDtToken::M:
        case TDtToken::MM:
            month = m.number(2);
            break;
        case TDtToken::H:
        case TDtToken::HH:
            hour = m.number(2);
            break;
        case TDtToken::N:
        case TDtToken::NN:
            minute = m.number(2);
            break;
        case TDtToken::S:
        case TDtToken::SS:
            second = m.number(2);
            break;
        case TDtToken::Z:
        case TDtToken::ZZZ:
            msec = m.number(3);
            break;
        case TDtToken::Y:
        case TDtToken::YY:
        case TDtToken::YYYY:
            // All three year tokens take up to four digits, whatever the length in the picture:
            // "24" becomes 2024 and "75" becomes 1975.
            year = m.number(4);
            if (year < 1000)
                year += year < 50 ? 2000 : 1900;
            break;
        case TDtToken::DDD:
        case TDtToken::DDDD:
            // A day name has to be present, but it is not compared with the date and does not
            // change the result.
            if (m.matchName(token == TDtToken::DDD ? settings.ShortDayNames : settings.LongDayNames)
                == 0)
                failed = true;
            break;
        case TDtToken::MMM:
        case TDtToken::MMMM: {
            const int found = m.matchName(token == TDtToken::MMM ? settings.ShortMonthNames
                                                                 : settings.LongMonthNames);
            if (found == 0)
                failed = true;
            else
                month = found;
            break;
        }
        case TDtToken::AmPm:
            meridiem(QStringLiteral("PM"), QStringLiteral("AM"));
            break;
        case TDtToken::AP:
            meridiem(QStringLiteral("P"), QStringLiteral("A"));
            break;
        case TDtToken::AmPmLocale:
            meridiem(settings.TimePMString, settings.TimeAMString);
            break;
        case TDtToken::DateSep:
            if (!m.match(QString(settings.DateSeparator)))
                failed = true;
            break;
        case TDtToken::TimeSep:
            if (!m.match(QString(settings.TimeSeparator)))
                failed = true;
            break;
        case TDtToken::Separator:
            if (!m.match(tokens.tokenText))
                failed = true;
            break;
        case TDtToken::Literal:
            if (!m.match(tokens.literal.toUpper()))
                failed = true;
            break;
        // dtExpand has already replaced these; one that came in with a settings format is passed
        // over without consuming text.
        case TDtToken::C:
        case TDtToken::DDDDD:
        case TDtToken::DDDDDD:
        case TDtToken::T:
        case TDtToken::TT:
            break;
        }
    } while (!failed && tokens.pos < expanded.size() && m.pos < m.text.size());
    if (failed) {
        value = 0;
        return false;
    }
    double date = 0, time = 0;
    const bool dateValid = TryEncodeDate(year, month, day, date);
    const bool timeValid = TryEncodeTime(hour, minute, second, msec, time);
    // Either half can stand alone: 31 February with 10:30 leaves just the time. With a negative
    // date the time of day counts away from zero, so day -2 at 06:00 is -2.25 and not -1.75.
    if (dateValid && timeValid)
        value = date >= 0 ? date + time : date - time;
    else if (dateValid)
        value = date;
    else if (timeValid)
        value = time;
    else
        return false;
    return true;
}

bool TryParseDateTimeByFormat(const QString &format, const QString &text, double &value)
{
    return TryParseDateTimeByFormat(format, text, value, LocaleFormatSettings());
}

namespace {

// Digits only, at least one and at most maxDigits.
bool dtDigitsOnly(const QString &text, int maxDigits, int &value)
{
    if (text.isEmpty() || text.size() > maxDigits)
        return false;
    int result = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return false;
        result = result * 10 + (c.unicode() - u'0');
    }
    value = result;
    return true;
}

// Where day, month and year stand in the short date format: the letters in their order.
QString dtDateOrder(const QString &format)
{
    QString order;
    QChar quote;
    for (const QChar raw : format) {
        if (!quote.isNull()) {
            if (raw == quote)
                quote = QChar();
            continue;
        }
        if (raw == u'"' || raw == u'\'') {
            quote = raw;
            continue;
        }
        const QChar c = raw.toLower();
        if ((c == u'd' || c == u'm' || c == u'y') && !order.contains(c))
            order.append(c);
    }
    for (const QChar c : {u'm', u'd', u'y'}) {
        if (!order.contains(c))
            order.append(c);
    }
    return order;
}

// Strips the word and the blanks before it, so "3:15 PM" leaves "3:15". An empty word must be
// refused: every text ends with it, and settings without a PM mark would turn each time into an
// afternoon one.
bool dtEndsWithWord(QString &text, const QString &word)
{
    if (word.isEmpty() || !text.endsWith(word, Qt::CaseInsensitive))
        return false;
    text.chop(word.size());
    text = text.trimmed();
    return true;
}

} // namespace

bool TryStrToDateFS(const QString &text, double &value, const TFormatSettings &settings)
{
    const QStringList parts = text.trimmed().split(settings.DateSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    QString order = dtDateOrder(settings.ShortDateFormat);
    // Without a year part the current year stays in place: "mdy" becomes "md", and "5/3" is read
    // as 3 May.
    if (parts.size() == 2)
        order.remove(u'y');
    int day = 0, month = 0, year = QDate::currentDate().year();
    for (int i = 0; i < parts.size(); ++i) {
        const QString part = parts.at(i).trimmed();
        const QChar which = order.at(i);
        if (which == u'y') {
            if (!dtDigitsOnly(part, 4, year))
                return false;
            // The number of digits written decides, not the value: "24" is 2024, while "0024"
            // stays year 24.
            if (part.size() <= 2)
                year += year < 50 ? 2000 : 1900;
        } else if (!dtDigitsOnly(part, 2, which == u'd' ? day : month)) {
            return false;
        }
    }
    double result = 0;
    if (!TryEncodeDate(year, month, day, result))
        return false;
    value = result;
    return true;
}

bool TryStrToTimeFS(const QString &text, double &value, const TFormatSettings &settings)
{
    QString rest = text.trimmed();
    int meridiem = 0; // 1 AM, 2 PM
    // The English marks are accepted beside those of the settings, and PM is tried before AM.
    if (dtEndsWithWord(rest, settings.TimePMString) || dtEndsWithWord(rest, QStringLiteral("PM")))
        meridiem = 2;
    else if (dtEndsWithWord(rest, settings.TimeAMString)
             || dtEndsWithWord(rest, QStringLiteral("AM")))
        meridiem = 1;
    const QStringList parts = rest.split(settings.TimeSeparator);
    if (parts.size() < 2 || parts.size() > 3)
        return false;
    int hour = 0, minute = 0, second = 0, msec = 0;
    if (!dtDigitsOnly(parts.at(0).trimmed(), 2, hour)
        || !dtDigitsOnly(parts.at(1).trimmed(), 2, minute))
        return false;
    if (parts.size() == 3) {
        QString seconds = parts.at(2).trimmed();
        const qsizetype point = seconds.indexOf(QRegularExpression(QStringLiteral("[.,]")));
        if (point >= 0) {
            // Digits after the third are cut off, not rounded.
            QString fraction = seconds.mid(point + 1).left(3);
            const int places = int(fraction.size());
            if (!dtDigitsOnly(fraction, 3, msec))
                return false;
            // Scales the fraction to thousandths by its length: "5" gives 500 and "05" gives 50.
            for (int k = places; k < 3; ++k)
                msec *= 10;
            seconds.truncate(point);
        }
        if (!dtDigitsOnly(seconds, 2, second))
            return false;
    }
    // With a mark the hour must be on a 12-hour clock, so 13:00 PM and 0:30 AM are refused. After
    // that 3 PM becomes 15, 12 PM stays 12 and 12 AM becomes 0.
    if (meridiem != 0 && (hour < 1 || hour > 12))
        return false;
    if (meridiem == 2 && hour < 12)
        hour += 12;
    else if (meridiem == 1 && hour == 12)
        hour = 0;
    double result = 0;
    if (!TryEncodeTime(hour, minute, second, msec, result))
        return false;
    value = result;
    return true;
}

bool TryStrToDateTimeFS(const QString &text, double &value, const TFormatSettings &settings)
{
    const QString trimmed = text.trimmed();
    // The whole text is tried before it is split, since a time such as "3:15 PM" holds a blank
    // itself. Both readers write value only on success, so a failed date attempt leaves no trace.
    if (TryStrToDateFS(trimmed, value, settings) || TryStrToTimeFS(trimmed, value, settings))
        return true;
    const qsizetype blank = trimmed.indexOf(QRegularExpression(QStringLiteral("\\s")));
    if (blank < 0)
        return false;
    double date = 0, time = 0;
    // The first blank is the right place to cut: the time reader trims further blanks and gets an
    // AM or PM mark along with its part.
    if (!TryStrToDateFS(trimmed.left(blank), date, settings)
        || !TryStrToTimeFS(trimmed.mid(blank + 1), time, settings))
        return false;
    // The same sign rule as in TryParseDateTimeByFormat.
    value = date >= 0 ? date + time : date - time;
    return true;
}
