#include "views/RealTimeMonitor.h"

#include "appcore/PortMonitorShell.h"
#include "views/ViewTexts.h"

#include <QAreaSeries>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QEvent>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLineSeries>
#include <QPointer>
#include <QShowEvent>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace tessaline {

namespace {

QDateTime LocalDateTime(TDateTime Value) {
    const TDateTimeParts Parts = DecodeDateTime(Value);
    return QDateTime(QDate(Parts.Year, Parts.Month, Parts.Day),
                     QTime(Parts.Hour, Parts.Minute, Parts.Second, Parts.Millisecond),
                     Qt::LocalTime);
}

// Milliseconds since the epoch of a local date-time.
double LocalMs(TDateTime Value) {
    return double(LocalDateTime(Value).toMSecsSinceEpoch());
}

} // namespace

TfrmRealTimeMonitor::TfrmRealTimeMonitor(QWidget* Parent, std::function<TDateTime()> Clock)
    : QWidget(Parent), FClock(Clock ? std::move(Clock) : std::function<TDateTime()>(Now)) {
    setObjectName(QStringLiteral("frmRealTimeMonitor"));
    setMinimumHeight(MinimumChartHeight);

    FChart = new QChart();
    // The window slides every second; animating each change would only
    // trail behind.
    FChart->setAnimationOptions(QChart::NoAnimation);
    FChart->setPlotAreaBackgroundVisible(false);
    FChart->legend()->setBackgroundVisible(true);
    // The panel is wide and low: the legend beside the plot and narrow
    // margins leave the height to the areas.
    FChart->legend()->setAlignment(Qt::AlignRight);
    FChart->setMargins(QMargins(4, 0, 4, 0));
    FChart->layout()->setContentsMargins(0, 0, 0, 0);
    FTimeAxis = new QDateTimeAxis(FChart);
    FTimeAxis->setFormat(QStringLiteral("hh:mm:ss"));
    FPortAxis = new QValueAxis(FChart);
    FPortAxis->setLabelFormat(QStringLiteral("%d"));
    FChart->addAxis(FTimeAxis, Qt::AlignBottom);
    FChart->addAxis(FPortAxis, Qt::AlignLeft);

    FChartView = new QChartView(FChart, this);
    FChartView->setObjectName(QStringLiteral("chtUsage"));
    FChartView->setFrameShape(QFrame::NoFrame);
    FChartView->setRenderHint(QPainter::Antialiasing);
    auto* Layout = new QVBoxLayout(this);
    Layout->setContentsMargins(0, 0, 0, 0);
    Layout->addWidget(FChartView);

    ApplyPalette();
    Retranslate();
    RecalcPortAxis();

    FUpdateTimer.setObjectName(QStringLiteral("timUpdateChart"));
    FUpdateTimer.setInterval(UpdateInterval);
    connect(&FUpdateTimer, &QTimer::timeout, this, [this] { Tick(); });
    FUpdateTimer.start();
}

TfrmRealTimeMonitor::~TfrmRealTimeMonitor() {
    FUpdateTimer.stop();
}

void TfrmRealTimeMonitor::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::PaletteChange)
        ApplyPalette();
}

void TfrmRealTimeMonitor::showEvent(QShowEvent* Event) {
    QWidget::showEvent(Event);
    // The ticks while hidden were not drawn: the whole window now.
    Redraw();
}

void TfrmRealTimeMonitor::ApplyPalette() {
    const QPalette& P = palette();
    const QColor Text = P.color(QPalette::WindowText);
    FChart->setBackgroundBrush(P.brush(QPalette::Window));
    FChartView->setBackgroundBrush(P.brush(QPalette::Window));
    FChart->setTitleBrush(Text);
    FChart->legend()->setBrush(P.brush(QPalette::Button));
    FChart->legend()->setPen(QPen(P.color(QPalette::Mid)));
    FChart->legend()->setLabelColor(P.color(QPalette::ButtonText));
    const QColor Grid = P.color(QPalette::Mid);
    for (QAbstractAxis* Axis :
         {static_cast<QAbstractAxis*>(FTimeAxis), static_cast<QAbstractAxis*>(FPortAxis)}) {
        Axis->setLabelsBrush(Text);
        Axis->setTitleBrush(Text);
        Axis->setLinePenColor(Text);
        Axis->setGridLineColor(Grid);
    }
}

