/*
 * Keeps a sliding load history, one ring per processor or one averaged ring, advanced by each
 * Record call.
 */
#include "mainwindow/tcpuusage.h"

#include "mainwindow/tcpu.h"

#include <algorithm>

namespace {

constexpr int kMaxRings = 8;

void push(TCPUUsage::TRing &ring, double percent)
{
    // The oldest sample wraps round to the back, where the next line overwrites it.
    std::rotate(ring.begin(), ring.begin() + 1, ring.end());
    // 37.5 percent is stored as 0.375.
    ring.back() = percent < 0.0 ? -1.0 : percent / 100.0;
}

} // namespace

void TCPUUsage::Record(const TCPU &cpu)
{
    const int count = cpu.Count();
    if (count == 0)
        return;
    const int rings = count > kMaxRings ? 1 : count;
    TRing empty;
    empty.fill(-1.0);
    fRings.resize(rings, empty);
    if (count > kMaxRings) {
        push(fRings[0], cpu.Average());
        return;
    }
    for (int i = 0; i < rings; ++i)
        push(fRings[i], cpu.Value(i));
}

int TCPUUsage::GraphSamples() const
{
    return fRings.size() == kMaxRings ? 16 : kSamples;
}
