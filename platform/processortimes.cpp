#include "platform/processortimes.h"

#include <QFile>

namespace Platform {

namespace {

// "user nice system idle iowait irq softirq steal"; guest time is already counted in user and
// nice, so the two guest columns after these are left out.
constexpr int kCountedColumns = 8;
constexpr int kIdleColumn = 3;
constexpr int kIoWaitColumn = 4;

bool parseLine(QByteArrayView line, TProcessorTime &time)
{
    if (!line.startsWith("cpu") || line.size() < 4 || line[3] < '0' || line[3] > '9')
        return false;
    const QList<QByteArray> fields = line.toByteArray().simplified().split(' ');
    // Kernels before 2.6 gave four columns; idle is the last of those.
    if (fields.size() < 1 + kIdleColumn + 1)
        return false;
    bool ok = false;
    time.Number = fields[0].mid(3).toInt(&ok);
    if (!ok)
        return false;
    uint64_t idle = 0;
    time.Total = 0;
    for (int column = 0; column < kCountedColumns && column + 1 < fields.size(); ++column) {
        const uint64_t ticks = fields[column + 1].toULongLong(&ok);
        if (!ok)
            return false;
        time.Total += ticks;
        if (column == kIdleColumn || column == kIoWaitColumn)
            idle += ticks;
    }
    time.Busy = time.Total - idle;
    return true;
}

} // namespace

QList<TProcessorTime> ParseProcessorTimes(QByteArrayView statText)
{
    QList<TProcessorTime> times;
    qsizetype pos = 0;
    while (pos < statText.size()) {
        qsizetype end = statText.indexOf('\n', pos);
        if (end < 0)
            end = statText.size();
        TProcessorTime time;
        if (parseLine(statText.sliced(pos, end - pos), time))
            times.append(time);
        pos = end + 1;
    }
    return times;
}

QList<TProcessorTime> ReadProcessorTimes()
{
    QFile file(QStringLiteral("/proc/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A proc file reports no size: readAll reads until the end.
    return ParseProcessorTimes(file.readAll());
}

double ProcessorLoad(const TProcessorTime &before, const TProcessorTime &after)
{
    if (after.Total <= before.Total || after.Busy < before.Busy)
        return -1.0;
    const double busy = double(after.Busy - before.Busy);
    const double total = double(after.Total - before.Total);
    return qBound(0.0, busy * 100.0 / total, 100.0);
}

} // namespace Platform
