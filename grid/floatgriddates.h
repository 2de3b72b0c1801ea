#pragma once

#include "foundation/formatsettings.h"

#include <QString>

// The data grid's date, time and duration texts. Main thread.

// Rebuilds the grid's two date settings from the locale's: the short date format with a
// two-digit day and month and a four-digit year in the locale's order, "hh:nn" (short) or
// "hh:nn:ss" (long) as the time; a short date format lacking the date separator takes the first
// of ".", "/" and "-" that today's date shows.
void InitDateFormats(const TFormatSettings &locale = LocaleFormatSettings());
// Built on first use when InitDateFormats never ran.
const TFormatSettings &GridShortDateSettings();
const TFormatSettings &GridLongDateSettings();

// The 24 month abbreviations a cell text may hold (English, then Dutch).
extern const char *const kGridMonthAbbreviations[24];

// A value for a word: "date" and "time", "time", "date" or "duration" in it (any case).
QString GridDateTimeToStr(const QString &format, double value, bool longFormat);
// Whole hours (beyond 24) and minutes, with seconds when asked: 1.5 days give "36:00".
QString DurationToStr(double value, bool withSeconds);
// "90m", "2h", "1.5" (hours, locale), "1:30", "1.30" or "1:30:15"; value in days.
bool TryStrToDuration(const QString &text, double &value);
// A cell text by a picture: month abbreviations and a leading "(days)" first, then the picture,
// then the locale's plain reading.
bool TryParseCellDateTime(const QString &pattern, const QString &text, double &value);
// A value below 1000 is a span: the picture's time part, with "(days) " in front from one day.
// False when the value cannot be written.
bool TryFormatCellDateTime(const QString &pattern, double value, QString &text);
QString FormatCellDateTime(const QString &pattern, double value);
