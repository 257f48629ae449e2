// The local system: the Tolva server on this machine, watched through its UDP
// trace feed (TPortSystemLocalUDP) or, when it offers none, through its own
// components (TPortSystemLocal). Both own their server object (TTolvaLocal),
// their monitor, the server's display-string modules and a prompt scanner
// whose table is kept between runs in the data folder's
// "LocalPromptCache.xml": loaded when the system is made, saved when it goes
// if a scan or a load filled it (errors of either are ignored: the cache only
// saves time). Without a data folder no cache is kept (tessaline-trace).
//
// Every outside part is handed in (TLocalSystemParts), so a test builds the
// system on a private registry store with a scripted gateway and port count,
// without a bus. Main thread only; the monitor's and the server's own threads
// are theirs.
#pragma once

#include "appcore/PortSystem.h"
#include "platform/StringModules.h"
#include "server/DisplayTextDecoder.h"
#include "server/TolvaLocalGateway.h"
#include "server/TolvaMonitorBase.h"
#include "server/bus/TolvaLocalSources.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tessaline {

class TMainThreadDispatcher;
class TPromptScannerXML;
class TTolvaLocal;

struct TLocalSystemParts {
    std::string DataFolder;            // where LocalPromptCache.xml lives; empty: no cache
    std::string RegistryFileName;      // empty: the default store (RegistryFileName())
    TTolvaLocalGatewayFactory Gateway; // empty: no gateway, the state stays "Unknown"
    TTolvaArbiterSource ArbiterSource; // empty: no Arbiter, no ports
    // The UDP kind's port count; empty: the Arbiter's (ArbiterPortCountSource).
    TPortCountSource PortCount;
    // Empty: the server's own display strings (ServerDisplayLookup).
    TDisplayStringLookup DisplayLookup;
    // The UDP feed's listen range and registration value name (empty: one per process).
    uint16_t FirstListenPort = 20100;
    uint16_t LastListenPort = 20199;
    std::string RegistryValueName;
    // The UDP feed asks the bus which account owns the server's bus name (else
    // the store's owner is the server's account).
    bool ServerAccountOnBus = false;
};

// The parts of the real server: its registry store, its gateway and Arbiter
// on the bus.
TLocalSystemParts BusLocalSystemParts(const std::string& DataFolder);
// The bus name that the server's components own while it runs, where those
// parts reach them (for messages that say why there are no ports).
std::string LocalServerBusName();

// Loads the cache file into the scanner when it exists; a damaged file is
// left alone (the next scan reads the prompt folder instead). Both do nothing
// without a data folder.
void LoadLocalPromptCache(TPromptScannerXML& Scanner, const std::string& DataFolder);
// Saves the scanner's table when it was filled; errors are ignored.
void SaveLocalPromptCache(TPromptScannerXML& Scanner, const std::string& DataFolder);

// What both local kinds share; they differ only in the monitor.
class TLocalPortSystem : public TPortSystem {
public:
    ~TLocalPortSystem() override;

    TTolvaLocal& LocalServer() { return *FServer; }

    // Whether the monitor was ever switched on: the first time restores the
    // windows, later times tell them the server started again.
    bool EverStarted = false;

protected:
    using TMonitorMaker = std::function<std::unique_ptr<TTolvaMonitorBase>(
        TTolvaLocal& Server, TDisplayStringLookup DisplayLookup)>;
    // Name: the translated "Local System". Raises what making the server
    // object or the monitor raises (a damaged store, a server not installed).
    TLocalPortSystem(const TLocalSystemParts& Parts, const TMonitorMaker& MakeMonitor);

    TTolvaMonitorBase& LocalMonitor() const { return *FMonitor; }

private:
    const std::string FDataFolder;
    // Declared so the monitor goes first and the server last: the monitor
    // keeps the server's store, its prompt switches and the modules.
    std::unique_ptr<TTolvaLocal> FServer;
    TStringModules FModules;
    std::unique_ptr<TPromptScannerXML> FScanner;
    std::unique_ptr<TTolvaMonitorBase> FMonitor;
};

class TPortSystemLocalUDP : public TLocalPortSystem {
public:
    TPortSystemLocalUDP(const TLocalSystemParts& Parts, TMainThreadDispatcher& Dispatcher);

    // The loopback UDP port the feed arrives on; 0 while the monitor is off.
    uint16_t ListenPort() const;
};

class TPortSystemLocal : public TLocalPortSystem {
public:
    TPortSystemLocal(const TLocalSystemParts& Parts, TMainThreadDispatcher& Dispatcher);
};

} // namespace tessaline
