/*
 * Builds the text exposition from the registry. AddSystem and RemoveSystem edit a list of named,
 * shared figure blocks under FMutex. Exposition copies that list under the lock and then reads
 * every atomic without it. Each metric family is written as HELP and TYPE lines followed by one
 * sample per system, in the order the systems were added. AppendLabelValue turns each system name
 * and the version into a valid, escaped label value. The history and build lines carry no system
 * label.
 */
#include "collector/MetricsRegistry.h"

#include "core/PortTraceLineJson.h"

#include <algorithm>
#include <functional>

namespace tessaline {

namespace {

// The kinds' label values, by TPortMessageKind.
constexpr std::array<const char*, PortMessageKindCount> KindLabels{"appl", "disp", "conv", "call"};

struct TSnapshotEntry {
    const std::string* Name;
    const TSystemMetrics* Metrics;
};

// Writes a family's two header lines, for example "# HELP tessaline_ports The system's ports." and
// then "# TYPE tessaline_ports gauge". Help goes in as given, without escaping.
void AppendFamily(std::string& Out, const char* Name, const char* Type, const char* Help) {
    Out += "# HELP ";
    Out += Name;
    Out += ' ';
    Out += Help;
    Out += "\n# TYPE ";
    Out += Name;
    Out += ' ';
    Out += Type;
    Out += '\n';
}

// Writes one sample line. With Kind it has two labels, e.g.
// tessaline_events_total{system="a",kind="call"} 7; without it, only system. Only the system name
// is escaped; Kind is written as it stands.
void AppendSystemSample(std::string& Out, const char* Name, const std::string& System,
                        uint64_t Value, const char* Kind = nullptr) {
    Out += Name;
    Out += "{system=\"";
    AppendLabelValue(Out, System);
    Out += '"';
    if (Kind) {
        Out += ",kind=\"";
        Out += Kind;
        Out += '"';
    }
    Out += "} ";
    Out += std::to_string(Value);
    Out += '\n';
}

// Shows a gauge read as negative as 0, so -1 appears as 0 rather than as 18446744073709551615
// after the unsigned cast.
uint64_t NonNegative(int64_t Value) {
    return Value < 0 ? 0 : static_cast<uint64_t>(Value);
}

} // namespace

// Walks Value byte by byte. The escape checks come first, so a backslash, quote or line feed is
// always escaped before the UTF-8 test is reached.
void AppendLabelValue(std::string& Out, std::string_view Value) {
    size_t Pos = 0;
    while (Pos < Value.size()) {
        const char C = Value[Pos];
        if (C == '\\' || C == '"') {
            Out += '\\';
            Out += C;
            ++Pos;
        } else if (C == '\n') {
            Out += "\\n";
            ++Pos;
        } else if (const size_t Length = WellFormedUtf8Length(Value.substr(Pos)); Length > 0) {
            Out.append(Value.substr(Pos, Length));
            Pos += Length;
        } else {
            // Any other byte is taken as a Latin-1 character and written in its two-byte UTF-8
            // form: 0xE9 gives 0xC3 (0xC0 | 3) and then 0xA9 (0x80 | 0x29).
            const auto Byte = static_cast<unsigned char>(C);
            Out += static_cast<char>(0xC0 | (Byte >> 6));
            Out += static_cast<char>(0x80 | (Byte & 0x3F));
            ++Pos;
        }
    }
}

// Searches the list by exact name under the lock. A second call with the same name returns the
// same shared figures, so their counts go on from where they were.
std::shared_ptr<TSystemMetrics> TMetricsRegistry::AddSystem(const std::string& Name) {
    std::lock_guard Guard(FMutex);
    for (const auto& Entry : FSystems)
        if (Entry.Name == Name)
            return Entry.Metrics;
    FSystems.push_back({Name, std::make_shared<TSystemMetrics>()});
    return FSystems.back().Metrics;
}

// Drops every entry with that name. Figures still held by a generator thread, or by a running
// Exposition copy, stay alive through their shared_ptr.
void TMetricsRegistry::RemoveSystem(const std::string& Name) {
    std::lock_guard Guard(FMutex);
    std::erase_if(FSystems, [&](const TEntry& Entry) { return Entry.Name == Name; });
}

std::string TMetricsRegistry::Exposition() const {
    // The list is copied under the lock; the figures are read after it.
    std::vector<TEntry> Systems;
    {
        std::lock_guard Guard(FMutex);
        // Copying the entries copies the shared_ptrs, so a system removed during the scrape keeps
        // its figures until this returns. The loads below are relaxed, so the samples may come
        // from slightly different moments.
        Systems = FSystems;
    }
    std::string Out;
    // A rough reservation of 1 KiB per system plus 1 KiB for the unlabelled lines; the string
    // grows past it when needed.
    Out.reserve(1024 + Systems.size() * 1024);
    using TRead = std::function<uint64_t(const TSystemMetrics&)>;
    // Writes one family in which each system gives a single sample through Read.
    const auto Family = [&](const char* Name, const char* Type, const char* Help,
                            const TRead& Read) {
        AppendFamily(Out, Name, Type, Help);
        for (const auto& System : Systems)
            AppendSystemSample(Out, Name, System.Name, Read(*System.Metrics));
    };
    constexpr auto Relaxed = std::memory_order_relaxed;
    Family("tessaline_system_up", "gauge",
           "Whether the system's link is up and its server running (1) or not (0).",
           [](const TSystemMetrics& M) { return M.Up.load(Relaxed) ? 1 : 0; });
    Family("tessaline_ports", "gauge", "The system's ports.",
           [](const TSystemMetrics& M) { return NonNegative(M.Ports.load(Relaxed)); });
    Family("tessaline_busy_ports", "gauge", "The system's ports that are not idle.",
           [](const TSystemMetrics& M) { return NonNegative(M.BusyPorts.load(Relaxed)); });
    Family("tessaline_stuck_ports", "gauge",
           "The system's ports in one non-idle state longer than the stuck limit.",
           [](const TSystemMetrics& M) { return NonNegative(M.StuckPorts.load(Relaxed)); });

    // The events family is written by hand because each system gives one sample per message kind,
    // labelled from KindLabels by index. Two systems therefore yield 2 × PortMessageKindCount
    // lines.
    AppendFamily(Out, "tessaline_events_total", "counter",
                 "Port events received, by message kind.");
    for (const auto& System : Systems)
        for (int Kind = 0; Kind < PortMessageKindCount; ++Kind)
            AppendSystemSample(Out, "tessaline_events_total", System.Name,
                               System.Metrics->Events[Kind].load(Relaxed), KindLabels[Kind]);

    Family("tessaline_calls_total", "counter", "New calls on the system's ports.",
           [](const TSystemMetrics& M) { return M.Calls.load(Relaxed); });
    Family("tessaline_dropped_events_total", "counter",
           "Port events dropped because a queue was full.",
           [](const TSystemMetrics& M) { return M.DroppedEvents.load(Relaxed); });
    Family("tessaline_reconnects_total", "counter", "Times the system's link was made again.",
           [](const TSystemMetrics& M) { return M.Reconnects.load(Relaxed); });

    AppendFamily(Out, "tessaline_history_up", "gauge",
                 "Whether the call history is recording (1) or not (0).");
    // The history figures belong to the whole collector, so their samples carry no labels.
    Out += "tessaline_history_up ";
    Out += FHistoryUp.load(Relaxed) ? "1\n" : "0\n";
    AppendFamily(Out, "tessaline_history_events_not_recorded_total", "counter",
                 "Port events that will never be stored in the call history.");
    Out += "tessaline_history_events_not_recorded_total ";
    Out += std::to_string(FHistoryNotRecorded.load(Relaxed));
    Out += '\n';

    AppendFamily(Out, "tessaline_build_info", "gauge", "The collector's version.");
    // The value is always 1; the information is the version label, escaped like a system name.
    Out += "tessaline_build_info{version=\"";
    AppendLabelValue(Out, FVersion);
    Out += "\"} 1\n";
    return Out;
}

} // namespace tessaline
