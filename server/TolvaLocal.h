// TTolvaLocal: the server object of the Tolva server on this machine. Version,
// language and folders come from the registry store (TolvaLocalKeys.h), the
// running state from the server's gateway component, polled once a second by
// the check thread; its traces are TTolvaDiagLocal, one per subkey of the
// diagnostic grid. Create it with CreateTolva<TTolvaLocal>(...).
//
// Thread contract: UpdateState runs on the check thread; StartServer,
// StopServer and the getters may run on any thread. FGatewayLock guards only
// FGateway (its creation and dropping); the gateway is called outside it and
// kept alive for the call by a counted reference. The store is thread-safe.
//
// Failures: a missing key or value reads as its default. A damaged or
// unreadable store raises ERegistryError naming the file to the caller of the
// constructor and of every reading or writing operation (the commands report
// it; background steps swallow it); UpdateState never reads the store. No
// gateway, or a gateway that fails, gives state "Unknown" without a message,
// and the gateway is created anew at the next poll.
#pragma once

#include "server/TolvaGeneral.h"
#include "server/TolvaLocalGateway.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

namespace tessaline {

class TRegistryStore;

// The state of a gateway status code: 32 running; 17, 33 starting; 64, 255
// stopped; 65 stopping; every other code unknown.
TTolvaState TolvaStateOfStatus(int32_t Status);

class TTolvaLocal : public TTolva {
public:
    // Reads the version and lists the traces (not loading them). Store null
    // means the store at RegistryFileName(). An empty GatewayFactory means
    // there is no gateway component: the state stays "Unknown". Raises
    // ERegistryError when the store is damaged or has no diagnostic grid key.
    explicit TTolvaLocal(std::unique_ptr<TRegistryStore> Store,
                         TTolvaLocalGatewayFactory GatewayFactory = {});
    ~TTolvaLocal() override;

    // "Root Path" with a trailing separator ("/" when missing).
    std::string GetRootPath() override;
    // Both "Build Number" and "Version Number" non-zero, read anew each call.
    bool IsInstalled() override;
    // "SelectedDisplayLanguage", "ENU" when missing.
    std::string GetLanguage() override;
    // GetRootPath + "Localize/Prompts/".
    std::string GetPromptPath() override;
    // "Localized DLL Root Path" immediately followed by Lang (no separator is
    // inserted), with a trailing separator.
    std::string GetLocalizedDLLPath(const std::string& Lang) override;
    // GetRootPath + "Stream Files/".
    std::string GetStreamFilesPath() override;
    // UpdateState, then asks the gateway to start a stopped server; true when
    // that call succeeded, false otherwise (no gateway, another state, the call
    // failed).
    bool StartServer() override;
    // The same for stopping a running server.
    bool StopServer() override;
    // The state of the gateway's status code; "Unknown" without a gateway or
    // when the call fails, which also drops the gateway.
    void UpdateState() override;

    // The gateway, created first when there is none; null when it cannot be
    // created (the state is then "Unknown").
    std::shared_ptr<TTolvaLocalGateway> GetGateway();
    TRegistryStore& Store() const { return *FStore; }

private:
    // Drops Gateway when it is still the current one, so the next call
    // creates it anew.
    void DropGateway(const std::shared_ptr<TTolvaLocalGateway>& Gateway);
    // UpdateState, then Request when the state is Required; whether it succeeded.
    bool RequestFromGateway(TTolvaState Required, void (TTolvaLocalGateway::*Request)());
    uint32_t ReadInteger(const char* Key, const char* Name, uint32_t Default);
    std::string ReadString(const char* Key, const char* Name, const char* Default);

    // The traces keep a reference to it; they never use it while being freed.
    std::unique_ptr<TRegistryStore> FStore;
    const TTolvaLocalGatewayFactory FGatewayFactory;
    std::mutex FGatewayLock;
    std::shared_ptr<TTolvaLocalGateway> FGateway;
};

} // namespace tessaline
