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
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>

namespace tessaline {

namespace {

QDateTime LocalDateTime(TDateTime Value) {
    const TDateTimeParts Parts = DecodeDateTime(Value);
    return QDateTime(QDate(Parts.Year, Parts.Month, Parts.Day),
                     QTime(Parts.Hour, Parts.Minute, Parts.Second, Parts.Millisecond),
                     Qt::LocalTime);
}

} // namespace

TfrmRealTimeMonitor::TfrmRealTimeMonitor(QWidget* Parent, std::function<TDateTime()> Clock)
    : QWidget(Parent), FClock(Clock ? std::move(Clock) : std::function<TDateTime()>(Now)) {
    setObjectName(QStringLiteral("frmRealTimeMonitor"));
    setMinimumHeight(MinimumChartHeight);

    FChart = new QChart();
    // The areas change with every busy or idle port and the window slides
    // every few seconds; animating each change would only trail behind.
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

    FRedrawTimer.setSingleShot(true);
    FRedrawTimer.setInterval(RedrawDelay);
    connect(&FRedrawTimer, &QTimer::timeout, this, [this] { Redraw(); });
    FUpdateTimer.setObjectName(QStringLiteral("timUpdateChart"));
    FUpdateTimer.setInterval(UpdateInterval);
    connect(&FUpdateTimer, &QTimer::timeout, this, [this] { AddUsageSample(nullptr, FClock()); });
    FUpdateTimer.start();
}

TfrmRealTimeMonitor::~TfrmRealTimeMonitor() {
    FUpdateTimer.stop();
    FRedrawTimer.stop();
}

void TfrmRealTimeMonitor::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::PaletteChange)
        ApplyPalette();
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
    FAxisEndMs = double(LocalDateTime(FAxisEnd).toMSecsSinceEpoch());
    const double WindowMs = TUsageChartData::WindowLength * MSecsPerDay;
    FTimeAxis->setRange(QDateTime::fromMSecsSinceEpoch(qint64(FAxisEndMs - WindowMs)),
                        QDateTime::fromMSecsSinceEpoch(qint64(FAxisEndMs)));
    // The points that left the window leave the drawing too.
    ScheduleRedraw();
}

void TfrmRealTimeMonitor::AddUsageSample(const TPortSystem* System, TDateTime Time) {
    ScrollTimeAxis();
    FData.AddSample(System, Time);
    ScheduleRedraw();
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
    Area->setUpperSeries(new QLineSeries(Area));
    Area->setLowerSeries(new QLineSeries(Area));
    FChart->addSeries(Area);
    Area->attachAxis(FTimeAxis);
    Area->attachAxis(FPortAxis);
    FAreas.push_back(Area);
    FPortAxis->setRange(0, std::max(FData.PortAxisMaximum(), 1));
    ScheduleRedraw();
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
    ScheduleRedraw();
}

QAreaSeries* TfrmRealTimeMonitor::Area(int Index) const {
    return Index >= 0 && Index < AreaCount() ? FAreas[size_t(Index)] : nullptr;
}

void TfrmRealTimeMonitor::ScheduleRedraw() {
    if (!FRedrawTimer.isActive())
        FRedrawTimer.start();
}

double TfrmRealTimeMonitor::ChartTime(TDateTime Time) const {
    return FAxisEndMs + (Time - FAxisEnd) * MSecsPerDay;
}

void TfrmRealTimeMonitor::Redraw() {
    FRedrawTimer.stop();
    const TUsageChartData::TStack Stack =
        FData.Stack(FAxisEnd - TUsageChartData::WindowLength, FAxisEnd);
    // Every sample after the first is reached by a step: the count before it
    // holds until its time, then the outline rises or falls at once.
    const size_t Samples = Stack.Times.size();
    QList<QPointF> Lower;
    Lower.reserve(qsizetype(Samples * 2));
    for (size_t Point = 0; Point < Samples; ++Point) {
        const double X = ChartTime(Stack.Times[Point]);
        if (Point > 0)
            Lower.append(QPointF(X, 0));
        Lower.append(QPointF(X, 0));
    }
    for (size_t Index = 0; Index < FAreas.size(); ++Index) {
        QList<QPointF> Upper = Lower;
        qsizetype At = 0;
        for (size_t Point = 0; Point < Samples; ++Point) {
            if (Point > 0)
                Upper[At++].setY(Stack.Tops[Index][Point - 1]);
            Upper[At++].setY(Stack.Tops[Index][Point]);
        }
        FAreas[Index]->lowerSeries()->replace(Lower);
        FAreas[Index]->upperSeries()->replace(Upper);
        Lower = std::move(Upper);
    }
}

namespace {

// The chart's part of the shell's news; goes with the chart.
class TUsageChartObserver final : public QObject, public TShellObserver {
public:
    explicit TUsageChartObserver(TfrmRealTimeMonitor& Chart) : QObject(&Chart), FChart(Chart) {}
    void SystemAdded(TPortSystem& System) override { FChart.AddSystemSeries(System); }
    void SystemRemoved(TPortSystem& System) override { FChart.RemoveSystemSeries(System); }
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
