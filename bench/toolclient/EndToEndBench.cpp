// End to end: a loopback server that answers the client's setup as the
// simulated tool server does, then replays "Tolva.PortMonitor.Notify" frames
// encoded beforehand from a blaster thread, through the tool-server client
// into a pedThread listener of its remote port monitor. Making the traffic
// and encoding it is the server's cost, not the client's, so none of it is in
// the timed part, and nothing is dropped on the way: the socket's back
// pressure paces the blaster to the client. Beside it the floor: the same
// frames, written by the same kind of blaster thread over a loopback TCP
// connection and read back frame by frame by a reader that only splits them
// by their length field. Each figure is events (frames) per second; the ratio
// to the floor is the figure that matters. The CPU column is the whole
// process's CPU time per iteration (every thread: blaster, reader, client):
// on a machine shared with other work the wall-clock rates follow the share
// of the cores the run gets, while the CPU a frame costs does not.
#include "platform/ByteOrder.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/TcpClientSocket.h"
#include "platform/TcpListenSocket.h"
#include "sim/SimMonitorSettings.h"
#include "sim/SimServerModel.h"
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
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <vector>

namespace tessaline::bench {
namespace {

using namespace std::chrono_literals;

constexpr int32_t PortCount = 8;
// Spaces the events' times only: a blast does not wait for the clock.
constexpr double NominalRate = 1000;
constexpr int64_t Burst = 20000; // events per iteration
// A run that delivers nothing for this long has lost its link.
constexpr auto StallLimit = 10s;
// The replayed frames: many calls on every port, so the client meets its
// usual mix of events, and the round is long enough not to sit in a cache.
constexpr size_t ReplayFrameCount = 16384;
// The server's own key, fixed so the frames can be encoded before the link is up.
constexpr std::string_view ServerKey = "mnopqrstuv";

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

// The frames the server sends for the blast's traffic, header and payload,
// encoded under ServerKey with the switches a fresh end point has, as the
// server's have.
std::vector<std::string> ServerFrames(size_t Count) {
    TSimToolServer Server(BlastSettings()); // not started: only its traffic settings
    TTrafficModel Traffic(Server.TrafficSettings());
    const TCommunicationEndPointBase Defaults;
    TFrameEncoder Encoder(ServerKey);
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

const std::vector<std::string>& ReplayFrames() {
    static const std::vector<std::string> Frames = ServerFrames(ReplayFrameCount);
    return Frames;
}

// One round of the frames, one write per frame as a server's send thread writes.
void WriteRound(TTcpClientSocket& Socket, const std::vector<std::string>& Frames) {
    for (const std::string& Frame : Frames)
        Socket.Write(Frame.data(), Frame.size(), -1);
}

// The server half of one client's link. Its receive thread runs the handshake
// under ServerKey and answers requests as the simulated server does; the
// blaster thread is the only writer of the link: it sends those answers and,
// once Blast is called, the replayed frames between them.
class TReplayServer {
public:
    TReplayServer(const TSimServerSettings& Settings, const std::string& PromptTable)
        : FModel(Settings.PortCount), FMonitor(Settings.PortCount), FPromptTable(PromptTable),
          FListener("127.0.0.1", 0) {
        FEndPoint.SetOwnKey(std::string(ServerKey));
        FEndPoint.SetUserName(Settings.UserName);
        FEndPoint.SetPassword(Settings.Password);
        FEndPoint.SetOnIncoming([this](TCommunicationEndPointBase&, int32_t,
                                       TMemoryStream& Message) { Answer(Message); });
        FReceiver = std::thread([this] { Receive(); });
        FBlaster = std::thread([this] { Send(); });
    }
    ~TReplayServer() {
        {
            std::lock_guard Guard(FLock);
            FStopped = true;
            if (FSocket)
                FSocket->Disconnect(); // ends a blocked read or write at once
        }
        FListener.Close();
        FWake.notify_all();
        FReceiver.join();
        FBlaster.join();
    }
    TReplayServer(const TReplayServer&) = delete;
    TReplayServer& operator=(const TReplayServer&) = delete;

    uint16_t Port() const { return FListener.Port(); }
    void Blast() {
        {
            std::lock_guard Guard(FLock);
            FBlasting = true;
        }
        FWake.notify_all();
    }

private:
    void Receive() {
        try {
            std::unique_ptr<TTcpClientSocket> Socket = FListener.Accept(10000);
            if (!Socket)
                return;
            {
                std::lock_guard Guard(FLock);
                if (FStopped)
                    return;
                FSocket = std::move(Socket);
                FEndPoint.SetContext(FSocket.get());
            }
            FWake.notify_all();
            // The first call runs the server half of the handshake.
            for (;;)
                FEndPoint.ReceiveOne(true);
        } catch (const std::exception&) {
            // The client left or the run is over.
        }
    }

    void Answer(TMemoryStream& Message) {
        TSimAnswerContext Context{FModel, FMonitor, FPromptTable};
        TSimPacketBytes Reply = AnswerMessage(Message, Context);
        if (!Reply)
            return;
        {
            std::lock_guard Guard(FLock);
            FReplies.push_back(std::move(Reply));
        }
        FWake.notify_all();
    }

    void Send() {
        try {
            for (;;) {
                TSimPacketBytes Reply;
                {
                    std::unique_lock Guard(FLock);
                    FWake.wait(Guard, [&] {
                        return FStopped || !FReplies.empty() || (FBlasting && FSocket);
                    });
                    if (FStopped)
                        return;
                    if (!FReplies.empty()) {
                        Reply = std::move(FReplies.front());
                        FReplies.pop_front();
                    }
                }
                if (Reply) {
                    TMemoryStream Bytes(*Reply);
                    FEndPoint.SendStream(PacketFlag, &Bytes);
                    continue;
                }
                // A round of frames, then a look for answers owed.
                WriteRound(*FSocket, ReplayFrames());
            }
        } catch (const std::exception&) {
            // Disconnected: the run is over.
        }
    }

    TSimServerModel FModel;
    TSimMonitorSettings FMonitor;
    const std::string FPromptTable;
    TTcpListenSocket FListener;
    std::mutex FLock;
    std::condition_variable FWake;
    std::unique_ptr<TTcpClientSocket> FSocket; // outlives the end point that borrows it
    TCommunicationEndPointBase FEndPoint;
    std::deque<TSimPacketBytes> FReplies;
    bool FBlasting = false;
    bool FStopped = false;
    std::thread FReceiver;
    std::thread FBlaster;
};

void BM_EndToEnd(benchmark::State& State) {
    const TSimServerSettings Settings = BlastSettings();
    (void)ReplayFrames();               // encoded before anything is timed
    const TSimToolServer Sim(Settings); // not started: only its prompt table
    TReplayServer Server(Settings, Sim.PromptFolder().TableBytes());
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
    Server.Blast();
    // Untimed: the link and the queues reach their steady state first.
    int64_t Expected = Burst;
    if (!Seen.WaitFor(Expected)) {
        State.SkipWithError("No port events arrived");
        return;
    }

    const int64_t SeenBefore = Seen.Count();
    const int64_t ReceivedBefore = Client.Received();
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
    const auto Delivered = static_cast<double>(Seen.Count() - SeenBefore);
    State.SetItemsProcessed(State.iterations() * Burst);
    State.counters["frames_per_s"] = Received / Seconds;
    State.counters["delivered_per_s"] = Delivered / Seconds;
    // A call's end is a notification that posts no event.
    State.counters["events_per_notification"] = Received > 0 ? Delivered / Received : 0;
    State.counters["client_dropped"] =
        static_cast<double>(Client.PortMonitor().DroppedEventCount());
}
BENCHMARK(BM_EndToEnd)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

void BM_RawFrames(benchmark::State& State) {
    const std::vector<std::string>& Frames = ReplayFrames();
    TTcpListenSocket Listener("127.0.0.1", 0);
    TTcpClientSocket Reader;
    Reader.Connect("127.0.0.1", Listener.Port(), 10000);
    const std::unique_ptr<TTcpClientSocket> Writer = Listener.Accept(10000);
    std::thread WriterThread([&] {
        try {
            for (;;)
                WriteRound(*Writer, Frames);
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
BENCHMARK(BM_RawFrames)->UseRealTime()->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);

} // namespace
} // namespace tessaline::bench

BENCHMARK_MAIN();
