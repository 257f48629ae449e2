// The local system: the Tolva server on this machine, watched through its UDP
// trace feed (TPortSystemLocalUDP). Owns its server object (TTolvaLocal), its
// monitor and its prompt scanner, whose table is kept between runs in the
// data folder's "LocalPromptCache.xml": loaded when the system is created,
// saved when it goes if a scan or a load filled it (errors of either are
// ignored: the cache only saves time).
//
// Every outside part is handed in (TLocalSystemParts), so a test builds the
// system on a private registry store with a scripted gateway and port count,
// without a bus. Main thread only; the monitor's and the server's own threads
// are theirs.
#pragma once

#include "appcore/PortSystem.h"
#include "server/DisplayTextDecoder.h"
#include "server/TolvaLocalGateway.h"
#include "server/TolvaMonitorBase.h"

#include <cstdint>
#include <memory>
#include <string>

namespace tessaline {

class TMainThreadDispatcher;
class TPromptScannerXML;
class TRegistryStore;
class TTolvaLocal;
class TTolvaUDPPortMonitor;

struct TLocalSystemParts {
    std::string DataFolder;             // where LocalPromptCache.xml lives
    std::string RegistryFileName;       // empty: the default store (RegistryFileName())
    TTolvaLocalGatewayFactory Gateway;  // empty: no gateway, the state stays "Unknown"
    TPortCountSource PortCount;         // empty: no ports
    TDisplayStringLookup DisplayLookup; // empty: display messages as they come
    // The UDP feed's listen range and registration value name (empty: one per process).
    uint16_t FirstListenPort = 20100;
    uint16_t LastListenPort = 20199;
    std::string RegistryValueName;
};

// The local server object of the parts, its check thread running; raises
// when the store is damaged or the server is not installed (no diagnostic
// grid key).
std::unique_ptr<TTolvaLocal> CreateLocalServer(const TLocalSystemParts& Parts);

// Loads the cache file into the scanner when it exists; a damaged file is
// left alone (the next scan reads the prompt folder instead).
void LoadLocalPromptCache(TPromptScannerXML& Scanner, const std::string& DataFolder);
// Saves the scanner's table when it was filled; errors are ignored.
void SaveLocalPromptCache(TPromptScannerXML& Scanner, const std::string& DataFolder);

class TPortSystemLocalUDP : public TPortSystem {
public:
    // Name: the translated "Local System". Raises what creating the server
    // object raises.
    TPortSystemLocalUDP(const TLocalSystemParts& Parts, TMainThreadDispatcher& Dispatcher);
    ~TPortSystemLocalUDP() override;

    TTolvaUDPPortMonitor& UDPMonitor() { return *FMonitor; }

private:
    const std::string FDataFolder;
    // Declared so the monitor goes first and the server last: the monitor
    // keeps the server's store and prompt switches.
    std::unique_ptr<TTolvaLocal> FServer;
    std::unique_ptr<TPromptScannerXML> FScanner;
    std::unique_ptr<TTolvaUDPPortMonitor> FMonitor;
};

} // namespace tessaline
