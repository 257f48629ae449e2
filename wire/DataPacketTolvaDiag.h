// Packets that list the server's diagnostic traces and change one trace's masks.
#pragma once

#include "wire/DataPacketBase.h"
#include "wire/DataStreamMemory.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {

// "Tolva.Packets.Diagnostics.Query": the server's diagnostic traces, in responses,
// as one nested data stream "Results" (layout: see TDiagTraceRecord).
class TDataPacketTolvaDiagQuery : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() {
        return "Tolva.Packets.Diagnostics.Query";
    }
    std::string_view PacketName() const override { return ClassPacketName(); }
    // Reading empties Results and fills it with the nested fields; writing copies them out.
    void Serialize(bool Reading, TDataPacketData& Data) override;

    const std::unique_ptr<TDataStreamMemory> Results = std::make_unique<TDataStreamMemory>();
};

// "Tolva.Packets.Diagnostics.Set": a request that sets one trace's current and
// default masks; the response carries the header and error fields only.
class TDataPacketTolvaDiagSet : public TDataPacketBase {
public:
    static constexpr std::string_view ClassPacketName() { return "Tolva.Packets.Diagnostics.Set"; }
    std::string_view PacketName() const override { return ClassPacketName(); }
    void Serialize(bool Reading, TDataPacketData& Data) override;

    int32_t Default = -1; // all bits set until given
    int32_t Enabled = -1;
    std::string TraceName;
};

// One trace of a "Results" stream. The stream holds "Count" (Integer), then per trace
// "TraceName" (String), "Current" and "Default" (Integer masks), "MicroCount" (Integer)
// and that many "Micro" (String) switch names for bits 0 upward.
struct TDiagTraceRecord {
    std::string TraceName;
    int32_t Current = 0;
    int32_t Default = 0;
    std::vector<std::string> Micro;
};

// Writes the "Results" layout (without the end field, which the nesting adds).
void WriteDiagResults(TDataStreamBase& Results, const std::vector<TDiagTraceRecord>& Traces);
// Reads the "Results" layout from the current position. Counts come from the server:
// a negative count reads as none, and a count larger than the data fails on the first
// missing field instead of reserving room for it.
std::vector<TDiagTraceRecord> ReadDiagResults(TDataStreamBase& Results);

} // namespace tessaline
