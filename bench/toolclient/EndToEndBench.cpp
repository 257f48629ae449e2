// End to end: the simulated tool server in this process blasts
// "Tolva.PortMonitor.Notify" notifications over loopback as fast as its
// traffic is made, through the tool-server client into a pedThread listener
// of its remote port monitor. Beside it the floor: the same frames, encoded as
// the server's end point sends them, written over a loopback TCP connection
// and read back frame by frame by a reader that only splits them by their
// length field. Each figure is events (frames) per second; the ratio to the
// floor is the figure that matters. The blast outruns the client, so the
// server's bounded send queue drops notifications by design: the end-to-end
// run reports how many were sent to the client and what share was dropped.
#include "platform/ByteOrder.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/TcpClientSocket.h"
#include "platform/TcpListenSocket.h"
#include "sim/SimToolAnswers.h"
#include "sim/SimToolServer.h"
#include "toolclient/CommunicationEndPointBase.h"
#include "toolclient/FrameCodec.h"
#include "toolclient/RemotePortMonitor.h"
#include "toolclient/ToolLinkConstants.h"
#include "toolclient/ToolServerClient.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

namespace tessaline::bench {
namespace {

using namespace std::chrono_literals;

constexpr int32_t PortCount = 8;
// Spaces the events' times only: a blast does not wait for the clock.
constexpr double NominalRate = 1000;
constexpr int64_t Burst = 20000; // events per iteration
// A run that delivers nothing for this long has lost its link.
constexpr auto StallLimit = 10s;

TSimServerSettings BlastSettings() {
    TSimServerSettings Settings;
    Settings.PortCount = PortCount;
    Settings.EventsPerSecond = NominalRate;
    Settings.Blast = true;
    return Settings;
}

// The client, counting every packet the server sends unasked (the
// notifications, and a state change or two) before handling it.
class TCountingClient final : public TToolServerClient {
public:
    using TToolServerClient::TToolServerClient;
    // The link ends before this part goes, so no packet meets it half-destroyed.
    ~TCountingClient() override { Disconnect(); }

