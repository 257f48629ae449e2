/*
 * Serializes the diagnostics packets and converts between trace records and the nested "Results"
 * stream. The query response copies Results whole, and the set request carries one trace's name
 * and masks. WriteDiagResults and ReadDiagResults build or parse Results field by field in the
 * same order.
 */
#include "wire/DataPacketTolvaDiag.h"

#include "wire/DataPacketFields.h"

namespace tessaline {

void TDataPacketTolvaDiagQuery::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (!Data.IsResponse())
        return;
    // Results is a const unique_ptr created with the packet, so it is never null here; reading
    // replaces its content.
    if (Reading)
        Data.Stream().ReadDataStream("Results", *Results);
    else
        Data.Stream().WriteDataStream("Results", *Results);
}

void TDataPacketTolvaDiagSet::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (!Data.IsRequest())
        return;
    TPacketFields Fields(Reading, Data.Stream());
    Fields.String("TraceName", TraceName);
    Fields.Integer("Enabled", Enabled);
    Fields.Integer("Default", Default);
}

void WriteDiagResults(TDataStreamBase& Results, const std::vector<TDiagTraceRecord>& Traces) {
    Results.WriteInteger("Count", static_cast<int32_t>(Traces.size()));
    for (const TDiagTraceRecord& Trace : Traces) {
        Results.WriteString("TraceName", Trace.TraceName);
        Results.WriteInteger("Current", Trace.Current);
        Results.WriteInteger("Default", Trace.Default);
        // Each trace's switch count comes before its names, so the reader knows how many Micro
        // fields to take. A trace with no switches writes a count of 0 and nothing more.
        Results.WriteInteger("MicroCount", static_cast<int32_t>(Trace.Micro.size()));
        for (const std::string& Name : Trace.Micro)
            Results.WriteString("Micro", Name);
    }
}

std::vector<TDiagTraceRecord> ReadDiagResults(TDataStreamBase& Results) {
    std::vector<TDiagTraceRecord> Traces;
    const int32_t Count = Results.ReadInteger("Count");
    for (int32_t I = 0; I < Count; ++I) {
        TDiagTraceRecord Trace;
        Trace.TraceName = Results.ReadString("TraceName");
        Trace.Current = Results.ReadInteger("Current");
        Trace.Default = Results.ReadInteger("Default");
        const int32_t MicroCount = Results.ReadInteger("MicroCount");
        for (int32_t J = 0; J < MicroCount; ++J)
            Trace.Micro.push_back(Results.ReadString("Micro"));
        Traces.push_back(std::move(Trace));
    }
    return Traces;
}

} // namespace tessaline
