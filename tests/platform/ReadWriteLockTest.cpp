#include "platform/ReadWriteLock.h"

#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using test::TAwaiter;
using namespace std::chrono_literals;

// Runs Body on its own thread; false when it has not finished by the deadline
// (a deadlock). The thread is then left behind, so Body must own what it uses.
bool CompletesWithin(std::function<void()> Body) {
    auto Done = std::make_shared<TAwaiter<bool>>();
    std::thread Runner([Done, Body = std::move(Body)] {
        Body();
        Done->Change([](bool& D) { D = true; });
    });
    if (Done->Await([](bool D) { return D; })) {
        Runner.join();
        return true;
    }
    Runner.detach();
    return false;
}

// True when a thread that holds nothing can take the write lock now.
bool FreeForAnotherWriter(const std::shared_ptr<TReadWriteLock>& Lock) {
    return CompletesWithin([Lock] { TWriteGuard Guard(*Lock); });
}

TEST(ReadWriteLockTest, WritersExcludeEveryoneWhileReadersShare) {
    auto Lock = std::make_shared<TReadWriteLock>();
    std::atomic<int> Readers{0}, Writers{0}, Faults{0}, MaxReaders{0};
    constexpr int Rounds = 1500;
    const auto Write = [&] {
        if (Writers.fetch_add(1) != 0 || Readers.load() != 0)
            ++Faults;
        Writers.fetch_sub(1);
    };
    const auto Read = [&] {
        const int Now = Readers.fetch_add(1) + 1;
        int Seen = MaxReaders.load();
        while (Now > Seen && !MaxReaders.compare_exchange_weak(Seen, Now)) {
        }
        if (Writers.load() != 0)
            ++Faults;
        Readers.fetch_sub(1);
    };
    std::vector<std::thread> Threads;
    for (int T = 0; T < 3; ++T)
        Threads.emplace_back([&] {
            for (int I = 0; I < Rounds; ++I) {
                TReadGuard Outer(*Lock);
                Read();
                TReadGuard Nested(*Lock); // re-entered read
                Read();
            }
        });
    // A writer that also reads and writes again inside its write.
    Threads.emplace_back([&] {
        for (int I = 0; I < Rounds; ++I) {
            TWriteGuard Outer(*Lock);
            Write();
            TReadGuard Nested(*Lock);
            TWriteGuard Again(*Lock);
            Write();
        }
    });
    // A reader that promotes: its own read is suspended while it writes.
    Threads.emplace_back([&] {
        for (int I = 0; I < Rounds; ++I) {
            TReadGuard Outer(*Lock);
            Read();
            TWriteGuard Promoted(*Lock);
            Write();
        }
    });
    for (auto& Thread : Threads)
        Thread.join();
    EXPECT_EQ(Faults.load(), 0);
    EXPECT_TRUE(FreeForAnotherWriter(Lock));
}

TEST(ReadWriteLockTest, OneThreadMixesReadsAndWritesFreely) {
    // R/W begin a read/write, r/w end one; '+' expects BeginWrite to be true.
    struct TCase {
        const char* Name;
        const char* Steps;
    };
    const TCase Cases[] = {
        {"writer takes read", "W+ R r w"},
        {"writer keeps its read after writing", "W+ R w r"},
        {"reader promotes", "R W+ w r"},
        {"nested reads promote", "R R W+ W+ w w r r"},
        {"write nests around reads", "W+ R W+ R r w r w"},
        {"ends without begins are ignored", "r w R r"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Name);
        auto Lock = std::make_shared<TReadWriteLock>();
        auto Results = std::make_shared<std::string>();
        const std::string Steps = C.Steps;
        ASSERT_TRUE(CompletesWithin([Lock, Results, Steps] {
            for (size_t I = 0; I < Steps.size(); ++I) {
                switch (Steps[I]) {
                case 'R':
                    Lock->BeginRead();
                    break;
                case 'r':
                    Lock->EndRead();
                    break;
                case 'W':
                    *Results += Lock->BeginWrite() ? '+' : '-';
                    ++I; // skip the expectation
                    break;
                case 'w':
                    Lock->EndWrite();
                    break;
                }
            }
        }));
        std::string Expected;
        for (char Ch : Steps)
            if (Ch == '+')
                Expected += '+';
        EXPECT_EQ(*Results, Expected);
        EXPECT_TRUE(FreeForAnotherWriter(Lock));
    }
}

