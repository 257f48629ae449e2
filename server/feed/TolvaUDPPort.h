// TTolvaUDPPort: one voice port of the UDP trace feed; its texts read "Idle"
// until the server says otherwise. Threads as TCustomPortItem. The text of a
// message whose last fragment is still to come is kept by the feed's
// assembler on the event thread, not here, so the port needs no lock for it:
// Started only asks its monitor to forget that text on the event thread.
#pragma once

#include "core/PortItemBase.h"

namespace tessaline {

class TTolvaUDPPort : public TCustomPortItem {
public:
    TTolvaUDPPort() { SetIdleTexts(); }

    void Started() override;

private:
    void SetIdleTexts() {
        LastApplicationText = "Idle";
        LastDisplayText = "Idle";
        LastConversationText = "Idle";
    }
};

} // namespace tessaline
