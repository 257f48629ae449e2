#include "toolclient/TolvaRemoteDiag.h"

#include "toolclient/ToolServerClient.h"
#include "wire/DataPacketTolvaDiag.h"

namespace tessaline {

void TTolvaRemoteDiag::Apply() {
    TTolvaDiag::Apply();
    TDataPacketTolvaDiagSet Packet;
    Packet.TraceName = Name();
    Packet.Enabled = static_cast<int32_t>(Flags());
    Packet.Default = static_cast<int32_t>(DefaultFlags());
    // Checked: the client registers no class for this answer, and a checked
    // answer is read into the packet itself.
    FClient.SendRequest(Packet, true, false, WaitDefaultTimeout);
}

} // namespace tessaline
