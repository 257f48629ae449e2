// One datagram of the local server's UDP trace feed: "sequence|kind|port|marker|text",
// read into the item the jitter buffer carries (TTolvaUDPPortMonitorJitterData).
// Pure functions; any thread (the feed parses on its listener side).
//
// - The fields are cut off one by one at the first remaining "|"; the text is
//   everything after the fourth, unchanged, and may hold "|" itself. With only
//   three bars the marker takes the rest and the text is empty.
// - The sequence is hexadecimal without prefix, read as a signed 32-bit value
//   and widened with its sign, as the server numbers its datagrams that way.
//   A sender that counts unsigned therefore goes from 7FFFFFFF (2147483647) to
//   80000000 (-2147483648): the jitter buffer takes that for a restart of the
//   numbering and drops datagrams until its late window has passed.
// - The datagram carries no time of its own: the item is stamped with its
//   arrival when it is offered to the buffer.
//
// A sequence that is not hexadecimal is rejected rather than read as 0, which
// the jitter buffer would take for a stale number or, first, for the start of
// the numbering.
//
// Rejected, each with its reason, before the jitter buffer sees them: a
// datagram larger than a UDP datagram can be, one with fewer than three
// bars, an empty kind, port or marker, a sequence that is empty, not
// hexadecimal or wider than 32 bits, a kind other than 1 to 4, a marker other
// than "+" and "*", and a NUL byte anywhere but at the very end (binary data;
// the server ends a message with one NUL at most).
#pragma once

#include "server/JitterBuffer.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

namespace tessaline {

// The kind field: "1" to "4".
enum class TTraceFeedKind : uint8_t {
    Application = 1,
    Display = 2,
    Conversation = 3,
    CallInformation = 4,
};

// The marker field: "+" more fragments follow, "*" the last (or only) fragment.
enum class TTraceFeedMarker : uint8_t {
    More,
    Last,
};

enum class TTraceDatagramFault : uint8_t {
    TooLarge,
    MissingSeparator,
    EmptyField,
    BadSequence,
    UnknownKind,
    UnknownMarker,
    BinaryText,
};

// Why a datagram was rejected, for the debug output channel.
const char* TraceDatagramFaultText(TTraceDatagramFault Fault);

struct TTraceDatagram {
    int64_t Sequence = 0;
    TTraceFeedKind Kind = TTraceFeedKind::Application;
    std::string PortName;
    TTraceFeedMarker Marker = TTraceFeedMarker::Last;
    std::string Text;
};

// The largest payload of one UDP datagram over IPv4.
constexpr size_t MaxTraceDatagramSize = 65507;

std::variant<TTraceDatagram, TTraceDatagramFault> ParseTraceDatagram(std::string_view Bytes);

// The datagram's bytes as the server writes them (sequence in capital hex
// digits, 32 bits); parsing them gives Datagram back.
std::string TraceDatagramText(const TTraceDatagram& Datagram);

// One datagram in the jitter buffer. Text (of the base) holds the message
// text, which the buffer's debug lines show.
class TTolvaUDPPortMonitorJitterData : public TJitterBufferData {
public:
    TTolvaUDPPortMonitorJitterData(TJitterBuffer* Buffer, TTraceDatagram&& Datagram);

    size_t ByteSize() const override {
        return sizeof(TTolvaUDPPortMonitorJitterData) + Text.size() + PortName.size();
    }

    std::string PortName;
    TTraceFeedMarker Marker;
    TTraceFeedKind Kind;
};

// The item to offer with Buffer.Add(Item, Now(), Sequence).
std::unique_ptr<TTolvaUDPPortMonitorJitterData> MakeTraceFeedJitterData(TJitterBuffer& Buffer,
                                                                        TTraceDatagram&& Datagram);

} // namespace tessaline
