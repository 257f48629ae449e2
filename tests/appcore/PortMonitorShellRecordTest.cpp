// The shell's record: every event of every system reaches the record sinks
// (with its prompt's spoken text) and the trace log off the main thread,
// whatever the windows do; a lagging window is marked and its backlog
// skipped, and its system shows how far behind it is.
#include "ShellTestSupport.h"
#include "appcore/ShellRecordSink.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using namespace test;
using Lines = std::vector<std::string>;

constexpr int64_t SecondNs = 1000000000;

// Writes down what it is told, from whichever thread.
class TRecordingSink : public TShellRecordSink {
public:
    void RecordEvent(const std::string& System, const TPortMonitorEvent& Event,
                     const std::string& PromptText) override {
        if (Hold)
            Hold(Event);
        std::lock_guard Guard(FLock);
        FLines.push_back(System + " " + Event.Text +
                         (PromptText.empty() ? "" : " [" + PromptText + "]"));
    }
    void RecordSystemStopped(const std::string& System) override {
        std::lock_guard Guard(FLock);
        FLines.push_back(System + " stopped");
    }
    Lines Get() {
        std::lock_guard Guard(FLock);
        return FLines;
    }
    size_t Count() {
        std::lock_guard Guard(FLock);
        return FLines.size();
    }

    std::function<void(const TPortMonitorEvent&)> Hold;

private:
    std::mutex FLock;
    Lines FLines;
};

class ShellRecordTest : public ShellTest {
protected:
    ShellRecordTest() { Shell->AddRecordSink(Sink); }
    ~ShellRecordTest() override { Shell->RemoveRecordSink(Sink); }

    // An event that has waited AgeNs already when posted.
    void PostAged(TScriptedSystem& System, int Port, const std::string& Text, int Second,
                  int64_t AgeNs) {
        TPortMonitorEvent Event;
        Event.Kind = pmkApplication;
        Event.Port = System.Monitor->GetPort(Port);
        Event.Text = Text;
        Event.Time = EventTime + Second / 86400.0;
        Event.Arrived = PortEventClockNs() - AgeNs;
        System.Monitor->PostEvent(std::move(Event));
    }

    TRecordingSink Sink;
};

TEST_F(ShellRecordTest, ALaggingWindowIsMarkedAndSkippedWhileTheRecordAndTheLogKeepEveryEvent) {
    Settings.WindowLagLimit->SetInteger(3600);
    TScriptedSystem& System = Add("Alpha");
    TFakeWindow& Window = Open(PortOf(System, 0));
    Shell->LogCommand(true);
    Shell->CheckSystems(); // the server's state is taken up first
    int Changes = 0;
    Views.OnSystemChanged = [&](TPortSystem& Changed) { Changes += &Changed == &System; };

    // The main thread is held (nobody pumps) while the events come: three
    // that waited two hours, then one that waited a few seconds.
    for (int I = 0; I < 3; ++I)
        PostAged(System, 0, "late " + std::to_string(I), I, 2 * 3600 * SecondNs);
    PostAged(System, 0, "waiting", 10, 3 * SecondNs);
    ASSERT_TRUE(PollUntil([&] { return Sink.Count() == 4; }));
    EXPECT_EQ(Sink.Get(), (Lines{"Alpha late 0", "Alpha late 1", "Alpha late 2", "Alpha waiting"}));
    Shell->CheckSystems();
    EXPECT_GE(System.BehindMs, 3000);
    EXPECT_EQ(Changes, 1);

    ASSERT_TRUE(PumpUntil([&] { return Window.Lines.size() == 2; }));
    EXPECT_EQ(Window.Lines, (Lines{"Lagged 3 14:06:01-14:06:03", "Appl waiting"}));
    Shell->CheckSystems();
    EXPECT_EQ(System.BehindMs, 0);
    EXPECT_EQ(Changes, 2);
    EXPECT_EQ(Shell->LagSkippedTotal(), 3U);
    EXPECT_EQ(Shell->DroppedEventTotal(), 0U);
    // The log keeps what the window skipped.
    const std::string Log = ReadWholeFile(Shell->LogFile().FileName());
    for (const char* Text : {"late 0", "late 1", "late 2", "waiting"})
        EXPECT_NE(Log.find(std::string("\"") + Text + "\""), std::string::npos) << Text;
    // A removed system's count stays in the total.
    Shell->RemoveSystem(System);
    EXPECT_EQ(Shell->LagSkippedTotal(), 3U);
}

