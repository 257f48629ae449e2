// The login handshake over loopback: both halves against each other, and
// each half against a scripted hostile peer. Every failure ends in the
// system's message with the link closed.
#include "LinkTestSupport.h"

#include "toolclient/CommunicationEndPointBase.h"
#include "toolclient/Handshake.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

// Reads four bytes, waiting up to LongMs, and returns them as a big-endian 32-bit integer.
int32_t ReadInt(TTcpClientSocket& Socket) {
    unsigned char Bytes[4];
    (void)Socket.Read(Bytes, 4, LongMs);
    return LoadBigEndian<int32_t>(Bytes);
}

std::string ReadBytes(TTcpClientSocket& Socket, size_t Size) {
    std::string Bytes(Size, '\0');
    // A zero-length field skips Read, so an empty key or user-information body costs no socket
    // call.
    if (Size > 0)
        (void)Socket.Read(Bytes.data(), Size, LongMs);
    return Bytes;
}

// Holds the peer's side open until the other side has closed it.
void AwaitClose(TTcpClientSocket& Socket) {
    char Byte;
    try {
        // Discards bytes until Read reports anything but Complete; a thrown error counts as the
        // close and is swallowed, so the side reports no message of its own.
        while (Socket.Read(&Byte, 1, LongMs) == TReadResult::Complete) {
        }
    } catch (const std::exception&) {
    }
}

