// The usage chart's stacked outline as the samples come, without a window:
// a sample costs the same columns with a full window as with an empty one,
// what the samples build up equals the outline made afresh from the points,
// a lagging system is stamped at the time its windows reached, and an away
// system counts nothing until it is back.
#include "appcore/UsageChartData.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <random>

namespace tessaline::test {
namespace {

constexpr TDateTime Second = 1.0 / 86400;

class UsageChartColumnsTest : public ShellTest {
protected:
    static void SetBusy(TScriptedSystem& System, int Busy) {
        for (int I = 0; I < System.Scripted().GetPortCount(); ++I)
            System.Scripted().Port(I).SetIdle(I >= Busy);
    }
    // Each series' own value per column: the outline less the one below.
    static std::vector<std::vector<int>> Bands(const TUsageChartData& Data) {
        std::vector<std::vector<int>> Result;
        for (const auto& Column : Data.Columns()) {
            std::vector<int> Own;
            for (size_t I = 0; I < Column.Tops.size(); ++I)
                Own.push_back(Column.Tops[I] - (I > 0 ? Column.Tops[I - 1] : 0));
            Result.push_back(Own);
        }
        return Result;
    }
    static std::vector<TDateTime> Times(const TUsageChartData& Data) {
        std::vector<TDateTime> Result;
        for (const auto& Column : Data.Columns())
            Result.push_back(Column.Time);
        return Result;
    }
    // Times as sums of days and milliseconds round differently: equal to
    // well within a millisecond.
    static void ExpectTimes(const std::vector<TDateTime>& Actual,
                            const std::vector<TDateTime>& Expected) {
        ASSERT_EQ(Actual.size(), Expected.size());
        for (size_t I = 0; I < Actual.size(); ++I)
            EXPECT_NEAR(Actual[I], Expected[I], Tolerance) << "column " << I;
    }
    static void ExpectPoint(const TUsagePoint& Actual, TDateTime Time, int Busy, bool Away) {
        EXPECT_NEAR(Actual.Time, Time, Tolerance);
        EXPECT_EQ(Actual.Busy, Busy);
        EXPECT_EQ(Actual.Away, Away);
    }
    static constexpr TDateTime Tolerance = Second / 100000;

