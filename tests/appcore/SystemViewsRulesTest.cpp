// The system list's rules and the usage chart's numbers, without a window:
// busy share, column texts, per-system message kinds, and the chart's series
// (cap, clock going back, stacking over the visible window).
#include "ShellTestSupport.h"
#include "appcore/ShellTexts.h"
#include "appcore/SystemListRules.h"
#include "appcore/UsageChartData.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

TEST(SystemListRulesTest, BusyShareRoundsHalvesToEvenAndStaysWithinTheFullRange) {
    const struct {
        int Ports, Idle;
        std::optional<int> Percent;
    } Cases[] = {
        {8, 7, 12}, // 12.5
        {8, 5, 38}, // 37.5
        {8, 8, 0},    {8, 0, 100},          {3, 1, 67},
        {3, 2, 33},   {0, 0, std::nullopt}, {-1, 0, std::nullopt},
        {4, 9, 0},    // an idle count out of step never shows a negative share
        {4, -2, 100}, // nor more than all ports busy
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::Message() << Case.Ports << " ports, " << Case.Idle << " idle");
        EXPECT_EQ(BusyPercent(Case.Ports, Case.Idle), Case.Percent);
        EXPECT_GE(BusyPortCount(Case.Ports, Case.Idle), 0);
        EXPECT_LE(BusyPortCount(Case.Ports, Case.Idle), std::max(Case.Ports, 0));
    }
}

class SystemTextsTest : public ShellTest {};

TEST_F(SystemTextsTest, ColumnTextsOfScriptedSystems) {
    TScriptedSystem Eight(Dispatcher, "Eight", 8);
    for (int I = 0; I < 5; ++I)
        Eight.Scripted().Port(I).SetIdle(true);
    TScriptedSystem Empty(Dispatcher, "Empty", 0);
    Empty.LastServerState = tsStopping;

    EXPECT_EQ(BusyShareText(Eight), "38%");
    EXPECT_EQ(BusyShareText(Empty), "No Ports");
    for (int I = 5; I < 8; ++I)
        Eight.Scripted().Port(I).SetIdle(true);
    EXPECT_EQ(BusyShareText(Eight), "0%");
    EXPECT_EQ(SystemVersionText(Eight), "Unknown Product v0.0(0.0)");
    EXPECT_EQ(SystemStateText(Eight), "Unknown");
    EXPECT_EQ(SystemStateText(Empty), "Stopping");

    // A state a remote server sends outside the table reads as the first name.
    Empty.LastServerState = static_cast<TTolvaState>(9);
    EXPECT_EQ(SystemStateText(Empty), "Unknown");

    // Every text goes through the shell's translation hook.
    SetTextTranslator([](const std::string& Text) {
        if (Text == "No Ports")
            return std::string("Keine Ports");
        if (Text == "%s v%s")
            return std::string("%s Version %s");
        return Text;
    });
    EXPECT_EQ(BusyShareText(Empty), "Keine Ports");
    EXPECT_EQ(SystemVersionText(Eight), "Unknown Product Version 0.0(0.0)");
    SetTextTranslator({});
}

TEST_F(SystemTextsTest, MessageKindReachesEveryPortOfThatSystemOnly) {
    TScriptedSystem& Alpha = Add("Alpha", 3);
    TScriptedSystem& Beta = Add("Beta", 2);
    TScriptedSystem Empty(Dispatcher, "Empty", 0);
    ASSERT_TRUE(SystemHasMessageKind(Alpha, pmkConversation));
    EXPECT_FALSE(SystemHasMessageKind(Empty, pmkConversation)) << "no ports: off";
    SetSystemMessageKind(Empty, pmkConversation, false); // nothing to do, nothing breaks

    SetSystemMessageKind(Alpha, pmkConversation, false);
    for (int I = 0; I < 3; ++I) {
        SCOPED_TRACE(I);
        EXPECT_EQ(Alpha.Scripted().Port(I).GetMessageKinds(),
                  (TPortMessageKinds{pmkApplication, pmkDisplay, pmkCall}));
        EXPECT_EQ(Alpha.Scripted().Port(I).Calls.back(), "off Conv") << "asked at the source";
    }
    for (int I = 0; I < 2; ++I)
        EXPECT_EQ(Beta.Scripted().Port(I).GetMessageKinds(), TPortMessageKinds::All());
    EXPECT_FALSE(SystemHasMessageKind(Alpha, pmkConversation));
    EXPECT_TRUE(SystemHasMessageKind(Beta, pmkConversation));

    // The check mark follows the first port's set.
    SetSystemMessageKind(Alpha, pmkConversation, true);
    EXPECT_TRUE(SystemHasMessageKind(Alpha, pmkConversation));
    Alpha.Scripted().Port(0).SetMessageKinds({pmkApplication});
    EXPECT_FALSE(SystemHasMessageKind(Alpha, pmkCall));
}