    void HandleIncoming(TClientBase& Sender, int32_t Flags, TMemoryStream& Stream) override {
        FReceived.fetch_add(1, std::memory_order_relaxed);
        TToolServerClient::HandleIncoming(Sender, Flags, Stream);
    }
    int64_t Received() const { return FReceived.load(std::memory_order_relaxed); }

private:
    std::atomic<int64_t> FReceived{0};
};

// Events seen by the listener, and a wait for a count that costs the busy
// threads nothing (two cores are shared by the server, the client and this).
class TDeliveryCount {
public:
    void Add() {
        if (FCount.fetch_add(1) + 1 >= FWanted.load()) {
            std::lock_guard Guard(FLock);
            FReached.notify_one();
        }
    }
    bool WaitFor(int64_t Count) {
        std::unique_lock Guard(FLock);
        FWanted.store(Count);
        return FReached.wait_for(Guard, StallLimit, [&] { return FCount.load() >= Count; });
    }
    int64_t Count() const { return FCount.load(); }

private:
    std::atomic<int64_t> FCount{0};
    std::atomic<int64_t> FWanted{std::numeric_limits<int64_t>::max()};
    std::mutex FLock;
    std::condition_variable FReached;
};

void BM_EndToEnd(benchmark::State& State) {
    const TSimServerSettings Settings = BlastSettings();
    TSimToolServer Server(Settings);
    Server.Start();
    THeadlessDispatcher Dispatcher; // never pumped: nothing here is handled on it
    TCountingClient Client(&Dispatcher);
    Client.SetSynchronizeIncoming(false);
    TDeliveryCount Seen;
    Client.PortMonitor().OnEvent = [&](TCustomPortMonitor*, const TPortMonitorEvent&) {
        Seen.Add();
    };
    Client.PortMonitor().SetDelivery(pedThread);
    Client.Connect("127.0.0.1", Server.Port(), Settings.UserName, Settings.Password);
    Client.PortMonitor().SetEnabled(true);
    // Untimed: the link and the queues reach their steady state first.
    int64_t Expected = Burst;
    if (!Seen.WaitFor(Expected)) {
        State.SkipWithError("No port events arrived");
        return;
    }

    const int64_t SeenBefore = Seen.Count();
    const int64_t ReceivedBefore = Client.Received();
    const int64_t DroppedBefore = Server.DroppedNotifications();
    const auto Started = std::chrono::steady_clock::now();
    for (auto _ : State) {
        Expected += Burst;
        if (!Seen.WaitFor(Expected)) {
            State.SkipWithError("Port events stopped arriving");
            break;
        }
    }
    const double Seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count();
    const auto Received = static_cast<double>(Client.Received() - ReceivedBefore);
    const auto Dropped = static_cast<double>(Server.DroppedNotifications() - DroppedBefore);
    const auto Delivered = static_cast<double>(Seen.Count() - SeenBefore);
    State.SetItemsProcessed(State.iterations() * Burst);
    // Sent to this client: what reached it and what its send queue dropped.
    State.counters["sent_per_s"] = (Received + Dropped) / Seconds;
    State.counters["delivered_per_s"] = Delivered / Seconds;
    State.counters["drop_share"] = Received + Dropped > 0 ? Dropped / (Received + Dropped) : 0;
    // A call's end is a notification that posts no event.
    State.counters["events_per_notification"] = Received > 0 ? Delivered / Received : 0;
    State.counters["client_dropped"] =
        static_cast<double>(Client.PortMonitor().DroppedEventCount());
}
BENCHMARK(BM_EndToEnd)->UseRealTime()->Unit(benchmark::kMillisecond);

// The frames the server sends for the blast's traffic, header and payload,
// encoded with the switches a fresh end point has, as the server's have.
std::vector<std::string> ServerFrames(size_t Count) {
    TSimToolServer Server(BlastSettings()); // not started: only its traffic settings
    TTrafficModel Traffic(Server.TrafficSettings());
    const TCommunicationEndPointBase Defaults;
    TFrameEncoder Encoder(TCommunicationEndPointBase::DrawOwnKey());
    std::vector<std::string> Frames;
    for (int64_t Seconds = 1; Frames.size() < Count; ++Seconds)
        for (const TTrafficEvent& Event : Traffic.NextEvents(std::chrono::seconds(Seconds))) {
            std::string Payload = *NotifyPacket(TrafficPortName(Event.PortIndex), Event.Event);
            const int32_t Flags =
                Encoder.Encode(PacketFlag, Defaults.Compression(), Defaults.Encryption(), Payload);
            std::string Frame(FrameHeaderSize, '\0');
            StoreFrameHeader(reinterpret_cast<unsigned char*>(Frame.data()), Flags,
                             static_cast<int32_t>(Payload.size()));
            Frames.push_back(Frame + Payload);
        }
    return Frames;
}

void BM_RawFrames(benchmark::State& State) {
    const std::vector<std::string> Frames = ServerFrames(4096);
    TTcpListenSocket Listener("127.0.0.1", 0);
    TTcpClientSocket Reader;
    Reader.Connect("127.0.0.1", Listener.Port(), 10000);
    const std::unique_ptr<TTcpClientSocket> Writer = Listener.Accept(10000);
    // One write per frame, as the server's send thread writes.
    std::thread WriterThread([&] {
        try {
            for (;;)
                for (const std::string& Frame : Frames)
                    Writer->Write(Frame.data(), Frame.size(), -1);
        } catch (const std::exception&) {
            // Disconnected: the run is over.
        }
    });

    unsigned char Header[FrameHeaderSize];
    std::string Payload;
    int64_t Bytes = 0;
    for (auto _ : State) {
        for (int64_t I = 0; I < Burst; ++I) {
            (void)Reader.Read(Header, sizeof Header, -1);
            const auto Length = LoadBigEndian<int32_t>(Header + 4);
            if (Length < 0 || Length > LargestFramePayload) {
                State.SkipWithError("A frame with a bad length");
                break;
            }
            Payload.resize(static_cast<size_t>(Length));
            (void)Reader.Read(Payload.data(), Payload.size(), -1);
            Bytes += static_cast<int64_t>(FrameHeaderSize) + Length;
        }
        benchmark::DoNotOptimize(Payload.data());
    }
    Writer->Disconnect();
    WriterThread.join();
    State.SetItemsProcessed(State.iterations() * Burst);
    State.SetBytesProcessed(Bytes);
}
BENCHMARK(BM_RawFrames)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaline::bench

BENCHMARK_MAIN();
