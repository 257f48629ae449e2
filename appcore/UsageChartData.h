// The usage chart's numbers without a window: one series of samples (time,
// busy ports) per open system, at most MaxPoints each, the port axis maximum,
// and the stacked outline of every series over the visible time window, so
// the chart only draws what is computed here. Qt-free. Main thread only (the
// counts are read through the monitor's locked accessors).
#pragma once

#include "platform/DateTime.h"

#include <cstddef>
#include <deque>
#include <vector>

namespace tessaline {

class TPortSystem;

struct TUsagePoint {
    TDateTime Time = 0;
    int Busy = 0;
    bool operator==(const TUsagePoint&) const = default;
};

class TUsageChartData {
public:
    static constexpr size_t MaxPoints = 5000;
    // The visible window: the last ten minutes.
    static constexpr TDateTime WindowLength = 10.0 / (24 * 60);

    struct TSeries {
        TPortSystem* System = nullptr; // not owned
        std::deque<TUsagePoint> Points;
    };

    // Appends a series for the system (a system may have more than one).
    void AddSeries(TPortSystem& System);
    // Removes the first series of the system and returns its index; -1 when
    // the system has none.
    int RemoveSeries(const TPortSystem& System);
    // Adds one point at Time to every series of System (every series when
    // System is null): the busy ports of its monitor now. The oldest points go
    // beyond MaxPoints. When the clock has gone back, the points now later
    // than Time go first, so a series stays in time order.
    void AddSample(const TPortSystem* System, TDateTime Time);

    const std::vector<TSeries>& Series() const { return FSeries; }
    // The sum of the port counts of the systems of all series.
    int PortAxisMaximum() const;

    // The stacked outline of every series over [From, To], all on the same
    // times: the times of the points inside the window, and From itself when
    // any series has a point at or before it. Series I's value at a time is
    // its latest point at or before that time (0 before its first); its
    // outline is the sum of the values of series 0..I. Lower edge of series I
    // is the outline of series I-1 (zero for the first).
    struct TStack {
        std::vector<TDateTime> Times;
        std::vector<std::vector<int>> Tops; // one per series, one per time
    };
    TStack Stack(TDateTime From, TDateTime To) const;

private:
    std::vector<TSeries> FSeries;
};

} // namespace tessaline
