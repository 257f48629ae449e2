/*
 * Serializes the prompt scanner packets: after the header, the packet kind decides which field
 * follows.
 */
#include "wire/DataPacketPromptScanner.h"

namespace tessaline {

// UpdateStream is const and made with the packet, so it always points to a stream; reading empties
// it and refills it.
void TDPPromptScannerPacketBase::SerializeUpdate(bool Reading, TDataPacketData& Data) {
    if (Reading)
        Data.Stream().ReadDataStream("Update", *UpdateStream);
    else
        Data.Stream().WriteDataStream("Update", *UpdateStream);
}

void TDPPromptScannerUpdate::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    // Requests carry SendUpdate and responses the nested table; notifications carry nothing beyond
    // the header.
    if (Data.IsRequest()) {
        if (Reading)
            SendUpdate = Data.Stream().ReadBoolean("SendUpdate");
        else
            Data.Stream().WriteBoolean("SendUpdate", SendUpdate);
    } else if (Data.IsResponse()) {
        SerializeUpdate(Reading, Data);
    }
}

void TDPPromptScannerGetData::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (Data.IsResponse())
        SerializeUpdate(Reading, Data);
}

} // namespace tessaline
