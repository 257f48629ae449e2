// The usage chart offscreen, wired to a shell with scripted systems: one
// stacked area per system drawn from our own sums, the axes, the 5000-point
// cap, the ten-minute window and the timer; one sample a tick however many
// ports change, drawing only while shown and only what changed, a lagging
// system's samples at the time its windows reached, a gap while a system is
// away.
#include "views/RealTimeMonitor.h"
#include "../appcore/ShellTestSupport.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QImage>
#include <QLegend>
#include <QLineSeries>
#include <QPixmap>
#include <QValueAxis>

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <utility>
#include <vector>

namespace tessaline::test {
namespace {

constexpr TDateTime Second = 1.0 / 86400;

QDateTime Local(TDateTime Value) {
    const TDateTimeParts P = DecodeDateTime(Value);
    return QDateTime(QDate(P.Year, P.Month, P.Day),
                     QTime(P.Hour, P.Minute, P.Second, P.Millisecond), Qt::LocalTime);
}

class RealTimeMonitorTest : public ShellTest {
protected:
    RealTimeMonitorTest() { AttachUsageChart(*Shell, *Chart); }

    // The drawn outline of an area: (seconds after Clock, ports).
    static std::vector<std::pair<int, int>> Outline(const QLineSeries* Series, TDateTime Origin) {
        std::vector<std::pair<int, int>> Result;
        const double OriginMs = double(Local(Origin).toMSecsSinceEpoch());
        for (const QPointF& Point : Series->points())
            Result.emplace_back(int(std::lround((Point.x() - OriginMs) / 1000)), int(Point.y()));
        return Result;
    }
    static void SetBusy(TScriptedSystem& System, int Busy) {
        for (int I = 0; I < System.Scripted().GetPortCount(); ++I)
            System.Scripted().Port(I).SetIdle(I >= Busy);
    }

    // Each column's own share of series Index, in milliseconds after Origin:
    // the step points after each rise or fall (the first point, then every
    // second one), its outline less the one of the area after it.
    std::vector<std::pair<int, int>> Band(int Index, TDateTime Origin) const {
        const QList<QPointF> Upper = Chart->Area(Index)->upperSeries()->points();
        const QList<QPointF> Lower = Index + 1 < Chart->AreaCount()
                                         ? Chart->Area(Index + 1)->upperSeries()->points()
                                         : QList<QPointF>(Upper.size(), QPointF());
        const double OriginMs = double(Local(Origin).toMSecsSinceEpoch());
        std::vector<std::pair<int, int>> Result;
        for (qsizetype At = 0; At < Upper.size() && At < Lower.size(); At += 2)
            Result.emplace_back(int(std::lround(Upper[At].x() - OriginMs)),
                                int(Upper[At].y() - Lower[At].y()));
        return Result;
    }