void TfrmRealTimeMonitor::Retranslate() {
    setWindowTitle(Tr("RealTime Usage View"));
    FChart->setTitle(Tr("Realtime Usage"));
    FTimeAxis->setTitleText(Tr("Time"));
    FPortAxis->setTitleText(Tr("Ports"));
}

void TfrmRealTimeMonitor::ScrollTimeAxis() {
    FAxisEnd = FClock();
    // The columns that left the window leave the data now, the drawing at
    // the next tick.
    FData.SlideWindow(FAxisEnd);
}

void TfrmRealTimeMonitor::AddUsageSample(const TPortSystem* System, TDateTime Time) {
    ScrollTimeAxis();
    FData.AddSample(System, Time);
}

void TfrmRealTimeMonitor::RecalcPortAxis() {
    // A chart without ports still gets a drawable range.
    FPortAxis->setRange(0, std::max(FData.PortAxisMaximum(), 1));
    ScrollTimeAxis();
}

void TfrmRealTimeMonitor::AddSystemSeries(TPortSystem& System) {
    FData.AddSeries(System);
    auto* Area = new QAreaSeries();
    Area->setName(DisplayText(System.Name));
    // The outline would cross the area below; only the fill is drawn.
    Area->setPen(QPen(Qt::NoPen));
    // No lower outline: the area reaches down to the axis, behind the areas
    // added after it, so the chart lays out and strokes one outline per
    // system, not two.
    Area->setUpperSeries(new QLineSeries(Area));
    FChart->addSeries(Area);
    Area->attachAxis(FTimeAxis);
    Area->attachAxis(FPortAxis);
    FAreas.push_back(Area);
    FPortAxis->setRange(0, std::max(FData.PortAxisMaximum(), 1));
    // Its band starts now, at the time its windows have reached.
    FData.Sample(&System, FClock());
    FInStep = false;
    if (Shown())
        Redraw();
}

void TfrmRealTimeMonitor::RemoveSystemSeries(const TPortSystem& System) {
    const int Index = FData.RemoveSeries(System);
    // The axis follows the systems that stay, whatever their counts were
    // when they came.
    FPortAxis->setRange(0, std::max(FData.PortAxisMaximum(), 1));
    if (Index < 0)
        return;
    QAreaSeries* Area = FAreas[size_t(Index)];
    FAreas.erase(FAreas.begin() + Index);
    FChart->removeSeries(Area);
    delete Area;
    // The stack closes over its band.
    FInStep = false;
    if (Shown())
        Redraw();
}

void TfrmRealTimeMonitor::SystemStateChanged(const TPortSystem& System) {
    FData.SampleIfAwayChanged(System, FClock());
}

void TfrmRealTimeMonitor::Tick() {
    FData.Sample(nullptr, FClock());
    ScrollTimeAxis();
    if (Shown())
        Redraw();
    else
        FInStep = false;
}

bool TfrmRealTimeMonitor::Shown() const {
    // A minimized window stays "visible"; the first tick after it is
    // restored draws the whole window.
    return isVisible() && !window()->isMinimized();
}

QAreaSeries* TfrmRealTimeMonitor::Area(int Index) const {
    return Index >= 0 && Index < AreaCount() ? FAreas[size_t(Index)] : nullptr;
}

double TfrmRealTimeMonitor::ChartTime(TDateTime Time) const {
    return FOriginMs + (Time - FOriginTime) * MSecsPerDay;
}

void TfrmRealTimeMonitor::Redraw() {
    ++FDrawCount;
    FLastAdded = FLastDropped = 0;
    const double EndMs = LocalMs(FAxisEnd);
    const double WindowMs = TUsageChartData::WindowLength * MSecsPerDay;
    FTimeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(EndMs - WindowMs)),
                        QDateTime::fromMSecsSinceEpoch(qint64(EndMs)));
    const TUsageChartData::TChanges Changes = FData.TakeChanges();
    // The points keep their places unless the local clock moved against the
    // one they were placed by (summer time, a clock set by hand).
    const bool Keep = FInStep && !Changes.Rebuilt &&
                      (Changes.Dropped == 0 || Changes.Dropped < FDrawnColumns) &&
                      std::abs(ChartTime(FAxisEnd) - EndMs) < 1000;
    if (Keep) {
        for (size_t Index = 0; Index < FAreas.size(); ++Index)
            DrawChanges(*FAreas[Index]->upperSeries(), Index, Changes);
    } else {
        DrawAll();
    }
    FDrawnColumns = FData.Columns().size();
    FInStep = true;
}

