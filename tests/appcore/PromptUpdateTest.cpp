// A remote system's prompt update against a scripted tool server that holds
// its answer back: the main thread goes on meanwhile (its dispatcher runs
// other work), the result comes through the dispatcher with the table and
// its progress, Cancel leaves the table as it was and the link as it is, a
// system removed meanwhile goes without a hang, and a lost link ends the
// update with a message (also when the system is removed while the message
// is open).
#include "ShellTestSupport.h"

#include "toolclient/PromptScannerPackets.h"
#include "toolclient/ScriptedToolServer.h"
#include "toolclient/ToolServerClient.h"

#include <atomic>
#include <thread>

namespace tessaline::test {
namespace {

const std::string UpdateName = "Tolva.PromptScanner.Update";

class PromptUpdateTest : public ShellTest {
protected:
    PromptUpdateTest() {
        Server.Script([this](TToolServerScript& S) {
            S.WriteTable = [this](TDataStreamBase& Table) {
                // The first answer's table is larger than the later ones'.
                const int Size = Answers++ == 0 ? TableSize : 1;
                Table.WriteInteger("INICount", Size);
                for (int I = 0; I < Size; ++I) {
                    TPromptINIFile INI;
                    INI.FileName = "C:\\Prompts\\set" + std::to_string(I) + ".ini";
                    INI.AddPrompt("C:\\Prompts\\p" + std::to_string(I) + ".wav",
                                  "P" + std::to_string(I), "Spoken " + std::to_string(I));
                    WriteINIFile(Table, INI);
                }
                Table.WriteInteger("AudioCount", 0);
            };
        });
        // Answered once the test lets it go (or the server is being freed).
        Server.Answer(UpdateName, [this](TScriptedToolServer& S, const TReceivedPacket& Request) {
            Released.Await([](bool Free) { return Free; }, std::chrono::hours(1));
            S.DefaultAnswer(Request);
        });
        Remote =
            &Shell->ConnectRemoteSystem("Remote", "127.0.0.1", Server.Port(), "operator", "pw");
    }
    ~PromptUpdateTest() override {
        Views.Clear();
        Shell.reset();
        Release();
    }
    void Release() {
        Released.Change([](bool& Free) { Free = true; });
    }
    // Starts an update and waits until the server holds its request.
    void StartUpdate() {
        Shell->UpdatePrompts(*Remote);
        ASSERT_TRUE(Server.AwaitReceived(UpdateName, ++Asked));
        ASSERT_TRUE(Shell->PromptUpdateRunning(*Remote));
    }
    std::vector<std::string> Dialogs(std::initializer_list<std::string> Lines) { return Lines; }
    void LoseLinkDuringUpdate(bool RemoveWhileTold) {
        StartUpdate();
        bool Removed = false;
        if (RemoveWhileTold)
            Host.OnWarning = [&] {
                if (Removed)
                    return;
                Removed = true;
                Shell->RemoveSystem(*Remote);
            };
        Server.Close();
        ASSERT_TRUE(PumpUntil([&] { return !Host.Warnings.empty(); }));
        const std::string Told = "The prompt text of Remote was not updated: ";
        ASSERT_EQ(Host.Warnings.size(), 1u);
        EXPECT_EQ(Host.Warnings[0].rfind(Told, 0), 0u) << Host.Warnings[0];
        EXPECT_GT(Host.Warnings[0].size(), Told.size()) << "the reason is told";
        EXPECT_EQ(Host.WaitDialogs.back(), "close 1");
        EXPECT_EQ(Shell->WaitId(), -1);
        EXPECT_EQ(Shell->FindSystem("Remote") == nullptr, RemoveWhileTold);
        if (!RemoveWhileTold) {
            EXPECT_FALSE(Shell->PromptUpdateRunning(*Remote));
            EXPECT_FALSE(Remote->PromptScanner->Scanned);
        }
        // The ended update's thread is freed by the check, at once.
        Shell->CheckSystems();
        Host.OnWarning = nullptr;
    }