    TDateTime Clock = EncodeDateTime({2026, 3, 4, 10, 0, 0, 0});
    std::unique_ptr<TfrmRealTimeMonitor> Chart =
        std::make_unique<TfrmRealTimeMonitor>(nullptr, [this] { return Clock; });
};

// How the drawing told the chart of its outlines, from the line series' own
// signals: whole lists handed over, and single points added, removed or
// replaced (each of which makes the chart lay the outline out again).
class TOutlineWork {
public:
    struct TCount {
        int Lists = 0, Singles = 0;
    };
    explicit TOutlineWork(TfrmRealTimeMonitor& Chart) {
        for (int Index = 0; Index < Chart.AreaCount(); ++Index) {
            QLineSeries* Line = Chart.Area(Index)->upperSeries();
            QObject::connect(Line, &QXYSeries::pointsReplaced, &FContext,
                             [this] { ++FCount.Lists; });
            QObject::connect(Line, &QXYSeries::pointAdded, &FContext,
                             [this](int) { ++FCount.Singles; });
            QObject::connect(Line, &QXYSeries::pointsRemoved, &FContext,
                             [this](int, int) { ++FCount.Singles; });
            QObject::connect(Line, &QXYSeries::pointReplaced, &FContext,
                             [this](int) { ++FCount.Singles; });
        }
    }
    TCount Take() { return std::exchange(FCount, {}); }

private:
    QObject FContext;
    TCount FCount;
};

TEST_F(RealTimeMonitorTest, AreasStackTheBusyPortsOfEverySystem) {
    EXPECT_EQ(Chart->windowTitle().toStdString(), "RealTime Usage View");
    EXPECT_EQ(Chart->Chart()->title().toStdString(), "Realtime Usage");
    EXPECT_EQ(Chart->TimeAxis()->titleText().toStdString(), "Time");
    EXPECT_EQ(Chart->PortAxis()->titleText().toStdString(), "Ports");
    EXPECT_EQ(Chart->AreaCount(), 0);

    TScriptedSystem& Alpha = Add("Alpha", 4);
    TScriptedSystem& Beta = Add("Beta", 24);
    ASSERT_EQ(Chart->AreaCount(), 2);
    EXPECT_EQ(Chart->Area(1)->name().toStdString(), "Beta");
    EXPECT_EQ(Chart->PortAxis()->min(), 0);
    EXPECT_EQ(Chart->PortAxis()->max(), 28);
    EXPECT_EQ(Chart->Chart()->axes(Qt::Horizontal).size(), 1);
    EXPECT_EQ(Chart->Chart()->axes(Qt::Vertical).size(), 1);

    SetBusy(Alpha, 3);
    SetBusy(Beta, 18); // 24 ports, 6 idle
    Chart->AddUsageSample(nullptr, Clock - 30 * Second);
    SetBusy(Alpha, 1);
    Chart->AddUsageSample(nullptr, Clock);
    Chart->Redraw();

    // A busy count holds until the next sample: the outlines are steps. Each
    // area reaches from the axis up to its own and the later systems' ports;
    // the later areas lie in front, so each shows its own band.
    using O = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Outline(Chart->Area(0)->upperSeries(), Clock), (O{{-30, 21}, {0, 21}, {0, 19}}));
    EXPECT_EQ(Outline(Chart->Area(1)->upperSeries(), Clock), (O{{-30, 18}, {0, 18}, {0, 18}}));
    EXPECT_EQ(Chart->Area(0)->lowerSeries(), nullptr);
    Chart->resize(900, 300);
    Chart->show();
    QCoreApplication::processEvents();
    const QImage Image = Chart->grab().toImage();
    const auto ColorAt = [&](int Seconds, double Ports) {
        const double X = double(Local(Clock).toMSecsSinceEpoch()) + Seconds * 1000.0;
        const QPointF Scene = Chart->Chart()->mapToPosition(QPointF(X, Ports), Chart->Area(0));
        return Image.pixelColor(
            Chart->ChartView()->mapTo(Chart.get(), Chart->ChartView()->mapFromScene(Scene)));
    };
    EXPECT_EQ(ColorAt(-15, 9), Chart->Area(1)->color()) << "Beta's band, 0 to 18";
    EXPECT_EQ(ColorAt(-15, 19.5), Chart->Area(0)->color()) << "Alpha's band, 18 to 21";
    Chart->hide();

