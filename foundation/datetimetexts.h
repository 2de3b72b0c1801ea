#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

// Dates written with the format letters users type into tokens and options (the letters of
// foundation/formatsettings.h: d to dddd, m to mmmm, yy, yyyy, h, hh, n, nn, s, ss, z, zzz, c, t,
// tt, am/pm, a/p, ampm; "m" or "mm" after an hour letter are minutes, also across separators).
// Letters are read in any case; quoted text is copied without the quotes. Names and separators
// follow the default QLocale. Safe on any thread.
QString FormatDateTimeText(const QString &format, const QDateTime &value);

// The date in the user's short date format (the default QLocale's).
QString FormatShortDate(const QDate &date);

// The day number of a date as the settings and metadata store it: days since 30 December 1899
// (that day is 0), and back.
qint64 DayNumberOfDate(const QDate &date);
QDate DateOfDayNumber(qint64 dayNumber);
