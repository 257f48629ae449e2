/*
 * Checks how ParseTraceDatagram reads "sequence|kind|port|marker|text" datagrams into a
 * TTraceDatagram, or into a TTraceDatagramFault that has its own text. Each accepted datagram must
 * read the same after being written back by TraceDatagramText. ParseCallInformation is checked on
 * its own, splitting bar-separated key=value pairs into a TTraceFeedCall.
 */
#include "server/feed/TraceFeedDatagram.h"
#include "server/feed/TraceFeedCallInformation.h"

#include <gtest/gtest.h>

#include <string>

namespace tessaline::test {
namespace {

using namespace std::string_literals;

// The sequence is hex ("1A" = 26, "ff" = 255). Kinds 1 to 4 are application, display, conversation
// and call information; '*' marks the last fragment and '+' more to come. Port and text keep their
// spaces, the text keeps any bars after the fourth, and a trailing NUL stays in the text at this
// stage.
TEST(TraceFeedDatagram, ReadsItsFields) {
    struct TCase {
        std::string Bytes;
        int64_t Sequence;
        TTraceFeedKind Kind;
        std::string Port;
        TTraceFeedMarker Marker;
        std::string Text;
    };
    const TCase Cases[] = {
        {"1A|1|Port 3|*|Hello", 26, TTraceFeedKind::Application, "Port 3", TTraceFeedMarker::Last,
         "Hello"},
        {"0|3|Port 2|+|State - Pl", 0, TTraceFeedKind::Conversation, "Port 2",
         TTraceFeedMarker::More, "State - Pl"},
        {"ff|2|Port 1|*|PhraseDemo,1200,'John',12:00", 255, TTraceFeedKind::Display, "Port 1",
         TTraceFeedMarker::Last, "PhraseDemo,1200,'John',12:00"},
        {"7|4|Calls|*|PortID=4|Trunk=9", 7, TTraceFeedKind::CallInformation, "Calls",
         TTraceFeedMarker::Last, "PortID=4|Trunk=9"},
        // Three bars: the marker takes the rest, the text is empty.
        {"7|1|Port 1|*", 7, TTraceFeedKind::Application, "Port 1", TTraceFeedMarker::Last, ""},
        {"7|1|Port 1|*|", 7, TTraceFeedKind::Application, "Port 1", TTraceFeedMarker::Last, ""},
        {"9|3|Port 2|*|aying\0"s, 9, TTraceFeedKind::Conversation, "Port 2", TTraceFeedMarker::Last,
         "aying\0"s},
        // Signed 32 bits: an unsigned sender's next number after 7FFFFFFF reads
        // as the lowest, which the jitter buffer takes for a restart.
        {"7FFFFFFF|1|P|*|x", 2147483647, TTraceFeedKind::Application, "P", TTraceFeedMarker::Last,
         "x"},
        {"80000000|1|P|*|x", -2147483648LL, TTraceFeedKind::Application, "P",
         TTraceFeedMarker::Last, "x"},
        {"FFFFFFFF|1|P|*|x", -1, TTraceFeedKind::Application, "P", TTraceFeedMarker::Last, "x"},
        {"0000000000000001|1|P|*|x", 1, TTraceFeedKind::Application, "P", TTraceFeedMarker::Last,
         "x"},
        {"2|1| port 1 |*| a b ", 2, TTraceFeedKind::Application, " port 1 ", TTraceFeedMarker::Last,
         " a b "},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Bytes);
        const auto Parsed = ParseTraceDatagram(Case.Bytes);
        ASSERT_TRUE(std::holds_alternative<TTraceDatagram>(Parsed));
        const auto& Datagram = std::get<TTraceDatagram>(Parsed);
        EXPECT_EQ(Datagram.Sequence, Case.Sequence);
        EXPECT_EQ(Datagram.Kind, Case.Kind);
        EXPECT_EQ(Datagram.PortName, Case.Port);
        EXPECT_EQ(Datagram.Marker, Case.Marker);
        EXPECT_EQ(Datagram.Text, Case.Text);
        // Written back as the server writes it, it reads the same.
        const auto Again = ParseTraceDatagram(TraceDatagramText(Datagram));
        ASSERT_TRUE(std::holds_alternative<TTraceDatagram>(Again));
        EXPECT_EQ(std::get<TTraceDatagram>(Again).Sequence, Datagram.Sequence);
        EXPECT_EQ(std::get<TTraceDatagram>(Again).Text, Datagram.Text);
    }
}

// Fewer than four bars gives MissingSeparator, yet an empty sequence gives BadSequence rather than
// EmptyField. The sequence takes bare hex digits only, with no 0x, $, sign or leading space, and
// must fit 32 bits. Kind must be exactly 1 to 4, and the marker exactly one '*' or '+'. A NUL
// before the end, or in the port, gives BinaryText, even with no bars at all. TooLarge applies
// past MaxTraceDatagramSize.
TEST(TraceFeedDatagram, RejectsMalformedDatagramsWithAReason) {
    using F = TTraceDatagramFault;
    struct TCase {
        std::string Bytes;
        F Fault;
    };
    const TCase Cases[] = {
        {"", F::MissingSeparator},
        {"Hello", F::MissingSeparator},
        {"1|1|Port 1", F::MissingSeparator},
        {"1||Port 1|*|x", F::EmptyField},
        {"1|1||*|x", F::EmptyField},
        {"1|1|Port 1||x", F::EmptyField},
        {"|1|Port 1|*|x", F::BadSequence},
        {"xyz|1|Port 1|*|x", F::BadSequence},
        {"0x1A|1|Port 1|*|x", F::BadSequence},
        {"$1A|1|Port 1|*|x", F::BadSequence},
        {"-1|1|Port 1|*|x", F::BadSequence},
        {" 1|1|Port 1|*|x", F::BadSequence},
        {"100000000|1|Port 1|*|x", F::BadSequence},
        {"1|0|Port 1|*|x", F::UnknownKind},
        {"1|5|Port 1|*|x", F::UnknownKind},
        {"1|11|Port 1|*|x", F::UnknownKind},
        {"1| 1|Port 1|*|x", F::UnknownKind},
        {"1|1|Port 1|-|x", F::UnknownMarker},
        {"1|1|Port 1|**|x", F::UnknownMarker},
        {"1|1|Port 1|* |x", F::UnknownMarker},
        {"1|1|Port 1|*|a\0b"s, F::BinaryText},
        {"1|1|Port\0 1|*|ab"s, F::BinaryText},
        {"\0\x01\x02\xff"s, F::BinaryText},
        {"1|1|Port 1|*|" + std::string(MaxTraceDatagramSize, 'x'), F::TooLarge},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Bytes.substr(0, 40));
        const auto Parsed = ParseTraceDatagram(Case.Bytes);
        ASSERT_TRUE(std::holds_alternative<TTraceDatagramFault>(Parsed));
        EXPECT_EQ(std::get<TTraceDatagramFault>(Parsed), Case.Fault);
        EXPECT_STRNE(TraceDatagramFaultText(Case.Fault), "");
    }
}

