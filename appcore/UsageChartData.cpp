/*
 * Keeps one deque of samples per series and a deque of columns, one column per distinct sample
 * time, each holding running sums of the series' values there. A sample goes through AddPoint,
 * which stores the point and then writes only the column at its time, plus the earlier columns
 * that the series' previous point now covers. When a point forces later points out, AddPoint
 * returns false and its caller rebuilds every column from the points; adding or removing a series
 * rebuilds too, because each column's width changes. SlideWindow drops columns from the front, and
 * MarkChanged and DropFront keep FChanges so that TakeChanges can tell the drawer which columns to
 * redraw.
 */
#include "appcore/UsageChartData.h"

#include "appcore/PortSystem.h"
#include "appcore/SystemListRules.h"
#include "core/PortMonitorBase.h"

#include <algorithm>
#include <iterator>

namespace tessaline {

namespace {

// A null system or monitor counts 0, and a negative port count is clamped to 0 so it cannot lower
// the sum of the other systems.
int PortCountOf(const TPortSystem* System) {
    return System && System->Monitor ? std::max(System->Monitor->GetPortCount(), 0) : 0;
}

// Away is tested before the monitor, so an away system is marked Away even without a monitor; a
// null system or monitor gives a plain 0 point.
TUsagePoint PointOf(const TPortSystem* System, TDateTime Time) {
    if (!System)
        return {Time, 0, false};
    if (UsageSystemAway(*System))
        return {Time, 0, true};
    if (!System->Monitor)
        return {Time, 0, false};
    return {Time, BusyPortCount(System->Monitor->GetPortCount(), System->Monitor->GetIdleCount()),
            false};
}

// Columns hold running sums, so a series' own value is its top minus the top below it: Tops
// {2,5,6} gives series 1 the value 3.
int OwnValue(const TUsageChartData::TColumn& Column, size_t Index) {
    return Column.Tops[Index] - (Index > 0 ? Column.Tops[Index - 1] : 0);
}

bool EarlierThan(const TUsagePoint& Point, TDateTime Time) {
    return Point.Time < Time;
}

} // namespace

bool UsageSystemAway(const TPortSystem& System) {
    // The views' one rule: away whenever its ports' states are old news.
    return SystemLiveness(System) != TSystemLiveness::Live;
}

void TUsageChartData::AddSeries(TPortSystem& System) {
    FSeries.push_back({&System, {}});
    Rebuild();
}

int TUsageChartData::RemoveSeries(const TPortSystem& System) {
    const auto Found = std::find_if(FSeries.begin(), FSeries.end(), [&](const TSeries& Series) {
        return Series.System == &System;
    });
    if (Found == FSeries.end())
        return -1;
    const int Index = static_cast<int>(Found - FSeries.begin());
    FSeries.erase(Found);
    Rebuild();
    return Index;
}

// All chosen series share Time; any AddPoint that popped points leaves the columns stale, and a
// single Rebuild after the loop repairs them all.
void TUsageChartData::AddSample(const TPortSystem* System, TDateTime Time) {
    bool WentBack = false;
    for (size_t Index = 0; Index < FSeries.size(); ++Index)
        if (!System || FSeries[Index].System == System)
            WentBack |= !AddPoint(Index, PointOf(FSeries[Index].System, Time));
    if (WentBack)
        Rebuild();
}

void TUsageChartData::Sample(const TPortSystem* System, TDateTime Now) {
    // FLatestNow 0 means no sample has been taken yet; only when the wall clock itself went back
    // may a series go back in time, which makes AddPoint pop points and triggers a rebuild.
    const bool ClockBack = FLatestNow != 0 && Now < FLatestNow;
    FLatestNow = Now;
    bool WentBack = false;
    for (size_t Index = 0; Index < FSeries.size(); ++Index) {
        TSeries& Series = FSeries[Index];
        if (System && Series.System != System)
            continue;
        // A negative lag counts as none, so a series is never stamped later than Now.
        const int64_t Lag = Series.System ? std::max<int64_t>(Series.System->BehindMs, 0) : 0;
        TDateTime Time = Now - static_cast<double>(Lag) / MSecsPerDay;
        // Pinning Time to the latest point makes AddPoint replace that point's count instead of
        // popping it and rebuilding.
        if (!ClockBack && !Series.Points.empty() && Time < Series.Points.back().Time)
            Time = Series.Points.back().Time;
        WentBack |= !AddPoint(Index, PointOf(Series.System, Time));
    }
    if (WentBack)
        Rebuild();
}

bool TUsageChartData::SampleIfAwayChanged(const TPortSystem& System, TDateTime Now) {
    const bool Away = UsageSystemAway(System);
    // An empty series counts as not away, so a system that is already away when its series is
    // empty is sampled at once.
    const bool Changed = std::any_of(FSeries.begin(), FSeries.end(), [&](const TSeries& Series) {
        return Series.System == &System &&
               (Series.Points.empty() ? false : Series.Points.back().Away) != Away;
    });
    if (Changed)
        Sample(&System, Now);
    return Changed;
}

void TUsageChartData::SlideWindow(TDateTime End) {
    FWindowStart = End - WindowLength;
    FWindowSet = true;
    size_t Count = 0;
    // Count stops before the last column at or before the start: with columns at 1, 2 and 3 and a
    // start of 2.5, only the column at 1 leaves, and the one at 2 stays as the left edge.
    while (Count + 1 < FColumns.size() && FColumns[Count + 1].Time <= FWindowStart)
        ++Count;
    DropFront(Count);
}

int TUsageChartData::PortAxisMaximum() const {
    int Total = 0;
    for (const TSeries& Series : FSeries)
        Total += PortCountOf(Series.System);
    return Total;
}

TUsageChartData::TChanges TUsageChartData::TakeChanges() {
    const TChanges Result = FChanges;
    // FirstChanged starts at the column count, so the next MarkChanged's minimum picks the first
    // column written.
    FChanges = {false, 0, FColumns.size()};
    return Result;
}

bool TUsageChartData::AddPoint(size_t Index, const TUsagePoint& Point) {
    std::deque<TUsagePoint>& Points = FSeries[Index].Points;
    bool WentBack = false;
    // Points later than the new one are dropped so the deque stays ascending; the columns then no
    // longer match, hence the false return below.
    while (!Points.empty() && Points.back().Time > Point.Time) {
        Points.pop_back();
        WentBack = true;
    }
    // The point before this one holds until this one's time.
    bool Holds = false;
    TUsagePoint Held;
    // A point at the latest time replaces it; otherwise the previous latest point is remembered,
    // because the columns after its time counted this series as 0 and now fall inside its span.
    if (!Points.empty() && Points.back().Time == Point.Time) {
        Points.back() = Point;
    } else {
        if (!Points.empty()) {
            Holds = true;
            Held = Points.back();
        }
        Points.push_back(Point);
        while (Points.size() > MaxPoints)
            Points.pop_front();
    }
    // The columns are left as they are; the caller rebuilds them from the points.
    if (WentBack)
        return false;

    // The column at the point's time; nearly always the last or a new one.
    size_t At = FColumns.size();
    // Scanning from the back is cheap, since a new point usually lands at or after the last
    // column.
    while (At > 0 && FColumns[At - 1].Time > Point.Time)
        --At;
    size_t Written = 0;
    if (At > 0 && FColumns[At - 1].Time == Point.Time) {
        --At;
        SetValue(FColumns[At], Index, Point.Busy);
    } else if (At == 0 && FWindowSet && !FColumns.empty() &&
               FColumns.front().Time <= FWindowStart) {
        // Older than the window's left edge: nothing drawn changes (every
        // column lies after this series' latest point, where it counts 0).
        return true;
    } else {
        TColumn Column{Point.Time, std::vector<int>(FSeries.size())};
        int Sum = 0;
        for (size_t Other = 0; Other < FSeries.size(); ++Other) {
            int Own = Point.Busy;
            if (Other != Index) {
                // No point of Other lies between the column before and this
                // one, so its value carries over, unless its latest point came
                // before this time.
                const std::deque<TUsagePoint>& Theirs = FSeries[Other].Points;
                // With no column before, the other series' value comes from its own points;
                // otherwise it is taken from the previous column, or is 0 when this time is past
                // its latest point.
                if (At == 0)
                    Own = ValueAt(Other, Point.Time);
                else if (Theirs.empty() || Point.Time > Theirs.back().Time)
                    Own = 0;
                else
                    Own = OwnValue(FColumns[At - 1], Other);
            }
            Sum += Own;
            Column.Tops[Other] = Sum;
        }
        FColumns.insert(FColumns.begin() + static_cast<std::ptrdiff_t>(At), std::move(Column));
    }
    MarkChanged(At);
    ++Written;
    // Example: this series' latest point was at 1 with 2 busy, and another series added columns at
    // 2 and 3; a new point at 4 sets both of those columns to 2.
    if (Holds)
        for (size_t Before = At; Before > 0 && FColumns[Before - 1].Time > Held.Time; --Before) {
            SetValue(FColumns[Before - 1], Index, Held.Busy);
            MarkChanged(Before - 1);
            ++Written;
        }
    FWritten += Written;
    // Every column is some point's time: as bounded as the series are.
    const size_t Cap = MaxPoints * std::max<size_t>(FSeries.size(), 1);
    if (FColumns.size() > Cap)
        DropFront(FColumns.size() - Cap);
    return true;
}

void TUsageChartData::SetValue(TColumn& Column, size_t Index, int Value) {
    // Adding Delta to this top and every top above keeps the sums running: setting series 1 of
    // {2,5,6} to 1 gives {2,3,4}.
    const int Delta = Value - OwnValue(Column, Index);
    if (Delta == 0)
        return;
    for (size_t Above = Index; Above < Column.Tops.size(); ++Above)
        Column.Tops[Above] += Delta;
}

int TUsageChartData::ValueAt(size_t Index, TDateTime Time) const {
    const std::deque<TUsagePoint>& Points = FSeries[Index].Points;
    // Outside the series' first and latest point the value is 0, the same rule that the columns
    // follow.
    if (Points.empty() || Time < Points.front().Time || Time > Points.back().Time)
        return 0;
    // The first point after Time; the one before it holds at Time.
    const auto After = std::upper_bound(
        Points.begin(), Points.end(), Time,
        [](TDateTime Value, const TUsagePoint& Point) { return Value < Point.Time; });
    return std::prev(After)->Busy;
}

void TUsageChartData::MarkChanged(size_t Column) {
    FChanges.FirstChanged = std::min(FChanges.FirstChanged, Column);
}

void TUsageChartData::DropFront(size_t Count) {
    if (Count == 0)
        return;
    FColumns.erase(FColumns.begin(), FColumns.begin() + static_cast<std::ptrdiff_t>(Count));
    FDropped += Count;
    FChanges.Dropped += Count;
    // Indices shift with the dropped columns, and one that pointed inside the dropped part becomes
    // 0.
    FChanges.FirstChanged = FChanges.FirstChanged > Count ? FChanges.FirstChanged - Count : 0;
}

void TUsageChartData::Rebuild() {
    FColumns.clear();
    // The left edge takes its value from the latest point at or before the
    // window's start; older points are not drawn.
    bool HasEdge = false;
    TDateTime Edge = 0;
    // The edge is the latest point at or before the window start across all series; points before
    // it are skipped, so at most one column lies before the start.
    if (FWindowSet)
        for (const TSeries& Series : FSeries) {
            const auto After = std::upper_bound(
                Series.Points.begin(), Series.Points.end(), FWindowStart,
                [](TDateTime Value, const TUsagePoint& Point) { return Value < Point.Time; });
            if (After != Series.Points.begin() && (!HasEdge || std::prev(After)->Time > Edge)) {
                Edge = std::prev(After)->Time;
                HasEdge = true;
            }
        }
    // The columns' times are the union of every series' point times from the edge on, sorted with
    // duplicates removed.
    std::vector<TDateTime> Times;
    for (const TSeries& Series : FSeries)
        for (auto Point = HasEdge ? std::lower_bound(Series.Points.begin(), Series.Points.end(),
                                                     Edge, EarlierThan)
                                  : Series.Points.begin();
             Point != Series.Points.end(); ++Point)
            Times.push_back(Point->Time);
    std::sort(Times.begin(), Times.end());
    Times.erase(std::unique(Times.begin(), Times.end()), Times.end());

    for (TDateTime Time : Times)
        FColumns.push_back({Time, std::vector<int>(FSeries.size())});
    for (size_t Index = 0; Index < FSeries.size(); ++Index) {
        const std::deque<TUsagePoint>& Points = FSeries[Index].Points;
        // Both the columns and the points ascend: one walk per series.
        auto Next = Points.begin();
        int Value = 0;
        for (TColumn& Column : FColumns) {
            while (Next != Points.end() && Next->Time <= Column.Time)
                Value = (Next++)->Busy;
            // A column outside the series' span counts 0 for it, even though Value still holds the
            // latest point.
            const bool Known = !Points.empty() && Column.Time >= Points.front().Time &&
                               Column.Time <= Points.back().Time;
            Column.Tops[Index] = (Index > 0 ? Column.Tops[Index - 1] : 0) + (Known ? Value : 0);
        }
    }
    // Rebuilt tells the drawer to redraw everything, and nothing counts as dropped.
    FChanges = {true, 0, 0};
}

TUsageChartData::TStack TUsageChartData::Stack(TDateTime From, TDateTime To) const {
    TStack Result;
    Result.Tops.resize(FSeries.size());
    const auto Take = [&](TDateTime Time, const TColumn& Column) {
        Result.Times.push_back(Time);
        for (size_t Index = 0; Index < FSeries.size(); ++Index)
            Result.Tops[Index].push_back(Column.Tops[Index]);
    };
    // The last column at or before From is repeated at From itself, so the outline starts at the
    // left border with that column's values.
    const TColumn* Edge = nullptr;
    for (const TColumn& Column : FColumns)
        if (Column.Time <= From)
            Edge = &Column;
    if (Edge)
        Take(From, *Edge);
    for (const TColumn& Column : FColumns)
        if (Column.Time > From && Column.Time <= To)
            Take(Column.Time, Column);
    return Result;
}

} // namespace tessaline
