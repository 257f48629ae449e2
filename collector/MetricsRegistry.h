// The collector's counters and gauges, by system and message kind, and their
// exposition in the Prometheus text format 0.0.4. Generator threads count
// events into a system's atomics as they pass; a scrape only reads them (and
// takes the registry's lock for the list of systems), so it never waits for a
// link or the database. Labels are "system" and "kind" only: nothing per port.
#pragma once

#include "core/PortMonitorEvent.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessaline {

// One system's figures. Any thread; every member is atomic.
struct TSystemMetrics {
    std::atomic<bool> Up{false}; // the link is up and the server running
    std::atomic<int64_t> Ports{0};
    std::atomic<int64_t> BusyPorts{0};
    std::atomic<int64_t> StuckPorts{0};
    std::array<std::atomic<uint64_t>, PortMessageKindCount> Events{}; // by TPortMessageKind
    std::atomic<uint64_t> Calls{0};                                   // new calls
    std::atomic<uint64_t> DroppedEvents{0};
    std::atomic<uint64_t> Reconnects{0};

    void CountEvent(TPortMessageKind Kind) {
        if (Kind < PortMessageKindCount)
            Events[Kind].fetch_add(1, std::memory_order_relaxed);
    }
};

class TMetricsRegistry {
public:
    explicit TMetricsRegistry(std::string Version) : FVersion(std::move(Version)) {}
    TMetricsRegistry(const TMetricsRegistry&) = delete;
    TMetricsRegistry& operator=(const TMetricsRegistry&) = delete;

    // The figures of the system named Name (exactly: the configuration has
    // already made names unique), made when it has none yet; an existing
    // system keeps its counters (a reload that keeps a system goes on
    // counting). The figures stay valid for whoever holds them after the
    // system is removed. Any thread.
    std::shared_ptr<TSystemMetrics> AddSystem(const std::string& Name);
    // The system leaves the exposition. Any thread.
    void RemoveSystem(const std::string& Name);

    void SetHistoryUp(bool Up) { FHistoryUp.store(Up, std::memory_order_relaxed); }
    void AddHistoryEventsNotRecorded(uint64_t Count) {
        FHistoryNotRecorded.fetch_add(Count, std::memory_order_relaxed);
    }

    // Every metric with its HELP and TYPE lines, systems in the order added.
    std::string Exposition() const;

private:
    struct TEntry {
        std::string Name;
        std::shared_ptr<TSystemMetrics> Metrics;
    };
    const std::string FVersion;
    mutable std::mutex FMutex; // guards FSystems (the list, not the figures)
    std::vector<TEntry> FSystems;
    std::atomic<bool> FHistoryUp{false};
    std::atomic<uint64_t> FHistoryNotRecorded{0};
};

// The content type of Exposition's text.
inline constexpr const char* MetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

// Appends Value as a label value of the text format: valid UTF-8 (a byte that
// is not part of a well-formed sequence is read as Latin-1, as the user
// interface shows such bytes), with backslash, double quote and line feed
// escaped.
void AppendLabelValue(std::string& Out, std::string_view Value);

} // namespace tessaline
