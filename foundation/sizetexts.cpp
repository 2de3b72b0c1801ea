/*
 * Turns byte counts and durations into display text, reads a typed size back into bytes, and
 * decodes two packed file times. Number texts with separators go through two small helpers that
 * use the default locale, while the parser reads its number in the C locale. The only state is one
 * atomic flag, which makes the short size text show plain bytes. The two time decoders share
 * nothing with the rest.
 */
#include "foundation/sizetexts.h"

#include "foundation/languages.h"

#include <QLocale>

#include <atomic>
#include <cmath>
#include <limits>

namespace {
std::atomic<bool> sizeTextsInBytes{false};

// Language texts of the duration units.
constexpr int kSizeTextsSecondsText = 40536;
constexpr int kSizeTextsMinutesText = 40537;
constexpr int kSizeTextsHoursText = 40538;

// The 64-bit type carries through the chain; in 32-bit int the terabyte product, 2^40, would
// overflow.
constexpr qint64 kSizeTextsKB = 1024;
constexpr qint64 kSizeTextsMB = 1024 * kSizeTextsKB;
constexpr qint64 kSizeTextsGB = 1024 * kSizeTextsMB;
constexpr qint64 kSizeTextsTB = 1024 * kSizeTextsGB;

// "#,##0"
QString sizeTextsWhole(qint64 value)
{
    return QLocale().toString(value);
}

// "#,##0.0"
QString sizeTextsOneDecimal(double value)
{
    return QLocale().toString(value, 'f', 1);
}
} // namespace

void SetDisplaySizeInBytes(bool value)
{
    sizeTextsInBytes.store(value);
}

bool DisplaySizeInBytes()
{
    return sizeTextsInBytes.load();
}

QString FormatSizeKB(qint64 size)
{
    if (DisplaySizeInBytes())
        return sizeTextsWhole(size);
    if (size == 0)
        return QStringLiteral("0 kB");
    // Negative sizes also stop here, so the division and remainder below only see sizes from 1024
    // up.
    if (size < kSizeTextsKB)
        return QStringLiteral("1 kB");
    // Whole-number arithmetic rounds exactly also where a double would lose the last bytes.
    qint64 kilobytes = size / kSizeTextsKB;
    // 2560 gives 2 with rest 512, and 2 is even, so it stays; 3584 gives 3 with rest 512, and 3 is
    // odd, so it becomes 4.
    const qint64 rest = size % kSizeTextsKB;
    if (rest > kSizeTextsKB / 2 || (rest == kSizeTextsKB / 2 && (kilobytes & 1)))
        ++kilobytes;
    return sizeTextsWhole(kilobytes) + QStringLiteral(" kB");
}

QString FormatSizeWithBytes(qint64 size)
{
    const QString bytes = sizeTextsWhole(size);
    if (size < kSizeTextsKB)
        return QStringLiteral("%1 bytes").arg(bytes);
    if (size < kSizeTextsMB)
        return QStringLiteral("%1 kB (%2 bytes)")
            .arg(sizeTextsOneDecimal(double(size) / kSizeTextsKB), bytes);
    if (size < kSizeTextsGB)
        return QStringLiteral("%1 MB (%2 bytes)")
            .arg(sizeTextsOneDecimal(double(size) / kSizeTextsMB), bytes);
    return QStringLiteral("%1 GB (%2 bytes)")
        .arg(sizeTextsOneDecimal(double(size) / kSizeTextsGB), bytes);
}

QString FormatSizeMBGB(qint64 size, qint64 reference)
{
    // Equivalent to reference >= 10 * kSizeTextsGB: 10,737,418,239 / 10 is 1,073,741,823, which
    // stays in MB, while one byte more gives 1,073,741,824 and switches to GB.
    if (reference / 10 > kSizeTextsGB - 1) {
        if (size == 0)
            return QStringLiteral("0.0 GB");
        return sizeTextsOneDecimal(double(size) / kSizeTextsGB) + QStringLiteral(" GB");
    }
    if (size == 0)
        return QStringLiteral("0.0 MB");
    return sizeTextsOneDecimal(double(size) / kSizeTextsMB) + QStringLiteral(" MB");
}