TEST_F(ShellRecordTest, EachEventCarriesItsPromptsSpokenTextAndAChangedTableIsTakenUp) {
    auto Owned = std::make_unique<TScriptedSystem>(Dispatcher, "Alpha");
    TPromptScannerBase& Prompts = *Owned->PromptScanner;
    Prompts.AddINIFile("/p/ENU/Greetings.ini")->AddPrompt("/p/ENU/Here.wav", "Here", "Hello there");
    Prompts.RebuildLookup();
    auto& System = static_cast<TScriptedSystem&>(Shell->AddSystem(std::move(Owned)));
    Post(System, 0, pmkConversation, "Prompt Name - /p/ENU/./here.wav");
    Post(System, 1, pmkConversation, "Prompt Name - /p/ENU/Later.wav");
    ASSERT_TRUE(PollUntil([&] { return Sink.Count() == 2; }));

    // A scan ends (on whichever thread): the next check takes the table up.
    Prompts.AddINIFile("/p/ENU/More.ini")->AddPrompt("/p/ENU/Later.wav", "Later", "See you");
    Prompts.RebuildLookup();
    Prompts.OnScanComplete(Prompts);
    Shell->CheckSystems();
    Post(System, 1, pmkConversation, "Prompt Name - /p/ENU/Later.wav");
    ASSERT_TRUE(PollUntil([&] { return Sink.Count() == 3; }));
    EXPECT_EQ(Sink.Get(), (Lines{"Alpha Prompt Name - /p/ENU/./here.wav [Hello there]",
                                 "Alpha Prompt Name - /p/ENU/Later.wav",
                                 "Alpha Prompt Name - /p/ENU/Later.wav [See you]"}));
}

TEST_F(ShellRecordTest, TheSinksHearOfAStoppedOrRemovedSystemAfterItsLastEvent) {
    TScriptedSystem& System = Add("Alpha");
    Shell->CheckSystems();
    Lines Expected;
    for (int I = 0; I < 200; ++I) {
        Post(System, I % 2, pmkApplication, std::to_string(I));
        Expected.push_back("Alpha " + std::to_string(I));
    }
    System.ScriptedServer().SetState(tsStopped);
    Shell->CheckSystems();
    Expected.push_back("Alpha stopped");
    ASSERT_TRUE(PollUntil([&] { return Sink.Count() == Expected.size(); }));
    Shell->RemoveSystem(System);
    Expected.push_back("Alpha stopped");
    EXPECT_EQ(Sink.Get(), Expected);
}

// A sink is removed only once no generator thread is inside it.
TEST_F(ShellRecordTest, RemovingASinkWaitsForTheThreadInsideIt) {
    struct TStage {
        bool InSink = false;
        bool Removed = false;
    };
    TAwaiter<TStage> Stage;
    TRecordingSink Held;
    bool RemovedWhileInside = true;
    Held.Hold = [&](const TPortMonitorEvent&) {
        Stage.Change([](TStage& S) { S.InSink = true; });
        // Stays long enough for a removal that does not wait to return.
        RemovedWhileInside =
            Stage.Await([](const TStage& S) { return S.Removed; }, std::chrono::milliseconds(300));
    };
    Shell->AddRecordSink(Held);
    TScriptedSystem& System = Add("Alpha");
    Post(System, 0, pmkApplication, "held");
    ASSERT_TRUE(Stage.Await([](const TStage& S) { return S.InSink; }));
    Shell->RemoveRecordSink(Held);
    Stage.Change([](TStage& S) { S.Removed = true; });
    EXPECT_FALSE(RemovedWhileInside);
    EXPECT_EQ(Held.Count(), 1U);
    Post(System, 0, pmkApplication, "after");
    ASSERT_TRUE(PollUntil([&] { return Sink.Count() == 2; }));
    EXPECT_EQ(Held.Count(), 1U);
}

} // namespace
} // namespace tessaline
