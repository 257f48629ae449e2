// The traffic's random draws are fixed by the seed alone: the engine's output
// is the same in every C++ library, and the distributions are our own, so
// these values hold whatever library the program is built with.
#include "sim/TrafficRandom.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

TEST(TrafficRandom, DrawsOfASeedAreFixed) {
    TTrafficRandom Random(7);
    EXPECT_EQ(Random.Below(1000), 15u);
    EXPECT_EQ(Random.Between(-5, 5), 2);
    EXPECT_EQ(Random.ExponentialMicroseconds(1e6), 124899);
    EXPECT_EQ(Random.Below(3), 0u);
}

TEST(TrafficRandom, DrawsStayInTheirRanges) {
    TTrafficRandom Random(1);
    for (int I = 0; I < 10000; ++I) {
        const int32_t Value = Random.Between(-2, 2);
        ASSERT_GE(Value, -2);
        ASSERT_LE(Value, 2);
        const double Unit = Random.Unit();
        ASSERT_GE(Unit, 0.0);
        ASSERT_LT(Unit, 1.0);
        ASSERT_GE(Random.ExponentialMicroseconds(0.001), 1);
    }
    // A vanishing rate: gaps stay within a clock that can add many of them.
    EXPECT_LE(Random.ExponentialMicroseconds(1e300), int64_t{1} << 52);
}

} // namespace
