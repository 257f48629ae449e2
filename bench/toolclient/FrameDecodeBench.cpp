// Decoding a received "Tolva.PortMonitor.Notify" frame (decrypt, decompress,
// parse) beside the bare decryption of the same frame with the key schedule
// cached: the floor a frame decode is measured against. Beside them the bare
// decompression of the same frame's decrypted payload, the other part of a
// decode that is not ours to shorten.
#include "bench/wire/NotifyPacket.h"
#include "toolclient/FrameCodec.h"
#include "toolclient/ToolLinkConstants.h"

#include <benchmark/benchmark.h>

namespace tessaline::bench {
namespace {

constexpr std::string_view ServerKey = "mnopqrstuv";

struct TFrame {
    int32_t Flags;
    std::string Payload;
};

// The frame a server sends for one notification, compressed and encrypted.
const TFrame& NotifyFrame() {
    static const TFrame Frame = [] {
        TDataPacketData Data(dptNotification);
        TDPPortMonitorNotify Packet;
        FillNotify(Packet);
        Packet.Serialize(false, Data);
        TMemoryStream Bytes;
        Data.Stream().SaveToStream(Bytes);
        std::string Payload(Bytes.Bytes());
        TFrameEncoder Encoder(ServerKey);
        const int32_t Flags = Encoder.Encode(PacketFlag, true, true, Payload);
        return TFrame{Flags, Payload};
    }();
    return Frame;
}

void BM_FrameDecode(benchmark::State& State) {
    const TFrame& Frame = NotifyFrame();
    TFrameDecoder Decoder(ServerKey);
    std::string Payload;
    TMemoryStream Received;
    TDPPortMonitorNotify Packet;
    for (auto _ : State) {
        Payload.assign(Frame.Payload);
        Decoder.Decode(Frame.Flags, Payload);
        Received.Assign(Payload);
        TDataPacketData In(Received);
        Packet.Serialize(true, In);
        benchmark::DoNotOptimize(Packet.Message.data());
    }
    State.SetItemsProcessed(State.iterations());
    State.counters["frame_bytes"] = static_cast<double>(Frame.Payload.size());
}
BENCHMARK(BM_FrameDecode);

void BM_BareDecrypt(benchmark::State& State) {
    const TFrame& Frame = NotifyFrame();
    TFrameDecoder Decoder(ServerKey);
    std::string Payload;
    for (auto _ : State) {
        Payload.assign(Frame.Payload);
        Decoder.Decrypt(Payload);
        benchmark::DoNotOptimize(Payload.data());
    }
    State.SetItemsProcessed(State.iterations());
}
BENCHMARK(BM_BareDecrypt);

void BM_BareInflate(benchmark::State& State) {
    const TFrame& Frame = NotifyFrame();
    std::string Packed = Frame.Payload;
    TFrameDecoder(ServerKey).Decrypt(Packed);
    TPayloadDecompressor Decompressor;
    std::string Plain;
    for (auto _ : State) {
        Decompressor.Decompress(Packed, Plain);
        benchmark::DoNotOptimize(Plain.data());
    }
    State.SetItemsProcessed(State.iterations());
    State.counters["plain_bytes"] = static_cast<double>(Plain.size());
}
BENCHMARK(BM_BareInflate);

} // namespace
} // namespace tessaline::bench

BENCHMARK_MAIN();
