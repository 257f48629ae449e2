/*
 * Checks how traces and calls leave the program as CSV or JSON lines, and how the file is named
 * and written. AppendCsvField quotes a field only when it must, turns bytes that are not UTF-8
 * into UTF-8 as Latin-1, and marks a field a spreadsheet would run as a formula with a leading
 * apostrophe. TraceLinesAsEvents turns a window's lines back into events, taking call details from
 * a TCallsTable, before TraceExportText writes them; CallsExportText writes call rows with a
 * duration from CallDurationMs. The format follows the file's ending, and WriteExportFile replaces
 * the file with owner-only rights or throws.
 */
#include "appcore/TraceExport.h"

#include "appcore/CallsTable.h"
#include "core/PortTraceLineJson.h"
#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "tests/platform/FileModes.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

// Every time here falls in one fixed minute, so only second and millisecond vary; At(3, 127)
// prints as 20:15:03.127.
TDateTime At(int Second, int Millisecond) {
    return EncodeDateTime({2026, 12, 12, 20, 15, Second, Millisecond});
}

// Only kind, text and time are set; the call fields keep the defaults of the value-initialised
// event.
TExportEvent Line(const std::string& Port, TPortMessageKind Kind, const std::string& Text) {
    TExportEvent Line{Port, {}};
    Line.Event.Kind = Kind;
    Line.Event.Text = Text;
    Line.Event.Time = At(3, 127);
    return Line;
}

// The header lists DialedNumber before CallingNumber, so this event prints its numbers as
// 3,200,123.
TExportEvent NewCallLine() {
    TExportEvent Call = Line("Port 3", pmkCall, "");
    Call.Event.Trunk = 3;
    Call.Event.CallingNumber = "123";
    Call.Event.DialedNumber = "200";
    Call.Event.Reason = 0;
    Call.Event.Origin = 1;
    return Call;
}

// Eleven columns ending in CRLF; a row that is not a call leaves the seven after Text empty.
constexpr const char* TraceHeader = "Time,Port,Kind,Text,Trunk,DialedNumber,CallingNumber,"
                                    "ForwardedNumber,Reason,Origin,CallEnded\r\n";

// A field is quoted only for a comma, a double quote, CR or LF, with inner quotes doubled. Bytes
// that do not form UTF-8 are read as Latin-1, one byte to one character, so the two bytes of a cut
// three-byte sequence become four.
TEST(TraceExportTest, CsvFieldsAreQuotedOnlyWhenTheyMustBeAndAlwaysUtf8) {
    struct TCase {
        const char* Name;
        std::string Bytes;
        std::string Expected;
    };
    const TCase Cases[] = {
        {"plain", "State - Menu", "State - Menu"},
        {"empty", "", ""},
        {"comma", "a,b", "\"a,b\""},
        {"quotes doubled", "say \"hi\"", "\"say \"\"hi\"\"\""},
        {"only a quote", "\"", "\"\"\"\""},
        {"line feed", "one\ntwo", "\"one\ntwo\""},
        {"carriage return", "one\r\ntwo", "\"one\r\ntwo\""},
        {"UTF-8 kept", "M\xC3\xBCller \xE2\x82\xAC", "M\xC3\xBCller \xE2\x82\xAC"},
        {"Latin-1 byte made UTF-8", "M\xFCller", "M\xC3\xBCller"},
        {"cut sequence made Latin-1", "ab\xE2\x82", "ab\xC3\xA2\xC2\x82"},
        {"Latin-1 beside a quote", "\xE9\"", "\"\xC3\xA9\"\"\""},
        {"tab and NUL kept", std::string("a\tb\0c", 5), std::string("a\tb\0c", 5)},
    };
    // The NUL row builds its string with an explicit length of 5, since a C string would end at
    // the NUL; neither tab nor NUL makes a field quoted.
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        std::string Out;
        AppendCsvField(Out, Case.Bytes);
        EXPECT_EQ(Out, Case.Expected);
    }
}

