// The trace-line builder: the lines one event makes, from the texts the
// generator thread read (or, for an event made by hand, read on the spot).
#include "appcore/TraceLineBuilder.h"
#include "appcore/ShellTexts.h"
#include "core/PortItemBase.h"
#include "core/PortTextParsers.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// A server that reports itself installed and gives "/srv/streams/" as its stream folder; events
// made by hand in the stream cases expect their prompt file under that folder.
class TStreamServer : public TTolva {
public:
    bool IsInstalled() override { return true; }
    std::string GetStreamFilesPath() override { return "/srv/streams/"; }
};

// The prompt table holds one INI file with two prompts. "Gone" is marked as not existing, so the
// "file not here" case gets its text but no file.
struct BuilderFixture : ::testing::Test {
    BuilderFixture() {
        TPromptINIFile* INI = Prompts.AddINIFile("/p/ENU/Greetings.ini");
        INI->AddPrompt("/p/ENU/Here.wav", "Here", "Hello there");
        INI->AddPrompt("/p/ENU/Gone.wav", "Gone", "Goodbye")->Exists = false;
        // Called after the last AddPrompt so that lookups by file name cover both prompts.
        Prompts.RebuildLookup();
    }

    // With Read true, ParseEventTexts fills the event's parsed texts as the generator thread
    // would, with "/read/" as the stream folder. With Read false, they stay unparsed and
    // BuildTraceLines has to read them itself.
    TPortMonitorEvent Message(TPortMessageKind Kind, const std::string& Text, bool Read = true) {
        TPortMonitorEvent Event;
        Event.Kind = Kind;
        Event.Text = Text;
        Event.Port = &Port;
        // The time that the separate prompt text line must copy.
        Event.Time = 2.5;
        if (Read)
            ParseEventTexts(Port, Event, "/read/");
        return Event;
    }

    TCustomPortItem Port;
    TPromptScannerBase Prompts;
    TStreamServer Server;
};

// A call event makes only a header, whether or not the window is already in a call. Dialed and
// forwarded numbers left empty print as "[]", and an unset Reason prints as 0.
TEST_F(BuilderFixture, CallsMakeAHeaderAndTheirEndsNothing) {
    TPortMonitorEvent Call;
    Call.Kind = pmkCall;
    Call.Port = &Port;
    Call.Time = 3.25;
    Call.Trunk = 3;
    Call.CallingNumber = "123";
    Call.DialedNumber = "200";
    Call.Origin = 1;
    for (const bool InCall : {false, true}) {
        SCOPED_TRACE(InCall);
        const TTraceEventLines Lines = BuildTraceLines(Call, InCall, {}, {});
        EXPECT_TRUE(Lines.StartsCall);
        ASSERT_TRUE(Lines.Header);
        EXPECT_EQ(Lines.Header->Message, "New Call Trunk=3 Calling#=[123] Dialed#=[200] "
                                         "Forwarded#=[] Reason=[0] Origin=[1]");
        EXPECT_EQ(Lines.Header->LineKind, dlkCallHeader);
        EXPECT_EQ(Lines.Header->Time, 3.25);
        // A call event has no line of its own: the header is all it makes.
        EXPECT_FALSE(Lines.Line);
    }
    // Once the call has ended, the event makes nothing at all, not even a header.
    Call.CallEnded = true;
    const TTraceEventLines Ended = BuildTraceLines(Call, true, {}, {});
    EXPECT_FALSE(Ended.StartsCall || Ended.Header || Ended.Line || Ended.TextLine);
}

// Outside a call, a display event's header depends on its text. Only the exact text "Idle" gives
// the idle header; "Idle " with a trailing space counts as a call in progress, so the match is not
// trimmed. Events that were read and events made by hand give the same result.
TEST_F(BuilderFixture, AWindowWithoutACallStartsWithTheIdleOrInProgressHeader) {
    struct TCase {
        const char* Text;
        bool Read;
        const char* Header;
    };
    for (const TCase& Case :
         {TCase{"Idle", true, "Port is IDLE"}, TCase{"Idle", false, "Port is IDLE"},
          TCase{"Idle ", true, "Call Already In Progress"},
          TCase{"Menu", false, "Call Already In Progress"}}) {
        SCOPED_TRACE(std::string(Case.Text) + (Case.Read ? " read" : " by hand"));
        const TPortMonitorEvent Event = Message(pmkDisplay, Case.Text, Case.Read);
        const TTraceEventLines First = BuildTraceLines(Event, false, {}, {});
        ASSERT_TRUE(First.Header);
        EXPECT_EQ(First.Header->Message, Case.Header);
        ASSERT_TRUE(First.Line);
        EXPECT_EQ(First.Line->LineKind, dlkDisplay);
        EXPECT_EQ(First.Line->Message, Case.Text);
        // Inside a call the same event brings no header, only its own line.
        EXPECT_FALSE(BuildTraceLines(Event, true, {}, {}).Header);
    }
}

