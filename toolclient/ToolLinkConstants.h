// The fixed values of the tool-server link: handshake, message frame, keys.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace tessaline {

// Sent first by the server, echoed by the client, and the XOR mask of the challenge.
inline constexpr int32_t HandshakeSecretValue = 0x5D2B9E47;
// The challenge R is drawn from 0..ChallengeLimit-1.
inline constexpr int32_t ChallengeLimit = 200000;

// Bits of the flags word of a frame.
inline constexpr int32_t PacketFlag = 2;
inline constexpr int32_t CompressedFlag = 4;
inline constexpr int32_t EncryptedFlag = 16;

// Characters of an end point's own key, each a letter from a to y.
inline constexpr size_t OwnKeyLength = 10;
// Start of the payload key material, middle of the user-information key material.
inline constexpr std::string_view KeyMaterialPhrase = "PhgmKoqiIqheftpojvLeeqhu";
// Start of the user-information key material.
inline constexpr std::string_view UserInfoPrefix = "Wendrake";
// User name and password of a fresh end point; the client replaces both before connecting.
inline constexpr std::string_view DefaultUserWord = "tessaline";

// Socket read time-out while the handshake runs.
inline constexpr int HandshakeReadTimeoutMs = 5000;
// A write to the link that makes no progress for this long ends the link: the
// peer has stopped reading, and waiting longer would hold the writer for good.
inline constexpr int WriteStallLimitMs = 10000;
// Bytes an end point's queue of unsent messages holds at most: a peer that
// asks faster than it reads our answers has stopped reading, and the link is
// dropped rather than our memory grown.
inline constexpr size_t LargestSendQueue = 32 * 1024 * 1024;
// Why a link ended, as a caller shows it: the two that are not a socket's own error text.
inline constexpr std::string_view LinkLossStoppedReading = "the server stopped reading";
inline constexpr std::string_view LinkLossServerClosed = "the server closed the link";
// Largest key or user-information block a side accepts in the handshake.
inline constexpr int32_t LargestHandshakeBlock = 256;
// Payloads shorter than this are never compressed.
inline constexpr size_t CompressionThreshold = 128;
// Largest payload, and largest uncompressed payload, a frame may carry: packets
// are small, and a hostile length must not make us allocate without bound.
inline constexpr int32_t LargestFramePayload = 64 * 1024 * 1024;

} // namespace tessaline