// A field starting with =, @, tab or CR, or with + or - not followed by a plain number of digits
// with at most one inner point, gets an apostrophe in front and is quoted. So -1.5 and +0 stay,
// while -.5, +1. and -1.2.3 are marked, and quotes are doubled after the mark so the field stays
// one field.
TEST(TraceExportTest, FieldsASpreadsheetWouldRunAsAFormulaAreShownAsText) {
    const std::pair<std::string, std::string> Cases[] = {
        // Plain numbers keep their form: a spreadsheet reads them as numbers.
        {"+4930123456", "+4930123456"},
        {"-5", "-5"},
        {"-1.5", "-1.5"},
        {"+0", "+0"},
        {"4930123456", "4930123456"},
        // Anything more after a sign is a formula to a spreadsheet.
        {"+49 30 123", "\"'+49 30 123\""},
        {"+49-30-123", "\"'+49-30-123\""},
        {"-2+3", "\"'-2+3\""},
        {"+", "\"'+\""},
        {"-", "\"'-\""},
        {"-.5", "\"'-.5\""},
        {"+1.", "\"'+1.\""},
        {"-1.2.3", "\"'-1.2.3\""},
        {"=1+1", "\"'=1+1\""},
        {"=", "\"'=\""},
        {"+1+cmd|' /C calc'!A0", "\"'+1+cmd|' /C calc'!A0\""},
        {"@SUM(A1)", "\"'@SUM(A1)\""},
        {"\t=1", "\"'\t=1\""},
        {"\r=1", "\"'\r=1\""},
        // Still one field: its quotes doubled after the mark.
        {"=HYPERLINK(\"x\",\"y\")", "\"'=HYPERLINK(\"\"x\"\",\"\"y\"\")\""},
        // Only the first character counts.
        {"1=1", "1=1"},
        {" =1", " =1"},
        {"a@b", "a@b"},
    };
    for (const auto& [Bytes, Expected] : Cases) {
        SCOPED_TRACE(Bytes);
        std::string Out;
        AppendCsvField(Out, Bytes);
        EXPECT_EQ(Out, Expected);
    }
}

// Both CSV writers mark the same way: the port =Port, a dialed @SUM(A1) and the system -sys- are
// marked, while +4930123456 stays a number. JSON lines carry the raw text and hold no apostrophe
// at all.
TEST(TraceExportTest, HostileNumbersAreTextInBothCsvExportsAndKeptAsTheyAreInJsonLines) {
    TExportEvent Call = Line("=Port", pmkCall, "");
    Call.Event.CallingNumber = "=1+1";
    Call.Event.DialedNumber = "@SUM(A1)";
    Call.Event.ForwardedNumber = "+4930123456";
    const std::string Trace = TraceExportText(TExportFormat::Csv, {Call});
    EXPECT_NE(Trace.find(",\"'=Port\",Call,,0,\"'@SUM(A1)\",\"'=1+1\",+4930123456,0,0,false\r\n"),
              std::string::npos)
        << Trace;
    EXPECT_NE(TraceExportText(TExportFormat::JsonLines, {Call}).find("\"=1+1\""),
              std::string::npos);

    THistoryCall Row;
    Row.System = "-sys-";
    Row.Port = "Port 1";
    Row.CallingNumber = "=1+1";
    Row.LastState = "@menu";
    const std::string Calls = CallsExportText(TExportFormat::Csv, {Row}, 0);
    for (const char* Field : {"\"'-sys-\",Port 1,", ",\"'=1+1\",", ",\"'@menu\","})
        EXPECT_NE(Calls.find(Field), std::string::npos) << Field << " in " << Calls;
    const std::string Json = CallsExportText(TExportFormat::JsonLines, {Row}, 0);
    EXPECT_NE(Json.find("\"CallingNumber\":\"=1+1\""), std::string::npos) << Json;
    EXPECT_EQ(Json.find('\''), std::string::npos) << Json;
}

// Rows follow the header's order; a port holding a comma and quotes is quoted and doubled like any
// text, and an empty list gives the header alone.
TEST(TraceExportTest, TraceLinesAsCsvHaveTheTraceCommandsFields) {
    const std::vector<TExportEvent> Events{
        NewCallLine(),
        Line("Port 3", pmkConversation, "Prompt Name - C:\\p\\a,b.wav"),
        Line("Port, \"3\"", pmkDisplay, "Idle"),
    };
    EXPECT_EQ(TraceExportText(TExportFormat::Csv, Events),
              std::string(TraceHeader) +
                  "2026-12-12T20:15:03.127,Port 3,Call,,3,200,123,,0,1,false\r\n"
                  "2026-12-12T20:15:03.127,Port 3,Conv,\"Prompt Name - C:\\p\\a,b.wav\",,,,,,,\r\n"
                  "2026-12-12T20:15:03.127,\"Port, \"\"3\"\"\",Disp,Idle,,,,,,,\r\n");
    EXPECT_EQ(TraceExportText(TExportFormat::Csv, {}), TraceHeader);
}

