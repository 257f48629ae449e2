/*
 * Connects the remote server object to the tool server's packets. RefreshDiags asks for the
 * traces, and TCDPTolvaDiagQuery's Handle brings the answer to LoadDiagnostics. LoadDiagnostics
 * finds or adds remote traces and sets their masks and switch names. State and product arrive as
 * raw wire integers and are mapped onto the known values.
 */
#include "toolclient/TolvaRemote.h"

#include "toolclient/TolvaRemoteDiag.h"
#include "toolclient/ToolClientPackets.h"
#include "toolclient/ToolServerClient.h"
#include "wire/DataPacketTolvaDiag.h"

namespace tessaline {

void TTolvaRemote::RefreshDiags() {
    TTolva::RefreshDiags();
    TCDPTolvaDiagQuery Query;
    // Not checked, so the answer is created through the registry and handled, which is how it
    // reaches LoadDiagnostics.
    FClient.SendRequest(Query, false, false, WaitDefaultTimeout);
}

void TTolvaRemote::LoadDiagnostics(TDataStreamBase& Results) {
    Results.Reset();
    // Read and checked whole before anything changes: a trace with more
    // switch names than a trace has switches is malformed data.
    const std::vector<TDiagTraceRecord> Traces = ReadDiagResults(Results);
    for (const TDiagTraceRecord& Trace : Traces)
        if (Trace.Micro.size() > static_cast<size_t>(TTolvaDiag::MicroCount))
            throw EMalformedDataStream(Format("The trace [%s] names %d switches; a trace has %d",
                                              Trace.TraceName, static_cast<int>(Trace.Micro.size()),
                                              TTolvaDiag::MicroCount));
    for (const TDiagTraceRecord& Trace : Traces) {
        TTolvaDiag* Diag = FindDiag(Trace.TraceName);
        if (!Diag)
            Diag =
                &this->Diag(AddDiag(std::make_unique<TTolvaRemoteDiag>(FClient, Trace.TraceName)));
        // A trace found by name is updated in place, whether it is remote or not; only a missing
        // name adds a TTolvaRemoteDiag.
        Diag->SetFlags(static_cast<uint32_t>(Trace.Current));
        Diag->SetDefaultFlags(static_cast<uint32_t>(Trace.Default));
        for (size_t Bit = 0; Bit < Trace.Micro.size(); ++Bit)
            Diag->Micro(static_cast<int32_t>(Bit)).SetName(Trace.Micro[Bit]);
    }
}

void TTolvaRemote::SetRemoteState(int32_t State) {
    // Any value from tsUnknown to tsStopping is cast as it stands; anything else, such as one past
    // tsStopping, is stored as tsUnknown.
    SetState(State >= tsUnknown && State <= tsStopping ? static_cast<TTolvaState>(State)
                                                       : tsUnknown);
}

void TTolvaRemote::SetProduct(int32_t Product, int32_t Major, int32_t Minor, int32_t Release,
                              int32_t Build) {
    StoreProduct(static_cast<TTolvaProduct>(ProductFromWire(Product)), Major, Minor, Release,
                 Build);
}

} // namespace tessaline
