// The buffer's promise: wait a short while for a missing datagram, then go
// on; hand every datagram out once. These cases once broke it.
#include "JitterTestSupport.h"

#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>

namespace tessaline::test {
namespace {

class JitterBufferFaults : public JitterFixture {
protected:
    // The monitor's event thread asks about every 10 ms; returns what came out.
    std::vector<int64_t> PollEvery10MsUntil(double FromMs, double ToMs) {
        std::vector<int64_t> Out;
        for (double T = FromMs; T <= ToMs; T += 10) {
            MoveClock(T);
            for (int64_t Number : Drain())
                Out.push_back(Number);
        }
        return Out;
    }
};

TEST_F(JitterBufferFaults, TheLastItemOfABurstComesOutWithoutAnotherArrival) {
    for (int64_t Number = 1; Number <= 5; ++Number)
        Offer(Number, static_cast<double>(Number));
    Offer(7, 6); // six was lost, and the server then falls quiet
    EXPECT_EQ(Drain(), (std::vector<int64_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(PollEvery10MsUntil(16, 96), (std::vector<int64_t>{}));
    EXPECT_EQ(PollEvery10MsUntil(106, 106), (std::vector<int64_t>{7}));

    // Pop alone, without CanPop, lets a held item out the same way.
    Offer(9, 200);
    MoveClock(299);
    EXPECT_EQ(FBuffer.Pop(), nullptr);
    MoveClock(300);
    auto Popped = FBuffer.Pop();
    ASSERT_TRUE(Popped);
    EXPECT_EQ(Popped->Sequence(), 9);
}

TEST_F(JitterBufferFaults, OneLostDatagramDoesNotDelayTheRestOfTheFeed) {
    // A steady feed, one datagram every 10 ms, with number 6 lost; the
    // consumer pops right after each arrival.
    std::vector<std::pair<int64_t, double>> Delays; // number, ms from arrival to pop
    std::vector<double> Arrival(200, 0);
    for (int64_t Number = 1; Number < 200; ++Number) {
        const double T = static_cast<double>(Number) * 10;
        Arrival[static_cast<size_t>(Number)] = T;
        if (Number != 6)
            Offer(Number, T);
        else
            MoveClock(T);
        for (int64_t Out : Drain())
            Delays.emplace_back(Out, T - Arrival[static_cast<size_t>(Out)]);
    }
    ASSERT_EQ(Delays.size(), 198u);
    int64_t Previous = 0;
    for (const auto& [Number, Delay] : Delays) {
        SCOPED_TRACE(Number);
        EXPECT_GT(Number, Previous);
        Previous = Number;
        EXPECT_LE(Delay, 100) << "no datagram waits longer than MaxWait";
        if (Number > 17) { // arrived after seven's wait was over
            EXPECT_EQ(Delay, 0);
        }
    }
    EXPECT_FALSE(FBuffer.Waiting());
}

TEST_F(JitterBufferFaults, ACopyOfAHeldItemIsDiscarded) {
    struct TCase {
        const char* Name;
        double WaitUntilMs; // moves the clock before the copy arrives
        int64_t Copy;
    };
    const TCase Cases[] = {
        {"copy of the item waiting behind the gap", 0, 7},
        {"copy of the item behind it", 0, 8},
        {"copy of the next item once the gap is skipped", 115, 8},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FBuffer.Clear();
        Offer(5, 0);
        ASSERT_EQ(Drain(), (std::vector<int64_t>{5}));
        Offer(7, 10);
        Offer(8, 12);
        if (Case.WaitUntilMs > 0) {
            MoveClock(Case.WaitUntilMs);
            ASSERT_TRUE(FBuffer.CanPop()); // seven is adopted, eight is next in line
            ASSERT_EQ(FBuffer.LastSequence(), 7);
        }
        const std::string Line = "Discarding buffer [" + std::to_string(Case.Copy) + "] copy";
        const int Before = LinesStartingWith(Line);
        Offer(Case.Copy, Case.WaitUntilMs + 20, "copy");
        EXPECT_EQ(LinesStartingWith(Line), Before + 1);
        std::vector<int64_t> Out;
        while (auto Popped = FBuffer.Pop(true))
            Out.push_back(Popped->Sequence());
        EXPECT_EQ(Out, (std::vector<int64_t>{7, 8}));
    }
}

TEST_F(JitterBufferFaults, AWallClockStepInTheMiddleOfAFeedChangesNothing) {
    struct TArrival {
        const char* Label;
        double AtMs;
        int64_t Sequence;
    };
    // Four is lost, so five waits behind the gap across the step; three and two come
    // again after the step; eight and seven arrive within one millisecond.
    const TArrival Feed[] = {
        {"1", 0, 1},  {"2", 10, 2},      {"3", 20, 3},   {"5", 30, 5},   {"3 again", 60, 3},
        {"6", 70, 6}, {"2 late", 80, 2}, {"8", 90.2, 8}, {"7", 90.6, 7},
    };
    constexpr double Hour = 3600000;
    struct TCase {
        const char* Name;
        std::vector<std::pair<double, double>> Steps; // at ms, wall clock set that far off
    };
    const TCase Cases[] = {
        {"no step", {}},
        {"back an hour", {{50, -Hour}}},
        {"forward an hour", {{50, Hour}}},
        {"back just beyond the late window", {{50, -10500}}},
        {"back an hour, then forward again", {{50, -Hour}, {85, 0}}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FBuffer.Clear();
        StepWallClock(0);
        const int DiscardedBefore = LinesStartingWith("Discarding buffer");
        std::map<std::string, TDateTime> Stamped;
        std::vector<std::string> Popped; // label and the time it came out
        size_t NextArrival = 0, NextStep = 0;
        // The monitor's event thread asks every 10 ms.
        for (double T = 0; T <= 300; T += 10) {
            while (NextStep < Case.Steps.size() && Case.Steps[NextStep].first <= T)
                StepWallClock(Case.Steps[NextStep++].second);
            for (; NextArrival < std::size(Feed) && Feed[NextArrival].AtMs <= T; ++NextArrival) {
                const TArrival& Arrival = Feed[NextArrival];
                Offer(Arrival.Sequence, Arrival.AtMs, Arrival.Label);
                Stamped[Arrival.Label] = WallClock();
            }
            MoveClock(T);
            while (FBuffer.CanPop()) {
                auto Item = FBuffer.Pop();
                ASSERT_TRUE(Item);
                EXPECT_EQ(Item->Timestamp(), Stamped[Item->Text]) << "shown as it arrived";
                Popped.push_back(Item->Text + " at " + std::to_string(static_cast<int>(T)));
            }
        }
        EXPECT_EQ(Popped, (std::vector<std::string>{"1 at 0", "2 at 10", "3 at 20", "5 at 130",
                                                    "6 at 130", "7 at 130", "8 at 130"}));
        EXPECT_EQ(LinesStartingWith("Discarding buffer") - DiscardedBefore, 2);
        EXPECT_EQ(FBuffer.Count(), 0);
    }
}

TEST_F(JitterBufferFaults, ANumberAtTheTopOfTheRangeNeitherOverflowsNorStalls) {
    constexpr int64_t Max = std::numeric_limits<int64_t>::max();
    Offer(Max - 1, 0);
    Offer(Max, 1);
    Offer(std::numeric_limits<int64_t>::min(), 2); // nothing follows the top: stale
    EXPECT_EQ(FBuffer.LastSequence(), Max);
    EXPECT_EQ(Drain(), (std::vector<int64_t>{Max - 1, Max}));
    EXPECT_EQ(LinesStartingWith("Discarding buffer"), 1);
}

TEST_F(JitterBufferFaults, AnyFeedIsHandedOutOnceAndNeverStalls) {
    // Reordered, duplicated, lost, restarted and extreme numbers from a
    // seeded generator; the consumer polls every few milliseconds.
    std::mt19937_64 Random(20261212);
    std::uniform_int_distribution<int> Percent(0, 99);
    std::uniform_int_distribution<int64_t> Any(std::numeric_limits<int64_t>::min(),
                                               std::numeric_limits<int64_t>::max());
    int64_t Next = 1;
    double T = 0;
    std::set<std::string> Popped;
    int Id = 0;
    for (int Step = 0; Step < 20000; ++Step) {
        const int Roll = Percent(Random);
        int64_t Number = Next++;
        if (Roll < 5)
            Number = Next - 1 - Percent(Random) % 4; // a copy or an older one
        else if (Roll < 8)
            Next += 1 + Percent(Random) % 3; // lost numbers
        else if (Roll < 9)
            Number = Next = Percent(Random) * 100; // restart
        else if (Roll < 10)
            Number = Any(Random);
        T += Percent(Random) < 30 ? 0.3 : Percent(Random) / 5.0;
        if (Percent(Random) == 0)
            T += 10500; // a long pause
        Offer(Number, T, "item " + std::to_string(Id++));
        if (Percent(Random) < 50) {
            while (FBuffer.CanPop()) {
                auto Item = FBuffer.Pop();
                ASSERT_TRUE(Item);
                ASSERT_TRUE(Popped.insert(Item->Text).second) << Item->Text << " handed out twice";
            }
        }
    }
    MoveClock(T + 101);
    while (FBuffer.CanPop()) {
        auto Item = FBuffer.Pop();
        ASSERT_TRUE(Item);
        ASSERT_TRUE(Popped.insert(Item->Text).second) << Item->Text << " handed out twice";
    }
    EXPECT_EQ(FBuffer.Count(), 0) << "everything held comes out once its wait is over";
    EXPECT_EQ(static_cast<int>(Popped.size()), LinesStartingWith("Adding buffer"));
    EXPECT_EQ(FAlive, 0);
}

// A consumer that stalls (a busy main thread) or a sender that floods cannot
// grow the buffer without end: beyond either limit new items are dropped and
// counted, and the feed goes on once there is room again.
TEST_F(JitterBufferFaults, AFullBufferDropsAndCountsNewItems) {
    struct TCase {
        const char* Name;
        size_t MaxCount;
        size_t MaxBytes;
        std::string Text; // each item's
        int Held;         // items that fit
    };
    const std::string Kilobyte(1000, 'k');
    const TCase Cases[] = {
        {"count", 50, TJitterBuffer::DefaultMaxBytes, "", 50},
        {"bytes", 100000, 20 * (sizeof(TJitterBufferData) + 1000), Kilobyte, 20},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FBuffer.Clear();
        FBuffer.SetLimits(Case.MaxCount, Case.MaxBytes);
        uint64_t Reported = 0;
        FBuffer.SetOnDropped([&](uint64_t Count) { Reported += Count; });
        const uint64_t DroppedBefore = FBuffer.DroppedCount();
        // The consumer stalls while 200 items arrive in order.
        for (int64_t Number = 1; Number <= 200; ++Number)
            Offer(Number, static_cast<double>(Number), Case.Text);
        EXPECT_EQ(FBuffer.Count(), Case.Held);
        EXPECT_LE(FBuffer.Bytes(), Case.MaxBytes);
        EXPECT_EQ(FBuffer.DroppedCount() - DroppedBefore, static_cast<uint64_t>(200 - Case.Held));
        EXPECT_EQ(Reported, static_cast<uint64_t>(200 - Case.Held));
        const std::vector<int64_t> Out = Drain();
        ASSERT_EQ(Out.size(), static_cast<size_t>(Case.Held));
        EXPECT_EQ(Out.back(), Case.Held);
        EXPECT_EQ(FBuffer.Bytes(), 0u);
        // Room again: the feed resumes after one wait for the dropped numbers.
        Offer(201, 300);
        Offer(202, 301);
        EXPECT_EQ(Drain(), (std::vector<int64_t>{}));
        MoveClock(400);
        EXPECT_EQ(Drain(), (std::vector<int64_t>{201, 202}));
        Offer(203, 401);
        EXPECT_EQ(Drain(), (std::vector<int64_t>{203}));
        FBuffer.SetOnDropped({});
    }
    EXPECT_EQ(FAlive, 0);
}

// A copy is found by the index of the numbers held, whatever the buffer holds.
TEST_F(JitterBufferFaults, CopiesAreFoundAmongManyHeldItems) {
    Offer(1, 0);
    ASSERT_EQ(Drain(), (std::vector<int64_t>{1}));
    // Number 2 is lost; thousands wait behind it, each offered twice.
    for (int64_t Number = 3; Number < 5003; ++Number) {
        Offer(Number, 1);
        Offer(Number, 2);
    }
    EXPECT_EQ(FBuffer.Count(), 5000);
    EXPECT_EQ(LinesStartingWith("Discarding buffer"), 5000);
    MoveClock(101);
    const std::vector<int64_t> Out = Drain();
    ASSERT_EQ(Out.size(), 5000u);
    EXPECT_EQ(Out.front(), 3);
    EXPECT_EQ(Out.back(), 5002);
    // Handed out: no longer held, so a restarted numbering may use them.
    Offer(3, 20000);
    Offer(4, 20001);
    EXPECT_EQ(Drain(), (std::vector<int64_t>{3, 4}));
}

// A sender that numbers backwards within one millisecond makes each item's
// place lie further back; the search for it is bounded, and still every item
// comes out once and nothing stalls.
TEST_F(JitterBufferFaults, NumbersSentBackwardsInOneMillisecondAreAllHandedOut) {
    Offer(1, 0);
    const int64_t Top = 3 + 4 * TJitterBuffer::MaxInsertScan;
    for (int64_t Number = Top; Number >= 3; --Number)
        Offer(Number, 5);
    Offer(2, 5);
    std::vector<int64_t> Out = Drain();
    MoveClock(200);
    for (int64_t Number : Drain())
        Out.push_back(Number);
    ASSERT_EQ(Out.size(), static_cast<size_t>(Top));
    EXPECT_EQ(std::set<int64_t>(Out.begin(), Out.end()).size(), Out.size());
    EXPECT_EQ(Out.front(), 1);
    EXPECT_EQ(FBuffer.Count(), 0);
}

} // namespace
} // namespace tessaline::test
