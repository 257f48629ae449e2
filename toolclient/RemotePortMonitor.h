// TRemotePortMonitor: the port monitor of a remote server. Switching it on
// switches the tool server's port monitoring on and learns the port list;
// switching it off tells the server. Events come from the client's handling
// of "Tolva.PortMonitor.Notify" packets, posted from whatever thread handles
// them. Thread contract: SetEnabled, Disable and UpdatePortList on the thread
// that makes the client's requests, the main thread or a worker (the port
// list is the base's, under its lock, so the main thread may deliver events
// meanwhile); one such thread at a time; the rest as the base's.
#pragma once

#include "core/PortMonitorBase.h"

#include <string>
#include <vector>

namespace tessaline {

class TToolServerClient;

class TRemotePortMonitor : public TCustomPortMonitor {
public:
    TRemotePortMonitor(TToolServerClient& Client, TMainThreadDispatcher* Dispatcher = nullptr);
    // Ends the generator thread first: it calls the monitor's virtual
    // operations, which must not meet a half-destroyed object.
    ~TRemotePortMonitor() override;

    // On: the server's monitoring on, then its port list; off: the server's
    // monitoring off. The ports are started or stopped in either case, also
    // when telling the server fails on the way off.
    void SetEnabled(bool Value) override;
    // Off, waiting at most Timeout (as SendAndWait) for the server's answer.
    void Disable(int Timeout);
    // Adds a remote port item for each name not known yet, in list order;
    // known ports stay, ports missing from the list are not removed.
    virtual void UpdatePortList(int Count, const std::vector<std::string>& Names);

    TToolServerClient& Client() const { return FClient; }

private:
    TToolServerClient& FClient; // not owned; owns this monitor
};

} // namespace tessaline
