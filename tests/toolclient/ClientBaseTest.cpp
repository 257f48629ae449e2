// The client base against a tool server on loopback: connecting and logging
// in, the time-out meanings of SendAndWait, parking while a response is
// awaited, and freeing while threads still wait on it.
#include "ToolServerStub.h"

#include "platform/HeadlessDispatcher.h"
#include "platform/SocketError.h"
#include "support/DeadlockProbe.h"
#include "support/ExceptionMessage.h"
#include "toolclient/ClientBase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace tessaline::test {
namespace {

// A request holder with a packet written in it.
struct TRequest : TDataPacketData {
    TRequest() {
        TDataPacketGenericError Packet;
        Packet.Serialize(false, *this);
    }
};

// Answers every request at once.
void Answer(TToolServerStub& Stub, const TDataPacketHeader& Header) {
    Stub.Send(dptResponse, Header.ID);
}

class ClientBaseTest : public testing::Test {
protected:
    void Connect(TClientBase& Client, TToolServerStub& Stub) {
        Client.SetHost("127.0.0.1");
        Client.SetPort(Stub.Port());
        Client.SetUserName("operator");
        Client.SetPassword("pw");
        Client.SetActive(true);
    }
    // Incoming messages as "<type>:<id>", in order.
    void Record(TClientBase& Client) {
        Client.SetOnIncoming([this](TClientBase&, int32_t, TMemoryStream& Stream) {
            TDataStreamCustom Reader;
            Reader.SetStream(&Stream);
            TDataPacketHeader Header;
            TDataPacketBase::ReadPacketHeader(Reader, Header, true);
            Incoming.Change([&](std::vector<std::string>& List) {
                List.push_back(std::to_string(Header.PacketType) + ":" + std::to_string(Header.ID));
            });
        });
    }
    TAwaiter<std::vector<std::string>> Incoming;
};

TEST_F(ClientBaseTest, SendAndWaitTimeOutMeanings) {
    TToolServerStub Stub(Answer);
    TClientBase Client;
    Connect(Client, Stub);
    // 0: sent, not awaited.
    TRequest Request;
    TDataPacketData Response;
    EXPECT_FALSE(Client.SendAndWait(Request, &Response, SendOnly));
    EXPECT_EQ(Client.AwaitedCount(), 0);
    TRequest NoResponse;
    EXPECT_FALSE(Client.SendAndWait(NoResponse, nullptr, 1000));
    EXPECT_TRUE(PollUntil([&] { return Stub.Requests() == 2; }));
    // -1, -2 and milliseconds: the response comes, carrying the request's ID.
    for (int Timeout : {WaitWithoutLimit, WaitDefaultTimeout, 60000}) {
        SCOPED_TRACE(Timeout);
        TRequest Asked;
        TDataPacketData Answered;
        ASSERT_TRUE(Client.SendAndWait(Asked, &Answered, Timeout));
        TDataPacketHeader Header;
        TDataPacketBase::ReadPacketHeader(Answered.Stream(), Header, true);
        EXPECT_EQ(Header.ID, Asked.ID);
        EXPECT_EQ(Header.PacketType, dptResponse);
        EXPECT_EQ(Client.AwaitedCount(), 0);
    }
}

TEST_F(ClientBaseTest, AnAbandonedWaitEndsAtOnceAndTheLinkLivesOn) {
    TToolServerStub Stub; // answers nothing
    TClientBase Client;
    Record(Client);
    Connect(Client, Stub);
    std::atomic<bool> Abandon{false};
    TAwaiter<std::string> Ended;
    TRequest Request;
    std::thread Waiter([&] {
        TDataPacketData Response;
        const std::string Message =
            MessageOf([&] { Client.SendAndWait(Request, &Response, WaitWithoutLimit, &Abandon); });
        Ended.Change([&](std::string& Text) { Text = Message.empty() ? "none" : Message; });
    });
    ASSERT_TRUE(PollUntil([&] { return Client.AwaitedCount() == 1; }));
    EXPECT_TRUE(Ended.Get().empty()) << "a wait without a limit goes on until abandoned";
    Abandon.store(true);
    Client.WakeWaiters();
    EXPECT_TRUE(Ended.Await([](const std::string& Text) { return !Text.empty(); }));
    Waiter.join();
    EXPECT_EQ(Ended.Get(), "The wait for the response was abandoned");
    EXPECT_EQ(Client.AwaitedCount(), 0);
    // The link lives on: the late answer is an ordinary message.
    EXPECT_TRUE(Client.Active());
    Stub.Send(dptResponse, Request.ID);
    const std::string Expected = "1:" + std::to_string(Request.ID);
    EXPECT_TRUE(
        Incoming.Await([&](const auto& List) { return !List.empty() && List.back() == Expected; }));
}

TEST_F(ClientBaseTest, AResponseAfterTheDeadlineIsAnOrdinaryMessage) {
    TToolServerStub Stub;
    TClientBase Client;
    Record(Client);
    Connect(Client, Stub);
    Client.SetDefaultTimeout(50);
    for (int Timeout : {WaitDefaultTimeout, 50}) {
        SCOPED_TRACE(Timeout);
        TRequest Request;
        TDataPacketData Response;
        EXPECT_EQ(MessageOf([&] { Client.SendAndWait(Request, &Response, Timeout); }),
                  "Timed out waiting for response");
        EXPECT_EQ(Client.AwaitedCount(), 0);
        Stub.Send(dptResponse, Request.ID);
        const std::string Expected = "1:" + std::to_string(Request.ID);
        EXPECT_TRUE(Incoming.Await(
            [&](const auto& List) { return !List.empty() && List.back() == Expected; }));
    }
    EXPECT_THROW(
        {
            TRequest Request;
            TDataPacketData Response;
            Client.SendAndWait(Request, &Response, 10);
        },
        EClientTimeout);
}

TEST_F(ClientBaseTest, MessagesArrivingDuringAWaitAreParkedAndDeliveredInOrderOnTheMainThread) {
    THeadlessDispatcher Dispatcher;
    TToolServerStub Stub([](TToolServerStub& S, const TDataPacketHeader& Header) {
        S.Send(dptNotification, 9001);
        S.Send(dptNotification, 9002);
        S.Send(dptResponse, 9003); // nobody awaits this one: also parked
        S.Send(dptResponse, Header.ID);
    });
    TClientBase Client(&Dispatcher);
    Client.SetSynchronizeIncoming(true);
    const std::thread::id Main = std::this_thread::get_id();
    bool OnMainThread = true;
    Client.SetOnIncoming([&](TClientBase&, int32_t Flags, TMemoryStream& Stream) {
        OnMainThread = OnMainThread && std::this_thread::get_id() == Main && Flags == PacketFlag;
        TDataStreamCustom Reader;
        Reader.SetStream(&Stream);
        TDataPacketHeader Header;
        TDataPacketBase::ReadPacketHeader(Reader, Header, true);
        Incoming.Change([&](auto& List) { List.push_back(std::to_string(Header.ID)); });
    });
    Connect(Client, Stub);
    TRequest Request;
    TDataPacketData Response;
    ASSERT_TRUE(Client.SendAndWait(Request, &Response, WaitWithoutLimit));
    EXPECT_TRUE(Incoming.Get().empty());
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Incoming.Get().size() == 3; }, 20000));
    EXPECT_EQ(Incoming.Get(), (std::vector<std::string>{"9001", "9002", "9003"}));
    EXPECT_TRUE(OnMainThread);
    EXPECT_EQ(Client.QueuedCount(), 0);
}

