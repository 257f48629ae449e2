// Runs the serialise and parse steps of the notify benchmark a given number of
// times each, in separate functions, so that callgrind's inclusive instruction
// counts per function divided by the count give instructions per packet:
//   valgrind --tool=callgrind ./wire_notify_count 1000
//   callgrind_annotate --inclusive=yes callgrind.out.<pid> | grep -E 'SerializeOne|ParseOne'
#include "wire/DataPacketCatalogue.h"
#include "wire/DataPacketPortMonitor.h"

#include "NotifyPacket.h"

#include <cstdio>
#include <cstdlib>

namespace tessaline {

__attribute__((noinline)) size_t SerializeOne(TDPPortMonitorNotify& Packet) {
    TDataPacketData Data(dptNotification);
    Packet.Serialize(false, Data);
    return static_cast<size_t>(Data.Stream().GetStream()->Size());
}

__attribute__((noinline)) size_t ParseOne(TDataPacketHandler& Handler, TMemoryStream& Raw) {
    Raw.SetPosition(0);
    TDataPacketData Data(Raw);
    const auto Packet = Handler.CreatePacket(Data.Stream(), true);
    Packet->Serialize(true, Data);
    return static_cast<TDPPortMonitorNotify&>(*Packet).Message.size();
}

} // namespace tessaline

int main(int Argc, char** Argv) {
    using namespace tessaline;
    const int Count = Argc > 1 ? std::atoi(Argv[1]) : 1000;
    TDPPortMonitorNotify Packet;
    bench::FillNotify(Packet);
    TDataPacketData Data(dptNotification);
    Packet.Serialize(false, Data);
    TMemoryStream Raw;
    Data.Stream().SaveToStream(Raw);
    TDataPacketHandler Handler;
    RegisterWirePackets(Handler);
    size_t Sum = 0;
    for (int I = 0; I < Count; ++I)
        Sum += SerializeOne(Packet);
    for (int I = 0; I < Count; ++I)
        Sum += ParseOne(Handler, Raw);
    std::printf("%d packets of %lld bytes (%zu)\n", Count, static_cast<long long>(Raw.Size()), Sum);
    return 0;
}
