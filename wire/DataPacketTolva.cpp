/*
 * Serializes the three server-information packets. Each one lets the base class handle the header
 * first. It then reads or writes its own fields only for the packet kinds that carry them, in a
 * fixed order the other side must match.
 */
#include "wire/DataPacketTolva.h"

#include "wire/DataPacketFields.h"

namespace tessaline {

void TDPToolServerQuery::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (!Data.IsResponse())
        return;
    TDataStreamCustom& Stream = Data.Stream();
    if (Reading)
        ToolServerVersion = Stream.ReadInteger("ToolServerVersion");
    else
        Stream.WriteInteger("ToolServerVersion", ToolServerVersionNumber);
}

void TDataPacketTolvaQuery::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (!Data.IsResponse())
        return;
    TDataStreamCustom& Stream = Data.Stream();
    // Product travels as a SmallInt, narrowed from the int32 field after the mapping to 0, 1 or 2.
    // The four version fields follow in this order, which a reader must match.
    if (Reading)
        Product = ProductFromWire(Stream.ReadSmallInt("Product"));
    else
        Stream.WriteSmallInt("Product", static_cast<int16_t>(ProductFromWire(Product)));
    TPacketFields Fields(Reading, Stream);
    Fields.Integer("Major", Major);
    Fields.Integer("Minor", Minor);
    Fields.Integer("Release", Release);
    Fields.Integer("Build", Build);
}

void TDataPacketTolvaState::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    // Only requests skip State, so responses and any other packet kind, such as the change
    // notifications, carry it.
    if (Data.IsRequest())
        return;
    TDataStreamCustom& Stream = Data.Stream();
    if (Reading)
        State = Stream.ReadInteger("State");
    else
        Stream.WriteInteger("State", State);
}

} // namespace tessaline
