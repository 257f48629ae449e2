// The trace log's line and file name, and the JSON line of the trace command.
#include "core/PortTraceLine.h"
#include "core/PortTraceLineJson.h"

#include <gtest/gtest.h>

using namespace tessaline;
using namespace std::string_literals;

namespace {

// Fixed time with 500 ms: the CSV line shows only whole seconds, the JSON line shows ".500", and
// the file name uses "20090721_140509".
const TDateTime When = EncodeDateTime({2009, 7, 21, 14, 5, 9, 500});

TPortMonitorEvent Message(TPortMessageKind Kind, const std::string& Text) {
    TPortMonitorEvent Event;
    Event.Kind = Kind;
    Event.Text = Text;
    Event.Time = When;
    return Event;
}

// A call event with every call field set and its own time; an Origin of -1 shows negative numbers
// are written as they are.
TPortMonitorEvent NewCall() {
    TPortMonitorEvent Event;
    Event.Kind = pmkCall;
    Event.Time = EncodeDateTime({2026, 12, 12, 20, 15, 3, 127});
    Event.Trunk = 9;
    Event.DialedNumber = "5000";
    Event.CallingNumber = "2001";
    Event.ForwardedNumber = "";
    Event.Reason = 2;
    Event.Origin = -1;
    return Event;
}

struct LineCase {
    TPortMonitorEvent Event;
    std::string Expected;
};

TEST(PortTraceLine, LineHoldsTheFieldsUnchangedAndEndsWithCrLf) {
    TPortMonitorEvent CallWithText = NewCall();
    CallWithText.Text = "ignored";
    CallWithText.Time = When;
    // Each line holds the quoted port, a yyyy/mm/dd date, an hh:mm:ss time, a four-letter kind and
    // the quoted text, then CR LF. A call event's text is written empty even when set.
    const LineCase Cases[] = {
        {Message(pmkApplication, "Hello"),
         "\"Port 3\",\"2009/07/21\",\"14:05:09\",\"Appl\",\"Hello\"\r\n"},
        {Message(pmkDisplay, "PhraseDemo,1200,'John'"),
         "\"Port 3\",\"2009/07/21\",\"14:05:09\",\"Disp\",\"PhraseDemo,1200,'John'\"\r\n"},
        // Quotes, commas, line breaks and NUL bytes stand unescaped.
        {Message(pmkConversation, "say \"hi\",\r\nok\0!"s),
         "\"Port 3\",\"2009/07/21\",\"14:05:09\",\"Conv\",\"say \"hi\",\r\nok\0!\"\r\n"s},
        {Message(pmkConversation, ""), "\"Port 3\",\"2009/07/21\",\"14:05:09\",\"Conv\",\"\"\r\n"},
        {CallWithText, "\"Port 3\",\"2009/07/21\",\"14:05:09\",\"Call\",\"\"\r\n"},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Expected);
        EXPECT_EQ(PortTraceLine("Port 3", C.Event), C.Expected);
        // Named with its system, the same line follows the system's field.
        EXPECT_EQ(PortTraceLineWithSystem("Beta, two", "Port 3", C.Event),
                  "\"Beta, two\"," + C.Expected);
    }
}

TEST(PortTraceLine, FileNameLiesInsideTheFolder) {
    // A slash is added between folder and name only when the folder lacks one; an empty folder
    // gives the bare name "TSL_" plus date_time plus ".csv".
    const std::pair<std::string, std::string> Cases[] = {
        {"/home/u/Logs", "/home/u/Logs/TSL_20090721_140509.csv"},
        {"/home/u/Logs/", "/home/u/Logs/TSL_20090721_140509.csv"},
        {"/", "/TSL_20090721_140509.csv"},
        {"", "TSL_20090721_140509.csv"},
    };
    for (const auto& [Folder, Expected] : Cases) {
        SCOPED_TRACE(Folder);
        EXPECT_EQ(PortTraceLogFileName(Folder, When), Expected);
    }
}