// Each line equals what PortTraceJsonLine gives for that port and event; the newline and quotes
// are escaped and the lone byte that is not UTF-8 comes out as two bytes. Unlike CSV, an empty
// list gives no text at all.
TEST(TraceExportTest, TraceLinesAsJsonLinesAreWhatTheTraceCommandWrites) {
    const std::vector<TExportEvent> Events{NewCallLine(),
                                           Line("Port 3", pmkApplication, "a\nb \"c\" \xFC")};
    const std::string Text = TraceExportText(TExportFormat::JsonLines, Events);
    EXPECT_EQ(Text, PortTraceJsonLine("Port 3", Events[0].Event) +
                        PortTraceJsonLine("Port 3", Events[1].Event));
    EXPECT_NE(Text.find("\"Text\":\"a\\nb \\\"c\\\" \xC3\xBC\""), std::string::npos);
    EXPECT_TRUE(TraceExportText(TExportFormat::JsonLines, {}).empty());
}

TDataLineObj TraceLine(TDataLineKind Kind, const std::string& Message, TDateTime Time) {
    TDataLineObj Line;
    Line.LineKind = Kind;
    Line.Message = Message;
    Line.Time = Time;
    return Line;
}

// The table holds two calls at the same moment on Port 3 and Port 4, and the header at 5 s takes
// Port 3's fields, 123 and 300. Lines that stand for no event give no row: the in-progress header,
// the server-stopped and dropped-events lines, and the prompt text that repeats the conversation
// line at 6 s, while the one at 7 s becomes a Conv row.
TEST(TraceExportTest, AWindowsLinesAreExportedAsTheEventsBehindThem) {
    TCallsTable Calls;
    THistoryEvent NewCall;
    NewCall.System = "Local";
    NewCall.Port = "Port 3";
    NewCall.Kind = pmkCall;
    NewCall.UtcMs = LocalDateTimeToUtcMs(At(5, 0));
    NewCall.Trunk = 3;
    NewCall.CallingNumber = "123";
    NewCall.DialedNumber = "200";
    NewCall.ForwardedNumber = "300";
    NewCall.Reason = 4;
    NewCall.Origin = 1;
    Calls.AddEvent(NewCall);
    NewCall.Port = "Port 4"; // the same moment on another port
    NewCall.CallingNumber = "999";
    Calls.AddEvent(NewCall);

    const std::vector<TDataLineObj> Lines{
        TraceLine(dlkCallHeader, "Call Already In Progress", At(1, 0)), // no event
        TraceLine(dlkDisplay, "Menu", At(1, 0)),
        TraceLine(dlkCallHeader, "New Call Trunk=3 ...", At(5, 0)),
        TraceLine(dlkConversation, "Prompt Name - /p/a.wav", At(6, 0)),
        TraceLine(dlkPromptText, "Prompt Name - /p/a.wav", At(6, 0)), // its text line
        TraceLine(dlkPromptText, "Prompt Name - /p/b.wav", At(7, 0)), // replaced its line
        TraceLine(dlkApplication, "a,b", At(8, 0)),
        TraceLine(dlkServerStopped, "", At(9, 0)),
        TraceLine(dlkDroppedEvents, "", At(9, 0)),
        TraceLine(dlkCallHeader, "New Call Trunk=1 ...", At(10, 0)), // the table lost it
    };
    // TraceLinesAsEvents reads through these pointers, so Lines must outlive the call.
    std::vector<const TDataLineObj*> Pointers;
    for (const TDataLineObj& Line : Lines)
        Pointers.push_back(&Line);
    const std::vector<TExportEvent> Events = TraceLinesAsEvents("Local", "Port 3", Pointers, Calls);
    EXPECT_EQ(TraceExportText(TExportFormat::Csv, Events),
              std::string(TraceHeader) +
                  "2026-12-12T20:15:01.000,Port 3,Disp,Menu,,,,,,,\r\n"
                  "2026-12-12T20:15:05.000,Port 3,Call,,3,200,123,300,4,1,false\r\n"
                  "2026-12-12T20:15:06.000,Port 3,Conv,Prompt Name - /p/a.wav,,,,,,,\r\n"
                  "2026-12-12T20:15:07.000,Port 3,Conv,Prompt Name - /p/b.wav,,,,,,,\r\n"
                  "2026-12-12T20:15:08.000,Port 3,Appl,\"a,b\",,,,,,,\r\n");
}

