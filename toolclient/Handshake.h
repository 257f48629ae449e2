// The login handshake of the tool-server link, both halves: the client's and
// the server's (which the simulated tool server runs). Integers travel as 4
// bytes big-endian. Each half raises at the first failing step with the
// system's message; the caller disconnects.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline {

class TTcpClientSocket;

// The bytes a handshake reads and writes: the link's socket, or memory.
class THandshakeChannel {
public:
    virtual ~THandshakeChannel() = default;
    // Exactly Size bytes, or raises.
    virtual void Read(void* Buffer, size_t Size) = 0;
    virtual void Write(const void* Data, size_t Size) = 0;
};

// A socket with the handshake's read time-out; a read that gets no byte within
// it raises ESocketError "Cannot read from <peer>: no answer within <n> ms".
// Thread contract: the handshake's thread only; the socket is borrowed.
class TSocketHandshakeChannel final : public THandshakeChannel {
public:
    TSocketHandshakeChannel(TTcpClientSocket& Socket, int TimeoutMs)
        : FSocket(Socket), FTimeoutMs(TimeoutMs) {}
    void Read(void* Buffer, size_t Size) override;
    void Write(const void* Data, size_t Size) override;

private:
    TTcpClientSocket& FSocket;
    int FTimeoutMs;
};

// What the client half knows of itself.
struct TClientHandshake {
    std::string OwnKey;
    std::string UserName;
    std::string Password;
};

// What the server half knows of itself.
struct TServerHandshake {
    std::string OwnKey;
    bool RequireUserInfo = true;
    std::string UserName;
    std::string Password;
    int32_t Challenge = 0; // R, drawn by the caller from 0..199999
};

// Runs the client half; returns the server's key (the client's PeerKey).
std::string RunClientHandshake(THandshakeChannel& Channel, const TClientHandshake& Client);
// Runs the server half; returns the client's key (the server's PeerKey).
std::string RunServerHandshake(THandshakeChannel& Channel, const TServerHandshake& Server);

// The user information as the client sends it: Base64 of UserName "|" Password in
// 8-bit cipher feedback under SHA-1 of prefix, phrase and the client's key.
std::string EncodeUserInfo(std::string_view UserName, std::string_view Password,
                           std::string_view ClientKey);
// The plain text of sent user information; empty when it is not Base64.
std::string DecodeUserInfo(std::string_view Sent, std::string_view ClientKey);

} // namespace tessaline
