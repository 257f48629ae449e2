/*
 * Parses one trace-feed datagram into a TTraceDatagram or a fault, writes a datagram back as text,
 * and wraps a parsed datagram into the jitter buffer's item. ParseTraceDatagram checks size, NUL
 * placement and bar count before cutting fields, so the four CutField calls always find their
 * separators.
 */
#include "server/feed/TraceFeedDatagram.h"

#include "platform/Exception.h"
#include "platform/HexDigit.h"

#include <algorithm>

namespace tessaline {

namespace {

// The text up to the next "|", which is consumed with it; without one, the
// rest (the fields after it are then empty).
std::string_view CutField(std::string_view& Rest) {
    // Cuts at the first bar and advances Rest past it; with no bar the whole rest is the field and
    // Rest becomes empty.
    const size_t Bar = Rest.find('|');
    const std::string_view Field = Rest.substr(0, Bar);
    Rest = Bar == std::string_view::npos ? std::string_view() : Rest.substr(Bar + 1);
    return Field;
}

// Reads up to 32 bits of hexadecimal. Leading zeros cost nothing, but a digit that arrives when
// the top four bits are already set is refused, so 100000000 fails while 0FFFFFFFF passes.
bool ReadSequence(std::string_view Field, int64_t& Sequence) {
    if (Field.empty())
        return false;
    uint32_t Value = 0;
    for (const char C : Field) {
        const int Digit = HexDigitValue(C);
        if (Digit < 0 || (Value >> 28) != 0)
            return false;
        Value = Value << 4 | static_cast<uint32_t>(Digit);
    }
    // Reinterpreting as int32 before widening makes FFFFFFFF give -1 rather than 4294967295.
    Sequence = static_cast<int32_t>(Value);
    return true;
}

} // namespace

const char* TraceDatagramFaultText(TTraceDatagramFault Fault) {
    switch (Fault) {
    case TTraceDatagramFault::TooLarge:
        return "datagram larger than a UDP datagram";
    case TTraceDatagramFault::MissingSeparator:
        return "fewer than three field separators";
    case TTraceDatagramFault::EmptyField:
        return "empty kind, port or marker";
    case TTraceDatagramFault::BadSequence:
        return "sequence is not a 32-bit hexadecimal number";
    case TTraceDatagramFault::UnknownKind:
        return "unknown kind";
    case TTraceDatagramFault::UnknownMarker:
        return "unknown marker";
    case TTraceDatagramFault::BinaryText:
        return "NUL byte before the end";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

std::variant<TTraceDatagram, TTraceDatagramFault> ParseTraceDatagram(std::string_view Bytes) {
    if (Bytes.size() > MaxTraceDatagramSize)
        return TTraceDatagramFault::TooLarge;
    const size_t Nul = Bytes.find('\0');
    // A single NUL is allowed only as the final byte, which the assembler strips later.
    if (Nul != std::string_view::npos && Nul + 1 != Bytes.size())
        return TTraceDatagramFault::BinaryText;
    // Three bars suffice: the marker then takes the rest and the text is empty.
    if (std::count(Bytes.begin(), Bytes.end(), '|') < 3)
        return TTraceDatagramFault::MissingSeparator;
    std::string_view Rest = Bytes;
    const std::string_view Sequence = CutField(Rest);
    const std::string_view Kind = CutField(Rest);
    const std::string_view Port = CutField(Rest);
    const std::string_view Marker = CutField(Rest);
    if (Kind.empty() || Port.empty() || Marker.empty())
        return TTraceDatagramFault::EmptyField;
    TTraceDatagram Datagram;
    if (!ReadSequence(Sequence, Datagram.Sequence))
        return TTraceDatagramFault::BadSequence;
    // Kind must be exactly one character from 1 to 4; the enum's values equal those digits, so
    // subtracting '0' gives the enumerator.
    if (Kind.size() != 1 || Kind[0] < '1' || Kind[0] > '4')
        return TTraceDatagramFault::UnknownKind;
    Datagram.Kind = static_cast<TTraceFeedKind>(Kind[0] - '0');
    if (Marker == "+")
        Datagram.Marker = TTraceFeedMarker::More;
    else if (Marker == "*")
        Datagram.Marker = TTraceFeedMarker::Last;
    else
        return TTraceDatagramFault::UnknownMarker;
    Datagram.PortName = Port;
    // The text is whatever follows the fourth bar, bars included.
    Datagram.Text = Rest;
    return Datagram;
}

std::string TraceDatagramText(const TTraceDatagram& Datagram) {
    // Narrowing to int32 and then uint32 prints -1 as FFFFFFFF, the same hex that ReadSequence
    // reads back as -1.
    std::string Text = Format("%X", static_cast<uint32_t>(static_cast<int32_t>(Datagram.Sequence)));
    Text += '|';
    Text += static_cast<char>('0' + static_cast<int>(Datagram.Kind));
    Text += '|';
    Text += Datagram.PortName;
    Text += Datagram.Marker == TTraceFeedMarker::More ? "|+|" : "|*|";
    Text += Datagram.Text;
    return Text;
}

TTolvaUDPPortMonitorJitterData::TTolvaUDPPortMonitorJitterData(TJitterBuffer* Buffer,
                                                               TTraceDatagram&& Datagram)
    : TJitterBufferData(Buffer), PortName(std::move(Datagram.PortName)), Marker(Datagram.Marker),
      Kind(Datagram.Kind) {
    // Text belongs to the base class, so it is moved in the body rather than in the initializer
    // list.
    Text = std::move(Datagram.Text);
}

std::unique_ptr<TTolvaUDPPortMonitorJitterData> MakeTraceFeedJitterData(TJitterBuffer& Buffer,
                                                                        TTraceDatagram&& Datagram) {
    return std::make_unique<TTolvaUDPPortMonitorJitterData>(&Buffer, std::move(Datagram));
}

} // namespace tessaline
