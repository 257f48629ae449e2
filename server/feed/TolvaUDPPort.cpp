// TTolvaUDPPort: a started port reads "Idle" and has no pending fragments.
#include "server/feed/TolvaUDPPort.h"

#include "server/feed/TolvaUDPPortMonitor.h"

namespace tessaline {

void TTolvaUDPPort::Started() {
    TCustomPortItem::Started();
    SetIdleTexts();
    if (auto* Monitor = dynamic_cast<TTolvaUDPPortMonitor*>(GetMonitor()))
        Monitor->PortStarted(GetPortName());
}

} // namespace tessaline
