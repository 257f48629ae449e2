// Shared by the link tests (with the connected pair of support/TcpPair.h):
// a side run on another thread with its failure kept, byte helpers, and the
// per-message reference transformation (fresh key schedule, fresh zlib state per message)
// that the link's cached one must match byte for byte.
#pragma once

#include "platform/ByteOrder.h"
#include "platform/TcpClientSocket.h"
#include "platform/TcpListenSocket.h"
#include "toolclient/BlowfishKey.h"
#include "toolclient/LinkDigest.h"
#include "toolclient/ToolLinkConstants.h"

#include "support/TcpPair.h"

#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <zlib.h>

namespace tessaline::test {

// Runs Fn on its own thread; Join gives the message of what it raised ("" if nothing).
class TSide {
public:
    template <typename F>
    explicit TSide(F&& Fn)
        : FThread([this, Fn] {
              try {
                  Fn();
              } catch (const std::exception& E) {
                  FMessage = E.what();
              }
          }) {}
    ~TSide() {
        if (FThread.joinable())
            FThread.join();
    }
    std::string Join() {
        FThread.join();
        return FMessage;
    }

private:
    std::string FMessage;
    std::thread FThread;
};

inline std::string BigEndianInt(int32_t Value) {
    std::string Bytes(4, '\0');
    StoreBigEndian<int32_t>(reinterpret_cast<unsigned char*>(Bytes.data()), Value);
    return Bytes;
}

inline std::string Hex(std::string_view Bytes) {
    static const char Digits[] = "0123456789ABCDEF";
    std::string Text;
    for (unsigned char C : Bytes) {
        Text += Digits[C >> 4];
        Text += Digits[C & 15];
    }
    return Text;
}

inline std::string FromHex(std::string_view Text) {
    std::string Bytes;
    for (size_t I = 0; I + 1 < Text.size(); I += 2)
        Bytes += static_cast<char>(std::stoi(std::string(Text.substr(I, 2)), nullptr, 16));
    return Bytes;
}

// The chained mode as written out for one message: a fresh key schedule from
// SHA-1 of the phrase and the side's key, one block at a time.
inline std::string ReferenceEncrypt(std::string_view SideKey, std::string Plain) {
    TBlowfishKey Key(Sha1Key(std::string(KeyMaterialPhrase) + std::string(SideKey)));
    unsigned char Chain[8] = {};
    Key.EncryptBlocks(Chain, Chain, 1);
    auto* P = reinterpret_cast<unsigned char*>(Plain.data());
    size_t At = 0;
    for (; At + 8 <= Plain.size(); At += 8) {
        for (int I = 0; I < 8; ++I)
            P[At + I] ^= Chain[I];
        Key.EncryptBlocks(P + At, P + At, 1);
        std::memcpy(Chain, P + At, 8);
    }
    if (At < Plain.size()) {
        Key.EncryptBlocks(Chain, Chain, 1);
        for (size_t I = 0; At + I < Plain.size(); ++I)
            P[At + I] ^= Chain[I];
    }
    return Plain;
}

// compress2 at the default level with a fresh state, then the length trailer.
inline std::string ReferenceCompress(std::string_view Plain) {
    uLongf Size = compressBound(static_cast<uLong>(Plain.size()));
    std::string Out(Size, '\0');
    compress2(reinterpret_cast<Bytef*>(Out.data()), &Size,
              reinterpret_cast<const Bytef*>(Plain.data()), static_cast<uLong>(Plain.size()),
              Z_DEFAULT_COMPRESSION);
    Out.resize(Size);
    std::string Trailer(4, '\0');
    StoreLittleEndian<uint32_t>(reinterpret_cast<unsigned char*>(Trailer.data()),
                                static_cast<uint32_t>(Plain.size()));
    return Out + Trailer;
}

} // namespace tessaline::test
