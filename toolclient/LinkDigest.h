// SHA-1 and Base64 as the link's handshake and keys use them.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

using TSha1Digest = std::array<unsigned char, 20>;

TSha1Digest Sha1(std::string_view Bytes);
// The digest's 20 bytes as a key for TBlowfishKey.
std::string Sha1Key(std::string_view KeyMaterial);

// RFC 4648 standard alphabet, "=" padding, no line breaks.
std::string Base64Encode(std::string_view Bytes);
// Nothing when Text is not such Base64.
std::optional<std::string> Base64Decode(std::string_view Text);

} // namespace tessaline
