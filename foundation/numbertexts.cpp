/*
 * Turns doubles into text and text into doubles and integers, with the decimal and thousands
 * separators supplied by the caller. Both writers start from ntDecimalDigits, which reduces a
 * value to a digit string and an exponent, and do the rest on characters. FormatFloat splits its
 * mask into sections, picks one by the sign of the value, has ntAnalyse count the placeholders and
 * lets ntApplySection walk the same mask text to write the result. The two scans must therefore
 * agree on quotes, the point and the exponent mark. The readers scan by hand and keep no state
 * between calls.
 */
#include "foundation/numbertexts.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

// The decimal digits of |value| rounded to `digits` significant ones, trailing zeros kept, and
// the decimal exponent of the first one. to_chars ignores the C locale.
void ntDecimalDigits(double value, int digits, QByteArray &out, int &exponent)
{
    // Callers ask for at most 17 digits; with the point and an exponent such as "e-308" that is 23
    // characters.
    char buffer[64];
    const auto written = std::to_chars(buffer,
                                       buffer + sizeof buffer - 1,
                                       std::fabs(value),
                                       std::chars_format::scientific,
                                       std::max(0, digits - 1));
    *written.ptr = '\0';
    out.clear();
    const char *p = buffer;
    // For 1234.5 and 6 digits the buffer holds "1.23450e+03", which gives "123450" and exponent 3.
    for (; *p && *p != 'e'; ++p) {
        if (*p != '.')
            out.append(*p);
    }
    exponent = *p ? std::atoi(p + 1) : 0;
}

// Adds one to the last digit of a digit string, carrying; true when a new leading digit appears.
bool ntRoundUp(QByteArray &digits)
{
    // "299" becomes "300" and returns false; "99" becomes "100" and returns true. An empty string
    // becomes "1" and returns true, which ntApplySection relies on when 0.7 is rounded to a whole
    // number.
    for (qsizetype i = digits.size() - 1; i >= 0; --i) {
        if (digits[i] == '9') {
            digits[i] = '0';
            continue;
        }
        ++digits[i];
        return false;
    }
    digits.prepend('1');
    return true;
}

// The parts of one mask section.
struct TNtMaskSection
{
    QString text;
    // Set by a comma at any unquoted place before the exponent; its position does not matter.
    bool grouping = false;
    bool scientific = false;
    int intPlaceholders = 0;
    // Counted from the first "0" on, so "#,##0" gives 1 and "0##" gives 3.
    int minIntDigits = 0;
    // The place of the last "0" behind the point: "0.0##" gives 1, "0.#0" gives 2.
    int minFraction = 0;
    int maxFraction = 0;
    int exponentDigits = 0;
    bool exponentAlwaysSigned = false;
};

// Cuts the mask at semicolons outside quotes. The quotes stay in the sections because ntAnalyse
// and ntApplySection need them to tell literals from placeholders.
QStringList ntSplitSections(const QString &mask)
{
    QStringList sections;
    QString current;
    QChar quote;
    for (const QChar c : mask) {
        if (!quote.isNull()) {
            // Only the same kind of quote closes, so an apostrophe inside double quotes is plain
            // text.
            if (c == quote)
                quote = QChar();
        } else if (c == u'"' || c == u'\'') {
            quote = c;
        } else if (c == u';') {
            sections.append(current);
            current.clear();
            continue;
        }
        current.append(c);
    }
    // Added even when empty, so the list has at least one entry and FormatFloat may take the first
    // unchecked.
    sections.append(current);
    return sections;
}

// Counts what the section asks for before any digit is placed. "#,##0.00" gives grouping, four
// integer placeholders, one compulsory integer digit and two compulsory fraction digits.
TNtMaskSection ntAnalyse(const QString &text)
{
    TNtMaskSection s;
    s.text = text;
    bool inFraction = false;
    bool seenZero = false;
    int fractionPlaces = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = text.indexOf(c, i + 1);
            // An unclosed quote runs to the end of the section; ntApplySection reads it the same
            // way.
            i = end < 0 ? text.size() : end;
            continue;
        }
        // An "E" without a sign behind it is an ordinary character, so words in a mask do not
        // switch to scientific form.
        if ((c == u'E' || c == u'e') && i + 1 < text.size()
            && (text.at(i + 1) == u'+' || text.at(i + 1) == u'-')) {
            s.scientific = true;
            s.exponentAlwaysSigned = text.at(i + 1) == u'+';
            qsizetype k = i + 2;
            while (k < text.size() && text.at(k) == u'0') {
                ++s.exponentDigits;
                ++k;
            }
            // Placeholders behind the exponent are not counted.
            break;
        }
        if (c == u'.' && !inFraction) {
            inFraction = true;
        } else if (c == u',') {
            s.grouping = true;
        } else if (c == u'0' || c == u'#') {
            if (inFraction) {
                ++fractionPlaces;
                if (c == u'0')
                    s.minFraction = fractionPlaces;
            } else {
                ++s.intPlaceholders;
                if (c == u'0')
                    seenZero = true;
                if (seenZero)
                    ++s.minIntDigits;
            }
        }
    }
    s.maxFraction = fractionPlaces;
    s.exponentDigits = std::min(s.exponentDigits, 4);
    return s;
}

