// The end point after login: frames as they go on the wire, frames round trip
// between the two halves, broken frames from a hostile peer, and the
// transmit thread's queue and extra work.
#include "LinkTestSupport.h"

#include "support/Awaiter.h"
#include "support/DeadlockProbe.h"
#include "toolclient/CommunicationEndPointBase.h"
#include "toolclient/EndPointList.h"
#include "wire/DataPacketPortMonitor.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

// Tests of the end point after login, run over a loopback TCP pair. TLoggedInLink logs two end
// points in at once, and ReadFrame takes raw frames off the server's socket. The wire tests
// compare those frames byte for byte with the reference cipher and compressor. The other tests
// send on one half and read with ReceiveOne on the other, or write hand-made bytes on the server
// socket to break the client's read. The transmit-thread tests watch queued sends, extra-work
// rounds and freeing end points while extra work runs.
std::string ReadBytes(TTcpClientSocket& Socket, size_t Size) {
    std::string Bytes(Size, '\0');
    if (Size > 0)
        (void)Socket.Read(Bytes.data(), Size, LongMs);
    return Bytes;
}

// Two logged-in end points over loopback; the server asks for no user information.
struct TLoggedInLink : TTcpPair {
    TCommunicationEndPointBase ClientEnd;
    TCommunicationEndPointBase ServerEnd;

    TLoggedInLink() {
        ClientEnd.SetContext(&Client);
        ServerEnd.SetContext(Server.get());
        ServerEnd.SetRequireUserInfo(false);
        // The server's login runs on its own thread while the client's runs here, so both halves
        // of the exchange go on at the same time; Join waits for the server side to finish before
        // any test uses the link.
        TSide ServerSide([this] { ServerEnd.Login(true); });
        ClientEnd.Login(false);
        ServerSide.Join();
    }
    // One raw frame as the server's socket receives it.
    std::string ReadFrame() {
        const std::string Header = ReadBytes(*Server, 8);
        // A frame header is 8 bytes: flags, then the big-endian payload length at offset 4. For
        // example, header 000000120000004F gives length 0x4F = 79, so 79 more bytes are read.
        const auto Length =
            LoadBigEndian<int32_t>(reinterpret_cast<const unsigned char*>(Header.data()) + 4);
        return Header + ReadBytes(*Server, static_cast<size_t>(Length));
    }
};

// The plain bytes of a port-monitor enable request with ID 5, as the stream would hold them before
// framing.
std::string EnableRequestBytes() {
    TDataPacketData Data;
    Data.ID = 5;
    TDPPortMonitorEnable Packet;
    Packet.Serialize(false, Data);
    TMemoryStream Bytes;
    Data.Stream().SaveToStream(Bytes);
    return std::string(Bytes.Bytes());
}

TEST(EndPoint, TheEnableRequestGoesOutAsFlags18Length79AndItsCipherText) {
    TLoggedInLink Link;
    const std::string Plain = EnableRequestBytes();
    ASSERT_EQ(Plain.size(), 79u);
    EXPECT_EQ(Hex(Plain.substr(0, 12)), "020000004944020005000000");
    TMemoryStream Source(Plain);
    TDataStreamMemory Data;
    Data.LoadFromStream(Source);
    Link.ClientEnd.SendPacket(Data);
    const std::string Frame = Link.ReadFrame();
    // Flags 0x12 = 18 are PacketFlag (2) with the encryption bit (16). The length 0x4F = 79 equals
    // the plain size, since the chained cipher keeps the length and no compression is on.
    EXPECT_EQ(Hex(Frame.substr(0, 8)), "000000120000004F");
    EXPECT_EQ(Frame.substr(8), ReferenceEncrypt(Link.ClientEnd.OwnKey(), Plain));
}

TEST(EndPoint, FramesOnTheWire) {
    TLoggedInLink Link;
    // Without a stream: the flags unchanged and length 0.
    Link.ClientEnd.SendStream(PacketFlag, nullptr);
    EXPECT_EQ(Hex(Link.ReadFrame()), "0000000200000000");
    // With compression and without encryption: 127 bytes go plain, 128 are
    // compressed with the trailer 80 00 00 00.
    Link.ClientEnd.SetEncryption(false);
    Link.ClientEnd.SetCompression(true);
    TMemoryStream Short(std::string(127, 'a'));
    Link.ClientEnd.SendStream(PacketFlag, &Short);
    EXPECT_EQ(Link.ReadFrame(), BigEndianInt(2) + BigEndianInt(127) + std::string(127, 'a'));
    TMemoryStream AtThreshold(std::string(128, 'a'));
    // Starting at position 50 checks two things: all 128 bytes are still framed from the start,
    // and the caller's position is restored afterwards.
    AtThreshold.SetPosition(50);
    Link.ClientEnd.SendStream(PacketFlag, &AtThreshold);
    const std::string Packed = ReferenceCompress(std::string(128, 'a'));
    EXPECT_EQ(Link.ReadFrame(),
              BigEndianInt(6) + BigEndianInt(static_cast<int32_t>(Packed.size())) + Packed);
    EXPECT_EQ(Hex(Packed.substr(Packed.size() - 4)), "80000000");
    EXPECT_EQ(AtThreshold.Position(), 50); // the caller's stream is left as it was
}

