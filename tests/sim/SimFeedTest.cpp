// The simulated server's trace feed as a busy network carries it (datagrams
// lost, swapped and doubled, the same again for the same seed), its call information
// NUL-ended and fragmented now and then, and the leftover registrations it
// purges when it starts.
#include "platform/Exception.h"
#include "platform/RegistryStore.h"
#include "platform/UdpSocket.h"
#include "server/feed/TraceFeedDatagram.h"
#include "server/feed/TraceFeedKeys.h"
#include "sim/SimLocalServer.h"
#include "sim/SimTraceFeed.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace tessaline;

namespace {

std::string MakeFolder() {
    std::string Pattern =
        (std::filesystem::temp_directory_path() / "sim-feed-test-XXXXXX").string();
    if (!mkdtemp(Pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    return Pattern;
}

// A private store with one monitor's socket registered.
class SimFeedTest : public testing::Test {
protected:
    SimFeedTest() { Register("feed-test_1", FMonitor.Port()); }
    ~SimFeedTest() override { std::filesystem::remove_all(FFolder); }

    void Register(const std::string& Name, uint16_t Port) {
        FStore.WriteValue(TraceFeedKeys::ExternalMonitorsKey, Name,
                          TRegistryValue::FromString(Format("127.0.0.1:%d", Port)));
    }
    // The next datagram the monitor receives, parsed.
    TTraceDatagram Next(TUdpSocket& Socket) {
        std::string Buffer(MaxTraceDatagramSize, '\0');
        const auto Got =
            Socket.Receive(Buffer.data(), Buffer.size(), static_cast<int>(test::Deadline.count()));
        EXPECT_TRUE(Got);
        if (!Got)
            return {};
        auto Parsed = ParseTraceDatagram(std::string_view(Buffer.data(), Got->Size));
        EXPECT_TRUE(std::holds_alternative<TTraceDatagram>(Parsed));
        return std::holds_alternative<TTraceDatagram>(Parsed) ? std::get<TTraceDatagram>(Parsed)
                                                              : TTraceDatagram{};
    }
    TTraceDatagram Next() { return Next(FMonitor); }
    // Nothing waiting now. Loopback may still be delivering a datagram sent
    // last, so this can miss one too many, never call a right feed wrong.
    bool NothingMore() {
        char Byte = 0;
        return !FMonitor.Receive(&Byte, 1, 0);
    }

    const std::string FFolder = MakeFolder();
    TUdpSocket FMonitor{0, TUdpScope::Loopback};
    TRegistryStore FStore{FFolder + "/TolvaRegistry"};
};

TPortMonitorEvent Application(int I) {
    TPortMonitorEvent Event;
    Event.Kind = pmkApplication;
    Event.Text = Format("Message %d", I);
    return Event;
}

TEST_F(SimFeedTest, ABusyNetworkLosesSwapsAndDoublesDatagrams) {
    constexpr int Messages = 400;
    TSimTraceFeed Feed(FStore, TSimFeedSettings{0.2, 0.2, 0.2, 7, false});
    for (int I = 0; I < Messages; ++I)
        Feed.Send(I % 4, Application(I));
    Feed.Send(0, Application(Messages)); // lets a datagram held back go out
    std::vector<int64_t> Sequences;
    for (uint64_t I = 0; I < Feed.SentCount(); ++I)
        Sequences.push_back(Next().Sequence);
    EXPECT_TRUE(NothingMore());

    const std::set<int64_t> Distinct(Sequences.begin(), Sequences.end());
    const size_t Lost = Messages + 1 - Distinct.size();
    const size_t Doubled = Sequences.size() - Distinct.size();
    size_t Swapped = 0;
    for (size_t I = 1; I < Sequences.size(); ++I)
        Swapped += Sequences[I] < Sequences[I - 1] ? 1 : 0;
    // About a fifth each; one seed always gives the same counts, the bounds only say
    // that each kind of harm happens and none is the rule.
    for (const size_t Count : {Lost, Doubled, Swapped}) {
        EXPECT_GT(Count, Messages / 10u);
        EXPECT_LT(Count, Messages * 3u / 10u);
    }

    // The same seed, the same datagrams.
    TUdpSocket Second(0, TUdpScope::Loopback);
    FStore.DeleteValue(TraceFeedKeys::ExternalMonitorsKey, "feed-test_1");
    Register("feed-again_1", Second.Port());
    TSimTraceFeed Again(FStore, TSimFeedSettings{0.2, 0.2, 0.2, 7, false});
    for (int I = 0; I <= Messages; ++I)
        Again.Send(I % 4, Application(std::min(I, Messages)));
    ASSERT_EQ(Again.SentCount(), Feed.SentCount());
    std::vector<int64_t> Repeated;
    for (uint64_t I = 0; I < Again.SentCount(); ++I)
        Repeated.push_back(Next(Second).Sequence);
    // The same datagrams (compared sorted: the order of arrival is the
    // kernel's to keep).
    std::sort(Repeated.begin(), Repeated.end());
    std::sort(Sequences.begin(), Sequences.end());
    EXPECT_EQ(Repeated, Sequences);
}

TEST_F(SimFeedTest, CallInformationComesNulEndedAndFragmentedNowAndThen) {
    TSimTraceFeed Feed(FStore, TSimFeedSettings{0, 0, 0, 1, true});
    TPortMonitorEvent Call;
    Call.Kind = pmkCall;
    Call.Trunk = 9;
    Call.DialedNumber = "5000";
    Call.CallingNumber = "2001";
    const std::string Text =
        "PortID=2|DialedNumber=5000|CallingNumber=2001|Forwarding=|Reason=0|Origin=0|Trunk=9";
    for (int I = 0; I < 4; ++I)
        Feed.Send(1, Call);
    struct TExpected {
        TTraceFeedMarker Marker;
        std::string Text;
    };
    const size_t Half = Text.size() / 2 + 1;
    const TExpected Cases[] = {
        {TTraceFeedMarker::Last, Text},
        {TTraceFeedMarker::Last, Text + std::string(1, '\0')},
        {TTraceFeedMarker::More, Text.substr(0, Half)},
        {TTraceFeedMarker::Last, Text.substr(Half)},
        {TTraceFeedMarker::Last, Text},
    };
    for (const auto& Expected : Cases) {
        SCOPED_TRACE(Expected.Text);
        const TTraceDatagram Datagram = Next();
        EXPECT_EQ(Datagram.Kind, TTraceFeedKind::CallInformation);
        EXPECT_EQ(Datagram.PortName, TSimTraceFeed::CallInformationPort);
        EXPECT_EQ(Datagram.Marker, Expected.Marker);
        EXPECT_EQ(Datagram.Text, Expected.Text);
    }
    EXPECT_TRUE(NothingMore());
}

TEST_F(SimFeedTest, StartingPurgesTheRegistrationsOfEndedMonitors) {
    const pid_t Child = ::fork();
    if (Child == 0)
        ::_exit(0);
    int Status = 0;
    ::waitpid(Child, &Status, 0);
    const std::string Gone = Format("Tessaline_%d", static_cast<int>(Child));
    Register(Gone, 20150);
    TSimLocalSettings Settings;
    Settings.PortCount = 2;
    Settings.EventsPerSecond = 0;
    Settings.StoreFile = FStore.FileName();
    TSimLocalServer Server(Settings);
    EXPECT_EQ(FStore.ValueNames(TraceFeedKeys::ExternalMonitorsKey),
              std::vector<std::string>{"feed-test_1"});
}

} // namespace
