// The UDP trace feed over loopback, measured beside its floor in the same run:
// - RawLoopback: a bare receiver that only counts what its socket takes from
//   a sender that sends as fast as it can; its rate is the floor the feed is
//   held against.
// - InOrder: the monitor (datagrams parsed, ordered by the jitter buffer,
//   assembled and delivered as events to a pedThread listener) fed in order
//   at half the raw rate of the same run.
// - InOrderBlast: the same, sent as fast as the socket takes them.
// - GapsAndReordering: 100,000 datagrams at 100,000 a second with 1% of the
//   numbers never sent and 5% sent after their successor; loss is counted
//   beyond the numbers never sent.
// - RecoveryAfterOverload: a blast while the listener stalls for half a
//   second (the jitter buffer fills and drops), then an in-order feed at
//   100,000 a second; recovered_ms is when the last datagram of the second
//   part was lost, counted from its start; dropped_count what the monitor
//   counted as dropped.
// - ForeignFlood: the server's in-order feed at 50,000 a second for two
//   seconds, beside 10,000 datagrams a second from 5,000 source ports of
//   another account (sockets the benchmark opens as "nobody", so it runs as
//   root); lost_percent is the server's; foreign_dropped, unchecked and
//   questions are the sender check's counts (questions asked of the kernel).
//   Its /0 runs the same feed without the foreign senders, the control.
// Counters: per_second (events or datagrams received a second), lost_percent
// (of the datagrams sent), rcvbuf (the receive buffer the kernel granted),
// rcvbuf_forced (1 when it was forced past the system's cap).
// Run with --benchmark_filter=. as one run; repeat the whole program for
// several runs, so each figure stands beside the raw rate of its own run.
#include "platform/FileDescriptor.h"
#include "platform/FormatString.h"
#include "platform/RegistryStore.h"
#include "platform/UdpSocket.h"
#include "server/feed/TolvaUDPPortMonitor.h"
#include "server/feed/TraceFeedKeys.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/fsuid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int Ports = 100;

// The raw rate of this run, for the in-order feed's pace.
double RawRatePerSecond = 0;

// One datagram to send; Index is its place in the numbering (its number - 1).
struct TPlanned {
    int Index;
    std::string Bytes;
};

std::string DatagramBytes(int Index) {
    return Format("%X|3|Port %d|*|State - Playback!Message %d", Index + 1, Index % Ports + 1,
                  Index);
}

// Count datagrams numbered from First, in order.
std::vector<TPlanned> InOrder(int First, int Count) {
    std::vector<TPlanned> Plan;
    Plan.reserve(static_cast<size_t>(Count));
    for (int I = First; I < First + Count; ++I)
        Plan.push_back({I, DatagramBytes(I)});
    return Plan;
}

// Count numbers from First; GapPerMille of them never sent, ReorderPerMille
// sent after their successor. Seeded, so every run sends the same.
std::vector<TPlanned> WithGapsAndReordering(int First, int Count, int GapPerMille,
                                            int ReorderPerMille) {
    std::mt19937 Random(20261213);
    std::uniform_int_distribution<int> PerMille(0, 999);
    std::vector<TPlanned> Plan;
    for (int I = First; I < First + Count; ++I) {
        const int Roll = PerMille(Random);
        if (Roll < GapPerMille)
            continue;
        if (Roll < GapPerMille + ReorderPerMille && I + 1 < First + Count) {
            Plan.push_back({I + 1, DatagramBytes(I + 1)});
            Plan.push_back({I, DatagramBytes(I)});
            ++I;
            continue;
        }
        Plan.push_back({I, DatagramBytes(I)});
    }
    return Plan;
}

