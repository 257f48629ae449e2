// The usage chart offscreen, wired to a shell with scripted systems: one
// stacked area per system drawn from our own sums, the axes, the 5000-point
// cap, the ten-minute window and the timer.
#include "views/RealTimeMonitor.h"
#include "../appcore/ShellTestSupport.h"

#include <QAreaSeries>
#include <QChart>
#include <QCoreApplication>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QLegend>
#include <QLineSeries>
#include <QPixmap>
#include <QValueAxis>

#include <gtest/gtest.h>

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

    TDateTime Clock = EncodeDateTime({2026, 3, 4, 10, 0, 0, 0});
    std::unique_ptr<TfrmRealTimeMonitor> Chart =
        std::make_unique<TfrmRealTimeMonitor>(nullptr, [this] { return Clock; });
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

    // A busy count holds until the next sample: the outlines are steps.
    using O = std::vector<std::pair<int, int>>;
    EXPECT_EQ(Outline(Chart->Area(0)->lowerSeries(), Clock), (O{{-30, 0}, {0, 0}, {0, 0}}));
    EXPECT_EQ(Outline(Chart->Area(0)->upperSeries(), Clock), (O{{-30, 3}, {0, 3}, {0, 1}}));
    EXPECT_EQ(Outline(Chart->Area(1)->lowerSeries(), Clock), (O{{-30, 3}, {0, 3}, {0, 1}}));
    EXPECT_EQ(Outline(Chart->Area(1)->upperSeries(), Clock), (O{{-30, 21}, {0, 21}, {0, 19}}));
    Chart->resize(400, 200);
    EXPECT_FALSE(Chart->grab().isNull()) << "the areas paint";

    Shell->RemoveSystem(Alpha);
    ASSERT_EQ(Chart->AreaCount(), 1);
    EXPECT_EQ(Chart->Area(0)->name().toStdString(), "Beta");
    EXPECT_EQ(Chart->PortAxis()->max(), 24);
    Chart->Redraw();
    EXPECT_EQ(Outline(Chart->Area(0)->lowerSeries(), Clock), (O{{-30, 0}, {0, 0}, {0, 0}}));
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
    // The old point lends its value to the window's left edge and is not drawn itself.
    EXPECT_EQ(Outline(Chart->Area(0)->upperSeries(), Clock),
              (std::vector<std::pair<int, int>>{{-600, 2}, {-307, 2}, {-307, 4}, {0, 4}, {0, 4}}));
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
    EXPECT_EQ(Chart->UpdateTimer().interval(), 5000);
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

} // namespace
} // namespace tessaline::test