// Writes |value| by one section; the sign is the caller's.
QString ntApplySection(const TNtMaskSection &s, double value, const TFormatSettings &settings)
{
    QByteArray intDigits;
    QByteArray fraction;
    int exponentValue = 0;
    value = std::fabs(value);

    QByteArray digits;
    int exponent = 0;
    // All rounding below works on these 15 decimal digits, not on the binary value. 1.005 is
    // stored slightly too low, yet its digits read 1005 followed by zeros, so "0.00" gives 1.01.
    ntDecimalDigits(value, 15, digits, exponent);
    const bool zero = value == 0.0;
    if (s.scientific) {
        // The integer placeholders are filled completely and the exponent makes up for it: 12345
        // under "##0E+0" becomes "123E+2".
        const int intCount = std::max(1, s.intPlaceholders);
        const int wanted = intCount + s.maxFraction;
        if (zero) {
            digits = QByteArray(wanted, '0');
            exponent = intCount - 1;
        } else {
            QByteArray kept = digits.left(wanted);
            while (kept.size() < wanted)
                kept.append('0');
            if (wanted < digits.size() && digits[wanted] >= '5') {
                // A carry out of the front adds a digit: 9.996 under "0.00E+00" goes from "999" to
                // "1000". Dropping the last zero and raising the exponent keeps the width, giving
                // "1.00E+01".
                if (ntRoundUp(kept)) {
                    kept.chop(1);
                    ++exponent;
                }
            }
            digits = kept;
        }
        exponentValue = zero ? 0 : exponent - (intCount - 1);
        intDigits = digits.left(intCount);
        fraction = digits.mid(intCount);
    } else {
        // Place the digits around the decimal point, then round at the last fraction place.
        const int intLength = zero ? 0 : exponent + 1;
        QByteArray all; // the integer digits followed by the fraction digits
        int pointAt = 0;
        if (intLength > 0) {
            // pointAt is the number of integer digits in all. 1234.5 has exponent 3, so the point
            // stands behind the fourth digit.
            all = digits;
            while (all.size() < intLength)
                all.append('0');
            pointAt = intLength;
        } else if (!zero) {
            // For values below 1 the string starts right behind the point: 0.05 has exponent -2
            // and becomes "05" plus zeros, with pointAt 0.
            all = QByteArray(-intLength, '0') + digits;
        }
        // One digit more than is kept, so that the rounding digit at cut exists.
        while (all.size() < pointAt + s.maxFraction + 1)
            all.append('0');
        const qsizetype cut = pointAt + s.maxFraction;
        const bool up = all[cut] >= '5';
        all.truncate(cut);
        // The new leading digit belongs to the integer part: 9.99 under "0.0" goes from "99" to
        // "100", and with pointAt 2 reads "10.0".
        if (up && ntRoundUp(all))
            ++pointAt;
        intDigits = all.left(pointAt);
        fraction = all.mid(pointAt);
    }
    while (intDigits.size() > 1 && intDigits[0] == '0')
        intDigits.remove(0, 1);
    // A lone zero counts as no digit, so "#" writes nothing for 0; only the padding below brings
    // zeros back.
    if (intDigits == "0")
        intDigits.clear();
    while (intDigits.size() < s.minIntDigits)
        intDigits.prepend('0');
    // Drops zeros that fall on "#" places: 1.5 under "0.0##" has the fraction "500" and keeps "5".
    while (fraction.size() > s.minFraction && fraction.endsWith('0'))
        fraction.chop(1);

    QString out;
    const QString &text = s.text;
    int placeholder = 0;
    int fractionIndex = 0;
    bool inFraction = false;
    const int P = s.intPlaceholders;
    // Writes the integer digit that has fromRight digits behind it, then a separator when that
    // count is a multiple of three. Tying the separator to the digit means none appears in front
    // of a short number. fromRight must be below intDigits.size().
    auto emitDigit = [&](int fromRight) {
        out.append(QChar(intDigits.at(intDigits.size() - 1 - fromRight)));
        if (s.grouping && fromRight > 0 && fromRight % 3 == 0)
            out.append(settings.ThousandSeparator);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'"' || c == u'\'') {
            const qsizetype end = text.indexOf(c, i + 1);
            out += text.mid(i + 1, (end < 0 ? text.size() : end) - i - 1);
            i = end < 0 ? text.size() : end;
            continue;
        }
        if (s.scientific && (c == u'E' || c == u'e') && i + 1 < text.size()
            && (text.at(i + 1) == u'+' || text.at(i + 1) == u'-')) {
            if (!inFraction && fraction.size() > 0)
                out.append(settings.DecimalSeparator);
            out.append(c);
            if (exponentValue < 0)
                out.append(u'-');
            else if (s.exponentAlwaysSigned)
                out.append(u'+');
            out += QStringLiteral("%1").arg(
                std::abs(exponentValue), s.exponentDigits, 10, QLatin1Char('0'));
            // Steps over the sign and all the zeros of the mask's exponent, also those beyond the
            // four that count for padding.
            i += 1;
            while (i + 1 < text.size() && text.at(i + 1) == u'0')
                ++i;
            inFraction = true; // what follows is literal
            // Puts the index past the last fraction digit, so a "0" or "#" behind the exponent
            // writes nothing.
            fractionIndex = s.maxFraction;
            continue;
        }
        if (!inFraction && c == u'.') {
            inFraction = true;
            // No separator without digits behind it: 5 under "0.##" is "5", not "5.".
            if (fraction.size() > 0) {
                out.append(settings.DecimalSeparator);
            }
            continue;
        }
        if (c == u',')
            continue;
        if (c == u'0' || c == u'#') {
            if (inFraction) {
                if (fractionIndex < fraction.size())
                    out.append(QChar(fraction.at(fractionIndex)));
                ++fractionIndex;
            } else {
                const int fromRight = P - 1 - placeholder;
                // The first placeholder also takes the digits the mask has no room for, so none is
                // lost: 12345 under "00-00" gives "123-45".
                if (placeholder == 0) {
                    for (int k = int(intDigits.size()) - 1; k > fromRight; --k)
                        emitDigit(k);
                }
                // A placeholder to the left of the first digit writes nothing; compulsory zeros
                // are already in intDigits.
                if (fromRight < intDigits.size())
                    emitDigit(fromRight);
                ++placeholder;
            }
            continue;
        }
        out.append(c);
    }
    return out;
}

} // namespace

