/*
 * Tests the text readers of a port item. ParseState splits a state line at its first '!'.
 * ParsePrompt makes a prompt path canonical, in both backslash and slash form. ParseStream removes
 * the stream marker. IsIdleText matches one exact word. EventTexts and ParseEventTexts read all of
 * an event's texts once into the event. Output strings start as "stale", so each case shows the
 * reader overwrites them, and a text that does not match must leave them empty.
 */
#include "core/PortTextParsers.h"
#include "core/PortItemBase.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

// Builds an event that carries only a kind and a text; a test that needs another kind sets it
// afterwards.
TPortMonitorEvent Conversation(const std::string& Text) {
    TPortMonitorEvent Event;
    Event.Kind = pmkConversation;
    Event.Text = Text;
    return Event;
}

// One ParseState case; where Result is false, Name and Detail are empty, because a failed parse
// must clear both outputs.
struct StateCase {
    const char* Text;
    bool Result;
    const char* Name;
    const char* Detail;
};

TEST(PortTextParsers, ParseState) {
    // The prefix must open the text and is case-sensitive. The split is at the first '!' only, so
    // "A!B!C" gives "A" and "B!C". Trailing spaces, CR and LF are trimmed. A blank remainder
    // fails, yet "!Detail" passes with an empty name.
    const StateCase Cases[] = {
        {"State - Greeting!Main Menu", true, "Greeting", "Main Menu"},
        {"State - Greeting", true, "Greeting", ""},
        {"State - A!B!C", true, "A", "B!C"},
        {"State - Greeting  \r\n", true, "Greeting", ""},
        {" State - Greeting", false, "", ""},
        {"Port State - Greeting", false, "", ""},
        {"State - ", false, "", ""},
        {"State -   \t", false, "", ""},
        {"state - Greeting", false, "", ""},
        {"State - !Detail", true, "", "Detail"},
    };
    TCustomPortItem Port;
    for (const auto& C : Cases) {
        SCOPED_TRACE(C.Text);
        // Seeded with a value the parser never produces, so an output left untouched shows up as
        // "stale".
        std::string Name = "stale", Detail = "stale";
        EXPECT_EQ(Port.ParseState(Conversation(C.Text), Name, Detail), C.Result);
        EXPECT_EQ(Name, C.Name);
        EXPECT_EQ(Detail, C.Detail);
    }
}

TEST(PortTextParsers, ParsePromptMakesThePathCanonical) {
    // "." segments drop. ".." removes the segment before it, or stays when there is none, but is
    // dropped at a root ("C:\..\y.wav" gives "C:\y.wav"). Doubled separators collapse and a
    // trailing one goes, except on a bare root "C:\". An empty path becomes ".". Text before the
    // marker is kept with one space ("Play Prompt Name - /p/a.wav" gives "Play /p/a.wav").
    const std::pair<const char*, const char*> Cases[] = {
        // paths of a remote server
        {"Prompt Name - C:\\Prompts\\.\\ENU\\..\\ENU\\Greet.wav", "C:\\Prompts\\ENU\\Greet.wav"},
        {"Prompt Name - ..\\x\\y.wav", "..\\x\\y.wav"},
        {"Prompt Name - C:\\..\\y.wav", "C:\\y.wav"},
        {"Prompt Name - ..\\..\\x.wav", "..\\..\\x.wav"},
        {"Prompt Name - a\\..\\..\\b.wav", "..\\b.wav"},
        {"Prompt Name - C:\\a\\\\b\\", "C:\\a\\b"},
        {"Prompt Name - C:x\\..\\y.wav", "C:y.wav"},
        {"Prompt Name - C:\\", "C:\\"},
        {"  Prompt Name -   C:\\P\\G.wav  ", "C:\\P\\G.wav"},
        {"Prompt Name - .", "."},
        {"Prompt Name - ", "."},
        // paths of the local server
        {"Prompt Name - /srv/prompts/./enu/../enu/greet.wav", "/srv/prompts/enu/greet.wav"},
        {"Prompt Name - /../y.wav", "/y.wav"},
        {"Prompt Name - ../x/y.wav", "../x/y.wav"},
        {"Prompt Name - //srv//p.wav", "/srv/p.wav"},
        {"Play Prompt Name - /p/a.wav", "Play /p/a.wav"},
    };
    TCustomPortItem Port;
    for (const auto& [Text, Expected] : Cases) {
        SCOPED_TRACE(Text);
        std::string Name = "stale";
        EXPECT_TRUE(Port.ParsePrompt(Conversation(Text), Name));
        EXPECT_EQ(Name, Expected);
    }
    std::string Name = "stale";
    // A lowercase "name" does not match the marker, and the output is still cleared.
    EXPECT_FALSE(Port.ParsePrompt(Conversation("Prompt name - x.wav"), Name));
    EXPECT_EQ(Name, "");
}