    TDateTime T0 = EncodeDateTime({2026, 3, 4, 10, 0, 0, 0});
};

TEST_F(UsageChartColumnsTest, ASampleWritesAsManyColumnsWithAFullWindowAsWithAnEmptyOne) {
    TScriptedSystem Alpha(Dispatcher, "Alpha", 4), Beta(Dispatcher, "Beta", 8),
        Gamma(Dispatcher, "Gamma", 2);
    TUsageChartData Data;
    for (TScriptedSystem* System : {&Alpha, &Beta, &Gamma})
        Data.AddSeries(*System);
    struct TCost {
        uint64_t Written, Dropped;
    };
    int Tick = 0;
    const auto OneTick = [&] {
        SetBusy(Alpha, Tick % 5);
        SetBusy(Beta, Tick % 9);
        const uint64_t Written = Data.ColumnsWritten(), Dropped = Data.ColumnsDropped();
        const TDateTime Now = T0 + Tick++ * Second;
        Data.Sample(nullptr, Now);
        Data.SlideWindow(Now);
        return TCost{Data.ColumnsWritten() - Written, Data.ColumnsDropped() - Dropped};
    };
    OneTick();
    const TCost Empty = OneTick();
    while (Tick < 2000)
        OneTick();
    const TCost Full = OneTick();

    // Ten minutes of seconds and the left edge (the edge's own second may
    // round to either side of the window's start).
    EXPECT_NEAR(double(Data.Columns().size()), 601, 1);
    EXPECT_EQ(Data.Series()[0].Points.size(), 2001U);
    // One column made, the other two series written into it.
    EXPECT_EQ(Empty.Written, 3U);
    EXPECT_EQ(Full.Written, Empty.Written);
    EXPECT_EQ(Empty.Dropped, 0U);
    EXPECT_EQ(Full.Dropped, 1U) << "one second in, one out";
}

TEST_F(UsageChartColumnsTest, SamplesBuildTheOutlineThePointsMakeAfresh) {
    // Lags that come and go, systems that go away and come back, a sample of
    // one system now and then: the outline kept column by column is the one
    // made from the points in one go.
    TScriptedSystem Alpha(Dispatcher, "Alpha", 4), Beta(Dispatcher, "Beta", 6),
        Gamma(Dispatcher, "Gamma", 3);
    TScriptedSystem* Systems[] = {&Alpha, &Beta, &Gamma};
    TUsageChartData Data;
    for (TScriptedSystem* System : Systems)
        Data.AddSeries(*System);
    std::mt19937 Random(20260304);
    const auto Pick = [&](int Count) { return int(Random() % unsigned(Count)); };
    TDateTime Now = T0;
    for (int Step = 0; Step < 1500; ++Step) {
        Now += (1 + Pick(3)) * 0.5 * Second;
        TScriptedSystem& System = *Systems[Pick(3)];
        SetBusy(System, Pick(System.Scripted().GetPortCount() + 1));
        switch (Pick(8)) {
        case 0:
            System.BehindMs = Pick(4) * 1500;
            break;
        case 1:
            System.LinkState =
                System.LinkState == TLinkState::Up ? TLinkState::Lost : TLinkState::Up;
            Data.SampleIfAwayChanged(System, Now);
            break;
        case 2:
            Data.Sample(&System, Now);
            break;
        default:
            break;
        }
        Data.Sample(nullptr, Now);
        Data.SlideWindow(Now);
    }
    const std::vector<TDateTime> KeptTimes = Times(Data);
    const std::vector<std::vector<int>> KeptBands = Bands(Data);
    ASSERT_GT(KeptTimes.size(), 300U);

    // Another series, come and gone, makes the columns anew from the points.
    TScriptedSystem Delta(Dispatcher, "Delta", 1);
    Data.AddSeries(Delta);
    ASSERT_TRUE(Data.TakeChanges().Rebuilt);
    EXPECT_EQ(Data.RemoveSeries(Delta), 3);
    EXPECT_EQ(Times(Data), KeptTimes);
    EXPECT_EQ(Bands(Data), KeptBands);
}

TEST_F(UsageChartColumnsTest, ALaggingSystemIsStampedAtTheTimeItsWindowsReached) {
    const struct {
        int64_t BehindMs;
        TDateTime Offset; // from Now
        const char* Why;
    } Cases[] = {
        {0, 0, "caught up"},
        {5000, -5 * Second, "five seconds behind"},
        {-300, 0, "a lag below zero counts as none"},
        {700, -0.7 * Second, "below a second"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Why);
        TScriptedSystem Alpha(Dispatcher, "Alpha", 4);
        SetBusy(Alpha, 3);
        Alpha.BehindMs = Case.BehindMs;
        TUsageChartData Data;
        Data.AddSeries(Alpha);
        Data.Sample(nullptr, T0);
        ExpectPoint(Data.Series()[0].Points.back(), T0 + Case.Offset, 3, false);
    }

    // A lag that grew past the latest point does not take the series back:
    // the newer count replaces the latest one's.
    TScriptedSystem Beta(Dispatcher, "Beta", 4);
    TUsageChartData Data;
    Data.AddSeries(Beta);
    SetBusy(Beta, 1);
    Data.Sample(nullptr, T0);
    Beta.BehindMs = 10000;
    SetBusy(Beta, 2);
    Data.Sample(nullptr, T0 + 2 * Second);
    EXPECT_EQ(Data.Series()[0].Points, (std::deque<TUsagePoint>{{T0, 2, false}}));
    Data.Sample(nullptr, T0 + 15 * Second);
    ASSERT_EQ(Data.Series()[0].Points.size(), 2U);
    ExpectPoint(Data.Series()[0].Points.back(), T0 + 5 * Second, 2, false);

    // Next to a system that is caught up, the lagging one counts only up to
    // its own latest point.
    TScriptedSystem Gamma(Dispatcher, "Gamma", 4);
    TUsageChartData Both;
    Both.AddSeries(Gamma);
    Both.AddSeries(Beta);
    SetBusy(Gamma, 1);
    SetBusy(Beta, 3);
    Beta.BehindMs = 2500;
    for (int Tick = 0; Tick <= 4; ++Tick)
        Both.Sample(nullptr, T0 + Tick * Second);
    // Beta's stamps -2.5..1.5, Gamma's 0..4: Gamma counts nothing before its
    // first point, Beta nothing after its latest; between two of its own
    // points Beta's count holds on Gamma's times too.
    const auto At = [&](double Seconds) { return T0 + Seconds * Second; };
    ExpectTimes(Times(Both), {At(-2.5), At(-1.5), At(-0.5), At(0), At(0.5), At(1), At(1.5), At(2),
                              At(3), At(4)});
    EXPECT_EQ(Bands(Both),
              (std::vector<std::vector<int>>{
                  {0, 3}, {0, 3}, {0, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 3}, {1, 0}, {1, 0}, {1, 0}}));
}

TEST_F(UsageChartColumnsTest, AnAwaySystemCountsNothingUntilItIsBack) {
    const struct {
        TLinkState Link;
        TTolvaState State;
        bool Away;
    } Cases[] = {
        {TLinkState::Up, tsRunning, false},  {TLinkState::Up, tsUnknown, false},
        {TLinkState::Up, tsStopping, false}, {TLinkState::Up, tsStopped, true},
        {TLinkState::Up, tsStarting, true},  {TLinkState::Connecting, tsRunning, true},
        {TLinkState::Lost, tsRunning, true}, {TLinkState::Lost, tsUnknown, true},
    };
    TScriptedSystem Alpha(Dispatcher, "Alpha", 4);
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << int(Case.Link) << " " << TolvaStateName(Case.State));
        Alpha.LinkState = Case.Link;
        Alpha.LastServerState = Case.State;
        EXPECT_EQ(UsageSystemAway(Alpha), Case.Away);
    }

