// A remote system and its tool-server client.
#include "appcore/PortSystemRemote.h"

#include "toolclient/RemotePortMonitor.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/TolvaRemote.h"
#include "toolclient/ToolServerClient.h"

namespace tessaline {

TPortSystemRemote::TPortSystemRemote(TMainThreadDispatcher& Dispatcher)
    : FClient(std::make_unique<TToolServerClient>(&Dispatcher)) {
    FClient->SetSynchronizeIncoming(true);
    Client = FClient.get();
    Monitor = &FClient->PortMonitor();
    PromptScanner = &FClient->PromptScanner();
    Server = &FClient->Server();
    Remote = std::make_unique<TRemoteLink>(Dispatcher);
}

TPortSystemRemote::~TPortSystemRemote() {
    // A try still running uses the client: it ends first.
    Remote.reset();
    Monitor = nullptr;
    PromptScanner = nullptr;
    Server = nullptr;
    Client = nullptr;
    FClient.reset();
}

} // namespace tessaline
