/*
 * Wraps OpenSSL's one-shot SHA-1 and Base64 block functions and checks their lengths, so callers
 * get a 20-byte key or a strictly formed Base64 result.
 */
#include "toolclient/LinkDigest.h"

#include "platform/Exception.h"

#include <openssl/evp.h>

namespace tessaline {

TSha1Digest Sha1(std::string_view Bytes) {
    TSha1Digest Digest{};
    unsigned int Length = 0;
    // A failure, or a digest of any length other than 20, raises instead of returning a short key.
    if (EVP_Digest(Bytes.data(), Bytes.size(), Digest.data(), &Length, EVP_sha1(), nullptr) != 1 ||
        Length != Digest.size())
        throw Exception("SHA-1 is not available from the cipher library");
    return Digest;
}

std::string Sha1Key(std::string_view KeyMaterial) {
    const TSha1Digest Digest = Sha1(KeyMaterial);
    return std::string(reinterpret_cast<const char*>(Digest.data()), Digest.size());
}

std::string Base64Encode(std::string_view Bytes) {
    // The extra byte holds the NUL that EVP_EncodeBlock writes; 5 bytes, for example, need 4*2+1 =
    // 9, and the returned length 8 trims the NUL off.
    std::string Text(4 * ((Bytes.size() + 2) / 3) + 1, '\0');
    const int Length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(Text.data()),
                                       reinterpret_cast<const unsigned char*>(Bytes.data()),
                                       static_cast<int>(Bytes.size()));
    Text.resize(static_cast<size_t>(Length));
    return Text;
}

std::optional<std::string> Base64Decode(std::string_view Text) {
    // EVP_DecodeBlock trims blanks and accepts text whose length is not a
    // multiple of four; the link sends neither.
    if (Text.size() % 4 != 0)
        return std::nullopt;
    if (Text.empty())
        return std::string();
    std::string Bytes(Text.size() / 4 * 3, '\0');
    const int Length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(Bytes.data()),
                                       reinterpret_cast<const unsigned char*>(Text.data()),
                                       static_cast<int>(Text.size()));
    // EVP_DecodeBlock gives -1 for a bad character and otherwise three bytes per four characters,
    // padding included.
    if (Length < 0 || static_cast<size_t>(Length) != Bytes.size())
        return std::nullopt;
    // The decoder counts padding as zero bytes.
    size_t Padding = 0;
    while (Padding < 2 && Text[Text.size() - 1 - Padding] == '=')
        ++Padding;
    // "=" belongs only at the very end.
    if (Text.find('=') < Text.size() - Padding)
        return std::nullopt;
    // A 4-character text ending in one '=' decodes to 3 bytes, of which 2 are kept.
    Bytes.resize(Bytes.size() - Padding);
    return Bytes;
}

} // namespace tessaline