    Shell->RemoveSystem(Alpha);
    ASSERT_EQ(Chart->AreaCount(), 1);
    EXPECT_EQ(Chart->Area(0)->name().toStdString(), "Beta");
    EXPECT_EQ(Chart->PortAxis()->max(), 24);
    Chart->Redraw();
    EXPECT_EQ(Outline(Chart->Area(0)->upperSeries(), Clock), (O{{-30, 18}, {0, 18}, {0, 18}}));
}

TEST_F(RealTimeMonitorTest, TimeAxisShowsTheLastTenMinutesAndOnlyTheirPoints) {
    TScriptedSystem& Alpha = Add("Alpha", 4);
    SetBusy(Alpha, 2);
    Chart->AddUsageSample(&Alpha, Clock - 20 * 60 * Second);
    SetBusy(Alpha, 4);
    Chart->AddUsageSample(&Alpha, Clock - 5 * 60 * Second);
    Clock += 7 * Second;
    Chart->AddUsageSample(nullptr, Clock);
    Chart->Redraw();

    EXPECT_EQ(Chart->TimeAxis()->max(), Local(Clock));
    EXPECT_EQ(Chart->TimeAxis()->min(), Local(Clock - 10 * 60 * Second));
    EXPECT_EQ(Chart->TimeAxis()->format().toStdString(), "hh:mm:ss");
    // The old point lends its value to the window's left edge: it stays at
    // its own time, left of the axis, where the plot cuts it off.
    EXPECT_EQ(Outline(Chart->Area(0)->upperSeries(), Clock),
              (std::vector<std::pair<int, int>>{{-1207, 2}, {-307, 2}, {-307, 4}, {0, 4}, {0, 4}}));
    EXPECT_EQ(Chart->Data().Series()[0].Points.size(), 3U);
}

TEST_F(RealTimeMonitorTest, SeriesKeepsAtMost5000Points) {
    TScriptedSystem& Alpha = Add("Alpha", 2);
    const TDateTime First = Clock - 5000 * Second;
    for (int I = 0; I <= 5000; ++I)
        Chart->AddUsageSample(nullptr, First + I * Second);
    const auto& Points = Chart->Data().Series()[0].Points;
    ASSERT_EQ(Points.size(), 5000U);
    EXPECT_EQ(Points.front().Time, First + 1 * Second);
    Chart->Redraw();
    // 601 samples in the window, each after the first reached by a step.
    EXPECT_EQ(Chart->Area(0)->upperSeries()->count(), 1201) << "only the visible window is drawn";
    Shell->RemoveSystem(Alpha);
    EXPECT_EQ(Chart->AreaCount(), 0);
}

TEST_F(RealTimeMonitorTest, TimerMovesTheAxisWithoutSystemsAndSamplesEverySeries) {
    EXPECT_EQ(Chart->UpdateTimer().interval(), 1000);
    EXPECT_TRUE(Chart->UpdateTimer().isActive());
    Chart->UpdateTimer().setInterval(1); // the test's own pace
    Clock += 60 * Second;
    const TDateTime Moved = Clock;
    ASSERT_TRUE(PollUntil([&] {
        QCoreApplication::processEvents();
        return Chart->AxisEnd() == Moved;
    }));
    EXPECT_EQ(Chart->AreaCount(), 0);

    Add("Alpha", 2);
    ASSERT_TRUE(PollUntil([&] {
        QCoreApplication::processEvents();
        return !Chart->Data().Series()[0].Points.empty();
    }));
    EXPECT_EQ(Chart->Data().Series()[0].Points.back(), (TUsagePoint{Moved, 2}));
}

TEST_F(RealTimeMonitorTest, AtItsSmallestTheChartStillHasAPlotToRead) {
    // Squeezed by the panels around it (the calls panel, the audio view), the
    // chart keeps a plot tall enough for its areas and the port axis's labels.
    Add("Alpha", 8);
    Chart->resize(900, Chart->minimumHeight());
    Chart->show();
    QCoreApplication::processEvents();
    EXPECT_GE(Chart->Chart()->plotArea().height(), 60.0)
        << "plot of " << Chart->Chart()->plotArea().height() << " px in a chart of "
        << Chart->height() << " px";
}

TEST_F(RealTimeMonitorTest, ShellSkipsTheChartOnceItIsGone) {
    Add("Alpha", 3);
    Chart.reset();
    TScriptedSystem& Beta = Add("Beta", 5); // series, axis: told to nobody
    Shell->RemoveSystem(Beta);

    // A chart made later picks up the systems already open.
    Chart = std::make_unique<TfrmRealTimeMonitor>(nullptr, [this] { return Clock; });
    AttachUsageChart(*Shell, *Chart);
    ASSERT_EQ(Chart->AreaCount(), 1);
    EXPECT_EQ(Chart->PortAxis()->max(), 3);
}

TEST_F(RealTimeMonitorTest, PortsTurningBusyAndIdleWaitForTheTick) {
    Chart->UpdateTimer().stop();
    TScriptedSystem& Alpha = Add("Alpha", 2);
    Chart->resize(600, 200);
    Chart->show();
    const auto& Points = Chart->Data().Series()[0].Points;
    ASSERT_EQ(Points.size(), 1U) << "sampled when added";
    const int Draws = Chart->DrawCount();

    int Changes = 0;
    Views.OnSystemChanged = [&](TPortSystem&) { ++Changes; };
    // Each port turns idle, then busy, again and again.
    for (int I = 0; I < 100; ++I)
        Post(Alpha, I % 2, pmkDisplay, I % 4 < 2 ? "Idle" : "Busy");
    ASSERT_TRUE(PumpUntil([&] { return Changes >= 100; }));
    EXPECT_EQ(Points.size(), 1U) << "no sample for a port that turns busy or idle";
    EXPECT_EQ(Chart->DrawCount(), Draws) << "nor a drawing";

    Clock += Second;
    Chart->Tick();
    ASSERT_EQ(Points.size(), 2U) << "one sample a tick";
    EXPECT_EQ(Points.back(), (TUsagePoint{Clock, 2}));
    EXPECT_EQ(Chart->DrawCount(), Draws + 1) << "one drawing a tick";
}

TEST_F(RealTimeMonitorTest, ATickLaysAsManyPointsWithAFullWindowAsWithAnEmptyOne) {
    Chart->UpdateTimer().stop();
    TScriptedSystem* Systems[] = {&Add("Alpha", 4), &Add("Beta", 8), &Add("Gamma", 2)};
    Chart->resize(600, 200);
    Chart->show();
    TOutlineWork Work(*Chart);
    struct TTick {
        TOutlineWork::TCount Told;
        int Added, Dropped;
        qsizetype Grown;
    };
    int Ticks = 0;
    const auto OneTick = [&] {
        ++Ticks;
        for (TScriptedSystem* System : Systems)
            SetBusy(*System, Ticks % (System->Scripted().GetPortCount() + 1));
        Clock += Second;
        Work.Take();
        const int Draws = Chart->DrawCount();
        const qsizetype Points = Chart->Area(0)->upperSeries()->count();
        Chart->Tick();
        EXPECT_EQ(Chart->DrawCount(), Draws + 1);
        return TTick{Work.Take(), Chart->LastDrawAdded(), Chart->LastDrawDropped(),
                     Chart->Area(0)->upperSeries()->count() - Points};
    };
    OneTick();
    const TTick Empty = OneTick();
    while (Ticks < 700)
        OneTick();
    const TTick Full = OneTick();

    // Three outlines, one new step (two points) each, told once a tick.
    EXPECT_EQ(Empty.Added, 3 * 2);
    EXPECT_EQ(Full.Added, Empty.Added);
    EXPECT_EQ(Empty.Dropped, 0);
    EXPECT_EQ(Full.Dropped, Full.Added) << "one step in, one out";
    EXPECT_EQ(Empty.Grown, 2);
    EXPECT_EQ(Full.Grown, 0);
    EXPECT_EQ(Empty.Told.Lists, 3);
    EXPECT_EQ(Full.Told.Lists, 3);
    EXPECT_EQ(Empty.Told.Singles + Full.Told.Singles, 0) << "no outline laid out twice a tick";
    // What is drawn is the whole window all the same: one point, then a step
    // for each column.
    EXPECT_EQ(Chart->Area(2)->upperSeries()->count(),
              qsizetype(2 * Chart->Data().Columns().size() - 1));
    EXPECT_NEAR(double(Chart->Data().Columns().size()), 601, 1);
}

TEST_F(RealTimeMonitorTest, HiddenItSamplesWithoutDrawingAndShownItDrawsItsWholeWindow) {
    Chart->UpdateTimer().stop();
    TScriptedSystem& Alpha = Add("Alpha", 4);
    Add("Beta", 2);
    const TDateTime Start = Clock;
    const auto Ticks = [&](int Count) {
        for (int I = 0; I < Count; ++I) {
            Clock += Second;
            SetBusy(Alpha, I % 4);
            Chart->Tick();
        }
    };
    Ticks(30);
    EXPECT_EQ(Chart->DrawCount(), 0) << "nothing drawn while hidden";
    EXPECT_EQ(Chart->Area(1)->upperSeries()->count(), 0);
    EXPECT_EQ(Chart->Data().Series()[0].Points.size(), 31U) << "yet sampled every tick";

    Chart->resize(600, 200);
    Chart->show();
    EXPECT_EQ(Chart->DrawCount(), 1) << "drawn at once when shown";
    // The sample when added (all ports busy), then one a tick.
    std::vector<std::pair<int, int>> Alphas{{0, 4}};
    for (int I = 0; I < 30; ++I)
        Alphas.emplace_back((I + 1) * 1000, I % 4);
    EXPECT_EQ(Band(0, Start), Alphas);
    EXPECT_EQ(Chart->Area(1)->upperSeries()->count(), 61) << "the whole window";

    // Hidden again and the skin changed meanwhile: the history stays.
    Chart->hide();
    Ticks(5);
    QPalette Dark = Chart->palette();
    Dark.setColor(QPalette::Window, Qt::black);
    Dark.setColor(QPalette::WindowText, Qt::white);
    Chart->setPalette(Dark);
    EXPECT_EQ(Chart->DrawCount(), 1);
    Chart->show();
    EXPECT_EQ(Chart->DrawCount(), 2);
    for (int I = 0; I < 5; ++I)
        Alphas.emplace_back((I + 31) * 1000, I % 4);
    EXPECT_EQ(Band(0, Start), Alphas);
    EXPECT_EQ(Chart->Area(1)->upperSeries()->count(), 71);
    EXPECT_EQ(Chart->Chart()->backgroundBrush().color(), QColor(Qt::black));
}

TEST_F(RealTimeMonitorTest, ALaggingSystemIsDrawnAtTheTimeItsWindowsReached) {
    Chart->UpdateTimer().stop();
    TScriptedSystem& Alpha = Add("Alpha", 4);
    TScriptedSystem& Beta = Add("Beta", 4);
    SetBusy(Alpha, 1);
    SetBusy(Beta, 3);
    for (int I = 0; I < 10; ++I) {
        Clock += Second;
        Chart->Tick();
    }
    // Beta's windows fall five seconds behind: its samples go back no
    // further than its latest point, then follow five seconds late.
    Beta.BehindMs = 5000;
    for (int I = 0; I < 10; ++I) {
        Clock += Second;
        Chart->Tick();
    }
    const TUsagePoint Latest = Chart->Data().Series()[1].Points.back();
    EXPECT_NEAR(Latest.Time, Clock - 5 * Second, Second / 1000);
    EXPECT_EQ(Chart->Data().Series()[0].Points.back().Time, Clock);
    Chart->Redraw();
    const auto Betas = Band(1, Clock);
    ASSERT_GE(Betas.size(), 6U);
    // Up to its latest point Beta's band is there; over the last four
    // seconds it is not known yet.
    EXPECT_EQ(std::vector(Betas.end() - 6, Betas.end()),
              (std::vector<std::pair<int, int>>{
                  {-5000, 3}, {-4000, 0}, {-3000, 0}, {-2000, 0}, {-1000, 0}, {0, 0}}));
    EXPECT_EQ(Band(0, Clock).back(), (std::pair<int, int>{0, 1}));
}

TEST_F(RealTimeMonitorTest, ASystemAwayLeavesAGapUntilItIsBack) {
    Chart->UpdateTimer().stop();
    TScriptedSystem& Alpha = Add("Alpha", 4);
    TScriptedSystem& Beta = Add("Beta", 4);
    const TDateTime Start = Clock;
    SetBusy(Alpha, 1);
    SetBusy(Beta, 3);
    Clock += Second;
    Chart->Tick();
    // The server stops: the gap starts when the check sees it, not at the
    // next tick.
    Clock += Second;
    Beta.ScriptedServer().SetState(tsStopped);
    Shell->CheckSystems();
    ASSERT_FALSE(Beta.Monitor->GetEnabled());
    EXPECT_EQ(Chart->Data().Series()[1].Points.back(), (TUsagePoint{Clock, 0, true}));
    Clock += Second;
    Chart->Tick();
    Clock += Second;
    Chart->Tick();
    Clock += Second;
    Beta.ScriptedServer().SetState(tsRunning);
    Shell->CheckSystems();
    ASSERT_TRUE(Beta.Monitor->GetEnabled());
    const int Back = Beta.Monitor->GetPortCount() - Beta.Monitor->GetIdleCount();
    Clock += Second;
    Chart->Tick();
    Chart->Redraw();

    EXPECT_EQ(Band(1, Start),
              (std::vector<std::pair<int, int>>{
                  {0, 4}, {1000, 3}, {2000, 0}, {3000, 0}, {4000, 0}, {5000, Back}, {6000, Back}}))
        << "no band at its last count while it was away";
    EXPECT_EQ(Band(0, Start),
              (std::vector<std::pair<int, int>>{
                  {0, 4}, {1000, 1}, {2000, 1}, {3000, 1}, {4000, 1}, {5000, 1}, {6000, 1}}));
}

TEST_F(RealTimeMonitorTest, DrawnTickByTickItShowsWhatItWouldDrawWhole) {
    // Lags that come, grow and go, systems away and back, the window full
    // and sliding: the outlines kept up tick by tick are those a chart that
    // was hidden throughout draws in one go when shown.
    Chart->UpdateTimer().stop();
    TfrmRealTimeMonitor Whole(nullptr, [this] { return Clock; });
    Whole.UpdateTimer().stop();
    TScriptedSystem* Systems[] = {&Add("Alpha", 4), &Add("Beta", 6), &Add("Gamma", 3)};
    for (TScriptedSystem* System : Systems)
        Whole.AddSystemSeries(*System);
    Chart->resize(600, 200);
    Chart->show();
    std::mt19937 Random(20260304);
    const auto Pick = [&](int Count) { return int(Random() % unsigned(Count)); };
    for (int Tick = 0; Tick < 800; ++Tick) {
        Clock += Second;
        TScriptedSystem& System = *Systems[Pick(3)];
        SetBusy(System, Pick(System.Scripted().GetPortCount() + 1));
        switch (Pick(10)) {
        case 0:
            System.BehindMs = Pick(8) * 4000 + 250;
            break;
        case 1:
            System.BehindMs = 0;
            break;
        case 2:
            System.LinkState =
                System.LinkState == TLinkState::Up ? TLinkState::Lost : TLinkState::Up;
            Chart->SystemStateChanged(System);
            Whole.SystemStateChanged(System);
            break;
        default:
            break;
        }
        Chart->Tick();
        Whole.Tick();
    }
    EXPECT_EQ(Chart->DrawCount(), 801);
    EXPECT_EQ(Whole.DrawCount(), 0);
    Whole.resize(600, 200);
    Whole.show();
    ASSERT_EQ(Whole.DrawCount(), 1);
    for (int Index = 0; Index < 3; ++Index) {
        SCOPED_TRACE(Index);
        const QList<QPointF> Kept = Chart->Area(Index)->upperSeries()->points();
        const QList<QPointF> Made = Whole.Area(Index)->upperSeries()->points();
        ASSERT_EQ(Kept.size(), Made.size());
        ASSERT_GT(Kept.size(), 1000);
        for (qsizetype At = 0; At < Kept.size(); ++At) {
            ASSERT_NEAR(Kept[At].x(), Made[At].x(), 1) << "point " << At;
            ASSERT_EQ(Kept[At].y(), Made[At].y()) << "point " << At;
        }
    }
}

} // namespace
} // namespace tessaline::test
