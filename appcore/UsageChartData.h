// The usage chart's numbers without a window: one series of samples (time,
// busy ports) per open system, at most MaxPoints each, the port axis maximum,
// and the stacked outline of every series over the ten-minute window, kept up
// to date as the samples come (a sample writes the few columns it changes,
// the window's slide drops the columns that left), so one sample costs the
// same whether the window is empty or full. The chart only draws what is
// computed here. Qt-free. Main thread only (the counts are read through the
// monitor's locked accessors).
#pragma once

#include "platform/DateTime.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace tessaline {

class TPortSystem;

struct TUsagePoint {
    TDateTime Time = 0;
    int Busy = 0;
    // The system was away (link down, server stopped): its count then says
    // nothing, so it has no area (Busy 0) rather than a band at its last count.
    bool Away = false;
    bool operator==(const TUsagePoint&) const = default;
};

// Whether a system's ports are not followed now: its link is not up, or its
// server stopped or is starting again as last seen (its monitor is off then).
bool UsageSystemAway(const TPortSystem& System);

class TUsageChartData {
public:
    static constexpr size_t MaxPoints = 5000;
    // The visible window: the last ten minutes.
    static constexpr TDateTime WindowLength = 10.0 / (24 * 60);

    struct TSeries {
        TPortSystem* System = nullptr; // not owned
        std::deque<TUsagePoint> Points;
    };

    // One time of the stacked outline, at the time of some series' point:
    // Tops[I] is the sum of the values of series 0..I there. Series I's value
    // is its latest point at or before Time; 0 before its first point and
    // after its latest (a lagging system's band ends where its windows are).
    struct TColumn {
        TDateTime Time = 0;
        std::vector<int> Tops;
    };

    // How the columns changed since TakeChanges last ran.
    struct TChanges {
        // Made anew (a series came or went, the clock went back): draw all.
        bool Rebuilt = false;
        // Columns that left at the front.
        size_t Dropped = 0;
        // The columns before this index are as they were (moved by Dropped).
        size_t FirstChanged = 0;
    };

    // Appends a series for the system (a system may have more than one).
    void AddSeries(TPortSystem& System);
    // Removes the first series of the system and returns its index; -1 when
    // the system has none.
    int RemoveSeries(const TPortSystem& System);
    // Adds one point at Time to every series of System (every series when
    // System is null): the busy ports of its monitor now, 0 while it is away.
    // The oldest points go beyond MaxPoints. A point at the time of the
    // latest one replaces it. When the clock has gone back, the points now
    // later than Time go first, so a series stays in time order.
    void AddSample(const TPortSystem* System, TDateTime Time);
    // Like AddSample, each series stamped with the time its system's windows
    // have reached: Now minus the system's lag (BehindMs), so a lagging
    // system's states are not drawn against the present. A lag that grew
    // since the latest point does not take a series back: the sample then
    // replaces the latest point's count.
    void Sample(const TPortSystem* System, TDateTime Now);
    // Samples the series of System at once when it went away or came back
    // since its latest point; returns whether it did.
    bool SampleIfAwayChanged(const TPortSystem& System, TDateTime Now);
    // The window now ends at End: the columns before its start leave, but
    // the latest one at or before it, which gives the left edge its value.
    void SlideWindow(TDateTime End);

    const std::vector<TSeries>& Series() const { return FSeries; }
    // The sum of the port counts of the systems of all series.
    int PortAxisMaximum() const;

    // The stacked outline, in time order: the window and the column before.
    const std::deque<TColumn>& Columns() const { return FColumns; }
    // What changed since the last call; starts afresh.
    TChanges TakeChanges();
    // Columns made or changed by samples, and dropped by the window's slide
    // (rebuilds not counted): the work the samples cost.
    uint64_t ColumnsWritten() const { return FWritten; }
    uint64_t ColumnsDropped() const { return FDropped; }

    // The stacked outline over [From, To] read from the columns: the times
    // of the columns inside, and From itself when a column lies at or before
    // it (with that column's values). Lower edge of series I is the outline
    // of series I-1 (zero for the first).
    struct TStack {
        std::vector<TDateTime> Times;
        std::vector<std::vector<int>> Tops; // one per series, one per time
    };
    TStack Stack(TDateTime From, TDateTime To) const;

private:
    void SamplePoint(size_t Index, TDateTime Time);
    // Puts Point at the end of series Index and writes the columns it
    // changes; false when the series had to go back in time.
    bool AddPoint(size_t Index, const TUsagePoint& Point);
    void SetValue(TColumn& Column, size_t Index, int Value);
    int ValueAt(size_t Index, TDateTime Time) const;
    void MarkChanged(size_t Column);
    void DropFront(size_t Count);
    void Rebuild();

    std::vector<TSeries> FSeries;
    std::deque<TColumn> FColumns;
    TChanges FChanges;
    // The start of the window as last slid; none before the first slide.
    TDateTime FWindowStart = 0;
    bool FWindowSet = false;
    TDateTime FLatestNow = 0;
    uint64_t FWritten = 0;
    uint64_t FDropped = 0;
};

} // namespace tessaline