TEST(PortTextParsers, ParseStreamRemovesTheMarkerWhereverItStands) {
    TCustomPortItem Port;
    std::string Name = "stale";
    // The marker is cut out where it stands and the text on both sides is joined: "Play $Stream -
    // Intro" gives "Play Intro".
    EXPECT_TRUE(Port.ParseStream(Conversation("Play $Stream - Intro"), Name));
    EXPECT_EQ(Name, "Play Intro");
    EXPECT_TRUE(Port.ParseStream(Conversation("$Stream - Intro"), Name));
    EXPECT_EQ(Name, "Intro");
    // Without the '$' the marker is not found, and Name is emptied.
    EXPECT_FALSE(Port.ParseStream(Conversation("Stream - Intro"), Name));
    EXPECT_EQ(Name, "");
}

TEST(PortTextParsers, IdleIsExactlyIdle) {
    TCustomPortItem Port;
    EXPECT_TRUE(Port.IsIdleText("Idle"));
    // Lowercase, uppercase, padded and empty texts all fail: only the exact word counts.
    for (const char* Text : {"idle", "Idle ", " Idle", "", "IDLE"}) {
        SCOPED_TRACE(Text);
        EXPECT_FALSE(Port.IsIdleText(Text));
    }
}

// One reading of the text fills every part a listener needs; a call event
// has none, and a text that names several things keeps them all.
TEST(PortTextParsers, EventTextsAreReadOnceIntoTheEvent) {
    struct TCase {
        TPortMessageKind Kind;
        const char* Text;
        TPortEventTexts Expected;
    };
    // Builds the expected texts in field order, with Parsed always true, since every case is
    // compared after ParseEventTexts.
    const auto Texts = [](bool Idle, bool HasState, bool HasPrompt, bool HasStream,
                          const char* Name, const char* Detail, const char* Prompt,
                          const char* Stream, const char* Path) {
        return TPortEventTexts{true, Idle,   HasState, HasPrompt, HasStream,
                               Name, Detail, Prompt,   Stream,    Path};
    };
    // "Idle" is read from a display event. A stream's path is the folder given to ParseEventTexts
    // plus its name ("/s/" and "Play Intro" give "/s/Play Intro"). An empty stream still sets
    // HasStream. A call event yields no texts, even when its text is "Idle".
    const std::vector<TCase> Cases = {
        {pmkDisplay, "Idle", Texts(true, false, false, false, "", "", "", "", "")},
        {pmkConversation, "State - Menu!Main",
         Texts(false, true, false, false, "Menu", "Main", "", "", "")},
        {pmkConversation, "Prompt Name - /p/./ENU/G.wav",
         Texts(false, false, true, false, "", "", "/p/ENU/G.wav", "", "")},
        {pmkApplication, "Play $Stream - Intro",
         Texts(false, false, false, true, "", "", "", "Play Intro", "/s/Play Intro")},
        {pmkConversation, "$Stream - ", Texts(false, false, false, true, "", "", "", "", "")},
        {pmkConversation, "Prompt Name - C:\\P\\.\\G.wav",
         Texts(false, false, true, false, "", "", "C:\\P\\G.wav", "", "")},
        {pmkCall, "Idle", Texts(false, false, false, false, "", "", "", "", "")},
    };
    TCustomPortItem Port;
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        TPortMonitorEvent Event = Conversation(Case.Text);
        Event.Kind = Case.Kind;
        Event.Port = &Port;
        // An event made by hand is read when asked, and left as it is.
        TPortEventTexts Spare;
        // For an event not yet parsed, the texts are read on demand, and the event itself stays
        // unmarked.
        const TPortEventTexts& Asked = EventTexts(Event, Spare);
        EXPECT_FALSE(Event.Texts.Parsed);
        EXPECT_EQ(Asked.PromptName, Case.Expected.PromptName);
        // Writes the texts into Event.Texts, with "/s/" as the folder that prefixes the stream
        // path.
        ParseEventTexts(Port, Event, "/s/");
        const TPortEventTexts& T = Event.Texts;
        EXPECT_TRUE(T.Parsed);
        EXPECT_EQ(T.Idle, Case.Expected.Idle);
        EXPECT_EQ(T.HasState, Case.Expected.HasState);
        EXPECT_EQ(T.HasPrompt, Case.Expected.HasPrompt);
        EXPECT_EQ(T.HasStream, Case.Expected.HasStream);
        EXPECT_EQ(T.StateName, Case.Expected.StateName);
        EXPECT_EQ(T.StateDetail, Case.Expected.StateDetail);
        EXPECT_EQ(T.PromptName, Case.Expected.PromptName);
        EXPECT_EQ(T.StreamName, Case.Expected.StreamName);
        EXPECT_EQ(T.StreamPath, Case.Expected.StreamPath);
        // Once read, the event's own texts are what every reader gets.
        EXPECT_EQ(&EventTexts(Event, Spare), &Event.Texts);
    }
}

} // namespace