THistoryCall SomeCall() {
    THistoryCall Call;
    Call.System = "Head, Office";
    Call.Port = "Port 1";
    Call.EndUtcMs = 61'500;
    Call.StartUtcMs = 1'500;
    Call.OffsetMinutes = 60; // 1970-01-01 01:00:01.500 local
    Call.CallingNumber = "555 \"1\"";
    Call.DialedNumber = "200";
    Call.ForwardedNumber = "";
    Call.Trunk = 7;
    Call.Reason = 2;
    Call.Origin = 1;
    Call.LastState = "Menu\nMain";
    Call.PromptsPlayed = 4;
    Call.HowEnded = THistoryCallEnd::Ended;
    return Call;
}

// The ended call lasts End - Start, 61,500 - 1,500 = 60,000 ms; the open copy runs to Now, 100,000
// - 1,500 = 98,500, though its End column stays the same.
TEST(TraceExportTest, CallsAsCsvAndJsonLinesCarryTheViewsColumns) {
    THistoryCall Open = SomeCall();
    Open.HowEnded = THistoryCallEnd::Open;
    const std::vector<THistoryCall> Calls{SomeCall(), Open};
    constexpr int64_t Now = 100'000;
    EXPECT_EQ(CallsExportText(TExportFormat::Csv, Calls, Now),
              "System,Port,Start,End,DurationMs,CallingNumber,DialedNumber,ForwardedNumber,"
              "Trunk,Reason,Origin,LastState,PromptsPlayed,HowEnded\r\n"
              "\"Head, Office\",Port 1,1970-01-01T01:00:01.500,1970-01-01T01:01:01.500,60000,"
              "\"555 \"\"1\"\"\",200,,7,2,1,\"Menu\nMain\",4,ended\r\n"
              "\"Head, Office\",Port 1,1970-01-01T01:00:01.500,1970-01-01T01:01:01.500,98500,"
              "\"555 \"\"1\"\"\",200,,7,2,1,\"Menu\nMain\",4,open\r\n");
    EXPECT_EQ(CallsExportText(TExportFormat::JsonLines, {SomeCall()}, Now),
              "{\"System\":\"Head, Office\",\"Port\":\"Port 1\","
              "\"Start\":\"1970-01-01T01:00:01.500\",\"End\":\"1970-01-01T01:01:01.500\","
              "\"DurationMs\":60000,\"CallingNumber\":\"555 \\\"1\\\"\",\"DialedNumber\":\"200\","
              "\"ForwardedNumber\":\"\",\"Trunk\":7,\"Reason\":2,\"Origin\":1,"
              "\"LastState\":\"Menu\\nMain\",\"PromptsPlayed\":4,\"HowEnded\":\"ended\"}\n");
}