// Sends the plan; PerSecond 0: as fast as the socket takes them, otherwise
// paced in slices of a millisecond (a sleeping sender leaves the processor to
// the receiver).
// Returns the seconds the sending took.
double Send(uint16_t Port, const std::vector<TPlanned>& Plan, double PerSecond) {
    TUdpSocket Sender(0, TUdpScope::Loopback);
    const auto Started = Clock::now();
    size_t Next = 0;
    while (Next < Plan.size()) {
        size_t Due = Plan.size();
        if (PerSecond > 0) {
            const double Seconds = std::chrono::duration<double>(Clock::now() - Started).count();
            Due = std::min(Plan.size(), static_cast<size_t>(Seconds * PerSecond) + 1);
        }
        for (; Next < Due; ++Next)
            Sender.SendTo(Plan[Next].Bytes.data(), Plan[Next].Bytes.size(), "127.0.0.1", Port);
        if (Next < Plan.size())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double>(Clock::now() - Started).count();
}

// Waits until Count reaches Expected or stops growing for 300 ms (beyond the
// jitter buffer's wait); the seconds from Started to the last change.
double AwaitQuiet(const std::atomic<int64_t>& Count, int64_t Expected, Clock::time_point Started) {
    int64_t Seen = -1;
    Clock::time_point LastChange = Clock::now();
    for (;;) {
        const int64_t Now = Count.load();
        if (Now != Seen) {
            Seen = Now;
            LastChange = Clock::now();
        }
        if (Now >= Expected || Clock::now() - LastChange > std::chrono::milliseconds(300))
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return std::chrono::duration<double>(LastChange - Started).count();
}

void ReportSocket(benchmark::State& State, const TUdpSocket& Socket) {
    State.counters["rcvbuf"] = static_cast<double>(Socket.ReceiveBufferSize());
    State.counters["rcvbuf_forced"] = Socket.ReceiveBufferForced() ? 1 : 0;
}

// A monitor on a registry store of its own, delivering to a listener that
// marks every datagram it sees.
class TFeedUnderTest {
public:
    explicit TFeedUnderTest(int Numbers, TServerUserSource ServerUser = {})
        : FSeen(static_cast<size_t>(Numbers)) {
        FFolder = std::filesystem::temp_directory_path() /
                  Format("tsl-feed-bench-%d", static_cast<int>(getpid()));
        std::filesystem::create_directories(FFolder);
        FRegistry = std::make_unique<TRegistryStore>((FFolder / "TolvaRegistry").string());
        FRegistry->WriteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor,
                              TRegistryValue::FromString("1"));
        TUDPPortMonitorSettings Settings;
        Settings.Registry = FRegistry.get();
        Settings.PortCount = []() -> std::optional<int> { return Ports; };
        Settings.RegistryValueName = "FeedBench";
        Settings.ServerUser = std::move(ServerUser);
        FMonitor = std::make_unique<TTolvaUDPPortMonitor>(std::move(Settings));
        FMonitor->OnEvent = [this](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
            const Clock::time_point StallEnd{Clock::duration(FStallUntil.load())};
            if (Clock::now() < StallEnd)
                std::this_thread::sleep_until(StallEnd); // the listener stalls
            const size_t Space = Event.Text.rfind(' ');
            const size_t Index = std::strtoul(Event.Text.c_str() + Space + 1, nullptr, 10);
            if (Index < FSeen.size())
                FSeen[Index].store(1, std::memory_order_relaxed);
            FCount.fetch_add(1, std::memory_order_relaxed);
        };
        FMonitor->SetDelivery(pedThread);
        FMonitor->SetEnabled(true);
        for (int I = 0; I < FMonitor->GetPortCount(); ++I) {
            FMonitor->GetPort(I)->SetMessageKinds(TPortMessageKinds::All());
            FMonitor->GetPort(I)->SetEnabled(true);
        }
    }
    ~TFeedUnderTest() {
        FMonitor->SetEnabled(false);
        FMonitor.reset();
        std::filesystem::remove_all(FFolder);
    }

    uint16_t Port() const { return FMonitor->ListenPort(); }
    const std::atomic<int64_t>& Count() const { return FCount; }
    bool Seen(int Index) const { return FSeen[static_cast<size_t>(Index)].load() != 0; }
    TTolvaUDPPortMonitor& Monitor() { return *FMonitor; }
    // The listener stalls (as a busy main thread would) until Until.
    void StallUntil(Clock::time_point Until) { FStallUntil = Until.time_since_epoch().count(); }

private:
    std::filesystem::path FFolder;
    std::unique_ptr<TRegistryStore> FRegistry;
    std::vector<std::atomic<uint8_t>> FSeen;
    std::atomic<int64_t> FCount{0};
    std::atomic<Clock::rep> FStallUntil{0};
    std::unique_ptr<TTolvaUDPPortMonitor> FMonitor;
};

// Counts the planned datagrams that were not seen.
int64_t Lost(const TFeedUnderTest& Feed, const std::vector<TPlanned>& Plan) {
    int64_t Missing = 0;
    for (const TPlanned& Item : Plan)
        Missing += Feed.Seen(Item.Index) ? 0 : 1;
    return Missing;
}

void ReportFeed(benchmark::State& State, TFeedUnderTest& Feed, const std::vector<TPlanned>& Plan,
                double SendSeconds, double Seconds) {
    State.counters["sent_per_second"] = static_cast<double>(Plan.size()) / SendSeconds;
    const int64_t Missing = Lost(Feed, Plan);
    State.counters["per_second"] =
        static_cast<double>(static_cast<int64_t>(Plan.size()) - Missing) / Seconds;
    State.counters["lost_percent"] =
        100.0 * static_cast<double>(Missing) / static_cast<double>(Plan.size());
    State.counters["dropped_count"] = static_cast<double>(Feed.Monitor().DroppedEventCount());
}

void BM_UdpFeedRawLoopback(benchmark::State& State) {
    constexpr int Count = 200000;
    const std::vector<TPlanned> Plan = InOrder(0, Count);
    for (auto _ : State) {
        TUdpSocket Receiver(0, TUdpScope::Loopback);
        std::atomic<int64_t> Received{0};
        std::atomic<bool> Stop{false};
        std::thread Reader([&] {
            char Buffer[2048];
            while (!Stop.load())
                if (Receiver.Receive(Buffer, sizeof Buffer, 50))
                    Received.fetch_add(1, std::memory_order_relaxed);
        });
        const auto Started = Clock::now();
        const double SendSeconds = Send(Receiver.Port(), Plan, 0);
        State.counters["sent_per_second"] = Count / SendSeconds;
        const double Seconds = AwaitQuiet(Received, Count, Started);
        Stop.store(true);
        Reader.join();
        RawRatePerSecond = static_cast<double>(Received.load()) / Seconds;
        State.counters["per_second"] = RawRatePerSecond;
        State.counters["lost_percent"] = 100.0 * (Count - Received.load()) / Count;
        ReportSocket(State, Receiver);
    }
}

void BM_UdpFeedInOrder(benchmark::State& State) {
    constexpr int Count = 200000;
    const std::vector<TPlanned> Plan = InOrder(0, Count);
    const double Pace = RawRatePerSecond > 0 ? RawRatePerSecond / 2 : 100000;
    for (auto _ : State) {
        TFeedUnderTest Feed(Count);
        const auto Started = Clock::now();
        const double SendSeconds = Send(Feed.Port(), Plan, Pace);
        const double Seconds = AwaitQuiet(Feed.Count(), Count, Started);
        ReportFeed(State, Feed, Plan, SendSeconds, Seconds);
        State.counters["paced_per_second"] = Pace;
    }
}

// In order, sent as fast as the raw receiver was sent to: what the feed loses
// when its sender outruns it.
void BM_UdpFeedInOrderBlast(benchmark::State& State) {
    constexpr int Count = 200000;
    const std::vector<TPlanned> Plan = InOrder(0, Count);
    for (auto _ : State) {
        TFeedUnderTest Feed(Count);
        const auto Started = Clock::now();
        const double SendSeconds = Send(Feed.Port(), Plan, 0);
        const double Seconds = AwaitQuiet(Feed.Count(), Count, Started);
        ReportFeed(State, Feed, Plan, SendSeconds, Seconds);
    }
}

void BM_UdpFeedGapsAndReordering(benchmark::State& State) {
    constexpr int Count = 100000;
    const std::vector<TPlanned> Plan = WithGapsAndReordering(0, Count, 10, 50);
    for (auto _ : State) {
        TFeedUnderTest Feed(Count);
        const auto Started = Clock::now();
        const double SendSeconds = Send(Feed.Port(), Plan, 100000);
        const double Seconds = AwaitQuiet(Feed.Count(), static_cast<int64_t>(Plan.size()), Started);
        ReportFeed(State, Feed, Plan, SendSeconds, Seconds);
        State.counters["never_sent"] = Count - static_cast<double>(Plan.size());
    }
}

void BM_UdpFeedRecoveryAfterOverload(benchmark::State& State) {
    constexpr int Blast = 300000;
    constexpr int After = 200000;
    const std::vector<TPlanned> Overload = InOrder(0, Blast);
    const std::vector<TPlanned> Steady = InOrder(Blast, After);
    for (auto _ : State) {
        TFeedUnderTest Feed(Blast + After);
        const auto Started = Clock::now();
        Feed.StallUntil(Started + std::chrono::milliseconds(500));
        Send(Feed.Port(), Overload, 0);
        Send(Feed.Port(), Steady, 100000);
        AwaitQuiet(Feed.Count(), Blast + After, Started);
        int LastLost = -1;
        for (int I = 0; I < After; ++I)
            if (!Feed.Seen(Blast + I))
                LastLost = I;
        // 100 datagrams a millisecond: the place of the last one lost is its time.
        State.counters["recovered_ms"] = (LastLost + 1) / 100.0;
        State.counters["overload_lost_percent"] = 100.0 * Lost(Feed, Overload) / Blast;
        State.counters["steady_lost_percent"] = 100.0 * Lost(Feed, Steady) / After;
        State.counters["dropped_count"] = static_cast<double>(Feed.Monitor().DroppedEventCount());
    }
}

// Sockets on 127.0.0.1 owned by User: the kernel names a socket's owner by
// the file-system account of the thread that opens it.
std::vector<TFileDescriptor> SocketsOf(uid_t User, int Count) {
    std::vector<TFileDescriptor> Sockets;
    const uid_t Own = ::geteuid();
    ::setfsuid(User);
    for (int I = 0; I < Count; ++I) {
        TFileDescriptor Socket(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        sockaddr_in Address{};
        Address.sin_family = AF_INET;
        Address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (Socket.Valid() &&
            ::bind(Socket.Get(), reinterpret_cast<sockaddr*>(&Address), sizeof Address) == 0)
            Sockets.push_back(std::move(Socket));
    }
    ::setfsuid(Own);
    return Sockets;
}

void BM_UdpFeedForeignFlood(benchmark::State& State) {
    constexpr int Count = 100000; // the server's: two seconds
    constexpr double PerSecond = 50000;
    constexpr int ForeignPorts = 5000;
    constexpr double ForeignPerSecond = 10000;
    constexpr uid_t Nobody = 65534;
    if (::geteuid() != 0) {
        State.SkipWithError("needs root to open sockets as another account");
        return;
    }
    const std::vector<TPlanned> Plan = InOrder(0, Count);
    const std::string Foreign = DatagramBytes(0);
    const bool Flooded = State.range(0) != 0;
    for (auto _ : State) {
        const std::vector<TFileDescriptor> Flood = SocketsOf(Nobody, ForeignPorts);
        if (static_cast<int>(Flood.size()) != ForeignPorts) {
            State.SkipWithError("cannot open the foreign sockets");
            return;
        }
        TFeedUnderTest Feed(Count, [] { return std::optional<uid_t>(::geteuid()); });
        sockaddr_in To{};
        To.sin_family = AF_INET;
        To.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        To.sin_port = htons(Feed.Port());
        TUdpSocket Server(0, TUdpScope::Loopback);
        const auto Started = Clock::now();
        size_t Next = 0;
        size_t NextForeign = 0;
        while (Next < Plan.size()) {
            const double Seconds = std::chrono::duration<double>(Clock::now() - Started).count();
            const size_t Due = std::min(Plan.size(), static_cast<size_t>(Seconds * PerSecond) + 1);
            const auto ForeignDue =
                Flooded ? static_cast<size_t>(Seconds * ForeignPerSecond) + 1 : 0;
            for (; NextForeign < ForeignDue; ++NextForeign) {
                const TFileDescriptor& From = Flood[NextForeign % Flood.size()];
                ::sendto(From.Get(), Foreign.data(), Foreign.size(), 0,
                         reinterpret_cast<const sockaddr*>(&To), sizeof To);
            }
            for (; Next < Due; ++Next)
                Server.SendTo(Plan[Next].Bytes.data(), Plan[Next].Bytes.size(), "127.0.0.1",
                              Feed.Port());
            if (Next < Plan.size())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        const double SendSeconds = std::chrono::duration<double>(Clock::now() - Started).count();
        const double Seconds = AwaitQuiet(Feed.Count(), Count, Started);
        ReportFeed(State, Feed, Plan, SendSeconds, Seconds);
        const TFeedSenderCheck& Check = Feed.Monitor().SenderCheck();
        State.counters["foreign_sent"] = static_cast<double>(NextForeign);
        State.counters["foreign_dropped"] = static_cast<double>(Check.ForeignCount());
        State.counters["unchecked"] = static_cast<double>(Check.UncheckedCount());
        State.counters["questions"] = static_cast<double>(Check.QueryCount());
    }
}

BENCHMARK(BM_UdpFeedRawLoopback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpFeedInOrder)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpFeedInOrderBlast)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpFeedGapsAndReordering)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpFeedForeignFlood)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_UdpFeedRecoveryAfterOverload)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

} // namespace
} // namespace tessaline
BENCHMARK_MAIN();
