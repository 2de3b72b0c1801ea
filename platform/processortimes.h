#pragma once

#include <QByteArrayView>
#include <QList>

#include <cstdint>

// The cumulative time each logical processor has spent, as the kernel counts it in /proc/stat.
// The load of a processor over an interval is the busy share of the ticks between two readings.
// Safe on any thread.
namespace Platform {

struct TProcessorTime
{
    // The kernel's processor number (the N of "cpuN"); an offline processor has no line.
    int Number = -1;
    // Clock ticks: all of them, and those not idle (idle and waiting for I/O count as idle).
    uint64_t Total = 0;
    uint64_t Busy = 0;
};

// The per-processor lines of a /proc/stat text, in the order listed; the summary line "cpu"
// and malformed lines are left out.
QList<TProcessorTime> ParseProcessorTimes(QByteArrayView statText);

// /proc/stat read now; empty when it cannot be read.
QList<TProcessorTime> ReadProcessorTimes();

// The load in percent between two readings of one processor, -1 when it cannot be told (no
// tick passed, or the counters went back).
double ProcessorLoad(const TProcessorTime &before, const TProcessorTime &after);

} // namespace Platform