// Keys match whatever their case, and a value runs from the first '=' ("a=b"). Empty pairs,
// unknown keys and pairs without '=' are ignored. A repeated key keeps its first value (Trunk 7,
// PortID 1). Numbers must be whole integers, negatives allowed, or they read 0; text values keep
// their spaces.
TEST(TraceFeedCallInformation, SplitsItsPairs) {
    struct TCase {
        const char* Text;
        TTraceFeedCall Expected;
    };
    const TCase Cases[] = {
        {"PortID=4|DialedNumber=5000|CallingNumber=2001|Forwarding=|Reason=2|Origin=1|Trunk=9",
         {"4", "5000", "2001", "", 2, 1, 9}},
        {"portid=4|TRUNK=9|forwarding=3000", {"4", "", "", "3000", 0, 0, 9}},
        {"", {"", "", "", "", 0, 0, 0}},
        {"Trunk=x9|Reason=|Origin=1.5", {"", "", "", "", 0, 0, 0}},
        {"Trunk=7|Trunk=8|PortID=1|PortID=2", {"1", "", "", "", 0, 0, 7}},
        {"DialedNumber= 50 00 |Unknown=1|PortID", {"", " 50 00 ", "", "", 0, 0, 0}},
        {"CallingNumber=a=b||Reason=-3", {"", "", "a=b", "", -3, 0, 0}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const TTraceFeedCall Call = ParseCallInformation(Case.Text);
        EXPECT_EQ(Call.PortID, Case.Expected.PortID);
        EXPECT_EQ(Call.DialedNumber, Case.Expected.DialedNumber);
        EXPECT_EQ(Call.CallingNumber, Case.Expected.CallingNumber);
        EXPECT_EQ(Call.Forwarding, Case.Expected.Forwarding);
        EXPECT_EQ(Call.Reason, Case.Expected.Reason);
        EXPECT_EQ(Call.Origin, Case.Expected.Origin);
        EXPECT_EQ(Call.Trunk, Case.Expected.Trunk);
    }
}

} // namespace
} // namespace tessaline::test
