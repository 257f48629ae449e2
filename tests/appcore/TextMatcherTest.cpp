// The text matcher of the find bar and the highlight rules: what each option
// matches and where, the patterns the engine refuses and why, hostile
// patterns over many long lines against counts worked out by hand, the
// worker that compiles the newest pattern, and the slices that bound the work.
#include "appcore/TextMatcher.h"
#include "appcore/SlicedQueue.h"
#include "appcore/TextMatcherCompiler.h"
#include "tests/appcore/HostileLines.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <vector>

using namespace tessaline;
using namespace tessaline::test;

namespace {

using TRanges = std::vector<std::pair<size_t, size_t>>;

TEST(TextMatcher, OptionsDecideWhatMatchesAndWhere) {
    const struct {
        TTextMatchOptions Options;
        std::string Text;
        bool Matches;
        TRanges Ranges;
    } Cases[] = {
        {{"menu"}, "Menu 1, main menu", true, {{0, 4}, {13, 4}}},
        {{"menu", true}, "Menu 1, main menu", true, {{13, 4}}},
        {{"a.c"}, "abc a.c", true, {{4, 3}}}, // plain text is no expression
        {{"(x"}, "f(x)", true, {{1, 2}}},
        {{"men", false, true}, "Menu 1", false, {}},
        {{"menu 1", false, true}, "Menu 1, Menu 10", true, {{0, 6}}},
        {{"menu", false, true}, "menu menu_x menu", true, {{0, 4}, {12, 4}}},
        // Words of any script: a letter with a diaeresis is part of the word.
        {{"gr", false, true}, "gr\xc3\xbc\xc3\x9f gr", true, {{7, 2}}},
        // Case is ignored in any script.
        {{"\xc3\xa4rger"}, "\xc3\x84RGER!", true, {{0, 6}}},
        {{"[0-9]{3}", false, false, true}, "Calling#=[123] Dialed#=[20]", true, {{10, 3}}},
        {{"b|x*", false, false, true},
         "abcb",
         true,
         {{1, 1}, {3, 1}}}, // empty matches mark nothing
        {{"x*", false, false, true}, "abc", true, {}},
        {{"\\d+", false, true, true}, "a1 22 3b 4", true, {{3, 2}, {9, 1}}},
        {{"\\pL+", false, false, true}, "12 \xc3\xa9t\xc3\xa9 3", true, {{3, 5}}},
        {{""}, "anything", false, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Options.Pattern + " in " + Case.Text);
        const TTextMatcher Matcher(Case.Options);
        EXPECT_EQ(Matcher.Error(), "");
        EXPECT_EQ(Matcher.Matches(Case.Text), Case.Matches);
        EXPECT_EQ(Matcher.Ranges(Case.Text), Case.Ranges);
    }
}

// A pattern the engine does not take is refused with its reason, never
// changed into one it takes; a refused pattern matches nothing.
TEST(TextMatcher, RefusedPatternsSayWhy) {
    const struct {
        TTextMatchOptions Options;
        const char* Reason;
    } Cases[] = {
        {{"(a)\\1", false, false, true}, "invalid escape sequence: \\1"},
        {{"a(?=b)", false, false, true}, "invalid perl operator: (?="},
        {{"(?<!a)b", false, false, true}, "invalid perl operator: (?<"},
        {{"a{1000}{1000}", false, false, true}, "bad repetition operator: {1000}{1000}"},
        {{"a{1001}", false, false, true}, "invalid repetition size: {1001}"},
        {{"(x", false, false, true}, "missing ): (x"},
        // Wrapped for whole words it would balance; alone it does not.
        {{"a)(b", false, true, true}, "unexpected ): a)(b"},
        // Too large even with the engine's larger memory.
        {{"\\pL{1000}\\pL{1000}\\pL{1000}", false, false, true},
         "pattern too large - compile failed"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Options.Pattern);
        const TTextMatcher Matcher(Case.Options);
        EXPECT_EQ(Matcher.Error(), Case.Reason);
        EXPECT_FALSE(Matcher.Usable());
        EXPECT_FALSE(Matcher.Matches("ab aab aaaab"));
        EXPECT_EQ(Matcher.Ranges("ab aab aaaab"), TRanges());
    }
}

// Patterns that make a backtracking engine give up or take seconds a line:
// over 2,000 long lines each either gives the count worked out without the
// engine, or is refused with a reason.
TEST(TextMatcher, HostilePatternsGiveTheRightCountOrAReason) {
    const std::vector<std::string> Lines = HostileLines();
    for (const THostileCase& Case : HostileCases()) {
        SCOPED_TRACE(Case.Name);
        const TTextMatcher Matcher(Case.Options);
        if (Case.Reason) {
            EXPECT_NE(Matcher.Error().find(Case.Reason), std::string::npos) << Matcher.Error();
            continue;
        }
        ASSERT_EQ(Matcher.Error(), "");
        size_t Count = 0;
        for (const std::string& Line : Lines)
            Count += Matcher.Matches(Line) ? 1 : 0;
        EXPECT_EQ(Count, ReferenceCount(Case, Lines));
    }
}

// The worker compiles what was asked for last; what it compiles comes back
// with its ticket, never an older one after a newer; a worker that ended is
// started again, and the compiler ends cleanly right after a slow request.
TEST(TextMatcherCompiler, TheNewestRequestWins) {
    std::mutex Lock;
    std::condition_variable Changed;
    std::vector<std::pair<uint64_t, std::string>> Done;
    {
        TTextMatcherCompiler Compiler([&](uint64_t Ticket, std::shared_ptr<const TTextMatcher> M) {
            const std::lock_guard Guard(Lock);
            Done.emplace_back(Ticket, M->Options().Pattern + "|" + M->Error());
            Changed.notify_all();
        });
        // A slow compile first, then requests that replace one another.
        Compiler.Request(1, {"\\pL{1000}", false, false, true});
        for (uint64_t Ticket = 2; Ticket <= 50; ++Ticket)
            Compiler.Request(Ticket, {"p" + std::to_string(Ticket)});
        Compiler.Request(51, {"(a)\\1", false, false, true});
        std::unique_lock Guard(Lock);
        ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(30),
                                     [&] { return !Done.empty() && Done.back().first == 51; }));
        EXPECT_EQ(Done.back().second, "(a)\\1|invalid escape sequence: \\1");
        // Nothing older comes after a newer one, and not every request was compiled.
        for (size_t I = 1; I < Done.size(); ++I)
            EXPECT_LT(Done[I - 1].first, Done[I].first);
        EXPECT_LT(Done.size(), 50u);
        Guard.unlock();
        // Again after the worker ended: a new one starts.
        Compiler.Request(52, {"q"});
        Guard.lock();
        ASSERT_TRUE(Changed.wait_for(Guard, std::chrono::seconds(30),
                                     [&] { return Done.back().first == 52; }));
        Guard.unlock();
        Compiler.Request(53, {"\\pL{1000}", false, false, true}); // under way as it ends
    }
    const std::lock_guard Guard(Lock);
    ASSERT_FALSE(Done.empty());
    EXPECT_LE(Done.back().first, 53u);
}

