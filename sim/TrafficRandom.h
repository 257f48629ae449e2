// The random source of the simulated traffic. The engine is std::mt19937_64,
// whose output is the same in every C++ library; the distributions are written
// out here rather than taken from <random>, whose distributions each library
// implements its own way. So a seed gives the same traffic with any compiler
// and library (the exponential gaps use log1p, rounded to whole microseconds).
#pragma once

#include <cstdint>
#include <random>
#include <vector>

namespace tessaline {

class TTrafficRandom {
public:
    explicit TTrafficRandom(uint64_t Seed) : FEngine(Seed) {}

    // Uniform in 0..Count-1 without bias (draws again above the last whole
    // multiple of Count). Count must be above 0.
    uint64_t Below(uint64_t Count);
    // Uniform in Min..Max, both included.
    int32_t Between(int32_t Min, int32_t Max);
    // Uniform in [0, 1), 53 random bits.
    double Unit();
    bool Chance(double Probability) { return Unit() < Probability; }
    // Exponentially distributed whole microseconds with the given mean, at
    // least 1, so events drawn one after another never share a time.
    int64_t ExponentialMicroseconds(double MeanMicroseconds);

    template <typename T> const T& Pick(const std::vector<T>& Items) {
        return Items[static_cast<size_t>(Below(Items.size()))];
    }

private:
    std::mt19937_64 FEngine;
};

} // namespace tessaline