// What a port's Status and a system's "% Active" say, given the system's
// link and server state: the port's own state only while the system is live.
TEST_F(SystemTextsTest, PortStatusAndBusyShareFollowTheSystemsLiveness) {
    TScriptedSystem System(Dispatcher, "North 1", 4);
    System.Scripted().Port(0).SetIdle(true);
    const std::string Dash = "\xE2\x80\x94";
    const struct {
        TLinkState Link;
        TTolvaState State;
        const char* Reason;
        TSystemLiveness Liveness;
        std::string PortStatus;
        std::string Active;
    } Cases[] = {
        {TLinkState::Up, tsRunning, "", TSystemLiveness::Live, "Playing prompt", "75%"},
        {TLinkState::Up, tsUnknown, "", TSystemLiveness::Live, "Playing prompt", "75%"},
        {TLinkState::Up, tsStopping, "", TSystemLiveness::Live, "Playing prompt", "75%"},
        {TLinkState::Up, tsStopped, "", TSystemLiveness::ServerStopped, "Server stopped", Dash},
        {TLinkState::Up, tsStarting, "", TSystemLiveness::ServerStopped, "Server starting", Dash},
        {TLinkState::Connecting, tsRunning, "", TSystemLiveness::Connecting, "Connecting…", Dash},
        {TLinkState::Lost, tsRunning, "Connection refused", TSystemLiveness::Disconnected,
         "Disconnected: Connection refused", Dash},
        {TLinkState::Lost, tsStopped, "The link was lost", TSystemLiveness::Disconnected,
         "Disconnected: The link was lost", Dash},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.PortStatus + " / " + TolvaStateName(Case.State));
        System.LinkState = Case.Link;
        System.LastServerState = Case.State;
        System.LinkReason = Case.Reason;
        EXPECT_EQ(SystemLiveness(System), Case.Liveness);
        EXPECT_EQ(PortStatusText(System, "Playing prompt"), Case.PortStatus);
        EXPECT_EQ(BusyShareText(System), Case.Active);
        // What the port says of a system that is not live is what the
        // system list says of its link.
        if (Case.Link != TLinkState::Up) {
            EXPECT_EQ(PortStatusText(System, "Playing prompt"), SystemStateText(System));
        }
    }
}

// "Behind" in the system list and the status bar: whole seconds from one
// second on, only for a system that is live.
TEST_F(SystemTextsTest, BehindShowsWholeSecondsOfLiveSystemsAndTheMostBehindInThePanel) {
    const struct {
        int64_t Ms;
        std::string Text;
    } Texts[] = {{0, ""},
                 {999, ""},
                 {1000, "Behind 1 s"},
                 {12999, "Behind 12 s"},
                 {-5, ""},
                 {int64_t{3600} * 1000, "Behind 3600 s"}};
    for (const auto& Case : Texts)
        EXPECT_EQ(BehindText(Case.Ms), Case.Text) << Case.Ms;

    TScriptedSystem North(Dispatcher, "North 1", 2);
    TScriptedSystem South(Dispatcher, "South", 2);
    TScriptedSystem East(Dispatcher, "East", 2);
    for (TScriptedSystem* System : {&North, &South, &East})
        System->LastServerState = tsRunning;
    const std::vector<TPortSystem*> All{&North, &South, &East};
    EXPECT_EQ(SystemStateText(North), "Running");
    EXPECT_EQ(SystemsPanelText(All), "") << "all caught up: nothing to say";

    North.BehindMs = 12400;
    EXPECT_EQ(SystemStateText(North), "Behind 12 s") << "in place of Running";
    EXPECT_EQ(BehindSummaryText(All), "North 1: Behind 12 s");

    South.BehindMs = 30000;
    East.BehindMs = 1500;
    EXPECT_EQ(BehindSummaryText(All), "South: Behind 30 s and 2 more");
    South.BehindMs = 800; // under a second: not behind
    EXPECT_EQ(BehindSummaryText(All), "North 1: Behind 12 s and 1 more");

    // A system that is not live says so, not its lag, in the list and the panel.
    North.LinkState = TLinkState::Lost;
    North.LinkReason = "The link was lost";
    EXPECT_EQ(SystemStateText(North), "Disconnected: The link was lost");
    EXPECT_EQ(SystemsPanelText(All), "North 1: Disconnected: The link was lost; East: Behind 1 s");
    East.LastServerState = tsStopped;
    EXPECT_EQ(SystemStateText(East), "Stopped");
    EXPECT_EQ(SystemsPanelText(All), "North 1: Disconnected: The link was lost");

    // Through the translation hook.
    North.LinkState = TLinkState::Up;
    SetTextTranslator([](const std::string& Text) {
        if (Text == "Behind %s s")
            return std::string("%s s im Verzug");
        if (Text == "and %s more")
            return std::string("und %s weitere");
        return Text;
    });
    East.LastServerState = tsRunning;
    EXPECT_EQ(BehindSummaryText(All), "North 1: 12 s im Verzug und 1 weitere");
    SetTextTranslator({});
}

