#include "JitterTestSupport.h"

#include <limits>

namespace tessaline::test {
namespace {

TEST(JitterOrder, CompareJitterData) {
    struct TCase {
        const char* Name;
        double AMs;
        int64_t ASeq;
        double BMs;
        int64_t BSeq;
        int Expected;
    };
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    constexpr int64_t Min = std::numeric_limits<int64_t>::min();
    const TCase Cases[] = {
        {"earlier arrival first", 0, 9, 1, 1, -1},
        {"later arrival last", 5, 1, 0, 9, 1},
        {"same millisecond: smaller number first", 0, 10, 0.5, 4000, -1},
        {"same millisecond: equal", 0.2, 7, 0, 7, 0},
        {"same millisecond: span above 5000 wraps", 0, 10, 0, 9000, 1},
        {"span of exactly 5000 does not wrap", 0, 0, 0, 5000, -1},
        {"span of 5001 wraps", 0, 0, 0, 5001, 1},
        {"negative numbers", 0, -3, 0, -2, -1},
        {"extremes do not overflow", 0, Min, 0, Max, 1},
        {"extremes do not overflow, reversed", 0, Max, 0, Min, -1},
    };
    int Alive = 0;
    double NowMs = 0;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        // Set through the buffer, the only way an item gets its number and arrival.
        TJitterBuffer Holder({}, [&NowMs] { return SteadyAt(NowMs); });
        NowMs = Case.AMs;
        Holder.Add(std::make_unique<TCountedData>(&Holder, "a", Alive), At(Case.AMs), Case.ASeq);
        auto A = Holder.Pop(true);
        Holder.Clear();
        NowMs = Case.BMs;
        Holder.Add(std::make_unique<TCountedData>(&Holder, "b", Alive), At(Case.BMs), Case.BSeq);
        auto B = Holder.Pop(true);
        ASSERT_TRUE(A && B);
        EXPECT_EQ(CompareJitterData(*A, *B), Case.Expected);
        EXPECT_EQ(CompareJitterData(*B, *A), -Case.Expected);
    }
}

class JitterOrderInBuffer : public JitterFixture {};

TEST_F(JitterOrderInBuffer, ThreeItemsThatCompareInALoopStayInADefinedOrder) {
    // 3 at 0 ms, 2 at 0.75 ms, 1 at 1.5 ms: 2 < 3 and 1 < 2 by number (less
    // than a millisecond apart), but 3 < 1 by arrival. No order sorts them;
    // each item still lands where every neighbour pair is in order.
    Offer(0, -50);
    ASSERT_EQ(Drain(), (std::vector<int64_t>{0}));
    Offer(3, 0);
    Offer(2, 0.75);
    Offer(1, 1.5);
    std::vector<std::unique_ptr<TJitterBufferData>> Out;
    while (auto Popped = FBuffer.Pop(true))
        Out.push_back(std::move(Popped));
    ASSERT_EQ(Out.size(), 3u);
    EXPECT_LE(CompareJitterData(*Out[0], *Out[1]), 0);
    EXPECT_LE(CompareJitterData(*Out[1], *Out[2]), 0);
    EXPECT_EQ(Out[0]->Sequence(), 2);
    EXPECT_EQ(Out[1]->Sequence(), 3);
    EXPECT_EQ(Out[2]->Sequence(), 1);
}

TEST_F(JitterOrderInBuffer, SameMillisecondArrivalsAreReorderedAcrossTheWrap) {
    Offer(9000, 0);
    ASSERT_EQ(Drain(), (std::vector<int64_t>{9000}));
    FBuffer.Clear();
    // The sender's numbering wrapped: 9001 is older than 10 though it is larger.
    Offer(9, 100);
    Offer(10, 100.2);
    Offer(9001, 100.4);
    std::vector<int64_t> Out;
    while (auto Popped = FBuffer.Pop(true))
        Out.push_back(Popped->Sequence());
    EXPECT_EQ(Out, (std::vector<int64_t>{9001, 9, 10}));
}

} // namespace
} // namespace tessaline::test
