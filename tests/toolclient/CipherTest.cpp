// Blowfish against the published vectors, the link's two compositions against
// a block-by-block reference, SHA-1 and Base64 as the user information uses them.
#include "LinkTestSupport.h"

#include "platform/Exception.h"
#include "toolclient/LinkCipher.h"
#include "toolclient/LinkDigest.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

TEST(BlowfishKey, MatchesThePublishedEcbVectors) {
    struct TCase {
        const char* Key;
        const char* Plain;
        const char* Cipher;
    };
    const TCase Cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        // Keys of other lengths, the 20 bytes of a SHA-1 digest among them.
        {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F00112233", "FEDCBA9876543210", "10851C0E3858DA9F"},
        {"F0E1D2C3B4A5968778695A4B3C2D1E0F0011223344556677", "FEDCBA9876543210",
         "05044B62FA52D080"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Key);
        TBlowfishKey Key(FromHex(Case.Key));
        std::string Block = FromHex(Case.Plain);
        auto* Bytes = reinterpret_cast<unsigned char*>(Block.data());
        Key.EncryptBlocks(Bytes, Bytes, 1);
        EXPECT_EQ(Hex(Block), Case.Cipher);
        Key.DecryptBlocks(Bytes, Bytes, 1);
        EXPECT_EQ(Hex(Block), Case.Plain);
    }
}

TEST(BlowfishKey, AKeyTheCipherLibraryRefusesIsReportedWithItsReason) {
    // No key, and one longer than the cipher's 72 bytes.
    for (const size_t Size : {size_t{0}, size_t{73}}) {
        SCOPED_TRACE(Size);
        try {
            TBlowfishKey Key(std::string(Size, 'k'));
            ADD_FAILURE() << "the key was taken";
        } catch (const Exception& E) {
            const std::string Message = E.what();
            const std::string Said =
                "Cannot set up Blowfish with a key of " + std::to_string(Size) + " bytes: ";
            EXPECT_EQ(Message.rfind(Said, 0), 0U) << Message;
            EXPECT_GT(Message.size(), Said.size()) << "the library's reason is named";
        }
    }
}

TEST(LinkCipher, ChainedModeMatchesTheBlockByBlockCompositionAndKeepsTheLength) {
    // 5: a tail only; 16: two chained blocks; 17: two blocks and a 1-byte tail;
    // 79: nine blocks and a 7-byte tail; long runs of blocks, with and without
    // a tail. The second key's schedule repeats an S-box entry, which the
    // cipher library calls a weak key: a side may draw it (about one link in
    // 40,000), so it must serve like any other.
    for (const std::string OwnKey : {"abcdefghij", "aaaaaacmdk"}) {
        SCOPED_TRACE(OwnKey);
        TLinkCipher Cipher(Sha1Key(std::string(KeyMaterialPhrase) + OwnKey));
        for (size_t Size : {0, 5, 8, 16, 17, 79, 8192, 8200, 20003}) {
            SCOPED_TRACE(Size);
            std::string Plain(Size, '\0');
            for (size_t I = 0; I < Size; ++I)
                Plain[I] = static_cast<char>(I * 7 + 3);
            std::string Data = Plain;
            Cipher.EncryptPayload(reinterpret_cast<unsigned char*>(Data.data()), Data.size());
            ASSERT_EQ(Data.size(), Size);
            EXPECT_EQ(Data, ReferenceEncrypt(OwnKey, Plain));
            Cipher.DecryptPayload(reinterpret_cast<unsigned char*>(Data.data()), Data.size());
            EXPECT_EQ(Data, Plain);
        }
    }
}

TEST(LinkCipher, FeedbackModeShiftsInEachCipherByte) {
    TBlowfishKey Key(Sha1Key("k"));
    TLinkCipher Cipher(Sha1Key("k"));
    const std::string Plain = "operator|secret password";
    std::string Data = Plain;
    Cipher.EncryptFeedback(reinterpret_cast<unsigned char*>(Data.data()), Data.size());
    // Written out: CV starts as E(0); each byte XORs the first byte of E(CV),
    // then CV drops its first byte and takes the cipher byte.
    unsigned char Chain[8] = {};
    Key.EncryptBlocks(Chain, Chain, 1);
    std::string Expected;
    for (char P : Plain) {
        unsigned char Stream[8];
        Key.EncryptBlocks(Chain, Stream, 1);
        const auto C = static_cast<unsigned char>(static_cast<unsigned char>(P) ^ Stream[0]);
        Expected += static_cast<char>(C);
        std::memmove(Chain, Chain + 1, 7);
        Chain[7] = C;
    }
    EXPECT_EQ(Data, Expected);
    Cipher.DecryptFeedback(reinterpret_cast<unsigned char*>(Data.data()), Data.size());
    EXPECT_EQ(Data, Plain);
}

TEST(LinkDigest, Sha1AndBase64) {
    EXPECT_EQ(Hex(Sha1Key("abc")), "A9993E364706816ABA3E25717850C26C9CD0D89D");
    const struct {
        const char* Plain;
        const char* Text;
    } Cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Plain);
        EXPECT_EQ(Base64Encode(Case.Plain), Case.Text);
        EXPECT_EQ(Base64Decode(Case.Text), std::string(Case.Plain));
    }
    for (const char* Bad : {"Zg=", "Z===", "Zg==Zg==", "Z!==", "Zm9 "}) {
        SCOPED_TRACE(Bad);
        EXPECT_FALSE(Base64Decode(Bad));
    }
}

} // namespace
} // namespace tessaline::test
