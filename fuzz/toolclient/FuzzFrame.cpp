// A received frame's payload restored and parsed: the first byte gives the
// flags word (bits 4 and 16 count), the rest is the payload. An encrypted
// payload is first encrypted under the peer's key by us, so that the fuzzer's
// bytes are what decryption gives and decompression and parsing are reached;
// the raw bytes are decrypted too. A packet that parses is written again.
#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/FrameCodec.h"
#include "toolclient/LinkCipher.h"
#include "toolclient/ToolLinkConstants.h"
#include "wire/DataPacketCatalogue.h"
#include "wire/DataStreamMemory.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

using namespace tessaline;

namespace {
constexpr std::string_view PeerKey = "qrstuvwxya";
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    static TDataPacketHandler* Handler = [] {
        auto* H = new TDataPacketHandler;
        RegisterWirePackets(*H);
        return H;
    }();
    static TFrameDecoder* Decoder = new TFrameDecoder(PeerKey);
    static TLinkCipher* PeerCipher = new TLinkCipher(PayloadKey(PeerKey));
    if (Size < 1)
        return 0;
    const int32_t Flags = PacketFlag | (Data[0] & (CompressedFlag | EncryptedFlag));
    std::string Payload(reinterpret_cast<const char*>(Data) + 1, Size - 1);
    std::string Raw = Payload;
    Decoder->Decrypt(Raw);
    if (Flags & EncryptedFlag)
        PeerCipher->EncryptPayload(reinterpret_cast<unsigned char*>(Payload.data()),
                                   Payload.size());
    try {
        Decoder->Decode(Flags, Payload);
    } catch (const ECommunicationEndPointError&) {
        return 0;
    }
    TMemoryStream Bytes(Payload);
    TDataPacketData In(Bytes);
    try {
        std::unique_ptr<TDataPacketBase> Packet = Handler->CreatePacket(In.Stream(), false);
        if (!Packet)
            return 0;
        Packet->Serialize(true, In);
        TDataPacketData Out(In.PacketType);
        Packet->Serialize(false, Out);
    } catch (const Exception&) {
    }
    return 0;
}