QString FloatToTextGeneral(double value, int precision, int exponentDigits, QChar decimalSeparator)
{
    // Handled before the digit step, since these values have no digits to extract.
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // Also true for negative zero, which therefore loses its sign.
    if (value == 0.0)
        return QStringLiteral("0");
    // 17 significant digits are enough to tell any two doubles apart.
    precision = std::clamp(precision, 1, 17);
    QByteArray digits;
    int exponent = 0;
    ntDecimalDigits(value, precision, digits, exponent);
    while (digits.size() > 1 && digits.endsWith('0'))
        digits.chop(1);

    QString out;
    if (value < 0)
        out.append(u'-');
    // With precision 15, 1e14 is still written out in full and 1e15 becomes "1E+15".
    if (exponent < -5 || exponent >= precision) {
        out.append(QLatin1Char(digits[0]));
        if (digits.size() > 1)
            out.append(decimalSeparator).append(QString::fromLatin1(digits.mid(1)));
        out.append(exponent < 0 ? QLatin1String("E-") : QLatin1String("E+"));
        out += QStringLiteral("%1").arg(std::abs(exponent), exponentDigits, 10, QLatin1Char('0'));
    } else if (exponent >= 0) {
        const QByteArray whole = digits.left(exponent + 1);
        out += QString::fromLatin1(whole);
        // Puts back the zeros trimmed above: 1200 has the digits "12" and exponent 3, so two zeros
        // follow.
        for (qsizetype k = whole.size(); k < exponent + 1; ++k)
            out.append(u'0');
        if (digits.size() > exponent + 1)
            out.append(decimalSeparator).append(QString::fromLatin1(digits.mid(exponent + 1)));
    } else {
        out.append(u'0').append(decimalSeparator);
        // Exponent -3 means two zeros behind the point: 0.0012 has the digits "12".
        for (int k = 0; k < -exponent - 1; ++k)
            out.append(u'0');
        out += QString::fromLatin1(digits);
    }
    return out;
}

