/*
 * Adds the twelve wire packet classes to a registry, one Register call per class.
 */
#include "wire/DataPacketCatalogue.h"

#include "wire/DataPacketPortMonitor.h"
#include "wire/DataPacketPromptScanner.h"
#include "wire/DataPacketTolva.h"
#include "wire/DataPacketTolvaDiag.h"

namespace tessaline {

// Register raises on a name already present. Calling this twice on one handler, or on one that
// already holds any of these names, fails at the first repeat and leaves the classes added before
// it registered.
void RegisterWirePackets(TDataPacketHandler& Handler) {
    Handler.Register<TDPToolServerQuery>();
    Handler.Register<TDataPacketTolvaQuery>();
    Handler.Register<TDataPacketTolvaState>();
    Handler.Register<TDataPacketTolvaDiagQuery>();
    Handler.Register<TDataPacketTolvaDiagSet>();
    Handler.Register<TDPPortMonitorEnable>();
    Handler.Register<TDPPortMonitorDisable>();
    Handler.Register<TDPPortMonitorQuery>();
    Handler.Register<TDPPortMonitorPort>();
    Handler.Register<TDPPortMonitorNotify>();
    Handler.Register<TDPPromptScannerUpdate>();
    Handler.Register<TDPPromptScannerGetData>();
}

} // namespace tessaline
