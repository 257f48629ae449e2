#include "wire/DataPacketTolva.h"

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
    if (Reading) {
        Product = ProductFromWire(Stream.ReadSmallInt("Product"));
        Major = Stream.ReadInteger("Major");
        Minor = Stream.ReadInteger("Minor");
        Release = Stream.ReadInteger("Release");
        Build = Stream.ReadInteger("Build");
    } else {
        Stream.WriteSmallInt("Product", static_cast<int16_t>(ProductFromWire(Product)));
        Stream.WriteInteger("Major", Major);
        Stream.WriteInteger("Minor", Minor);
        Stream.WriteInteger("Release", Release);
        Stream.WriteInteger("Build", Build);
    }
}

void TDataPacketTolvaState::Serialize(bool Reading, TDataPacketData& Data) {
    TDataPacketBase::Serialize(Reading, Data);
    if (Data.IsRequest())
        return;
    TDataStreamCustom& Stream = Data.Stream();
    if (Reading)
        State = Stream.ReadInteger("State");
    else
        Stream.WriteInteger("State", State);
}

} // namespace tessaline