// Checks the text by hand while copying it into an ASCII pattern with "." as the separator, which
// from_chars reads whatever the locale. value changes only on success.
bool TryTextToFloat(const QString &text, double &value, const TFormatSettings &settings)
{
    qsizetype i = 0;
    qsizetype n = text.size();
    while (i < n && text.at(i).isSpace())
        ++i;
    while (n > i && text.at(n - 1).isSpace())
        --n;
    // Only ASCII digits pass, so the narrowing to char below loses nothing.
    auto isDigit = [&](qsizetype k) {
        return k < n && text[k] >= u'0' && text[k] <= u'9';
    };
    QByteArray pattern;
    bool negative = false;
    // The sign is kept out of the pattern because from_chars rejects a leading "+".
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    bool anyDigit = false;
    while (isDigit(i)) {
        pattern.append(char(text[i++].unicode()));
        anyDigit = true;
    }
    if (i < n && text[i] == settings.DecimalSeparator) {
        pattern.append('.');
        ++i;
        while (isDigit(i)) {
            pattern.append(char(text[i++].unicode()));
            anyDigit = true;
        }
    }
    // ".5" and "5." are numbers; a separator alone is not.
    if (!anyDigit)
        return false;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ++i;
        pattern.append('e');
        if (i < n && (text[i] == u'+' || text[i] == u'-'))
            pattern.append(char(text[i++].unicode()));
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            pattern.append(char(text[i++].unicode()));
    }
    // Anything left over, such as the unit in "12 kg", makes the whole text invalid.
    if (i != n)
        return false;
    double result = 0.0;
    const auto parsed = std::from_chars(pattern.constData(),
                                        pattern.constData() + pattern.size(),
                                        result,
                                        std::chars_format::general);
    // A number beyond the range of double, such as "1e400", is refused rather than turned into
    // infinity.
    if (parsed.ec == std::errc::result_out_of_range)
        return false;
    if (parsed.ec != std::errc())
        return false;
    value = negative ? -result : result;
    return true;
}

namespace {

// The lenient integer reading; complete tells whether the whole text was read.
int ntReadInt(const QString &text, bool &complete)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && text.at(i) == u' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    int base = 10;
    if (i < n && text[i] == u'$') {
        base = 16;
        ++i;
    } else if (i + 1 < n && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
        base = 16;
        i += 2;
    } else if (i < n && (text[i] == u'x' || text[i] == u'X')) {
        base = 16;
        ++i;
    }
    // Unsigned, so that overflow wraps around instead of being undefined: "$FFFFFFFF" reads as -1.
    quint32 result = 0;
    bool any = false;
    complete = false;
    while (i < n) {
        const QChar c = text[i];
        const QChar lower = c.toLower();
        int digit = -1;
        if (c >= u'0' && c <= u'9')
            digit = c.unicode() - u'0';
        else if (base == 16 && lower >= u'a' && lower <= u'f')
            digit = lower.unicode() - u'a' + 10;
        // complete is still false here and the sign is dropped: "-12a" returns 12.
        if (digit < 0 || digit >= base)
            return int(result);
        result = result * quint32(base) + quint32(digit);
        any = true;
        ++i;
    }
    // A sign or a hexadecimal prefix with no digit behind it returns 0 but does not count as an
    // integer.
    complete = any;
    // Negating while unsigned lets "-2147483648" through without signed overflow.
    return negative ? int(0u - result) : int(result);
}

} // namespace

int TextToIntLenient(const QString &text)
{
    bool complete = false;
    return ntReadInt(text, complete);
}

// value keeps its old content when the text is refused, so a caller can preset a default.
bool TryTextToInt(const QString &text, int &value)
{
    bool complete = false;
    const int result = ntReadInt(text, complete);
    if (complete)
        value = result;
    return complete;
}

QString FormatFloat(const QString &mask, double value, const TFormatSettings &settings)
{
    // From 1e18 on the mask is ignored; the 15 digits would leave only filler zeros to place.
    if (mask.isEmpty() || !std::isfinite(value) || std::fabs(value) >= 1e18)
        return FloatToTextGeneral(value, 15, settings);
    const QStringList sections = ntSplitSections(mask);
    QString section = sections.at(0);
    bool addMinus = value < 0;
    // The section is chosen by the value before rounding, and an empty one falls back to the
    // first. Under "0.00;(0.00)" -5 gives "(5.00)": the negative section supplies its own sign, so
    // no minus is added.
    if (value == 0.0 && sections.size() >= 3 && !sections.at(2).isEmpty()) {
        section = sections.at(2);
    } else if (value < 0 && sections.size() >= 2 && !sections.at(1).isEmpty()) {
        section = sections.at(1);
        addMinus = false;
    }
    const TNtMaskSection s = ntAnalyse(section);
    // A section without placeholders is plain text. It is returned untouched unless quotes have to
    // be removed, because ntApplySection would swallow the points of a text like "n.a.".
    if (s.intPlaceholders == 0 && s.maxFraction == 0 && !s.scientific)
        return section.contains(u'"') || section.contains(u'\'') ? ntApplySection(s, 0, settings)
                                                                 : section;
    QString text = ntApplySection(s, value, settings);
    if (addMinus) {
        // A value that rounds to nothing but zeros carries no sign.
        bool anyDigit = false;
        for (const QChar c : text) {
            if (c >= u'1' && c <= u'9')
                anyDigit = true;
        }
        // The minus goes before the whole text, literals included: -5 under "$0" gives "-$5".
        if (anyDigit)
            text.prepend(u'-');
    }
    return text;
}