// Each case varies the three option flags and whether the prompt table is local. From the cases:
// "replaced" turns the event's own line into dlkPromptText with no separate line; "text not used"
// keeps the text on the line but makes no text line; "text line" adds a separate dlkPromptText
// line.
TEST_F(BuilderFixture, PromptsTakeTheirTextAndFileFromThePromptTable) {
    struct TCase {
        const char* Name;
        const char* Text;
        TTraceLineOptions Options;
        bool IsLocal;
        TDataLineKind Kind;     // of the event's own line
        const char* PromptFile; // of the event's own line
        const char* PromptText; // of the event's own line
        bool TextLine;
    };
    // "/./" in the first path still matches Here.wav, and PromptFile comes out without it. In
    // "replaced", the upper-case path matches too, and PromptFile keeps the event's spelling. A
    // remote table or a missing file leaves PromptFile empty but keeps the text. A path not in the
    // table gives neither text nor file, and no text line.
    const std::vector<TCase> Cases = {
        {"text line",
         "Prompt Name - /p/ENU/./Here.wav",
         {true, true, false},
         true,
         dlkConversation,
         "/p/ENU/Here.wav",
         "Hello there",
         true},
        {"replaced",
         "Prompt Name - /P/enu/HERE.WAV",
         {true, true, true},
         true,
         dlkPromptText,
         "/P/enu/HERE.WAV",
         "Hello there",
         false},
        {"text not used",
         "Prompt Name - /p/ENU/Here.wav",
         {false, true, true},
         true,
         dlkConversation,
         "/p/ENU/Here.wav",
         "Hello there",
         false},
        {"file not here",
         "Prompt Name - /p/ENU/Gone.wav",
         {true, true, false},
         true,
         dlkConversation,
         "",
         "Goodbye",
         true},
        {"remote",
         "Prompt Name - /p/ENU/Here.wav",
         {true, true, false},
         false,
         dlkConversation,
         "",
         "Hello there",
         true},
        {"unknown",
         "Prompt Name - /p/ENU/Other.wav",
         {true, true, false},
         true,
         dlkConversation,
         "",
         "",
         false},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TTraceEventLines Lines = BuildTraceLines(Message(pmkConversation, Case.Text), true,
                                                       Case.Options, {&Prompts, Case.IsLocal});
        ASSERT_TRUE(Lines.Line);
        EXPECT_EQ(Lines.Line->LineKind, Case.Kind);
        EXPECT_EQ(Lines.Line->Message, Case.Text);
        EXPECT_EQ(Lines.Line->PromptFile, Case.PromptFile);
        EXPECT_EQ(Lines.Line->PromptText, Case.PromptText);
        // The text line exists exactly when the case expects one; the checks below would otherwise
        // dereference an empty optional.
        ASSERT_EQ(Lines.TextLine.has_value(), Case.TextLine);
        if (Case.TextLine) {
            EXPECT_EQ(Lines.TextLine->LineKind, dlkPromptText);
            EXPECT_EQ(Lines.TextLine->PromptText, Case.PromptText);
            EXPECT_EQ(Lines.TextLine->PromptFile, Case.PromptFile);
            // The text line carries the event's own time (2.5 from Message), not a time of its
            // own.
            EXPECT_EQ(Lines.TextLine->Time, 2.5);
        }
    }
}

