// The random source of the simulated traffic: explicit distributions over
// std::mt19937_64.
#include "sim/TrafficRandom.h"

#include <algorithm>
#include <cmath>

namespace tessaline {

uint64_t TTrafficRandom::Below(uint64_t Count) {
    // 2^64 mod Count: values below it would make the low results more likely.
    const uint64_t Skip = (0 - Count) % Count;
    while (true) {
        const uint64_t Value = FEngine();
        if (Value >= Skip)
            return Value % Count;
    }
}

int32_t TTrafficRandom::Between(int32_t Min, int32_t Max) {
    const auto Span = static_cast<uint64_t>(static_cast<int64_t>(Max) - Min + 1);
    return static_cast<int32_t>(Min + static_cast<int64_t>(Below(Span)));
}

double TTrafficRandom::Unit() {
    return static_cast<double>(FEngine() >> 11) * 0x1.0p-53;
}

int64_t TTrafficRandom::ExponentialMicroseconds(double MeanMicroseconds) {
    // At most about 140 years, so a vanishing rate cannot overflow the clock.
    constexpr double Longest = 0x1.0p52;
    const double Gap = std::min(-std::log1p(-Unit()) * MeanMicroseconds, Longest);
    return std::max<int64_t>(1, std::llround(Gap));
}

} // namespace tessaline