TEST(EndPoint, FramesRoundTripBetweenTheHalves) {
    TLoggedInLink Link;
    std::vector<std::pair<int32_t, std::string>> Received;
    Link.ServerEnd.SetOnIncoming(
        [&](TCommunicationEndPointBase&, int32_t Flags, TMemoryStream& Stream) {
            EXPECT_EQ(Stream.Position(), 0);
            Received.emplace_back(Flags, std::string(Stream.Bytes()));
        });
    // Each size runs under all four settings. 127/128/129 sit around the compression threshold,
    // and 0 and 5 are shorter than one cipher block.
    for (bool Compress : {false, true})
        for (bool Encrypt : {false, true})
            for (size_t Size : {0, 5, 127, 128, 129, 20000}) {
                SCOPED_TRACE(testing::Message()
                             << Size << " bytes, compress " << Compress << ", encrypt " << Encrypt);
                std::string Plain(Size, '\0');
                for (size_t I = 0; I < Size; ++I)
                    Plain[I] = static_cast<char>(I % 13);
                Link.ClientEnd.SetCompression(Compress);
                Link.ClientEnd.SetEncryption(Encrypt);
                TMemoryStream Stream(Plain);
                Link.ClientEnd.SendStream(PacketFlag, &Stream);
                Received.clear();
                Link.ServerEnd.ReceiveOne(true);
                ASSERT_EQ(Received.size(), 1u);
                EXPECT_EQ(Received[0].second, Plain);
                // For example, 129 bytes compressed and encrypted give 2 | 4 | 16 = 22. At 127
                // bytes compression leaves the 4 bit off.
                EXPECT_EQ(Received[0].first,
                          PacketFlag | (Compress && Size >= 128 ? 4 : 0) | (Encrypt ? 16 : 0));
            }
}

// Two 300000-byte sends from two threads must each arrive as one whole frame. Their order is free,
// so either order passes.
TEST(EndPoint, TwoThreadsSendingMakeTwoWholeFrames) {
    TLoggedInLink Link;
    std::vector<std::string> Received;
    Link.ServerEnd.SetOnIncoming([&](TCommunicationEndPointBase&, int32_t, TMemoryStream& Stream) {
        Received.emplace_back(Stream.Bytes());
    });
    const std::string A(300000, 'a');
    const std::string B(300000, 'b');
    TSide First([&] {
        TMemoryStream S(A);
        Link.ClientEnd.SendStream(PacketFlag, &S);
    });
    TSide Second([&] {
        TMemoryStream S(B);
        Link.ClientEnd.SendStream(PacketFlag, &S);
    });
    Link.ServerEnd.ReceiveOne(true);
    Link.ServerEnd.ReceiveOne(true);
    EXPECT_EQ(First.Join(), "");
    EXPECT_EQ(Second.Join(), "");
    ASSERT_EQ(Received.size(), 2u);
    EXPECT_TRUE((Received[0] == A && Received[1] == B) || (Received[0] == B && Received[1] == A));
}

TEST(EndPoint, ABrokenFrameEndsTheLinkWithAClearMessage) {
    const struct {
        const char* What;
        std::string Bytes;
        bool CloseAfter;
        const char* Message;
    } Cases[] = {
        {"negative length", BigEndianInt(2) + BigEndianInt(-1), false, "payload length of -1"},
        {"length beyond the largest payload", BigEndianInt(2) + BigEndianInt(0x7FFFFFFF), false,
         "payload length of 2147483647"},
        {"compressed garbage", BigEndianInt(6) + BigEndianInt(9) + "garbage!!", false,
         "compressed payload"},
        {"closed inside the payload", BigEndianInt(2) + BigEndianInt(10) + "abc", true,
         "closed by the peer after 3 of 10 bytes"},
        {"closed inside the header", BigEndianInt(2) + "ab", true,
         "closed by the peer after 6 of 8"},
        {"closed between frames", "", true, "closed by the peer"},
    };
    // Each case gets a fresh link, because every broken frame ends the link it arrives on.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TLoggedInLink Link;
        bool Delivered = false;
        Link.ClientEnd.SetOnIncoming(
            [&](TCommunicationEndPointBase&, int32_t, TMemoryStream&) { Delivered = true; });
        // The raw bytes are written from the server's socket, so no end point frames them.
        Link.Server->Write(Case.Bytes.data(), Case.Bytes.size(), LongMs);
        // Closing after a partial write makes the client's read hit end of stream mid-frame. In
        // "closed inside the header", the 4-byte flags and "ab" give 6 of 8 header bytes.
        if (Case.CloseAfter)
            Link.Server->Disconnect();
        std::string Message;
        try {
            // The check requires three things: an exception whose text holds the case's phrase, no
            // delivery to OnIncoming, and a client socket no longer connected.
            Link.ClientEnd.ReceiveOne(false);
        } catch (const std::exception& E) {
            Message = E.what();
        }
        EXPECT_NE(Message.find(Case.Message), std::string::npos) << Message;
        EXPECT_FALSE(Delivered);
        EXPECT_FALSE(Link.Client.Connected());
    }
}