// A message that arrives while nothing is awaited waits for the main thread;
// the main thread, not pumping yet, asks again and waits without limit: the
// answer must still be read.
TEST_F(ClientBaseTest, AWaitOnTheMainThreadIsAnsweredWhileAMessageWaitsForIt) {
    THeadlessDispatcher Dispatcher;
    TToolServerStub Stub([](TToolServerStub& S, const TDataPacketHeader& Header) {
        S.Send(dptResponse, Header.ID);
        S.Send(dptNotification, 9001); // after the answer: nothing awaits it
    });
    TClientBase Client(&Dispatcher);
    Client.SetSynchronizeIncoming(true);
    Record(Client);
    Connect(Client, Stub);
    TRequest First;
    TDataPacketData Response;
    ASSERT_TRUE(Client.SendAndWait(First, &Response, WaitWithoutLimit));
    // The notification now waits for the main thread, which does not pump.
    ASSERT_TRUE(PollUntil([&] { return Dispatcher.PendingCount() == 1; }));
    RunWithDeadlockProbe("a wait while a message waits for the main thread", [&] {
        TRequest Second;
        TDataPacketData Answer;
        EXPECT_TRUE(Client.SendAndWait(Second, &Answer, WaitWithoutLimit));
    });
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Incoming.Get().size() >= 1; }, 20000));
    EXPECT_EQ(Incoming.Get().front(), "2:9001");
}

