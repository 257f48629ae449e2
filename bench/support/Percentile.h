// The share-P value of a benchmark's samples (P from 0 to 1; 1 is the
// largest), for the latency figures the benchmarks report.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tessaline::bench {

inline double Percentile(std::vector<double> Values, double P) {
    if (Values.empty())
        return 0;
    std::sort(Values.begin(), Values.end());
    const auto At = static_cast<size_t>(P * static_cast<double>(Values.size() - 1) + 0.5);
    return Values[std::min(At, Values.size() - 1)];
}

} // namespace tessaline::bench
