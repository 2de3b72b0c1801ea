#pragma once

// Side-by-side measures: rounds alternate which side goes first (ours first in even rounds), each
// round giving one ratio ours/reference; the figure is the median and the best of those ratios.

#include <algorithm>
#include <functional>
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
