#include "appcore/UsageChartData.h"

#include "appcore/PortSystem.h"
#include "appcore/SystemListRules.h"
#include "core/PortMonitorBase.h"

#include <algorithm>

namespace tessaline {

namespace {

int PortCountOf(const TPortSystem* System) {
    return System && System->Monitor ? std::max(System->Monitor->GetPortCount(), 0) : 0;
}

int BusyPortsOf(const TPortSystem* System) {
    if (!System || !System->Monitor)
        return 0;
    return BusyPortCount(System->Monitor->GetPortCount(), System->Monitor->GetIdleCount());
}

} // namespace

void TUsageChartData::AddSeries(TPortSystem& System) {
    FSeries.push_back({&System, {}});
}

int TUsageChartData::RemoveSeries(const TPortSystem& System) {
    const auto Found = std::find_if(FSeries.begin(), FSeries.end(), [&](const TSeries& Series) {
        return Series.System == &System;
    });
    if (Found == FSeries.end())
        return -1;
    const int Index = static_cast<int>(Found - FSeries.begin());
    FSeries.erase(Found);
    return Index;
}

void TUsageChartData::AddSample(const TPortSystem* System, TDateTime Time) {
    for (TSeries& Series : FSeries) {
        if (System && Series.System != System)
            continue;
        while (!Series.Points.empty() && Series.Points.back().Time > Time)
            Series.Points.pop_back();
        Series.Points.push_back({Time, BusyPortsOf(Series.System)});
        while (Series.Points.size() > MaxPoints)
            Series.Points.pop_front();
    }
}

int TUsageChartData::PortAxisMaximum() const {
    int Total = 0;
    for (const TSeries& Series : FSeries)
        Total += PortCountOf(Series.System);
    return Total;
}

TUsageChartData::TStack TUsageChartData::Stack(TDateTime From, TDateTime To) const {
    TStack Result;
    bool FromNeeded = false;
    for (const TSeries& Series : FSeries) {
        if (!Series.Points.empty() && Series.Points.front().Time <= From)
            FromNeeded = true;
        for (const TUsagePoint& Point : Series.Points)
            if (Point.Time > From && Point.Time <= To)
                Result.Times.push_back(Point.Time);
    }
    if (FromNeeded)
        Result.Times.push_back(From);
    std::sort(Result.Times.begin(), Result.Times.end());
    Result.Times.erase(std::unique(Result.Times.begin(), Result.Times.end()), Result.Times.end());

    std::vector<int> Below(Result.Times.size(), 0);
    for (const TSeries& Series : FSeries) {
        std::vector<int> Top(Result.Times.size());
        // Both the times and the points ascend: one walk per series.
        auto Next = Series.Points.begin();
        int Value = 0;
        for (size_t Index = 0; Index < Result.Times.size(); ++Index) {
            while (Next != Series.Points.end() && Next->Time <= Result.Times[Index])
                Value = (Next++)->Busy;
            Top[Index] = Below[Index] + Value;
        }
        Below = Top;
        Result.Tops.push_back(std::move(Top));
    }
    return Result;
}

} // namespace tessaline
