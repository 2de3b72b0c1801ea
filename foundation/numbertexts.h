#pragma once

#include "foundation/formatsettings.h"

#include <QString>

// The general number text: the shortest text of at most precision significant digits, fixed
// while the decimal exponent lies from -5 to precision - 1, else d.dddE+x with at least
// exponentDigits exponent digits; NAN, INF and -INF for the values that have no digits.
QString
FloatToTextGeneral(double value, int precision, int exponentDigits, QChar decimalSeparator = u'.');
// The same with the separator of settings (the grid's "general float format").
inline QString FloatToTextGeneral(double value, int precision, const TFormatSettings &settings)
{
    return FloatToTextGeneral(value, precision, 0, settings.DecimalSeparator);
}

// Reads a whole number text under settings: blanks around it, a sign, digits with at most one
// decimal separator, an exponent (E, a sign, digits). No thousands separator: "1,234" is no
// number where "," does not separate decimals.
bool TryTextToFloat(const QString &text, double &value, const TFormatSettings &settings);

// Reads an integer the lenient way: leading blanks skipped, a sign, decimal digits or "$", "0x"
// and "x" hexadecimal ones, stopping at the first character that does not belong; a text read
// to its end keeps its sign, one cut short gives the digits read so far without it. "" is 0.
int TextToIntLenient(const QString &text);
// True only when the whole text is such an integer.
bool TryTextToInt(const QString &text, int &value);

// A value written by a mask: "0" a digit always written, "#" a digit written when it counts, "."
// the decimal separator, "," anywhere groups thousands, "E+", "E-", "e+", "e-" followed by "0"s
// an exponent, quoted text as written, ";" separating the sections for positive, negative and
// zero values; every other character (also "%") as written. Halves round away from zero. An
// empty mask gives the general text of 15 digits.
QString FormatFloat(const QString &mask, double value, const TFormatSettings &settings);