TEST(PortTraceLineJson, MessageAndCallLines) {
    // Times use ISO form with milliseconds, and the line ends with a single LF rather than CR LF.
    EXPECT_EQ(PortTraceJsonLine("Port 3", Message(pmkConversation, "State - Greeting!Main")),
              "{\"Time\":\"2009-07-21T14:05:09.500\",\"Port\":\"Port 3\",\"Kind\":\"Conv\","
              "\"Text\":\"State - Greeting!Main\"}\n");
    EXPECT_EQ(
        PortTraceJsonLine("1", NewCall()),
        "{\"Time\":\"2026-12-12T20:15:03.127\",\"Port\":\"1\",\"Kind\":\"Call\",\"Text\":\"\","
        "\"Trunk\":9,\"DialedNumber\":\"5000\",\"CallingNumber\":\"2001\","
        "\"ForwardedNumber\":\"\",\"Reason\":2,\"Origin\":-1,\"CallEnded\":false}\n");
    // Call fields left at their defaults are still all written, as zeros and empty strings; the
    // port name is escaped like any other string.
    TPortMonitorEvent Ended;
    Ended.Kind = pmkCall;
    Ended.Time = When;
    Ended.CallEnded = true;
    Ended.Text = "ignored";
    EXPECT_EQ(PortTraceJsonLine("Port \"9\"", Ended),
              "{\"Time\":\"2009-07-21T14:05:09.500\",\"Port\":\"Port \\\"9\\\"\",\"Kind\":\"Call\","
              "\"Text\":\"\",\"Trunk\":0,\"DialedNumber\":\"\",\"CallingNumber\":\"\","
              "\"ForwardedNumber\":\"\",\"Reason\":0,\"Origin\":0,\"CallEnded\":true}\n");
}

TEST(PortTraceLineJson, BytesBecomeValidEscapedUtf8) {
    const std::pair<std::string, std::string> Cases[] = {
        {"", "\"\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\Prompts\\Greet.wav", "\"C:\\\\Prompts\\\\Greet.wav\""},
        {"a/b <&>", "\"a/b <&>\""},
        {"\b\f\n\r\t", "\"\\b\\f\\n\\r\\t\""},
        {"a\0b\x01\x1b\x1f\x7f"s, "\"a\\u0000b\\u0001\\u001b\\u001f\\u007f\""},
        // Well-formed UTF-8 stays as it is, up to four bytes.
        {"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80",
         "\"Gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\""},
        // Latin-1 bytes, alone and beside UTF-8.
        {"Gr\xFC\xDF\xE9", "\"Gr\xC3\xBC\xC3\x9F\xC3\xA9\""},
        {"\xE9 \xC3\xA9", "\"\xC3\xA9 \xC3\xA9\""},
        // C1 controls, from Latin-1 and from UTF-8, are escaped.
        {"\x85|\xC2\x85|\x9F", "\"\\u0085|\\u0085|\\u009f\""},
        // Overlong form, surrogate, above U+10FFFF, cut short: each byte is Latin-1.
        {"\xC0\xAF", "\"\xC3\x80\xC2\xAF\""},
        {"\xED\xA0\x80", "\"\xC3\xAD\xC2\xA0\\u0080\""},
        {"\xF4\x90\x80\x80", "\"\xC3\xB4\\u0090\\u0080\\u0080\""},
        {"x\xE2\x82", "\"x\xC3\xA2\\u0082\""},
        {"\xFF\xFE", "\"\xC3\xBF\xC3\xBE\""},
    };
    for (const auto& [Bytes, Expected] : Cases) {
        // Printed through gtest so that NUL and control bytes in a failing case show escaped in
        // the trace.
        SCOPED_TRACE(testing::PrintToString(Bytes));
        std::string Out;
        AppendJsonString(Out, Bytes);
        EXPECT_EQ(Out, Expected);
    }
}

} // namespace
