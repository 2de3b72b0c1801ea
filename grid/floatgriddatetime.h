#pragma once

#include "foundation/formatsettings.h"

#include <QString>

// Reads a text by a date-time picture in the format letters (D, M, Y, H, N, S, Z, AM/PM, A/P,
// AMPM, C, T, DDDDD, DDDDDD, quoted literals, "/" and ":"), the inverse of writing a value with
// it. Letters in either case; "mm" is always the month here, minutes are "nn". Text left over
// after the picture is ignored and a text that ends early leaves the remaining fields at 30
// December 1899 00:00. False and value 0 on a mismatch; false with value untouched when neither
// the date nor the time read is valid.
bool TryParseDateTimeByFormat(const QString &format,
                              const QString &text,
                              double &value,
                              const TFormatSettings &settings);
bool TryParseDateTimeByFormat(const QString &format, const QString &text, double &value);

// The plain readers of date, time and date-time texts under settings: the date in the order of
// the short date format with its date separator, day and month of one or two digits, a year of
// two digits (below 50 in this century, else the last) or four, or no year for the current one;
// the time as h:n[:s[.z]] with the time separator and an optional AM or PM; a date-time as a
// date, a time, or a date, blanks and a time. The value changes only on success.
bool TryStrToDateFS(const QString &text, double &value, const TFormatSettings &settings);
bool TryStrToTimeFS(const QString &text, double &value, const TFormatSettings &settings);
bool TryStrToDateTimeFS(const QString &text, double &value, const TFormatSettings &settings);
