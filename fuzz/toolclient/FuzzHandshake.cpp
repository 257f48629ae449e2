// The client half of the handshake against a "server" whose bytes are the
// input: every read takes the next input bytes, a read past the end fails as
// a closed link would, and what the client writes is dropped. The handshake
// must end in success or in one of its errors.
#include "platform/Exception.h"
#include "toolclient/Handshake.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using namespace tessaline;

namespace {

class TInputChannel final : public THandshakeChannel {
public:
    TInputChannel(const uint8_t* Data, size_t Size) : FData(Data), FSize(Size) {}
    void Read(void* Buffer, size_t Size) override {
        if (Size > FSize - FAt)
            throw Exception("Connection closed by the peer");
        std::memcpy(Buffer, FData + FAt, Size);
        FAt += Size;
    }
    void Write(const void*, size_t) override {}

private:
    const uint8_t* FData;
    size_t FSize;
    size_t FAt = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TInputChannel Channel(Data, Size);
    try {
        const std::string PeerKey =
            RunClientHandshake(Channel, {"abcdefghij", "operator", "secret"});
        if (PeerKey.size() > 256)
            __builtin_trap();
    } catch (const Exception&) {
    }
    return 0;
}
