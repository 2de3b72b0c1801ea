#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>

// The number, date and time conventions of one locale, with dates and times written in the
// program's format letters: d, dd, ddd, dddd, ddddd (short date), dddddd (long date); m, mm,
// mmm, mmmm (month, or minutes right after an hour); yy, yyyy; h, hh; n, nn (minutes); s, ss;
// z, zzz (milliseconds); t, tt (short and long time); c (short date and long time); am/pm, a/p,
// ampm (12-hour clock); "/" the date separator; ":" the time separator; quoted text as written.
struct TFormatSettings
{
    QChar DecimalSeparator = u'.';
    QChar ThousandSeparator = u',';
    QChar DateSeparator = u'/';
    QChar TimeSeparator = u':';
    // Qt has none: ";" where the decimal separator is ",", else "," (as desktops set it).
    QChar ListSeparator = u',';
    QString ShortDateFormat = QStringLiteral("m/d/yyyy");
    QString LongDateFormat = QStringLiteral("dddd, mmmm d, yyyy");
    QString ShortTimeFormat = QStringLiteral("h:nn AMPM");
    QString LongTimeFormat = QStringLiteral("h:nn:ss AMPM");
    QString TimeAMString = QStringLiteral("AM");
    QString TimePMString = QStringLiteral("PM");
    QStringList ShortMonthNames; // 12, January first
    QStringList LongMonthNames;
    QStringList ShortDayNames; // 7, Sunday first
    QStringList LongDayNames;
};

// The settings of the default QLocale (QLocale::setDefault switches them). Main thread or any.
TFormatSettings LocaleFormatSettings();
// The locale's settings with "." as the decimal separator and no thousands separator: for texts
// that must read the same in every locale.
TFormatSettings DotFormatSettings();
// A Qt date or time format turned into the program's letters ("M" month to "m", "m" minutes to
// "n", "H" to "h", "AP"/"ap"/"A"/"a" to "AMPM"; time zones dropped).
QString QtFormatToFormatLetters(const QString &qtFormat);

// Date-time values: days since 30 December 1899 as the whole part, the time of day as the
// fraction (of the absolute value for days before that), local time without a zone.
bool TryEncodeDate(int year, int month, int day, double &value);
bool TryEncodeTime(int hour, int minute, int second, int msec, double &value);
// False for a value outside the years 1 to 9999 or not finite.
bool DecodeDateTime(double value, QDate &date, QTime &time);
double DateTimeFromQDateTime(const QDateTime &value);
QDateTime QDateTimeFromDateTime(double value);

// A value written by a pattern of the letters above. False (and no text) when the value is no
// date the letters can write.
bool TryFormatDateTimeFS(const QString &format,
                         double value,
                         const TFormatSettings &settings,
                         QString &text);
// As above; an unwritable value gives an empty text.
QString FormatDateTimeFS(const QString &format, double value, const TFormatSettings &settings);