TEST(SlicedQueue, ASliceTakesWhatItsBudgetAllowsAndAtLeastOne) {
    TSlicedQueue<int> Queue;
    std::vector<int> Seen;
    const auto Work = [&](int Item) {
        Seen.push_back(Item);
        if (Item == 3)
            Queue.Push(100); // work may add work
    };
    for (int I = 0; I < 10; ++I)
        Queue.Push(I);
    Queue.SetBudget(TSlicedQueue<int>::TClock::duration::zero());
    EXPECT_EQ(Queue.RunSlice(Work), 1u);
    EXPECT_EQ(Queue.RunSlice(Work), 1u);
    EXPECT_EQ(Queue.Slices(), 2u);
    EXPECT_EQ(Queue.LargestSlice(), 1u);
    Queue.SetBudget(std::chrono::hours(1));
    EXPECT_EQ(Queue.RunSlice(Work), 9u);
    EXPECT_TRUE(Queue.Empty());
    EXPECT_EQ(Seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 100}));
    EXPECT_EQ(Queue.LargestSlice(), 9u);
    EXPECT_EQ(Queue.RunSlice(Work), 0u); // nothing waits: no slice
    EXPECT_EQ(Queue.Slices(), 3u);
    Queue.Push(1);
    Queue.Clear();
    EXPECT_TRUE(Queue.Empty());
    EXPECT_EQ(Queue.Slices(), 0u);
    EXPECT_EQ(Queue.LargestSlice(), 0u);
}

} // namespace