TEST(EndPoint, NothingGoesOutWithoutAContext) {
    TCommunicationEndPointBase EndPoint;
    // With no context set, CheckContext(false) reports false, and SendStream throws instead of
    // sending.
    EXPECT_FALSE(EndPoint.CheckContext(false));
    try {
        EndPoint.SendStream(PacketFlag, nullptr);
        ADD_FAILURE();
    } catch (const Exception& E) {
        EXPECT_STREQ(E.what(), "This operation requires that the Context be specified");
    }
    EXPECT_EQ(EndPoint.OwnKey().size(), OwnKeyLength);
    // The own key is OwnKeyLength characters, each drawn from the letters a to y.
    EXPECT_EQ(EndPoint.OwnKey().find_first_not_of("abcdefghijklmnopqrstuvwxy"), std::string::npos);
    EXPECT_EQ(EndPoint.UserName(), DefaultUserWord);
}

TEST(TransmitThread, SendsQueuedPacketsAndServesExtraWorkWithNothingQueued) {
    TLoggedInLink Link;
    // Idle has no context and nothing queued. Its extra-work callback is expected to run anyway,
    // on the transmit thread's idle rounds.
    TCommunicationEndPointBase Idle;
    TAwaiter<int> IdleRounds;
    Idle.SetOnExtraWork(
        [&](TCommunicationEndPointBase&) { IdleRounds.Change([](int& N) { ++N; }); });
    TDataStreamMemory Data;
    Data.WriteString("Name", "queued");
    // The second argument queues the packet, so it goes out through the transmit thread. The
    // server still reads it as one ordinary frame.
    Link.ClientEnd.SendPacket(Data, true);
    std::string Received;
    Link.ServerEnd.SetOnIncoming([&](TCommunicationEndPointBase&, int32_t, TMemoryStream& Stream) {
        Received = Stream.Bytes();
    });
    Link.ServerEnd.ReceiveOne(true);
    TMemoryStream Expected;
    Data.SaveToStream(Expected);
    EXPECT_EQ(Received, Expected.Bytes());
    // Rounds come without any signal, about once a second.
    EXPECT_TRUE(IdleRounds.Await([](int N) { return N >= 2; }));
    // Once the queued packet is sent, the shared list's pending count falls back to zero.
    EXPECT_TRUE(PollUntil([] { return TEndPointList::Instance().PendingCount.load() == 0; }));
}

TEST(TransmitThread, ExtraWorkWaitingForTheMainThreadDoesNotBlockCreatingOrFreeingEndPoints) {
    // The extra work of one end point waits until the main thread has made
    // and freed another end point: under the list's lock that would never end.
    struct TState {
        bool Entered = false;
        bool Released = false;
    };
    TAwaiter<TState> State;
    auto Waiting = std::make_unique<TCommunicationEndPointBase>();
    // The callback marks itself entered and then blocks until the main thread sets Released. This
    // keeps the extra work running during the creation and freeing below.
    Waiting->SetOnExtraWork([&](TCommunicationEndPointBase&) {
        State.Change([](TState& S) { S.Entered = true; });
        State.Await([](const TState& S) { return S.Released; });
    });
    // Signalling transmit starts a round for this end point. The next line waits until its extra
    // work is inside the callback.
    Waiting->SignalTransmit();
    ASSERT_TRUE(State.Await([](const TState& S) { return S.Entered; }));
    RunWithDeadlockProbe("creating and freeing an end point during extra work", [] {
        auto Other = std::make_unique<TCommunicationEndPointBase>();
        Other.reset();
    });
    // Released must be set before Waiting is freed: freeing waits for the running callback, which
    // only returns once Released is true.
    State.Change([](TState& S) { S.Released = true; });
    // Freeing the waiting one while its extra work runs waits for that call only.
    RunWithDeadlockProbe("freeing the end point served", [&] { Waiting.reset(); });
}

} // namespace
} // namespace tessaline::test