class UsageChartDataTest : public ShellTest {
protected:
    static constexpr TDateTime Second = 1.0 / 86400;
    TDateTime T0 = EncodeDateTime({2026, 3, 4, 10, 0, 0, 0});
};

TEST_F(UsageChartDataTest, SeriesKeepsTheNewest5000PointsInTimeOrder) {
    TScriptedSystem System(Dispatcher, "Alpha", 24);
    for (int I = 0; I < 6; ++I)
        System.Scripted().Port(I).SetIdle(true);
    TUsageChartData Data;
    Data.AddSeries(System);
    EXPECT_EQ(Data.PortAxisMaximum(), 24);

    for (int I = 0; I <= 5000; ++I)
        Data.AddSample(nullptr, T0 + I * Second);
    const auto& Points = Data.Series()[0].Points;
    ASSERT_EQ(Points.size(), 5000U);
    EXPECT_EQ(Points.front().Time, T0 + 1 * Second) << "the oldest one gone";
    EXPECT_EQ(Points.back(), (TUsagePoint{T0 + 5000 * Second, 18}));

    // The clock went back: what now lies ahead goes, so the series stays in order.
    Data.AddSample(&System, T0 + 4000.5 * Second);
    EXPECT_EQ(Points.size(), 4001U);
    EXPECT_EQ(Points.back().Time, T0 + 4000.5 * Second);
    EXPECT_LT(Points[Points.size() - 2].Time, Points.back().Time);
}

TEST_F(UsageChartDataTest, StackSumsTheSeriesOnSharedTimesOverTheWindow) {
    TScriptedSystem Alpha(Dispatcher, "Alpha", 4);
    TScriptedSystem Beta(Dispatcher, "Beta", 10);
    TUsageChartData Data;
    Data.AddSeries(Alpha);
    Data.AddSeries(Beta);
    const auto Busy = [](TScriptedSystem& System, int Count) {
        for (int I = 0; I < System.Scripted().GetPortCount(); ++I)
            System.Scripted().Port(I).SetIdle(I >= Count);
    };
    const TDateTime From = T0, To = T0 + TUsageChartData::WindowLength;
    Busy(Alpha, 1);
    Data.AddSample(&Alpha, From - 60 * Second); // before the window: its value reaches From
    Busy(Alpha, 3);
    Busy(Beta, 5);
    Data.AddSample(nullptr, From + 10 * Second);
    Busy(Beta, 7);
    Data.AddSample(&Beta, From + 20 * Second); // one system only
    Data.AddSample(nullptr, To + 5 * Second);  // beyond the window: not drawn

    const TUsageChartData::TStack Stack = Data.Stack(From, To);
    EXPECT_EQ(Stack.Times, (std::vector<TDateTime>{From, From + 10 * Second, From + 20 * Second}));
    ASSERT_EQ(Stack.Tops.size(), 2U);
    EXPECT_EQ(Stack.Tops[0], (std::vector<int>{1, 3, 3}));
    EXPECT_EQ(Stack.Tops[1], (std::vector<int>{1, 8, 10})) << "Beta is 0 before its first point";
    EXPECT_EQ(Data.PortAxisMaximum(), 14);

    EXPECT_EQ(Data.RemoveSeries(Alpha), 0);
    EXPECT_EQ(Data.RemoveSeries(Alpha), -1);
    EXPECT_EQ(Data.PortAxisMaximum(), 10);
    EXPECT_EQ(Data.Stack(From, To).Tops, (std::vector<std::vector<int>>{{5, 7}}));
    EXPECT_TRUE(TUsageChartData().Stack(From, To).Times.empty());
}

} // namespace
} // namespace tessaline::test
