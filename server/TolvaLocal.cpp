/*
 * Reads the local server's version, folders and language from a registry store, and tracks its
 * running state through a gateway that the injected factory creates on demand. The constructor
 * stores the product version and lists one trace per diagnostic grid subkey. The getters read the
 * store again on every call. GetGateway creates and hands out the gateway under FGatewayLock, and
 * DropGateway clears it after a failed call so that the next GetGateway creates a new one.
 * StartServer and StopServer refresh the state through UpdateState and call the gateway only when
 * the server is in the matching state.
 */
#include "server/TolvaLocal.h"

#include "platform/Exception.h"
#include "platform/RegistryError.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "server/TolvaDiagLocal.h"
#include "server/TolvaLocalKeys.h"

#include <exception>
#include <utility>

namespace tessaline {

namespace {

// Local paths use "/" (the server's folders on this machine); the empty
// folder becomes the root, as a missing value did on the server's own
// platform.
std::string WithTrailingSeparator(std::string Path) {
    // A path that already ends in "/" comes back unchanged, so "/srv/q/" and "/srv/q" both give
    // "/srv/q/".
    if (Path.empty() || Path.back() != '/')
        Path += '/';
    return Path;
}

} // namespace

TTolvaState TolvaStateOfStatus(int32_t Status) {
    switch (Status) {
    case 32:
        return tsRunning;
    case 17:
    case 33:
        return tsStarting;
    case 64:
    case 255:
        return tsStopped;
    case 65:
        return tsStopping;
    default:
        return tsUnknown;
    }
}

// FStore is set before the body runs because every read in the body goes through it.
TTolvaLocal::TTolvaLocal(std::unique_ptr<TRegistryStore> Store,
                         TTolvaLocalGatewayFactory GatewayFactory)
    : FStore(Store ? std::move(Store) : std::make_unique<TRegistryStore>(RegistryFileName())),
      FGatewayFactory(std::move(GatewayFactory)) {
    using namespace TolvaLocalKeys;
    const uint32_t Version = ReadInteger(ProductKey, VersionNumber, 0);
    const uint32_t BuildValue = ReadInteger(ProductKey, BuildNumber, 0);
    // Each value packs two 16-bit halves: Version 0x00030002 gives 3 and 2, and Build 0x00070010
    // gives 7 and 16. Missing values give four zeros.
    StoreProduct(tpTolva, static_cast<int32_t>(Version >> 16),
                 static_cast<int32_t>(Version & 0xFFFFu), static_cast<int32_t>(BuildValue >> 16),
                 static_cast<int32_t>(BuildValue & 0xFFFFu));
    // Raising here aborts construction, so no object exists without its trace list.
    if (!FStore->KeyExists(DiagnosticGridKey))
        throw ERegistryError(Format("Cannot open the registry key %s of %s for reading",
                                    DiagnosticGridKey, FStore->FileName()));
    // Masks are read when a monitor refreshes the trace it needs, names by Load.
    for (std::string& Name : FStore->SubkeyNames(DiagnosticGridKey))
        AddDiag(std::make_unique<TTolvaDiagLocal>(std::move(Name), *FStore));
}

TTolvaLocal::~TTolvaLocal() {
    // UpdateState uses the gateway: the thread ends before it goes.
    StopCheck();
    // The lock makes the release wait for any GetGateway or DropGateway that is still inside it on
    // another thread.
    const std::lock_guard Guard(FGatewayLock);
    FGateway.reset();
}

uint32_t TTolvaLocal::ReadInteger(const char* Key, const char* Name, uint32_t Default) {
    // A missing value yields Default; errors from the store pass to the caller.
    return FStore->ReadInteger(Key, Name).value_or(Default);
}

std::string TTolvaLocal::ReadString(const char* Key, const char* Name, const char* Default) {
    return FStore->ReadString(Key, Name).value_or(Default);
}

std::string TTolvaLocal::GetRootPath() {
    return WithTrailingSeparator(
        ReadString(TolvaLocalKeys::FoldersKey, TolvaLocalKeys::RootPath, ""));
}

bool TTolvaLocal::IsInstalled() {
    using namespace TolvaLocalKeys;
    return ReadInteger(ProductKey, BuildNumber, 0) != 0 &&
           ReadInteger(ProductKey, VersionNumber, 0) != 0;
}

std::string TTolvaLocal::GetLanguage() {
    return ReadString(TolvaLocalKeys::ProductKey, TolvaLocalKeys::SelectedDisplayLanguage,
                      TolvaLocalKeys::DefaultLanguage);
}

std::string TTolvaLocal::GetPromptPath() {
    // With root "/srv/q/" this gives "/srv/q/Localize/Prompts/"; with no root value it gives
    // "/Localize/Prompts/".
    return WithTrailingSeparator(GetRootPath() + "Localize/Prompts");
}

std::string TTolvaLocal::GetLocalizedDLLPath(const std::string& Lang) {
    // With no value and Lang "ENU", the result is the relative path "ENU/".
    return WithTrailingSeparator(
        ReadString(TolvaLocalKeys::FoldersKey, TolvaLocalKeys::LocalizedDLLRootPath, "") + Lang);
}

std::string TTolvaLocal::GetStreamFilesPath() {
    return WithTrailingSeparator(GetRootPath() + "Stream Files");
}

std::shared_ptr<TTolvaLocalGateway> TTolvaLocal::GetGateway() {
    bool CreationFailed = false;
    std::shared_ptr<TTolvaLocalGateway> Gateway;
    {
        const std::lock_guard Guard(FGatewayLock);
        // After a failed creation FGateway stays null, so each later call tries the factory again.
        // An empty factory yields null without touching the state.
        if (!FGateway && FGatewayFactory) {
            try {
                FGateway = FGatewayFactory();
            } catch (const std::exception&) {
                // No server on the bus: polled again next second, no message.
                CreationFailed = true;
            }
        }
        // The copy keeps the gateway alive for the caller even if DropGateway clears FGateway in
        // the meantime.
        Gateway = FGateway;
    }
    // Outside the lock: SetState runs the state handler.
    if (CreationFailed)
        SetState(tsUnknown);
    return Gateway;
}

void TTolvaLocal::DropGateway(const std::shared_ptr<TTolvaLocalGateway>& Gateway) {
    std::shared_ptr<TTolvaLocalGateway> Dropped;
    {
        const std::lock_guard Guard(FGatewayLock);
        // The comparison keeps a gateway that another thread created after this one failed.
        if (FGateway == Gateway)
            Dropped = std::exchange(FGateway, nullptr);
    }
    // Released here, outside the lock, unless another thread still calls it.
}

void TTolvaLocal::UpdateState() {
    const std::shared_ptr<TTolvaLocalGateway> Gateway = GetGateway();
    if (!Gateway) {
        SetState(tsUnknown);
        return;
    }
    // Stays Unknown when Status raises.
    TTolvaState NewState = tsUnknown;
    try {
        NewState = TolvaStateOfStatus(Gateway->Status());
    } catch (const std::exception&) {
        // A failed call means the server went away: ask a new gateway next time.
        DropGateway(Gateway);
    }
    SetState(NewState);
}

bool TTolvaLocal::RequestFromGateway(TTolvaState Required, void (TTolvaLocalGateway::*Request)()) {
    UpdateState();
    if (State() != Required)
        return false;
    // The gateway is fetched again because UpdateState may have dropped the one it used; a new
    // gateway can be created here.
    const std::shared_ptr<TTolvaLocalGateway> Gateway = GetGateway();
    if (!Gateway)
        return false;
    // A request that raises returns false and changes neither the gateway nor the state.
    try {
        ((*Gateway).*Request)();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TTolvaLocal::StartServer() {
    return RequestFromGateway(tsStopped, &TTolvaLocalGateway::StartServer);
}

bool TTolvaLocal::StopServer() {
    return RequestFromGateway(tsRunning, &TTolvaLocalGateway::StopServer);
}

} // namespace tessaline