QString FormatDuration(qint32 seconds)
{
    if (seconds < 60)
        return QString::number(seconds) + u' ' + GetLangText(kSizeTextsSecondsText);
    // Division drops the remainder: 7199 seconds show as 1 hour, 3599 as 59 minutes.
    if (seconds >= 3600)
        return QString::number(seconds / 3600) + u' ' + GetLangText(kSizeTextsHoursText);
    return QString::number(seconds / 60) + u' ' + GetLangText(kSizeTextsMinutesText);
}

qint64 SizeTextToBytes(const QString &text)
{
    // Only this copy is changed. A second comma stays and ends the number, so "1,234,5" reads as
    // 1.234.
    QString number = text;
    const qsizetype comma = number.indexOf(u',');
    if (comma >= 0)
        number[comma] = u'.';

    qsizetype pos = 0;
    while (pos < number.size() && (number[pos] == u' ' || number[pos] == u'\t'))
        ++pos;
    const qsizetype start = pos;
    if (pos < number.size() && (number[pos] == u'+' || number[pos] == u'-'))
        ++pos;
    bool digits = false;
    // isDigit also accepts digits of other scripts; the bound of 128 keeps the scan to ASCII.
    while (pos < number.size() && number[pos].isDigit() && number[pos].unicode() < 128) {
        ++pos;
        digits = true;
    }
    if (pos < number.size() && number[pos] == u'.') {
        ++pos;
        while (pos < number.size() && number[pos].isDigit() && number[pos].unicode() < 128) {
            ++pos;
            digits = true;
        }
    }
    if (!digits)
        return 0;
    // The slice holds just sign, digits and point, so the user's separators cannot affect the
    // parse.
    const double value = QLocale::c().toDouble(QStringView(number).mid(start, pos - start));

    double factor = 1;
    // The unit is sought anywhere in the text, and a later match overwrites an earlier one. "12.5
    // MB" gives 12.5 * 1,048,576 = 13,107,200.
    const QString lower = text.toLower();
    if (lower.contains(QLatin1String("kb")))
        factor = double(kSizeTextsKB);
    if (lower.contains(QLatin1String("mb")))
        factor = double(kSizeTextsMB);
    if (lower.contains(QLatin1String("gb")))
        factor = double(kSizeTextsGB);
    if (lower.contains(QLatin1String("tb")))
        factor = double(kSizeTextsTB);

    // A typed size may name more than 64 bits hold; converting that would be undefined.
    const double bytes = std::trunc(value * factor);
    // 2^63 is exact as a double, whereas the largest qint64 is not, so the upper test must exclude
    // the limit itself.
    constexpr double kLimit = 9223372036854775808.0; // 2^63
    if (!(bytes < kLimit))
        return std::numeric_limits<qint64>::max();
    // -2^63 fits in qint64 and passes on to the conversion.
    if (bytes < -kLimit)
        return std::numeric_limits<qint64>::min();
    return qint64(bytes);
}

QDateTime SafeFileDateToDateTime(quint32 fileDate)
{
    if (fileDate == 0)
        return QDateTime();
    // Seven bits of year since 1980, four of month, five of day: 0x5821 gives 44, 1 and 1, so
    // 2024-01-01.
    const quint32 date = fileDate >> 16;
    const quint32 time = fileDate & 0xFFFF;
    const int year = int((date >> 9) & 0x7F) + 1980;
    const int month = int((date >> 5) & 0x0F);
    const int day = int(date & 0x1F);
    const int hour = int(time >> 11);
    const int minute = int((time >> 5) & 0x3F);
    // Seconds are stored halved; stored 30 and 31 become 60 and 62, which the validity check
    // rejects.
    const int second = int(time & 0x1F) * 2;
    if (!QDate::isValid(year, month, day) || !QTime::isValid(hour, minute, second))
        return QDateTime();
    return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::LocalTime);
}

QDateTime FileTimeToDateTime(quint64 fileTime)
{
    constexpr quint64 kUnitsPerDay = 864000000000ull; // 100 ns units
    // Splitting off whole days keeps the remainder below 86,400,000 ms, which fits an int.
    const qint64 days = qint64(fileTime / kUnitsPerDay);
    const int msecs = int((fileTime % kUnitsPerDay) / 10000);
    return QDateTime(
        QDate(1601, 1, 1).addDays(days), QTime::fromMSecsSinceStartOfDay(msecs), Qt::UTC);
}