// A server faster than the main thread: what waits for the main thread is
// bounded, the rest waits in the socket, and nothing is lost or reordered.
TEST_F(ClientBaseTest, ParkedMessagesAreBoundedAndAllArriveInOrder) {
    constexpr int Flood = static_cast<int>(TClientBase::MaxParkedMessages) + 3000;
    THeadlessDispatcher Dispatcher;
    TToolServerStub Stub([](TToolServerStub& S, const TDataPacketHeader& Header) {
        S.Send(dptResponse, Header.ID);
        for (int I = 1; I <= Flood; ++I)
            S.Send(dptNotification, I);
    });
    TClientBase Client(&Dispatcher);
    Client.SetSynchronizeIncoming(true);
    Record(Client);
    Connect(Client, Stub);
    TRequest Request;
    TDataPacketData Response;
    ASSERT_TRUE(Client.SendAndWait(Request, &Response, WaitWithoutLimit));
    // Nobody pumps: the parked messages reach the bound and stop there.
    ASSERT_TRUE(PollUntil([&] {
        return Client.QueuedCount() + static_cast<int32_t>(Dispatcher.PendingCount()) >=
               static_cast<int32_t>(TClientBase::MaxParkedMessages);
    }));
    EXPECT_LE(Client.QueuedCount(), static_cast<int32_t>(TClientBase::MaxParkedMessages));
    EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Incoming.Get().size() == Flood; }, 60000));
    const std::vector<std::string> Seen = Incoming.Get();
    ASSERT_EQ(Seen.size(), static_cast<size_t>(Flood));
    for (int I = 0; I < Flood; ++I)
        ASSERT_EQ(Seen[static_cast<size_t>(I)], "2:" + std::to_string(I + 1));
}