// "Play $Stream - Intro" names stream "Intro", so the file is the folder followed by "Play Intro".
// "$Stream - " has an empty name and gets no file. "State - Menu!Main" splits at "!" into state
// "Menu" and detail "Main", whether the event was read or made by hand.
TEST_F(BuilderFixture, StreamsAndStatesOfTheEventsOwnLine) {
    struct TCase {
        const char* Text;
        bool Read;
        const char* PromptFile;
        const char* StateName;
        const char* StateDetail;
    };
    // A read event carries its stream's path (the monitor's folder); one
    // made by hand takes the server's folder.
    for (const TCase& Case :
         {TCase{"Play $Stream - Intro", true, "/read/Play Intro", "", ""},
          TCase{"Play $Stream - Intro", false, "/srv/streams/Play Intro", "", ""},
          TCase{"$Stream - ", true, "", "", ""}, TCase{"$Stream - ", false, "", "", ""},
          TCase{"State - Menu!Main", true, "", "Menu", "Main"},
          TCase{"State - Menu!Main", false, "", "Menu", "Main"}}) {
        SCOPED_TRACE(std::string(Case.Text) + (Case.Read ? " read" : " by hand"));
        // The server is the third member of the prompt context; only by-hand stream events use its
        // folder.
        const TTraceEventLines Lines = BuildTraceLines(
            Message(pmkApplication, Case.Text, Case.Read), true, {}, {&Prompts, true, &Server});
        ASSERT_TRUE(Lines.Line);
        EXPECT_EQ(Lines.Line->LineKind, dlkApplication);
        EXPECT_EQ(Lines.Line->PromptFile, Case.PromptFile);
        EXPECT_EQ(Lines.Line->StateName, Case.StateName);
        EXPECT_EQ(Lines.Line->StateDetail, Case.StateDetail);
    }
}

// Headers keep what they say untranslated, whatever the language when they
// were made; they are read in the language of the moment.
TEST_F(BuilderFixture, HeadersAreMadeUntranslatedAndReadInTheLanguageNow) {
    TPortMonitorEvent Call;
    Call.Kind = pmkCall;
    Call.Port = &Port;
    Call.Trunk = 7;
    // A "%s" in the calling number checks that the filled-in value is not taken as a format: it
    // appears verbatim in both the English and the translated header.
    Call.CallingNumber = "5%s";
    Call.ForwardedNumber = "300";
    Call.Reason = 2;
    Call.Origin = 4;
    const std::string English =
        "New Call Trunk=7 Calling#=[5%s] Dialed#=[] Forwarded#=[300] Reason=[2] Origin=[4]";
    // This has the same conversions as the English call format, so it is accepted. It is captured
    // by reference, so reassigning it later changes what the translator returns.
    std::string CallFormat = "Anruf %d [%s] [%s] [%s] %s/%s";
    SetTextTranslator([&](const std::string& Text) {
        if (Text == "Port is IDLE")
            return std::string("Port ist FREI");
        if (Text == "Call Already In Progress")
            return std::string("Anruf l\xc3\xa4uft bereits");
        // rfind with position 0 is a prefix test: every text starting with "New Call" gets
        // CallFormat.
        return Text.rfind("New Call", 0) == 0 ? CallFormat : Text;
    });
    // These are built while the translator is set, yet their Message stays English; translation
    // happens only in TraceLineText.
    const TDataLineObj Header = *BuildTraceLines(Call, false, {}, {}).Header;
    const TDataLineObj Idle = *BuildTraceLines(Message(pmkDisplay, "Idle"), false, {}, {}).Header;
    const TDataLineObj Busy = *BuildTraceLines(Message(pmkDisplay, "Menu"), false, {}, {}).Header;
    const TDataLineObj Line = *BuildTraceLines(Message(pmkDisplay, "Menu"), true, {}, {}).Line;
    const struct {
        const TDataLineObj& Line;
        TDataLineText Text;
        std::string Original;
        std::string Translated;
    } Cases[] = {
        {Header, dltNewCall, English, "Anruf 7 [5%s] [] [300] 2/4"},
        {Idle, dltPortIdle, "Port is IDLE", "Port ist FREI"},
        {Busy, dltCallInProgress, "Call Already In Progress", "Anruf l\xc3\xa4uft bereits"},
        {Line, dltMessage, "Menu", "Menu"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Original);
        EXPECT_EQ(Case.Line.Text, Case.Text);
        EXPECT_EQ(Case.Line.Message, Case.Original);
        EXPECT_EQ(TraceLineText(Case.Line), Case.Translated);
    }
    EXPECT_EQ(CallHeaderText(Call), "Anruf 7 [5%s] [] [300] 2/4");
    // A translation that would read the numbers wrongly is not used.
    CallFormat = "Anruf %s";
    // "Anruf %s" has one conversion where the call format has six, so the stored English text is
    // shown.
    EXPECT_EQ(TraceLineText(Header), English);
    // An empty translator gives every line its original text again.
    SetTextTranslator({});
    for (const auto& Case : Cases)
        EXPECT_EQ(TraceLineText(Case.Line), Case.Original);
}

} // namespace
