// TfrmRealTimeMonitor: the usage chart docked at the bottom of the main
// window. One area per open system, stacked (the outlines are computed by
// TUsageChartData, the chart only draws them), over the last ten minutes.
// A sample of every system once a second (timUpdateChart), and of a system
// at once when it goes away or comes back; a busy count holds until the next
// sample, so each outline is drawn as steps. Port events never sample: the
// chart's work is one tick a second however busy the site is. Each tick
// draws only while the chart is shown, and only what changed: the new steps
// are appended and those that left the window dropped, so a tick lays as
// many points with a full window as with an empty one; each outline goes to
// the chart once a tick (the chart lays every outline it is told of out
// whole). Hidden, the chart still samples; shown again it draws its whole
// window at once. User-interface thread only.
#pragma once

#include "appcore/UsageChartData.h"
#include "platform/DateTime.h"

#include <QTimer>
#include <QWidget>

#include <functional>
#include <vector>

class QAreaSeries;
class QChart;
class QChartView;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;

namespace tessaline {

class TPortMonitorShell;
class TPortSystem;

class TfrmRealTimeMonitor : public QWidget {
public:
    static constexpr int UpdateInterval = 1000;
    // The least height at which the plot under the title and above the time
    // axis is still tall enough to read (about 60 px).
    static constexpr int MinimumChartHeight = 130;

    // Clock gives "now" (the local date-time); empty: the system clock.
    explicit TfrmRealTimeMonitor(QWidget* Parent = nullptr, std::function<TDateTime()> Clock = {});
    ~TfrmRealTimeMonitor() override;
    TfrmRealTimeMonitor(const TfrmRealTimeMonitor&) = delete;
    TfrmRealTimeMonitor& operator=(const TfrmRealTimeMonitor&) = delete;

    // The window now ends now; the time axis follows when the chart draws.
    virtual void ScrollTimeAxis();
    // ScrollTimeAxis, then a point (Time, busy ports now) for every series of
    // System, or of every system when System is null; drawn at the next tick.
    virtual void AddUsageSample(const TPortSystem* System, TDateTime Time);
    // Port axis: 0 to the ports of all systems together; then ScrollTimeAxis.
    virtual void RecalcPortAxis();

    // Called by the shell (AttachUsageChart) when a system is added or
    // removed; a shown chart draws the new stack at once.
    void AddSystemSeries(TPortSystem& System);
    void RemoveSystemSeries(const TPortSystem& System);
    // The system's link or run state may have changed: when it went away or
    // came back, its series is sampled now, so its gap starts or ends there.
    void SystemStateChanged(const TPortSystem& System);

    // timUpdateChart: every series sampled at the time its system's windows
    // have reached, the window scrolled, and drawn when shown.
    void Tick();
    // Takes up a new language.
    void Retranslate();
    // Draws now, shown or not: the time axis, then the steps that changed
    // since the last drawing (all of them when the chart was not kept up).
    void Redraw();

    const TUsageChartData& Data() const { return FData; }
    QChart* Chart() const { return FChart; }
    QChartView* ChartView() const { return FChartView; }
    QDateTimeAxis* TimeAxis() const { return FTimeAxis; }
    QValueAxis* PortAxis() const { return FPortAxis; }
    // The area of series Index, in the order the systems were added.
    QAreaSeries* Area(int Index) const;
    int AreaCount() const { return static_cast<int>(FAreas.size()); }
    // The end of the time window as last scrolled.
    TDateTime AxisEnd() const { return FAxisEnd; }
    // How many times the chart has drawn.
    int DrawCount() const { return FDrawCount; }
    // The step points the last drawing laid anew and took away, over all
    // outlines: what a tick costs the chart's own code.
    int LastDrawAdded() const { return FLastAdded; }
    int LastDrawDropped() const { return FLastDropped; }
    // timUpdateChart.
    QTimer& UpdateTimer() { return FUpdateTimer; }

protected:
    void changeEvent(QEvent* Event) override;
    void showEvent(QShowEvent* Event) override;

private:
    // Whether drawing shows: visible and its window not minimized.
    bool Shown() const;
    // The chart is drawn in the colours of the view's palette, so it follows
    // the skin like the rest of the window.
    void ApplyPalette();
    // Every outline from the columns, with a new origin for the x values.
    void DrawAll();
    // The outline of area Area: the dropped steps leave its front, the
    // changed ones are laid anew.
    void DrawChanges(QLineSeries& Series, size_t Area, const TUsageChartData::TChanges& Changes);
    // The step points of the columns from First on: each column after the
    // first is reached by a step from the value before.
    QList<QPointF> StepPoints(size_t First, size_t Area) const;
    // Milliseconds since the epoch of a local date-time, fixed between two
    // DrawAll calls so the points drawn keep their places.
    double ChartTime(TDateTime Time) const;

    std::function<TDateTime()> FClock;
    TUsageChartData FData;
    QChart* FChart = nullptr;
    QChartView* FChartView = nullptr;
    QDateTimeAxis* FTimeAxis = nullptr;
    QValueAxis* FPortAxis = nullptr;
    std::vector<QAreaSeries*> FAreas;
    TDateTime FAxisEnd = 0;
    TDateTime FOriginTime = 0;
    double FOriginMs = 0;
    // The outlines show FDrawnColumns columns and follow the data's changes;
    // false after a tick that was not drawn or a change of the areas.
    bool FInStep = false;
    size_t FDrawnColumns = 0;
    int FDrawCount = 0;
    int FLastAdded = 0;
    int FLastDropped = 0;
    QTimer FUpdateTimer;
};

// Lets the shell drive the chart while the chart lives (the shell's
// callbacks skip a chart that is gone). Systems the shell already shows get
// their series now.
void AttachUsageChart(TPortMonitorShell& Shell, TfrmRealTimeMonitor& Chart);

} // namespace tessaline