    TScriptedSystem Beta(Dispatcher, "Beta", 6);
    Alpha.LinkState = TLinkState::Up;
    Alpha.LastServerState = tsRunning;
    SetBusy(Alpha, 2);
    SetBusy(Beta, 5);
    TUsageChartData Data;
    Data.AddSeries(Alpha);
    Data.AddSeries(Beta);
    Data.Sample(nullptr, T0);
    EXPECT_FALSE(Data.SampleIfAwayChanged(Beta, T0 + 1 * Second)) << "nothing changed";

    Beta.LinkState = TLinkState::Lost;
    EXPECT_TRUE(Data.SampleIfAwayChanged(Beta, T0 + 1.5 * Second)) << "the gap starts at once";
    EXPECT_FALSE(Data.SampleIfAwayChanged(Beta, T0 + 1.6 * Second));
    Data.Sample(nullptr, T0 + 2 * Second);
    Data.Sample(nullptr, T0 + 3 * Second);
    ExpectPoint(Data.Series()[1].Points.back(), T0 + 3 * Second, 0, true);
    Beta.LinkState = TLinkState::Up;
    SetBusy(Beta, 4);
    EXPECT_TRUE(Data.SampleIfAwayChanged(Beta, T0 + 3.5 * Second));
    Data.Sample(nullptr, T0 + 4 * Second);

    ExpectTimes(Times(Data),
                (std::vector<TDateTime>{T0, T0 + 1.5 * Second, T0 + 2 * Second, T0 + 3 * Second,
                                        T0 + 3.5 * Second, T0 + 4 * Second}));
    EXPECT_EQ(Bands(Data),
              (std::vector<std::vector<int>>{{2, 5}, {2, 0}, {2, 0}, {2, 0}, {2, 4}, {2, 4}}))
        << "no band at the last count while away";
}

} // namespace
} // namespace tessaline::test