// A flood ahead of the response, beyond the parking bound in count or in
// bytes: while the main thread waits it cannot take parked messages, so the
// listen thread reads on, keeps the response and drops (and counts) what
// does not fit; the parked ones arrive in order. A worker's wait holds
// nothing back: the main thread takes every message meanwhile, none is
// dropped.
TEST_F(ClientBaseTest, AResponseBehindAFloodIsNeitherLostNorDeadlocked) {
    struct TCase {
        const char* Name;
        int Flood;
        size_t TextSize;
        bool WorkerWaits;
    };
    const TCase Cases[] = {
        {"many small, main thread waits", static_cast<int>(TClientBase::MaxParkedMessages) + 3000,
         0, false},
        {"few large, main thread waits", 20, 4 * 1024 * 1024, false},
        {"many small, worker waits", static_cast<int>(TClientBase::MaxParkedMessages) + 3000, 0,
         true},
        {"few large, worker waits", 20, 4 * 1024 * 1024, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Incoming.Change([](auto& List) { List.clear(); });
        THeadlessDispatcher Dispatcher;
        TToolServerStub Stub([&Case](TToolServerStub& S, const TDataPacketHeader& Header) {
            for (int I = 1; I <= Case.Flood; ++I)
                S.Send(dptNotification, I, Case.TextSize);
            S.Send(dptResponse, Header.ID);
        });
        Stub.SetEncryption(false); // tens of MiB: the cipher is not what is tested
        TClientBase Client(&Dispatcher);
        Client.SetSynchronizeIncoming(true);
        Record(Client);
        std::atomic<uint64_t> Told{0}; // what reaches the monitor's dropped-events count
        Client.SetOnDropped([&Told](uint64_t Count) { Told.fetch_add(Count); });
        Connect(Client, Stub);
        TRequest Request;
        TDataPacketData Response;
        if (Case.WorkerWaits) {
            std::atomic<bool> Answered{false};
            std::thread Worker(
                [&] { Answered.store(Client.SendAndWait(Request, &Response, WaitWithoutLimit)); });
            EXPECT_TRUE(Dispatcher.PumpUntil(
                [&] { return Answered.load() && Incoming.Get().size() == size_t(Case.Flood); },
                60000));
            Worker.join();
            EXPECT_EQ(Client.DroppedCount(), 0);
        } else {
            // On this thread, the main thread: a response lost behind the
            // flood would end this wait at its deadline.
            EXPECT_TRUE(Client.SendAndWait(Request, &Response, 60000));
            // Every message of the flood came before the response: each was
            // parked or dropped by now (the parked ones may start to flow).
            const int64_t Dropped = Client.DroppedCount();
            EXPECT_GT(Dropped, 0);
            EXPECT_EQ(Told.load(), static_cast<uint64_t>(Dropped));
            EXPECT_LE(Client.QueuedCount(), static_cast<int32_t>(TClientBase::MaxParkedMessages));
            const auto Kept = static_cast<size_t>(Case.Flood - Dropped);
            EXPECT_TRUE(Dispatcher.PumpUntil([&] { return Incoming.Get().size() == Kept; }, 60000));
            EXPECT_EQ(Client.QueuedCount(), 0);
        }
        const std::vector<std::string> Seen = Incoming.Get();
        for (size_t I = 0; I < Seen.size(); ++I)
            ASSERT_EQ(Seen[I], "2:" + std::to_string(I + 1));
    }
}

TEST_F(ClientBaseTest, ListeningAndResponseIDRules) {
    TToolServerStub Stub;
    TClientBase Client;
    EXPECT_EQ(MessageOf([&] { Client.StartListening(); }),
              "Cannot start listening until the connection has been established");
    Connect(Client, Stub);
    Client.SetActive(true); // once only
    EXPECT_TRUE(Client.Listening());
    EXPECT_EQ(MessageOf([&] { Client.StartListening(); }),
              "Cannot start client listening thread more than once");
    Client.RegisterResponseID(7);
    EXPECT_EQ(MessageOf([&] { Client.RegisterResponseID(7); }),
              "The response ID 7 is already registered for");
    Client.UnregisterResponseID(7);
    EXPECT_EQ(Client.AwaitedCount(), 0);
    Client.SetActive(false);
    EXPECT_FALSE(Client.Listening());
}

TEST_F(ClientBaseTest, ConnectAndLoginFailuresPropagateFromSetActive) {
    {
        TToolServerStub Stub(nullptr, "other");
        TClientBase Client;
        EXPECT_THROW(Connect(Client, Stub), ECommunicationEndPointInvalidUserInfo);
        EXPECT_TRUE(Client.Active());
        EXPECT_FALSE(Client.TCPClient().Connected());
    }
    uint16_t Closed;
    {
        TTcpListenSocket Gone("127.0.0.1", 0);
        Closed = Gone.Port();
    }
    TClientBase Client;
    Client.SetHost("127.0.0.1");
    Client.SetPort(Closed);
    EXPECT_THROW(Client.SetActive(true), ESocketError);
}

TEST_F(ClientBaseTest, ALinkThatBreaksEndsTheWaitAndLeavesOtherClientsAlone) {
    TToolServerStub Hostile([](TToolServerStub& S, const TDataPacketHeader&) {
        S.SendRaw(BigEndianInt(2) + BigEndianInt(-7));
    });
    TToolServerStub Good(Answer);
    TClientBase Broken;
    TClientBase Healthy;
    Connect(Broken, Hostile);
    Connect(Healthy, Good);
    TRequest Request;
    TDataPacketData Response;
    EXPECT_EQ(MessageOf([&] { Broken.SendAndWait(Request, &Response, WaitWithoutLimit); }),
              "The link to the tool server has ended: no response will come");
    EXPECT_TRUE(PollUntil([&] { return !Broken.Listening(); }));
    EXPECT_FALSE(Broken.TCPClient().Connected());
    TRequest Other;
    EXPECT_TRUE(Healthy.SendAndWait(Other, &Response, WaitWithoutLimit));
}

TEST_F(ClientBaseTest, FreeingAClientWhileAResponseOrADeliveryIsAwaitedNeitherDeadlocksNorLeaks) {
    THeadlessDispatcher Dispatcher;
    TToolServerStub Stub(
        [](TToolServerStub& S, const TDataPacketHeader&) { S.Send(dptNotification, 4242); });
    auto Client = std::make_unique<TClientBase>(&Dispatcher);
    Client->SetSynchronizeIncoming(true);
    bool Delivered = false;
    Client->SetOnIncoming([&](TClientBase&, int32_t, TMemoryStream&) { Delivered = true; });
    Connect(*Client, Stub);
    // A delivery waits for the main thread, which does not pump.
    TRequest Note;
    Client->SendAndWait(Note, nullptr, SendOnly);
    ASSERT_TRUE(PollUntil([&] { return Dispatcher.PendingCount() == 1; }));
    // Another thread waits for a response that never comes.
    TRequest Request;
    TDataPacketData Response;
    std::string WaitMessage;
    std::thread Waiter([&] {
        WaitMessage = MessageOf([&] { Client->SendAndWait(Request, &Response, WaitWithoutLimit); });
    });
    ASSERT_TRUE(PollUntil([&] { return Client->AwaitedCount() == 1; }));
    RunWithDeadlockProbe("freeing the client", [&] { Client.reset(); });
    Waiter.join();
    EXPECT_NE(WaitMessage.find("no response will come"), std::string::npos) << WaitMessage;
    Dispatcher.ProcessPending();
    EXPECT_FALSE(Delivered); // the abandoned delivery never runs
}

TEST_F(ClientBaseTest, ResettingTheRegistryKeepsTheGenericError) {
    TClientBase Client;
    ASSERT_NE(Client.Registry().FindItem("GenericError"), nullptr);
    Client.Registry().Clear();
    Client.ResetRegistry();
    EXPECT_NE(Client.Registry().FindItem("GenericError"), nullptr);
    EXPECT_EQ(Client.Registry().Count(), 1u);
}

} // namespace
} // namespace tessaline::test