// An open call runs from start to the later of now and its last event: at 70,000 that is 68,500,
// but at 10,000 the end 61,500 wins and gives 60,000. With end and now both 0 the span would be
// -1,500 and is held at 0.
TEST(TraceExportTest, DurationRunsOnWhileACallIsOpenAndNeverGoesBelowZero) {
    THistoryCall Call = SomeCall();
    EXPECT_EQ(CallDurationMs(Call, 1'000'000), 60'000); // ended: the clock does not count
    Call.HowEnded = THistoryCallEnd::Open;
    EXPECT_EQ(CallDurationMs(Call, 70'000), 68'500);
    EXPECT_EQ(CallDurationMs(Call, 10'000), 60'000); // a clock behind the last event
    Call.EndUtcMs = 0;
    EXPECT_EQ(CallDurationMs(Call, 0), 0);
}

// Endings are compared without case; .jsonl, .ndjson and .json mean JSON lines, and any other
// name, a bare json without a dot or the empty name included, means CSV.
TEST(TraceExportTest, FormatFollowsTheFileNamesEnding) {
    const std::pair<const char*, TExportFormat> Cases[] = {
        {"calls.csv", TExportFormat::Csv},       {"calls.jsonl", TExportFormat::JsonLines},
        {"a/b.JSONL", TExportFormat::JsonLines}, {"x.ndjson", TExportFormat::JsonLines},
        {"x.json", TExportFormat::JsonLines},    {"json", TExportFormat::Csv},
        {"trace.txt", TExportFormat::Csv},       {"", TExportFormat::Csv},
    };
    for (const auto& [Name, Format] : Cases) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(ExportFormatOfFileName(Name), Format);
    }
}

// A known ending is kept even when it names the other form, and any other gets the chosen ending
// added after it; only the last path part counts, so the .csv in /tmp/a.csv/calls is ignored.
TEST(TraceExportTest, TheChosenFormsEndingIsAddedUnlessTheNameHasAKnownOne) {
    struct TCase {
        const char* Typed;
        TExportFormat Chosen;
        const char* Name;
    };
    const TCase Cases[] = {
        {"calls", TExportFormat::Csv, "calls.csv"},
        {"calls", TExportFormat::JsonLines, "calls.jsonl"},
        {"/home/u/calls.csv", TExportFormat::JsonLines, "/home/u/calls.csv"},
        {"calls.CSV", TExportFormat::Csv, "calls.CSV"},
        {"calls.jsonl", TExportFormat::Csv, "calls.jsonl"},
        {"calls.NDJSON", TExportFormat::Csv, "calls.NDJSON"},
        {"calls.json", TExportFormat::Csv, "calls.json"},
        {"calls.txt", TExportFormat::Csv, "calls.txt.csv"},
        {"calls.v2", TExportFormat::JsonLines, "calls.v2.jsonl"},
        {"calls.", TExportFormat::Csv, "calls..csv"},
        {"csv", TExportFormat::Csv, "csv.csv"},
        {"/tmp/a.csv/calls", TExportFormat::Csv, "/tmp/a.csv/calls.csv"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Typed);
        const std::string Name = ExportFileNameWithEnding(Case.Typed, Case.Chosen);
        EXPECT_EQ(Name, Case.Name);
        // The completed name is written in the form the user chose, unless
        // they named another.
        EXPECT_EQ(ExportFileNameWithEnding(Name, Case.Chosen), Name);
    }
}

// Under a 022 umask a new file would get 0644, yet the export gets 0600. A replaced file keeps
// only its owner read and write bits, so 0644 and 0640 drop to 0600, while 0400 stays 0400 and
// still receives the new text.
TEST(TraceExportTest, ExportsArePrivateAndAReplacementNeverOpensAFile) {
    // Under the usual umask, which would leave a new file readable by all.
    const test::TUmask Umask(022);
    test::TTempFolder Folder;
    const std::string Name = Folder.File("calls.csv");
    WriteExportFile(Name, "new");
    EXPECT_EQ(test::ModeOf(Name), 0600u);
    const std::pair<mode_t, mode_t> Cases[] = {
        {0644, 0600}, // an export of an older version closes
        {0600, 0600},
        {0640, 0600},
        {0400, 0400}, // the user's narrower choice is kept
    };
    for (const auto& [Before, After] : Cases) {
        SCOPED_TRACE(Before);
        ASSERT_EQ(::chmod(Name.c_str(), Before), 0);
        WriteExportFile(Name, "again");
        EXPECT_EQ(test::ModeOf(Name), After);
        EXPECT_EQ(test::ReadWholeFile(Name), "again");
    }
}

// The second write replaces the first text rather than appending; a folder that does not exist
// makes the write throw an Exception whose message names the path.
TEST(TraceExportTest, WritingReplacesTheFileOrSaysWhyNot) {
    test::TTempFolder Folder;
    const std::string Name = Folder.File("calls.csv");
    WriteExportFile(Name, "old");
    WriteExportFile(Name, "a,b\r\n");
    EXPECT_EQ(test::ReadWholeFile(Name), "a,b\r\n");
    try {
        WriteExportFile(Folder.File("missing/calls.csv"), "x");
        FAIL() << "no error for a missing folder";
    } catch (const Exception& Error) {
        EXPECT_NE(Error.Message().find("missing/calls.csv"), std::string::npos);
    }
}

} // namespace
} // namespace tessaline
