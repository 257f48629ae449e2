// The payload transformations of a frame: the compression threshold, the
// length trailer, and one encoder/decoder per link giving the same bytes as a
// fresh key schedule and zlib state per message.
#include "LinkTestSupport.h"

#include "toolclient/CommunicationEndPointErrors.h"
#include "toolclient/FrameCodec.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

// Repeats a 24-character text from offset Seed, wrapping every 24 bytes, so sizes compare
// predictably and distinct seeds give shifted payloads; Size 0 gives an empty string.
std::string Payload(size_t Size, int Seed = 0) {
    std::string Bytes(Size, '\0');
    for (size_t I = 0; I < Size; ++I)
        Bytes[I] = static_cast<char>("Tolva.PortMonitor.Notify"[(I + Seed) % 24]);
    return Bytes;
}

TEST(FrameCodec, CompressesFromTheThresholdOnWithALittleEndianTrailer) {
    TFrameEncoder Encoder("abcdefghij");
    std::string Short = Payload(127);
    // 127 bytes is one below CompressionThreshold, so Encode leaves the payload untouched and
    // returns the flags it was given.
    EXPECT_EQ(Encoder.Encode(PacketFlag, true, false, Short), PacketFlag);
    EXPECT_EQ(Short, Payload(127));
    std::string AtThreshold = Payload(128);
    EXPECT_EQ(Encoder.Encode(PacketFlag, true, false, AtThreshold), PacketFlag | CompressedFlag);
    // The trailer is the original length, 128 = 0x80, stored little-endian as 80 00 00 00.
    EXPECT_EQ(Hex(AtThreshold.substr(AtThreshold.size() - 4)), "80000000");
    EXPECT_EQ(AtThreshold, ReferenceCompress(Payload(128)));
}

// The same encoder and decoder carry all 32 messages (8 sizes by 4 modes), so whatever they keep
// between messages must give the bytes ReferenceCompress and ReferenceEncrypt make from fresh
// state each time.
TEST(FrameCodec, OneEncoderPerLinkGivesTheBytesOfAFreshStatePerMessage) {
    const std::string OwnKey = "kqxyabmnop";
    TFrameEncoder Encoder(OwnKey);
    TFrameDecoder Decoder(OwnKey);
    const struct {
        bool Compress;
        bool Encrypt;
    } Modes[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    int Seed = 0;
    // 127, 128 and 129 straddle the threshold; 5 and 17 leave a tail shorter than the 8-byte
    // block, which the reference encrypts through a separate chain step; 0 is the empty payload.
    for (size_t Size : {0, 5, 17, 127, 128, 129, 600, 9000}) {
        for (const auto& Mode : Modes) {
            SCOPED_TRACE(testing::Message() << Size << " bytes, compress " << Mode.Compress
                                            << ", encrypt " << Mode.Encrypt);
            // Pre-incrementing Seed makes every message differ from the one before it.
            const std::string Plain = Payload(Size, ++Seed);
            std::string Expected = Plain;
            int32_t ExpectedFlags = PacketFlag;
            // Compression is applied before encryption, and only from the threshold on.
            if (Mode.Compress && Size >= CompressionThreshold) {
                Expected = ReferenceCompress(Expected);
                ExpectedFlags |= CompressedFlag;
            }
            if (Mode.Encrypt) {
                Expected = ReferenceEncrypt(OwnKey, Expected);
                ExpectedFlags |= EncryptedFlag;
            }
            std::string Wire = Plain;
            const int32_t Flags = Encoder.Encode(PacketFlag, Mode.Compress, Mode.Encrypt, Wire);
            EXPECT_EQ(Flags, ExpectedFlags);
            EXPECT_EQ(Wire, Expected);
            // Decode undoes both steps in place from the flags Encode returned.
            Decoder.Decode(Flags, Wire);
            EXPECT_EQ(Wire, Plain);
        }
    }
}

TEST(FrameCodec, ADamagedCompressedPayloadIsAnErrorNotACrash) {
    const std::string Good = ReferenceCompress(Payload(300));
    // Body drops the 4-byte length trailer so each case can append its own; 2C010000 is 300
    // little-endian, the true length, while 2D010000 and 2B010000 give 301 and 299.
    const std::string Body = Good.substr(0, Good.size() - 4);
    std::string BadCheck = Body;
    // Flipping the lowest bit of the last body byte spoils the zlib check value at the stream's
    // end.
    BadCheck.back() = static_cast<char>(BadCheck.back() ^ 1);
    // The same deflate data behind a header that asks for a preset dictionary.
    const std::string WantsDictionary = FromHex("78BB") + FromHex("00000001") + Body.substr(2);
    // WantsDictionary puts the dictionary-asking header and four dictionary-id bytes in place of
    // Body's own two-byte header, which Body.substr(2) removes.
    const struct {
        const char* What;
        std::string Packed;
    } Cases[] = {
        {"no trailer", "abc"},
        {"trailer says more", Body + FromHex("2D010000")},
        {"trailer says less", Body + FromHex("2B010000")},
        {"trailer says nothing", Body + FromHex("00000000")},
        {"zlib stream cut short", Body.substr(0, Body.size() / 2) + FromHex("2C010000")},
        {"not zlib", std::string(40, 'x') + FromHex("2C010000")},
        {"check value wrong", BadCheck + FromHex("2C010000")},
        {"preset dictionary asked for", WantsDictionary + FromHex("2C010000")},
        {"trailer beyond the largest payload", Body + FromHex("FFFFFFFF")},
        {"trailer beyond what the body could give", Body + FromHex("00000001")},
        {"trailer beyond what an empty body could give", FromHex("00080000")},
    };
    TFrameDecoder Decoder("abcdefghij");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        std::string Bytes = Case.Packed;
        // Every case must end in ECommunicationEndPointError; the last three trailers read
        // little-endian as 4294967295, 16777216 and 2048, lengths the largest payload or the given
        // body cannot reach.
        EXPECT_THROW(Decoder.Decode(PacketFlag | CompressedFlag, Bytes),
                     ECommunicationEndPointError);
    }
    // The same decoder still restores an intact message after all those failures, so a failed
    // Decode leaves it usable.
    std::string Bytes = Good;
    Decoder.Decode(PacketFlag | CompressedFlag, Bytes);
    EXPECT_EQ(Bytes, Payload(300));
}

// A peer may compress what we never would: nothing at all, or a payload that
// shrinks about a thousandfold; both restore to exactly the trailer's length.
TEST(FrameCodec, RestoresEveryPayloadAPeerMayCompress) {
    const struct {
        const char* What;
        std::string Plain;
    } Cases[] = {
        {"empty", ""},
        {"below the threshold", Payload(5)},
        {"one run of zeros", std::string(4 * 1024 * 1024, '\0')},
        {"text", Payload(70000, 3)},
    };
    TFrameDecoder Decoder("abcdefghij");
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.What);
        // ReferenceCompress is applied whatever the size, including the empty and 5-byte payloads
        // the encoder itself would never compress.
        std::string Bytes = ReferenceCompress(Case.Plain);
        Decoder.Decode(PacketFlag | CompressedFlag, Bytes);
        // EXPECT_TRUE on the comparison keeps gtest from printing multi-megabyte strings on
        // failure; only the restored size is reported.
        EXPECT_TRUE(Bytes == Case.Plain) << Bytes.size() << " bytes restored";
    }
}

} // namespace
} // namespace tessaline::test