    static constexpr int TableSize = 3;
    TAwaiter<bool> Released;
    std::atomic<int> Answers{0}; // on the server's thread
    TScriptedToolServer Server;
    TPortSystem* Remote = nullptr;
    size_t Asked = 0;
};

TEST_F(PromptUpdateTest, TheUpdateRunsWhileTheMainThreadGoesOnAndItsResultComesBackThroughIt) {
    StartUpdate();
    EXPECT_EQ(Host.WaitDialogs, Dialogs({"open Updating prompt text for Remote..."}));
    // Other work reaches the main thread while the answer is held back.
    TSyncGate Gate;
    bool OtherWorkRan = false;
    std::thread Other([&] { Dispatcher.Synchronize(Gate, [&] { OtherWorkRan = true; }); });
    EXPECT_TRUE(PumpUntil([&] { return OtherWorkRan; }));
    Other.join();
    EXPECT_TRUE(Shell->PromptUpdateRunning(*Remote));
    EXPECT_FALSE(Remote->PromptScanner->Scanned);

    Release();
    ASSERT_TRUE(PumpUntil([&] { return !Shell->PromptUpdateRunning(*Remote); }));
    EXPECT_TRUE(Remote->PromptScanner->Scanned);
    ASSERT_EQ(Remote->PromptScanner->INIFileCount(), TableSize);
    const TPromptFile* Prompt = Remote->PromptScanner->FindPrompt("c:\\prompts\\P2.WAV");
    ASSERT_NE(Prompt, nullptr);
    EXPECT_EQ(Prompt->Text, "Spoken 2");
    // The last INI file read is always told; the dialog closes after it.
    ASSERT_GE(Host.WaitDialogs.size(), 3u);
    EXPECT_EQ(Host.WaitDialogs.end()[-2], "progress 2/3");
    EXPECT_EQ(Host.WaitDialogs.back(), "close 1");
    EXPECT_EQ(Shell->WaitId(), -1);
    EXPECT_TRUE(Host.Warnings.empty());
    EXPECT_TRUE(Host.Statuses.empty());
}

TEST_F(PromptUpdateTest, CancelEndsTheWaitAtOnceAndLeavesTheTableAndTheLinkAsTheyWere) {
    StartUpdate();
    ASSERT_EQ(Host.WaitCancels.count(1), 1u);
    Host.WaitCancels.at(1)();
    EXPECT_FALSE(Shell->PromptUpdateRunning(*Remote));
    EXPECT_EQ(Host.WaitDialogs, Dialogs({"open Updating prompt text for Remote...", "close 1"}));
    EXPECT_EQ(Shell->WaitId(), -1);
    EXPECT_FALSE(Remote->PromptScanner->Scanned);
    // The link is as it was: the cancelled update's answer comes late, as
    // an ordinary message, before the next update's, whose table is the one
    // that counts.
    Release();
    ASSERT_TRUE(Remote->Client->LinkAlive());
    StartUpdate();
    ASSERT_TRUE(PumpUntil([&] { return !Shell->PromptUpdateRunning(*Remote); }));
    EXPECT_EQ(Answers.load(), 2);
    EXPECT_EQ(Remote->PromptScanner->INIFileCount(), 1);
    EXPECT_TRUE(Host.Warnings.empty());
}

TEST_F(PromptUpdateTest, ASystemRemovedDuringTheUpdateGoesWithItsDialogAndNothingWaits) {
    StartUpdate();
    Shell->RemoveSystem(*Remote);
    EXPECT_EQ(Shell->FindSystem("Remote"), nullptr);
    EXPECT_EQ(Host.WaitDialogs, Dialogs({"open Updating prompt text for Remote...", "close 1"}));
    Release();
    EXPECT_TRUE(Host.Warnings.empty());
    EXPECT_TRUE(Host.Statuses.empty());
}

TEST_F(PromptUpdateTest, ALostLinkEndsTheUpdateWithAMessage) {
    LoseLinkDuringUpdate(false);
}

TEST_F(PromptUpdateTest, ASystemRemovedWhileItsLostUpdateIsBeingToldGoesWithoutAHang) {
    // The update's thread waits for the open message: it is not waited for.
    LoseLinkDuringUpdate(true);
}

} // namespace
} // namespace tessaline::test