// Both halves are real endpoints on a fresh loopback pair per case: the server logs in on a TSide
// thread while the client logs in here.
TEST(Handshake, ClientAndServerHalvesLogInOverLoopback) {
    // The wrong password differs only in the case of its last letter, and the right one holds a
    // '|', which must still match although decoded user information joins name and password with
    // '|'.
    const struct {
        const char* What;
        bool RequireUserInfo;
        const char* ClientPassword;
        const char* ClientMessage;
        const char* ServerMessage;
    } Cases[] = {
        {"user information matches", true, "pa|ss", "", ""},
        {"no user information asked", false, "anything", "", ""},
        {"wrong password", true, "pa|sS", "Invalid user name or password",
         "Client provided invalid username and password"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTcpPair Pair;
        TCommunicationEndPointBase Client;
        TCommunicationEndPointBase Server;
        Client.SetContext(&Pair.Client);
        Client.SetUserName("operator");
        Client.SetPassword(Case.ClientPassword);
        Server.SetContext(Pair.Server.get());
        // With RequireUserInfo false the server accepts the client although its password
        // "anything" matches nothing.
        Server.SetRequireUserInfo(Case.RequireUserInfo);
        Server.SetUserName("operator");
        Server.SetPassword("pa|ss");
        TSide ServerSide([&] { Server.Login(true); });
        std::string ClientMessage;
        try {
            Client.Login(false);
        } catch (const std::exception& E) {
            ClientMessage = E.what();
        }
        EXPECT_EQ(ServerSide.Join(), Case.ServerMessage);
        EXPECT_EQ(ClientMessage, Case.ClientMessage);
        // An empty expected client message means success; on failure both endpoints must be logged
        // out and both sockets closed.
        const bool Succeeded = std::string(Case.ClientMessage).empty();
        EXPECT_EQ(Client.LoggedIn(), Succeeded);
        EXPECT_EQ(Server.LoggedIn(), Succeeded);
        EXPECT_EQ(Pair.Client.Connected(), Succeeded);
        EXPECT_EQ(Pair.Server->Connected(), Succeeded);
        if (Succeeded) {
            // Each side ends holding the other's own key as its peer key.
            EXPECT_EQ(Client.PeerKey(), Server.OwnKey());
            EXPECT_EQ(Server.PeerKey(), Client.OwnKey());
        }
    }
}

TEST(Handshake, ClientSendsTheEchoTheAnswerItsKeyAndTheEncodedUserInformation) {
    TTcpPair Pair;
    TCommunicationEndPointBase Client;
    Client.SetContext(&Pair.Client);
    Client.SetUserName("operator");
    Client.SetPassword("secret");
    std::string Received;
    // The server side is scripted by hand and records every byte the client sends, in order, for
    // the comparison below.
    TSide Server([&] {
        TTcpClientSocket& S = *Pair.Server;
        // The secret value, then a challenge of 123456.
        const std::string Script = BigEndianInt(HandshakeSecretValue) + BigEndianInt(123456);
        S.Write(Script.data(), Script.size(), LongMs);
        Received += BigEndianInt(ReadInt(S));
        Received += BigEndianInt(ReadInt(S));
        // A 3-byte key "xyz" with its length, then the flag 1 that asks the client for user
        // information.
        const std::string Key = BigEndianInt(3) + "xyz" + BigEndianInt(1);
        S.Write(Key.data(), Key.size(), LongMs);
        const int32_t KeyLength = ReadInt(S);
        Received += BigEndianInt(KeyLength) + ReadBytes(S, static_cast<size_t>(KeyLength));
        const int32_t InfoLength = ReadInt(S);
        Received += BigEndianInt(InfoLength) + ReadBytes(S, static_cast<size_t>(InfoLength));
        // Any answer but 0 is success.
        const std::string Answer = BigEndianInt(5);
        S.Write(Answer.data(), Answer.size(), LongMs);
    });
    Client.Login(false);
    EXPECT_EQ(Server.Join(), "");
    const std::string Info = EncodeUserInfo("operator", "secret", Client.OwnKey());
    // The expected stream: the secret echoed unchanged, the challenge answered as 123456 XOR
    // HandshakeSecretValue, the client's 10-byte key with its length, and the user information
    // encoded with that same key, each length big-endian.
    EXPECT_EQ(Hex(Received),
              Hex(BigEndianInt(HandshakeSecretValue) + BigEndianInt(123456 ^ HandshakeSecretValue) +
                  BigEndianInt(10) + Client.OwnKey() +
                  BigEndianInt(static_cast<int32_t>(Info.size())) + Info));
    // Decoding with the client's key gives the name and password joined by '|'.
    EXPECT_EQ(DecodeUserInfo(Info, Client.OwnKey()), "operator|secret");
    EXPECT_TRUE(Client.LoggedIn());
    EXPECT_EQ(Client.PeerKey(), "xyz");
}

TEST(Handshake, ClientMeetsAHostileServer) {
    // Secret is the secret value followed by a challenge of 7, the prefix of every script that
    // gets past the first check.
    const std::string Secret = BigEndianInt(HandshakeSecretValue) + BigEndianInt(7);
    // 256 is the largest accepted key length: 256 logs in while 257 and -1 both fail as too large.
    const std::string Key256 = BigEndianInt(256) + std::string(256, 'k');
    // Only user-information flag 1 starts the exchange here: flags 0 and 2 log in without it, and
    // after flag 1 an answer of 0 is a refusal.
    const struct {
        const char* What;
        std::string Script;  // everything the server sends
        bool CloseAfter;     // the server closes instead of waiting
        const char* Message; // empty: the login succeeds
    } Cases[] = {
        {"wrong secret", BigEndianInt(0x12345678), false,
         "Server did not supply proper secret value"},
        {"key of 257 bytes", Secret + BigEndianInt(257), false,
         "Server sent too large of an encryption key"},
        {"negative key length", Secret + BigEndianInt(-1), false,
         "Server sent too large of an encryption key"},
        {"key of 256 bytes", Secret + Key256 + BigEndianInt(0), false, ""},
        {"user-information flag 2 is no request", Secret + Key256 + BigEndianInt(2), false, ""},
        {"user information refused", Secret + Key256 + BigEndianInt(1) + BigEndianInt(0), false,
         "Invalid user name or password"},
        {"stall after the secret", BigEndianInt(HandshakeSecretValue), false,
         "no answer within 200 ms"},
        {"stall inside the key", Secret + BigEndianInt(10) + "abc", false,
         "timed out after 3 of 10"},
        {"closed inside the key", Secret + BigEndianInt(10) + "abc", true, "closed by the peer"},
        {"closed before the secret", "", true, "closed by the peer"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTcpPair Pair;
        TCommunicationEndPointBase Client;
        Client.SetContext(&Pair.Client);
        // A 200 ms handshake timeout makes the two stall cases fail on the client, whose message
        // names the time or the bytes received, such as 3 of 10.
        Client.SetHandshakeTimeout(200);
        // The server side sends its script whole, then either closes or holds its end open until
        // the client closes, so in the waiting cases any close the client sees is one it made
        // itself.
        TSide Server([&] {
            if (!Case.Script.empty())
                Pair.Server->Write(Case.Script.data(), Case.Script.size(), LongMs);
            if (Case.CloseAfter) {
                // The client's echo and answer are taken first, so its writes
                // never meet the closed link.
                if (Case.Script.size() > 8)
                    ReadBytes(*Pair.Server, 8);
                // The 8 bytes read just before are the client's 4-byte echo and 4-byte answer; the
                // empty script of "closed before the secret" reads nothing before this close.
                Pair.Server->Disconnect();
            } else
                AwaitClose(*Pair.Server);
        });
        std::string Message;
        try {
            Client.Login(false);
        } catch (const std::exception& E) {
            Message = E.what();
        }
        // On success the client's socket is still connected, and disconnecting it here ends the
        // server side's AwaitClose before Join.
        if (std::string(Case.Message).empty()) {
            EXPECT_EQ(Message, "");
            EXPECT_TRUE(Client.LoggedIn());
            Pair.Client.Disconnect();
        } else {
            // The expected text need only appear somewhere within the client's message.
            EXPECT_NE(Message.find(Case.Message), std::string::npos) << Message;
            EXPECT_FALSE(Client.LoggedIn());
            EXPECT_FALSE(Pair.Client.Connected());
        }
        // The server side's own message is not checked.
        Server.Join();
    }
}

// The roles swap: the scripted side is the client, and each case fails the server's login with an
// exact message.
TEST(Handshake, ServerMeetsAHostileClient) {
    // Each script answers the server's secret and challenge as the lambda says,
    // then sends what it is given.
    const struct {
        const char* What;
        bool GoodEcho;
        bool GoodAnswer;
        std::string Rest;
        const char* Message;
    } Cases[] = {
        {"wrong echo", false, true, "", "Client unable to supply secret value"},
        {"wrong answer", true, false, "", "Client unable to respond to random value"},
        {"key of 257 bytes", true, true, BigEndianInt(257),
         "Client sent too large of an encryption key"},
        {"negative key length", true, true, BigEndianInt(-4),
         "Client sent too large of an encryption key"},
        {"user information of 257 bytes", true, true, BigEndianInt(1) + "c" + BigEndianInt(257),
         "Client sent too large of a user information packet"},
        {"negative user-information length", true, true, BigEndianInt(1) + "c" + BigEndianInt(-5),
         "Client sent too large of a user information packet"},
        {"user information not Base64", true, true, BigEndianInt(1) + "c" + BigEndianInt(3) + "%%%",
         "Client provided invalid username and password"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        TTcpPair Pair;
        TCommunicationEndPointBase Server;
        Server.SetContext(Pair.Server.get());
        TSide Client([&] {
            TTcpClientSocket& S = Pair.Client;
            const int32_t Secret = ReadInt(S);
            // After a wrong echo the script reads no challenge and only waits for the server to
            // close.
            const std::string Echo = BigEndianInt(Case.GoodEcho ? Secret : Secret + 1);
            S.Write(Echo.data(), 4, LongMs);
            if (!Case.GoodEcho)
                return AwaitClose(S);
            const int32_t Challenge = ReadInt(S);
            const std::string Answer =
                BigEndianInt(Case.GoodAnswer ? Challenge ^ HandshakeSecretValue : Challenge);
            S.Write(Answer.data(), 4, LongMs);
            // Rest follows without waiting for the server; after a 1-byte key "c" it holds each
            // case's user-information length and body.
            S.Write(Case.Rest.data(), Case.Rest.size(), LongMs);
            AwaitClose(S);
        });
        std::string Message;
        try {
            Server.Login(true);
        } catch (const std::exception& E) {
            Message = E.what();
        }
        // Unlike the client test, the message must match exactly.
        EXPECT_EQ(Message, Case.Message);
        EXPECT_FALSE(Server.LoggedIn());
        // Every failure leaves the server logged out with its socket closed.
        EXPECT_FALSE(Pair.Server->Connected());
        Client.Join();
    }
}

} // namespace
} // namespace tessaline::test
