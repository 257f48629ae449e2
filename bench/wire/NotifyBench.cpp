// Time to serialise and to parse a "Tolva.PortMonitor.Notify" notification with a
// 60-byte message. Serialising builds a fresh holder with its own stream, as the
// sender does for every packet; parsing covers what the receiver does: wrap the
// received bytes, create the packet object through the registry, read it.
#include "wire/DataPacketCatalogue.h"
#include "wire/DataPacketPortMonitor.h"

#include "NotifyPacket.h"

#include <benchmark/benchmark.h>

namespace tessaline {
namespace {

void BM_NotifySerialize(benchmark::State& State) {
    TDPPortMonitorNotify Packet;
    bench::FillNotify(Packet);
    for (auto _ : State) {
        TDataPacketData Data(dptNotification);
        Packet.Serialize(false, Data);
        benchmark::DoNotOptimize(Data.Stream().GetStream()->Size());
    }
}
BENCHMARK(BM_NotifySerialize);

std::string NotifyBytes() {
    TDPPortMonitorNotify Packet;
    bench::FillNotify(Packet);
    TDataPacketData Data(dptNotification);
    Packet.Serialize(false, Data);
    TMemoryStream Out;
    Data.Stream().SaveToStream(Out);
    return std::string(Out.Bytes());
}

void BM_NotifyParse(benchmark::State& State) {
    TDataPacketHandler Handler;
    RegisterWirePackets(Handler);
    TMemoryStream Raw(NotifyBytes());
    for (auto _ : State) {
        Raw.SetPosition(0);
        TDataPacketData Data(Raw);
        const auto Packet = Handler.CreatePacket(Data.Stream(), true);
        Packet->Serialize(true, Data);
        benchmark::DoNotOptimize(Packet.get());
    }
}
BENCHMARK(BM_NotifyParse);

void BM_NotifyParseIntoObject(benchmark::State& State) {
    TMemoryStream Raw(NotifyBytes());
    TDataPacketData Data(Raw);
    for (auto _ : State) {
        Raw.SetPosition(0);
        TDPPortMonitorNotify Packet;
        Packet.Serialize(true, Data);
        benchmark::DoNotOptimize(Packet.Message.data());
    }
}
BENCHMARK(BM_NotifyParseIntoObject);

} // namespace
} // namespace tessaline

BENCHMARK_MAIN();
