/*
 * Formats dates for display and converts them to day numbers and back, both directions counting
 * from one shared zero day.
 */
#include "foundation/datetimetexts.h"

#include "foundation/formatsettings.h"

#include <QLocale>

namespace {

const QDate kDayZero(1899, 12, 30);

} // namespace

QString FormatDateTimeText(const QString &format, const QDateTime &value)
{
    return FormatDateTimeFS(format, DateTimeFromQDateTime(value), LocaleFormatSettings());
}

QString FormatShortDate(const QDate &date)
{
    return QLocale().toString(date, QLocale::ShortFormat);
}

qint64 DayNumberOfDate(const QDate &date)
{
    // An invalid date also gives 0.
    return kDayZero.daysTo(date);
}

QDate DateOfDayNumber(qint64 dayNumber)
{
    return kDayZero.addDays(dayNumber);
}
