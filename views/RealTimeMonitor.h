// TfrmRealTimeMonitor: the usage chart docked at the bottom of the main
// window. One area per open system, stacked (the outlines are computed by
// TUsageChartData, the chart only draws them), over the last ten minutes;
// a sample every 5000 ms and whenever a port turns busy or idle. A busy count
// holds until the next sample, so each outline is drawn as steps. Samples are
// taken at once; drawing follows within RedrawDelay, once for however many
// samples came meanwhile. User-interface thread only.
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
class QValueAxis;

namespace tessaline {

class TPortMonitorShell;
class TPortSystem;

class TfrmRealTimeMonitor : public QWidget {
public:
    static constexpr int UpdateInterval = 5000;
    static constexpr int RedrawDelay = 250;
    // The least height at which the plot under the title and above the time
    // axis is still tall enough to read (about 60 px).
    static constexpr int MinimumChartHeight = 130;

    // Clock gives "now" (the local date-time); empty: the system clock.
    explicit TfrmRealTimeMonitor(QWidget* Parent = nullptr, std::function<TDateTime()> Clock = {});
    ~TfrmRealTimeMonitor() override;
    TfrmRealTimeMonitor(const TfrmRealTimeMonitor&) = delete;
    TfrmRealTimeMonitor& operator=(const TfrmRealTimeMonitor&) = delete;

    // Time axis: now minus ten minutes to now.
    virtual void ScrollTimeAxis();
    // ScrollTimeAxis, then a point (Time, busy ports now) for every series of
    // System, or of every system when System is null.
    virtual void AddUsageSample(const TPortSystem* System, TDateTime Time);
    // Port axis: 0 to the ports of all systems together; then ScrollTimeAxis.
    virtual void RecalcPortAxis();

    // Called by the shell (AttachUsageChart) when a system is added or removed.
    void AddSystemSeries(TPortSystem& System);
    void RemoveSystemSeries(const TPortSystem& System);

    // Takes up a new language.
    void Retranslate();
    // Draws what is waiting now instead of after RedrawDelay.
    void Redraw();

    const TUsageChartData& Data() const { return FData; }
    QChart* Chart() const { return FChart; }
    QChartView* ChartView() const { return FChartView; }
    QDateTimeAxis* TimeAxis() const { return FTimeAxis; }
    QValueAxis* PortAxis() const { return FPortAxis; }
    // The area of series Index, in the order the systems were added.
    QAreaSeries* Area(int Index) const;
    int AreaCount() const { return static_cast<int>(FAreas.size()); }
    // The end of the time axis as last scrolled.
    TDateTime AxisEnd() const { return FAxisEnd; }
    // timUpdateChart.
    QTimer& UpdateTimer() { return FUpdateTimer; }

protected:
    void changeEvent(QEvent* Event) override;

private:
    // The chart is drawn in the colours of the view's palette, so it follows
    // the skin like the rest of the window.
    void ApplyPalette();
    void ScheduleRedraw();
    // Milliseconds since the epoch of a local date-time near the axis end.
    double ChartTime(TDateTime Time) const;

    std::function<TDateTime()> FClock;
    TUsageChartData FData;
    QChart* FChart = nullptr;
    QChartView* FChartView = nullptr;
    QDateTimeAxis* FTimeAxis = nullptr;
    QValueAxis* FPortAxis = nullptr;
    std::vector<QAreaSeries*> FAreas;
    TDateTime FAxisEnd = 0;
    double FAxisEndMs = 0;
    QTimer FUpdateTimer;
    QTimer FRedrawTimer;
};

// Lets the shell drive the chart while the chart lives (the shell's
// callbacks skip a chart that is gone). Systems the shell already shows get
// their series now.
void AttachUsageChart(TPortMonitorShell& Shell, TfrmRealTimeMonitor& Chart);

} // namespace tessaline
