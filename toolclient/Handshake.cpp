/*
 * Runs the tool-server login over a THandshakeChannel. The two sides exchange a fixed secret and
 * answer a challenge by XORing it with that secret. They then swap their own keys as
 * length-prefixed blocks and, when the server asks, check the client's enciphered user name and
 * password. RunClientHandshake and RunServerHandshake mirror each other step by step, each reading
 * exactly what the other writes, so a change to one needs the same change to the other.
 */
#include "toolclient/Handshake.h"

#include "platform/ByteOrder.h"
#include "platform/SocketError.h"
#include "platform/TcpClientSocket.h"
#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/LinkCipher.h"
#include "toolclient/LinkDigest.h"
#include "toolclient/ToolLinkConstants.h"

namespace tessaline {

namespace {

// Takes exactly four bytes (the channel raises otherwise) and decodes them big-endian.
int32_t ReadInt(THandshakeChannel& Channel) {
    unsigned char Bytes[4];
    Channel.Read(Bytes, sizeof Bytes);
    return LoadBigEndian<int32_t>(Bytes);
}

void WriteInt(THandshakeChannel& Channel, int32_t Value) {
    unsigned char Bytes[4];
    StoreBigEndian<int32_t>(Bytes, Value);
    Channel.Write(Bytes, sizeof Bytes);
}

// A length and that many bytes; a length outside 0..256 (a negative one too)
// raises TooLarge before anything is read or allocated.
std::string ReadBlock(THandshakeChannel& Channel, const char* TooLarge) {
    const int32_t Length = ReadInt(Channel);
    if (Length < 0 || Length > LargestHandshakeBlock)
        throw ECommunicationEndPointError(TooLarge);
    // Nothing is allocated until the bound check has passed, so at most LargestHandshakeBlock
    // bytes are taken; a zero length reads nothing and gives an empty string.
    std::string Bytes(static_cast<size_t>(Length), '\0');
    if (Length > 0)
        Channel.Read(Bytes.data(), Bytes.size());
    return Bytes;
}

void WriteBlock(THandshakeChannel& Channel, std::string_view Bytes) {
    // The length prefix and the bytes go out in one Write; a 3-byte key, for example, becomes 7
    // bytes: the length 3 big-endian, then the key.
    std::string Out(4 + Bytes.size(), '\0');
    StoreBigEndian<int32_t>(reinterpret_cast<unsigned char*>(Out.data()),
                            static_cast<int32_t>(Bytes.size()));
    Out.replace(4, Bytes.size(), Bytes);
    Channel.Write(Out.data(), Out.size());
}

// A fresh cipher per call, so the feedback restarts from E(0) for every message, and encoding and
// decoding under the same client key line up.
TLinkCipher UserInfoCipher(std::string_view ClientKey) {
    std::string Material(UserInfoPrefix);
    Material += KeyMaterialPhrase;
    Material += ClientKey;
    return TLinkCipher(Sha1Key(Material));
}

std::string UserInfoText(std::string_view UserName, std::string_view Password) {
    std::string Text(UserName);
    Text += '|';
    Text += Password;
    return Text;
}

} // namespace

void TSocketHandshakeChannel::Read(void* Buffer, size_t Size) {
    if (FSocket.Read(Buffer, Size, FTimeoutMs) == TReadResult::TimedOut)
        throw ESocketError(
            Format("Cannot read from %s: no answer within %d ms", FSocket.PeerName(), FTimeoutMs));
}

void TSocketHandshakeChannel::Write(const void* Data, size_t Size) {
    FSocket.Write(Data, Size, FTimeoutMs);
}

std::string EncodeUserInfo(std::string_view UserName, std::string_view Password,
                           std::string_view ClientKey) {
    std::string Text = UserInfoText(UserName, Password);
    UserInfoCipher(ClientKey).EncryptFeedback(reinterpret_cast<unsigned char*>(Text.data()),
                                              Text.size());
    return Base64Encode(Text);
}

std::string DecodeUserInfo(std::string_view Sent, std::string_view ClientKey) {
    // Base64 is undone before decryption, the reverse of EncodeUserInfo's order.
    std::optional<std::string> Text = Base64Decode(Sent);
    if (!Text)
        return {};
    UserInfoCipher(ClientKey).DecryptFeedback(reinterpret_cast<unsigned char*>(Text->data()),
                                              Text->size());
    return *Text;
}

std::string RunClientHandshake(THandshakeChannel& Channel, const TClientHandshake& Client) {
    const int32_t Secret = ReadInt(Channel);
    if (Secret != HandshakeSecretValue)
        throw ECommunicationEndPointError("Server did not supply proper secret value");
    // RunServerHandshake checks for the echoed secret, then for Challenge XOR secret, in that
    // order.
    WriteInt(Channel, Secret);
    const int32_t Challenge = ReadInt(Channel);
    WriteInt(Channel, Challenge ^ HandshakeSecretValue);
    std::string PeerKey = ReadBlock(Channel, "Server sent too large of an encryption key");
    WriteBlock(Channel, Client.OwnKey);
    // Only exactly 1 asks for the user information.
    if (ReadInt(Channel) == 1) {
        WriteBlock(Channel, EncodeUserInfo(Client.UserName, Client.Password, Client.OwnKey));
        // Any nonzero answer counts as accepted; the server writes only 1 or 0.
        if (ReadInt(Channel) == 0)
            throw ECommunicationEndPointInvalidUserInfo("Invalid user name or password");
    }
    return PeerKey;
}

std::string RunServerHandshake(THandshakeChannel& Channel, const TServerHandshake& Server) {
    WriteInt(Channel, HandshakeSecretValue);
    if (ReadInt(Channel) != HandshakeSecretValue)
        throw ECommunicationEndPointError("Client unable to supply secret value");
    WriteInt(Channel, Server.Challenge);
    if (ReadInt(Channel) != (Server.Challenge ^ HandshakeSecretValue))
        throw ECommunicationEndPointError("Client unable to respond to random value");
    WriteBlock(Channel, Server.OwnKey);
    std::string PeerKey = ReadBlock(Channel, "Client sent too large of an encryption key");
    // Written even when false, so the client's read of this word is always answered.
    WriteInt(Channel, Server.RequireUserInfo ? 1 : 0);
    if (Server.RequireUserInfo) {
        const std::string Sent =
            ReadBlock(Channel, "Client sent too large of a user information packet");
        // The client encodes under its own key, which is PeerKey here. UserInfoText always holds
        // '|', so the empty result of a block that is not Base64 never matches.
        const bool Matched =
            DecodeUserInfo(Sent, PeerKey) == UserInfoText(Server.UserName, Server.Password);
        // The verdict goes out before raising, so the client learns of the rejection instead of
        // waiting for it.
        WriteInt(Channel, Matched ? 1 : 0);
        if (!Matched)
            throw ECommunicationEndPointInvalidUserInfo(
                "Client provided invalid username and password");
    }
    return PeerKey;
}

} // namespace tessaline