void TfrmRealTimeMonitor::DrawAll() {
    FOriginTime = FAxisEnd;
    FOriginMs = LocalMs(FAxisEnd);
    for (size_t Index = 0; Index < FAreas.size(); ++Index) {
        QLineSeries& Series = *FAreas[Index]->upperSeries();
        FLastDropped += int(Series.count());
        Series.replace(StepPoints(0, Index));
        FLastAdded += int(Series.count());
    }
}

void TfrmRealTimeMonitor::DrawChanges(QLineSeries& Series, size_t Area,
                                      const TUsageChartData::TChanges& Changes) {
    // A column after the first has two points, the first column one: the
    // dropped columns and the first point of the new first column go; the
    // steps from the first changed column on are laid anew (a tick's new
    // ones, and those a lagging system's samples filled in).
    const qsizetype Count = Series.count();
    const qsizetype Dropped = std::min(qsizetype(2 * Changes.Dropped), Count);
    const size_t First = std::min(Changes.FirstChanged, FDrawnColumns - Changes.Dropped);
    const qsizetype Kept = std::min(First == 0 ? 0 : qsizetype(2 * First - 1), Count - Dropped);
    const QList<QPointF> Changed = StepPoints(First, Area);
    if (Dropped == 0 && Kept == Count && Changed.isEmpty())
        return;
    FLastAdded += int(Changed.size());
    FLastDropped += int(Count - Kept);
    // The chart lays an outline out whole for every change it is told of, a
    // single point's too: the outline goes over as one list, once a tick.
    QList<QPointF> Points = Series.points();
    Points.remove(0, Dropped);
    Points.resize(Kept);
    Points.append(Changed);
    Series.replace(Points);
}

QList<QPointF> TfrmRealTimeMonitor::StepPoints(size_t First, size_t Area) const {
    const std::deque<TUsageChartData::TColumn>& Columns = FData.Columns();
    // Area I is filled from the axis up to the sum of series I and those
    // after it; the later areas lie in front and cover all but its own band.
    const auto Value = [Area](const TUsageChartData::TColumn& Column) {
        return double(Column.Tops.back() - (Area > 0 ? Column.Tops[Area - 1] : 0));
    };
    QList<QPointF> Result;
    Result.reserve(qsizetype(Columns.size() - std::min(First, Columns.size())) * 2);
    for (size_t Index = First; Index < Columns.size(); ++Index) {
        const double X = ChartTime(Columns[Index].Time);
        if (Index > 0)
            Result.append(QPointF(X, Value(Columns[Index - 1])));
        Result.append(QPointF(X, Value(Columns[Index])));
    }
    return Result;
}

namespace {

// The chart's part of the shell's news; goes with the chart.
class TUsageChartObserver final : public QObject, public TShellObserver {
public:
    explicit TUsageChartObserver(TfrmRealTimeMonitor& Chart) : QObject(&Chart), FChart(Chart) {}
    void SystemAdded(TPortSystem& System) override { FChart.AddSystemSeries(System); }
    void SystemRemoved(TPortSystem& System) override { FChart.RemoveSystemSeries(System); }
    // A system that went away or came back starts or ends its gap now
    // (its state is recorded by the time SystemChanged follows a stop).
    void SystemChanged(TPortSystem& System) override { FChart.SystemStateChanged(System); }
    void SystemStopped(TPortSystem& System) override { FChart.SystemStateChanged(System); }
    void SystemStarted(TPortSystem& System) override { FChart.SystemStateChanged(System); }
    void PortCountChanged() override { FChart.RecalcPortAxis(); }
    void AddUsageSample(TPortSystem* System, TDateTime Time) override {
        FChart.AddUsageSample(System, Time);
    }

private:
    TfrmRealTimeMonitor& FChart;
};

} // namespace

void AttachUsageChart(TPortMonitorShell& Shell, TfrmRealTimeMonitor& Chart) {
    Shell.AddObserver(*new TUsageChartObserver(Chart));
    bool Added = false;
    const auto HasSeries = [&Chart](const TPortSystem* System) {
        const auto& Series = Chart.Data().Series();
        return std::any_of(Series.begin(), Series.end(),
                           [System](const auto& One) { return One.System == System; });
    };
    for (TPortSystem* System : Shell.Systems())
        if (System->ShownInViews && !HasSeries(System)) {
            Chart.AddSystemSeries(*System);
            Added = true;
        }
    if (Added)
        Chart.RecalcPortAxis();
}

} // namespace tessaline
