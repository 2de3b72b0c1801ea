#pragma once

// Side-by-side measures: rounds alternate which side goes first (ours first in even rounds), each
// round giving one ratio ours/reference; the figure is the median and the best of those ratios.

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <sched.h>
#include <vector>

struct TFigure
{
    double median;
    double best;
};

inline TFigure figureOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return {values[values.size() / 2], values.front()};
}

inline TFigure
alternate(int rounds, const std::function<double()> &ours, const std::function<double()> &reference)
{
    std::vector<double> ratios;
    for (int round = 0; round < rounds; ++round) {
        double o = 0;
        double r = 0;
        if (round % 2 == 0) {
            o = ours();
            r = reference();
        } else {
            r = reference();
            o = ours();
        }
        ratios.push_back(o / r);
    }
    return figureOf(ratios);
}

// ---- CPU time beside wall time, both sides on the same cores

// The CPU time of the whole process (every thread), in nanoseconds.
inline double processCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// Where the measured span of the side being run began, in process CPU time: a side that does
// set-up work first marks its start with markSideStart, as it starts its wall clock.
inline double &sideCpuStart()
{
    static double start = 0;
    return start;
}
inline void markSideStart()
{
    sideCpuStart() = processCpuNs();
}
// Where it ended, for a side that frees or checks things after it stopped its wall clock; unset
// (negative), the span ends when the side returns.
inline double &sideCpuEnd()
{
    static double end = -1;
    return end;
}
inline void markSideEnd()
{
    sideCpuEnd() = processCpuNs();
}

// As alternate, and cpu receives the median and best of the rounds' ratios of the CPU time the
// process spent in each side's span (a side working on four threads pays for all four).
inline TFigure alternateCpu(int rounds,
                            const std::function<double()> &ours,
                            const std::function<double()> &reference,
                            TFigure &cpu)
{
    const auto run = [](const std::function<double()> &side, double &spent) {
        sideCpuEnd() = -1;
        markSideStart();
        const double wall = side();
        spent = (sideCpuEnd() >= 0 ? sideCpuEnd() : processCpuNs()) - sideCpuStart();
        return wall;
    };
    std::vector<double> ratios;
    std::vector<double> cpuRatios;
    for (int round = 0; round < rounds; ++round) {
        double o = 0;
        double r = 0;
        double oCpu = 0;
        double rCpu = 0;
        if (round % 2 == 0) {
            o = run(ours, oCpu);
            r = run(reference, rCpu);
        } else {
            r = run(reference, rCpu);
            o = run(ours, oCpu);
        }
        ratios.push_back(o / r);
        cpuRatios.push_back(oCpu / std::max(rCpu, 1.0));
    }
    cpu = figureOf(cpuRatios);
    return figureOf(ratios);
}

// Keeps the process (and the threads it starts from now on) on the first count processors it may
// use (ZELVO_BENCH_CORES, 2 when unset), so that both sides of a comparison run on the same
// cores whatever threads either starts. Call it first in main, before any thread is started.
inline int pinToSameCores()
{
    const char *wanted = std::getenv("ZELVO_BENCH_CORES");
    int count = wanted && std::atoi(wanted) > 0 ? std::atoi(wanted) : 2;
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return 0;
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    int taken = 0;
    for (int cpu = 0; cpu < CPU_SETSIZE && taken < count; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++taken;
        }
    }
    return sched_setaffinity(0, sizeof chosen, &chosen) == 0 ? taken : 0;
}
