#include "core/PortItemBase.h"

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

TPortMonitorEvent Conversation(const std::string& Text) {
    TPortMonitorEvent Event;
    Event.Kind = pmkConversation;
    Event.Text = Text;
    return Event;
}

struct StateCase {
    const char* Text;
    bool Result;
    const char* Name;
    const char* Detail;
};

TEST(PortTextParsers, ParseState) {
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
        std::string Name = "stale", Detail = "stale";
        EXPECT_EQ(Port.ParseState(Conversation(C.Text), Name, Detail), C.Result);
        EXPECT_EQ(Name, C.Name);
        EXPECT_EQ(Detail, C.Detail);
    }
}

TEST(PortTextParsers, ParsePromptMakesThePathCanonical) {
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
    EXPECT_FALSE(Port.ParsePrompt(Conversation("Prompt name - x.wav"), Name));
    EXPECT_EQ(Name, "");
}

TEST(PortTextParsers, ParseStreamRemovesTheMarkerWhereverItStands) {
    TCustomPortItem Port;
    std::string Name = "stale";
    EXPECT_TRUE(Port.ParseStream(Conversation("Play $Stream - Intro"), Name));
    EXPECT_EQ(Name, "Play Intro");
    EXPECT_TRUE(Port.ParseStream(Conversation("$Stream - Intro"), Name));
    EXPECT_EQ(Name, "Intro");
    EXPECT_FALSE(Port.ParseStream(Conversation("Stream - Intro"), Name));
    EXPECT_EQ(Name, "");
}

TEST(PortTextParsers, IdleIsExactlyIdle) {
    TCustomPortItem Port;
    EXPECT_TRUE(Port.IsIdleText("Idle"));
    for (const char* Text : {"idle", "Idle ", " Idle", "", "IDLE"}) {
        SCOPED_TRACE(Text);
        EXPECT_FALSE(Port.IsIdleText(Text));
    }
}

} // namespace
