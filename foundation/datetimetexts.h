#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Dates written with the format letters users type into tokens and options: d, dd (day), ddd,
// dddd (short and long day name), m, mm (month), mmm, mmmm (short and long month name), yy,
// yyyy (year), h, hh (hour), n, nn (minute), s, ss (second), am/pm (12-hour clock, "am" or
// "pm" in the letter case written), and "m" or "mm" after an hour letter (other characters may
// stand between) for minutes. Letters are read in any case; text in double or single quotes is
// copied without the quotes; every other character is copied as it stands. Names follow the
// default QLocale. Safe on any thread.
QString FormatDateTimeText(const QString &format, const QDateTime &value);

// The date in the user's short date format (the default QLocale's).
QString FormatShortDate(const QDate &date);

// The day number of a date as the settings and metadata store it: days since 30 December 1899
// (that day is 0), and back.
qint64 DayNumberOfDate(const QDate &date);
QDate DateOfDayNumber(qint64 dayNumber);
