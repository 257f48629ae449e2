#include "toolclient/LinkWriter.h"

#include "platform/DebugOutput.h"
#include "toolclient/CommunicationEndPointBase.h"

#include <exception>
#include <string>

namespace tessaline {

void TLinkWriter::Execute() {
    while (!Terminated()) {
        // Woken for every queued message; the bound only covers a lost wake-up.
        Pause(1000);
        if (Terminated())
            break;
        try {
            FEndPoint.FlushQueue();
        } catch (const std::exception& E) {
            OutputDebugLine(std::string("Link Writer: ") + E.what());
            FEndPoint.DropAfterFailedSend();
        }
    }
}

} // namespace tessaline
