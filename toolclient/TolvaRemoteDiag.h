// TTolvaRemoteDiag: one diagnostic trace of a remote server. Apply sends the
// trace's masks to the tool server and waits for its answer (the default
// time-out). Thread contract: Apply on the thread that makes the client's
// requests (the main thread).
#pragma once

#include "server/TolvaDiag.h"

namespace tessaline {

class TToolServerClient;

class TTolvaRemoteDiag : public TTolvaDiag {
public:
    TTolvaRemoteDiag(TToolServerClient& Client, std::string Name)
        : TTolvaDiag(std::move(Name)), FClient(Client) {}

    // "Tolva.Packets.Diagnostics.Set" with Name, Flags and DefaultFlags; the
    // answer must be its response (a "GenericError" answer raises).
    void Apply() override;

    TToolServerClient& Client() const { return FClient; }

private:
    TToolServerClient& FClient; // not owned
};

} // namespace tessaline
