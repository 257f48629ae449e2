#include "JitterTestSupport.h"

#include "platform/Exception.h"
#include "support/DeadlockProbe.h"

#include <chrono>
#include <future>
#include <limits>
#include <random>
#include <thread>

namespace tessaline::test {
namespace {

using namespace std::chrono_literals;

class JitterBufferTest : public JitterFixture {};

TEST_F(JitterBufferTest, StartsEmptyAndReady) {
    EXPECT_TRUE(FBuffer.FirstPending());
    EXPECT_FALSE(FBuffer.Waiting());
    EXPECT_EQ(FBuffer.LastSequence(), 0);
    EXPECT_EQ(FBuffer.LastTimestamp(), 0);
    EXPECT_EQ(FBuffer.MaxWait(), 100);
    EXPECT_EQ(FBuffer.LateWindow(), 10000);
    EXPECT_FALSE(FBuffer.CanPop());
    EXPECT_EQ(FBuffer.Pop(), nullptr);
    EXPECT_EQ(FBuffer.Pop(true), nullptr);
}

TEST_F(JitterBufferTest, FirstItemIsAdoptedWhateverItsNumber) {
    const int64_t Numbers[] = {0, 42, -5, std::numeric_limits<int64_t>::max(),
                               std::numeric_limits<int64_t>::min()};
    for (int64_t Number : Numbers) {
        SCOPED_TRACE(Number);
        FBuffer.Clear();
        Offer(Number, 10);
        EXPECT_FALSE(FBuffer.FirstPending());
        EXPECT_EQ(FBuffer.LastSequence(), Number);
        EXPECT_EQ(FBuffer.LastTimestamp(), At(10));
        EXPECT_EQ(Drain(), (std::vector<int64_t>{Number}));
    }
}

TEST_F(JitterBufferTest, InOrderItemsComeOutAtOnceWithTheirLines) {
    Offer(5, 0, "five");
    Offer(6, 5, "six");
    Offer(7, 10, "seven");
    EXPECT_FALSE(FBuffer.Waiting());
    auto First = FBuffer.Pop();
    ASSERT_TRUE(First);
    EXPECT_EQ(First->Sequence(), 5);
    EXPECT_EQ(First->Timestamp(), At(0));
    EXPECT_EQ(First->Text, "five");
    EXPECT_EQ(Drain(), (std::vector<int64_t>{6, 7}));
    EXPECT_EQ(DebugLines(),
              (std::vector<std::string>{"Adding buffer [5] five", "Adding buffer [6] six",
                                        "Adding buffer [7] seven", "Popping data [5] five",
                                        "Popping data [6] six", "Popping data [7] seven"}));
}

TEST_F(JitterBufferTest, NegativeNumbersRunLikeAnyOthers) {
    for (int64_t Number = -3; Number <= 2; ++Number)
        Offer(Number, static_cast<double>(Number + 3) * 20);
    EXPECT_EQ(Drain(), (std::vector<int64_t>{-3, -2, -1, 0, 1, 2}));
}

TEST_F(JitterBufferTest, AGapWaitsForTheMissingNumber) {
    struct TCase {
        const char* Name;
        double SixAtMs; // < 0: six never comes
        std::vector<int64_t> Out;
    };
    const TCase Cases[] = {
        {"six in the same millisecond as seven", 10.5, {6, 7}},
        {"six a few milliseconds after seven", 14, {7, 6}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FBuffer.Clear();
        Offer(5, 0);
        ASSERT_EQ(Drain(), (std::vector<int64_t>{5}));
        Offer(7, 10);
        EXPECT_TRUE(FBuffer.Waiting());
        EXPECT_FALSE(FBuffer.CanPop());
        EXPECT_EQ(FBuffer.Pop(), nullptr);
        Offer(6, Case.SixAtMs);
        EXPECT_EQ(Drain(), Case.Out) << "no wait once six is there";
        EXPECT_EQ(FBuffer.Count(), 0);
    }
}

TEST_F(JitterBufferTest, TheMissingNumberIsGivenUpAfterMaxWait) {
    Offer(5, 0);
    ASSERT_EQ(Drain(), (std::vector<int64_t>{5}));
    Offer(7, 10);
    MoveClock(109);
    EXPECT_FALSE(FBuffer.CanPop());
    MoveClock(110);
    EXPECT_EQ(Drain(), (std::vector<int64_t>{7}));
    EXPECT_EQ(FBuffer.LastSequence(), 7);

    // Six, late: discarded within the late window, adopted after it.
    Offer(6, 5000);
    EXPECT_EQ(FBuffer.Count(), 0);
    EXPECT_EQ(LinesStartingWith("Discarding buffer [6]"), 1);
    Offer(6, 10011);
    EXPECT_EQ(FBuffer.LastSequence(), 6);
    EXPECT_EQ(Drain(), (std::vector<int64_t>{6}));
}

TEST_F(JitterBufferTest, ACopyOfAnAdoptedItemIsDiscarded) {
    Offer(5, 0, "first");
    Offer(5, 20, "copy");
    EXPECT_EQ(FBuffer.Count(), 1);
    EXPECT_EQ(FAlive, 1) << "the discarded copy is freed by the buffer";
    EXPECT_EQ(LinesStartingWith("Discarding buffer [5] copy"), 1);
    auto Popped = FBuffer.Pop();
    ASSERT_TRUE(Popped);
    EXPECT_EQ(Popped->Text, "first");
}

TEST_F(JitterBufferTest, ANewNumberingIsAcceptedOnlyAfterTheLateWindow) {
    Offer(65534, 0);
    Offer(65535, 10);
    ASSERT_EQ(Drain(), (std::vector<int64_t>{65534, 65535}));
    // The sender wraps to 0 and counts on; its items are stale at first.
    for (int64_t Number = 0; Number < 5; ++Number)
        Offer(Number, 20 + static_cast<double>(Number) * 2000);
    EXPECT_EQ(FBuffer.Count(), 0);
    EXPECT_EQ(LinesStartingWith("Discarding buffer"), 5);
    Offer(5, 10011);
    Offer(6, 10020);
    Offer(7, 10030);
    EXPECT_EQ(Drain(), (std::vector<int64_t>{5, 6, 7}));
    // The late window counts the time that passes, not the wall clock: a clock
    // set back by more than 10 s is no restart of the numbering.
    StepWallClock(-20000);
    Offer(3, 10040);
    EXPECT_EQ(FBuffer.Count(), 0);
    EXPECT_EQ(LinesStartingWith("Discarding buffer"), 6);
}

TEST_F(JitterBufferTest, ForcedPopHandsOutTheFirstItemWhileWaiting) {
    Offer(5, 0);
    ASSERT_EQ(Drain(), (std::vector<int64_t>{5}));
    Offer(8, 10);
    Offer(9, 12);
    ASSERT_TRUE(FBuffer.Waiting());
    auto Forced = FBuffer.Pop(true);
    ASSERT_TRUE(Forced);
    EXPECT_EQ(Forced->Sequence(), 8);
    EXPECT_EQ(FBuffer.LastSequence(), 5) << "popping adopts nothing";
    EXPECT_TRUE(FBuffer.Waiting()) << "nine still lies beyond the gap";
}

TEST_F(JitterBufferTest, AnItemForAnotherBufferStaysWithItsCaller) {
    TJitterBuffer Other;
    std::unique_ptr<TJitterBufferData> Foreign =
        std::make_unique<TCountedData>(&Other, "x", FAlive);
    try {
        FBuffer.Add(std::move(Foreign), At(0), 1);
        FAIL() << "no exception";
    } catch (const Exception& Error) {
        EXPECT_STREQ(Error.what(), "Jitter data does not specify this jitter buffer");
    }
    EXPECT_TRUE(Foreign) << "the caller still owns the item";
    EXPECT_EQ(Foreign->Text, "x");
    std::unique_ptr<TJitterBufferData> Empty;
    EXPECT_THROW(FBuffer.Add(std::move(Empty), At(0), 1), Exception);
    EXPECT_TRUE(FBuffer.FirstPending());
    EXPECT_EQ(FBuffer.Count(), 0);
    EXPECT_TRUE(DebugLines().empty());
}

TEST_F(JitterBufferTest, ClearFreesEverythingAndStartsOver) {
    Offer(5, 0);
    Offer(7, 10);
    Offer(8, 11);
    ASSERT_EQ(FAlive, 3);
    FBuffer.Clear();
    EXPECT_EQ(FAlive, 0);
    EXPECT_EQ(FBuffer.Count(), 0);
    EXPECT_TRUE(FBuffer.FirstPending());
    EXPECT_FALSE(FBuffer.Waiting());
    EXPECT_EQ(FBuffer.LastSequence(), 0);
    EXPECT_EQ(FBuffer.LastTimestamp(), 0);
    Offer(2, 20); // an older number, accepted as the first of a new run
    EXPECT_EQ(Drain(), (std::vector<int64_t>{2}));
}

TEST_F(JitterBufferTest, ATimestampThatIsNoNumberCountsAsNow) {
    MoveClock(30);
    FBuffer.Add(Item("nan"), std::numeric_limits<double>::quiet_NaN(), 1);
    FBuffer.Add(Item("inf"), std::numeric_limits<double>::infinity(), 2);
    EXPECT_EQ(FBuffer.LastTimestamp(), At(30));
    EXPECT_EQ(Drain(), (std::vector<int64_t>{1, 2}));
}

TEST_F(JitterBufferTest, DataAvailableIsRaisedOutsideTheLock) {
    std::vector<int> CountsSeen;
    FBuffer.SetOnDataAvailable([&](TJitterBuffer& Sender, int64_t Arg) {
        EXPECT_EQ(&Sender, &FBuffer);
        EXPECT_EQ(Arg, 0);
        // Another thread gets the lock at once: Add no longer holds it.
        auto Other = std::async(std::launch::async, [&] { return Sender.Count(); });
        ASSERT_EQ(Other.wait_for(30s), std::future_status::ready);
        CountsSeen.push_back(Other.get());
    });
    Offer(5, 0);  // one item: raised
    Offer(7, 10); // ready (five is first): raised
    ASSERT_TRUE(FBuffer.Pop());
    Offer(8, 12); // waiting behind the gap with two items: not raised
    Offer(5, 13); // discarded, still waiting with two items: not raised
    EXPECT_EQ(CountsSeen, (std::vector<int>{1, 2}));
}

TEST_F(JitterBufferTest, DataReadyReleasesAWaitingThread) {
    auto Waiter =
        std::async(std::launch::async, [this] { return FBuffer.DataReady().WaitFor(30000); });
    // The waiter may not be waiting yet: offer items until a pulse reaches it.
    // Each is taken at once, so each turns the buffer from empty to ready.
    int64_t Number = 0;
    const auto Deadline = std::chrono::steady_clock::now() + 30s;
    while (Waiter.wait_for(1ms) != std::future_status::ready &&
           std::chrono::steady_clock::now() < Deadline) {
        Offer(Number, static_cast<double>(Number));
        ++Number;
        Drain();
    }
    ASSERT_EQ(Waiter.wait_for(0s), std::future_status::ready);
    EXPECT_TRUE(Waiter.get());
    EXPECT_FALSE(FBuffer.DataReady().WaitFor(0)) << "a pulse leaves nothing signalled";
}

TEST_F(JitterBufferTest, WaitForDataAnswersAtOnceWhenItNeedNotWait) {
    struct TCase {
        const char* Name;
        std::vector<std::pair<int64_t, double>> Offers; // number, ms
        double ClockMs;
        bool Ready;
    };
    const TCase Cases[] = {
        {"empty", {}, 0, false},
        {"an item in order", {{5, 0}, {6, 5}}, 5, true},
        {"an item behind a gap", {{5, 0}, {7, 10}}, 109, false},
        {"an item whose wait is over", {{5, 0}, {7, 10}}, 110, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        FBuffer.Clear();
        for (const auto& [Number, AtMs] : Case.Offers) {
            Offer(Number, AtMs);
            if (Number == 5) { // five goes at once; what follows it stays
                ASSERT_EQ(Drain(), (std::vector<int64_t>{5}));
            }
        }
        MoveClock(Case.ClockMs);
        EXPECT_EQ(FBuffer.WaitForData(0), Case.Ready);
        EXPECT_EQ(FBuffer.CanPop(), Case.Ready);
    }
}

TEST_F(JitterBufferTest, AConsumerThatWaitsForDataMissesNoItem) {
    // The consumer takes what it can, one call per item, then waits without
    // limit; an item offered between its last Pop and its wait must still
    // wake it, or the probe ends the program.
    constexpr int64_t Total = 2000;
    std::vector<int64_t> Got;
    RunWithDeadlockProbe("a consumer waiting for data", [&] {
        auto Consumer = std::async(std::launch::async, [this, &Got] {
            std::unique_ptr<TJitterBufferData> Item;
            while (static_cast<int64_t>(Got.size()) < Total) {
                for (bool More = true; More && FBuffer.Pop(Item, More);)
                    Got.push_back(Item->Sequence());
                if (static_cast<int64_t>(Got.size()) < Total)
                    FBuffer.WaitForData(-1);
            }
        });
        // Plain items: the consumer frees them, so they must not touch the
        // fixture's counter. In order, so the consumer's calls read no clock.
        for (int64_t Number = 1; Number <= Total; ++Number) {
            MoveClock(static_cast<double>(Number) / 4);
            FBuffer.Add(std::make_unique<TJitterBufferData>(&FBuffer), WallClock(), Number);
        }
        Consumer.get();
    });
    ASSERT_EQ(static_cast<int64_t>(Got.size()), Total);
    for (int64_t Number = 1; Number <= Total; ++Number)
        ASSERT_EQ(Got[static_cast<size_t>(Number - 1)], Number);
}

TEST(JitterBufferWait, AHeldItemsEndOfWaitEndsWaitForData) {
    // On the system's clocks, with nothing else arriving and no other thread:
    // the wait must end by itself when the held item's MaxWait is over.
    TJitterBuffer Buffer;
    Buffer.SetMaxWait(20);
    Buffer.Add(std::make_unique<TJitterBufferData>(&Buffer), Now(), 5);
    ASSERT_TRUE(Buffer.Pop());
    Buffer.Add(std::make_unique<TJitterBufferData>(&Buffer), Now(), 7);
    bool Ready = false;
    RunWithDeadlockProbe("a wait for a held item", [&] { Ready = Buffer.WaitForData(-1); });
    EXPECT_TRUE(Ready);
    auto Popped = Buffer.Pop();
    ASSERT_TRUE(Popped);
    EXPECT_EQ(Popped->Sequence(), 7);
}

TEST_F(JitterBufferTest, OneCallPerItemHandsOutWhatCanPopAndPopWould) {
    // A twin buffer on the same clocks is drained the old way. After every
    // Pop, More is what CanPop answers; a Pop that hands out nothing leaves
    // the caller's item alone.
    TJitterBuffer Twin{[this] { return WallClock(); }, [this] { return SteadyAt(FNowMs); }};
    std::mt19937_64 Random(20261213);
    std::uniform_int_distribution<int> Percent(0, 99);
    int64_t Next = 1;
    double T = 0;
    std::unique_ptr<TJitterBufferData> Mine = Item("mine");
    TJitterBufferData* Held = Mine.get();
    for (int Step = 0; Step < 5000; ++Step) {
        const int Roll = Percent(Random);
        int64_t Number = Next++;
        if (Roll < 5)
            Number = Next - 1 - Percent(Random) % 4; // a copy or an older one
        else if (Roll < 10)
            Next += 1 + Percent(Random) % 3; // lost numbers
        T += Percent(Random) < 30 ? 0.3 : Percent(Random) / 5.0;
        if (Percent(Random) == 0)
            T += 10500; // a long pause
        Offer(Number, T);
        Twin.Add(std::make_unique<TCountedData>(&Twin, "", FAlive), WallClock(), Number);
        if (Percent(Random) < 50)
            continue; // the consumer is busy elsewhere
        std::vector<int64_t> Out, TwinOut;
        for (bool More = true; More;) {
            if (!FBuffer.Pop(Mine, More)) {
                ASSERT_FALSE(More);
                ASSERT_EQ(Mine.get(), Held) << "nothing handed out, nothing replaced";
                break;
            }
            Held = Mine.get();
            Out.push_back(Mine->Sequence());
            ASSERT_EQ(More, FBuffer.CanPop());
        }
        while (Twin.CanPop())
            TwinOut.push_back(Twin.Pop()->Sequence());
        ASSERT_EQ(Out, TwinOut) << "at step " << Step;
    }
}

TEST_F(JitterBufferTest, ItemsLeftInTheBufferAreFreedWithIt) {
    int Left = 0;
    {
        TJitterBuffer Local;
        Local.Add(std::make_unique<TCountedData>(&Local, "a", Left), At(0), 1);
        Local.Add(std::make_unique<TCountedData>(&Local, "b", Left), At(1), 3);
        EXPECT_EQ(Left, 2);
    }
    EXPECT_EQ(Left, 0);
}

} // namespace
} // namespace tessaline::test
