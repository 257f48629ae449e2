// TTolvaRemote: the server object of a remote system. Product, version, state
// and diagnostic traces come from the tool server's packets; applying a trace
// sends it to the server. It polls nothing itself: its check thread runs the
// base's empty step. Thread contract: everything on the main thread (the
// client's requests and, with SynchronizeIncoming, its packet handling); the
// state and product are atomic and may also be set from the listen thread.
#pragma once

#include "server/TolvaGeneral.h"
#include "wire/DataStreamBase.h"

#include <cstdint>

namespace tessaline {

class TToolServerClient;

class TTolvaRemote : public TTolva {
public:
    explicit TTolvaRemote(TToolServerClient& Client) : FClient(Client) {}
    ~TTolvaRemote() override { StopCheck(); }

    bool IsInstalled() override { return false; }
    // Each trace's Refresh (nothing for remote ones), then asks the server for
    // its traces; the answer reaches LoadDiagnostics.
    void RefreshDiags() override;

    // Takes the traces of a "Results" stream: each trace found by its exact
    // name, or added as a remote trace; masks and switch names as sent. Traces
    // the server no longer lists stay. The whole stream is checked first, so
    // a malformed one (a field missing, more than 32 switch names) raises and
    // changes nothing.
    virtual void LoadDiagnostics(TDataStreamBase& Results);
    // The server's state; OnStateChange only on a real change. A value outside
    // the known states counts as unknown.
    virtual void SetRemoteState(int32_t State);
    // Stores product and version (a product code outside the known ones is unknown).
    virtual void SetProduct(int32_t Product, int32_t Major, int32_t Minor, int32_t Release,
                            int32_t Build);

    TToolServerClient& Client() const { return FClient; }

private:
    TToolServerClient& FClient; // not owned; owns this server object
};

} // namespace tessaline