TEST(ReadWriteLockTest, TwoReadersPromotingAtOnceBothGetInAndTheSecondLearnsOfIt) {
    for (int Round = 0; Round < 50; ++Round) {
        SCOPED_TRACE(Round);
        auto Lock = std::make_shared<TReadWriteLock>();
        auto Holding = std::make_shared<TAwaiter<int>>();
        auto Results = std::make_shared<TAwaiter<std::vector<bool>>>();
        ASSERT_TRUE(CompletesWithin([Lock, Holding, Results] {
            const auto Promote = [Lock, Holding, Results] {
                TReadGuard Read(*Lock);
                Holding->Change([](int& N) { ++N; });
                Holding->Await([](int N) { return N == 2; }); // both hold reads
                const bool Fresh = Lock->BeginWrite();
                Results->Change([Fresh](std::vector<bool>& R) { R.push_back(Fresh); });
                Lock->EndWrite();
            };
            std::thread First(Promote), Second(Promote);
            First.join();
            Second.join();
        }));
        // Neither could write before both were waiting, so exactly the one
        // that came second finds the data written by the other.
        const auto R = Results->Get();
        ASSERT_EQ(R.size(), 2u);
        EXPECT_TRUE(R[0]);
        EXPECT_FALSE(R[1]);
        EXPECT_TRUE(FreeForAnotherWriter(Lock));
    }
}

TEST(ReadWriteLockTest, NestedReadsPassAWaitingWriter) {
    // The writer announces itself just before BeginWrite, so the nested read
    // mostly comes while it waits; a nested read that queued behind it would
    // never finish (the writer waits for the outer read).
    for (int Round = 0; Round < 100; ++Round) {
        SCOPED_TRACE(Round);
        auto Lock = std::make_shared<TReadWriteLock>();
        auto Writing = std::make_shared<TAwaiter<int>>(); // 1 announced, 2 wrote
        ASSERT_TRUE(CompletesWithin([Lock, Writing] {
            Lock->BeginRead();
            std::thread Writer([Lock, Writing] {
                Writing->Change([](int& S) { S = 1; });
                TWriteGuard Guard(*Lock);
                Writing->Change([](int& S) { S = 2; });
            });
            Writing->Await([](int S) { return S >= 1; });
            Lock->BeginRead();
            Lock->BeginRead();
            Lock->EndRead();
            Lock->EndRead();
            EXPECT_EQ(Writing->Get(), 1); // still held out by the outer read
            Lock->EndRead();
            Writer.join();
        }));
        EXPECT_EQ(Writing->Get(), 2);
    }
}

TEST(ReadWriteLockTest, AWaitingWriterIsNotStarvedByOverlappingReaders) {
    // Two readers hand the lock over so that a read is always held: each
    // lets go only after the other has taken a fresh read. A writer gets in
    // only if a waiting writer keeps fresh reads out; the hand-over then
    // stalls, and the holder lets go after a short grace.
    struct TRelay {
        uint64_t Taken = 0; // fresh reads taken so far
        bool WriterIn = false;
        bool Stop = false;
    };
    auto Lock = std::make_shared<TReadWriteLock>();
    auto Relay = std::make_shared<TAwaiter<TRelay>>();
    const auto Reader = [Lock, Relay] {
        while (!Relay->Get().WriterIn && !Relay->Get().Stop) {
            TReadGuard Guard(*Lock);
            uint64_t Mine = 0;
            Relay->Change([&Mine](TRelay& R) { Mine = ++R.Taken; });
            Relay->Await([Mine](const TRelay& R) { return R.Taken > Mine || R.Stop; }, 200ms);
        }
    };
    std::thread First(Reader), Second(Reader);
    ASSERT_TRUE(Relay->Await([](const TRelay& R) { return R.Taken >= 20; }));
    std::thread Writer([Lock, Relay] {
        TWriteGuard Guard(*Lock);
        Relay->Change([](TRelay& R) { R.WriterIn = true; });
    });
    EXPECT_TRUE(Relay->Await([](const TRelay& R) { return R.WriterIn; }));
    Relay->Change([](TRelay& R) { R.Stop = true; });
    First.join();
    Second.join();
    Writer.join();
}

} // namespace
} // namespace tessaline
