// The remote server object and the remote prompt scanner against a scripted
// tool server: traces loaded and updated in place, a trace applied at the
// server, state notifications, and the prompt table fetched and replaced.
#include "ToolClientTestSupport.h"

#include "toolclient/PromptScannerPackets.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/TolvaRemote.h"
#include "toolclient/TolvaRemoteDiag.h"

#include <gtest/gtest.h>

namespace tessaline::test {
namespace {

TEST(TolvaRemote, TracesAreLoadedOnceAndUpdatedInPlace) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) {
        // "Lines" is sent with flags -1, which the client reads back as 0xFFFFFFFF at the check
        // below; its list of micro names is empty.
        S.Traces = {{"Calls", 5, 1, {"In", "Out"}}, {"Lines", -1, 0, {}}};
    });
    TToolServerClient Client;
    ConnectTo(Client, Server);
    TTolvaRemote& Tolva = Client.Server();
    Tolva.RefreshDiags();
    ASSERT_EQ(Tolva.DiagCount(), 2);
    TTolvaDiag* Calls = Tolva.FindDiag("Calls");
    ASSERT_NE(dynamic_cast<TTolvaRemoteDiag*>(Calls), nullptr);
    EXPECT_EQ(Calls->Flags(), 5u);
    EXPECT_EQ(Calls->DefaultFlags(), 1u);
    EXPECT_EQ(Calls->Micro(0).Name(), "In");
    EXPECT_EQ(Calls->Micro(1).Name(), "Out");
    // An index past the two names sent for "Calls" yields an empty name rather than a failure.
    EXPECT_EQ(Calls->Micro(2).Name(), "");
    EXPECT_EQ(Tolva.FindDiag("Lines")->Flags(), 0xFFFFFFFFu);

    Server.Script([](TToolServerScript& S) { S.Traces = {{"Calls", 7, 3, {"In"}}}; });
    Tolva.RefreshDiags();
    // The second script lists only "Calls", yet "Lines" stays, so a refresh adds and updates
    // traces but never drops one the server stops naming.
    EXPECT_EQ(Tolva.DiagCount(), 2); // nothing new, nothing removed
    // The same pointer as before the refresh: the existing trace object is updated in place, so
    // pointers callers hold stay valid.
    EXPECT_EQ(Tolva.FindDiag("Calls"), Calls);
    EXPECT_EQ(Calls->Flags(), 7u);
    EXPECT_EQ(Calls->DefaultFlags(), 3u);
}

// The server answers "Tolva.Packets.Diagnostics.Set" with its own response,
// for which the client registers no class.
TEST(TolvaRemote, ApplyingATraceSendsItsMasksAndTakesTheAnswer) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) { S.Traces = {{"Calls", 0, 0, {}}}; });
    TToolServerClient Client;
    ConnectTo(Client, Server);
    Client.Server().RefreshDiags();
    TTolvaDiag& Calls = Client.Server().Diag(0);
    Calls.SetFlags(5);
    Calls.SetDefaultFlags(1);
    // Apply sends the masks set just above; LastOf then parses the last such packet the client
    // sent.
    Calls.Apply();
    TDataPacketTolvaDiagSet Sent;
    Server.LastOf("Tolva.Packets.Diagnostics.Set", Sent);
    EXPECT_EQ(Sent.TraceName, "Calls");
    EXPECT_EQ(Sent.Enabled, 5);
    EXPECT_EQ(Sent.Default, 1);
    // The server's default answer to the Set packet is a response of that name, and the link
    // surviving it shows the client takes that answer without dropping the connection.
    EXPECT_TRUE(Client.LinkAlive());
}

TEST(TolvaRemote, StateNotificationsChangeTheStateOnlyWhenItDiffers) {
    TScriptedToolServer Server;
    TToolServerClient Client;
    TAwaiter<std::vector<int>> Changes;
    Client.Server().SetOnStateChange([&](TTolva& Sender) {
        Changes.Change([&](std::vector<int>& List) { List.push_back(Sender.State()); });
    });
    ConnectTo(Client, Server);
    // Connecting yields exactly one change first, so this wait separates it from the notifications
    // below.
    ASSERT_TRUE(Changes.Await([](auto& List) { return List.size() == 1; }));
    // 99 is no known state; the expected list shows it stored as tsUnknown.
    for (int32_t State : {int32_t{tsRunning}, int32_t{tsStopping}, int32_t{99}}) {
        TDataPacketTolvaState Packet;
        Packet.State = State;
        Server.SendPacket(Packet, dptNotification);
    }
    // Three entries, not four: the state from connecting was already tsRunning, so the tsRunning
    // notification changed nothing.
    ASSERT_TRUE(Changes.Await([](auto& List) { return List.size() == 3; }));
    EXPECT_EQ(Changes.Get(), (std::vector<int>{tsRunning, tsStopping, tsUnknown}));
}

// The server's table: two INI files of three prompts each, four audio files.
void WriteServerTable(TDataStreamBase& Out, int INICount) {
    TPromptScannerBase Table;
    for (int F = 0; F < INICount; ++F) {
        const std::string Folder = "C:\\P\\L" + std::to_string(F) + "\\";
        TPromptINIFile* INI = Table.AddINIFile(Folder + "Set.ini");
        for (int P = 0; P < 3; ++P) {
            // The two digits are concatenated, so F=1, P=2 gives "Prompt12" at
            // "C:\P\L1\Prompt12.wav", the prompt the scan test looks up.
            const std::string Name = "Prompt" + std::to_string(F) + std::to_string(P);
            INI->AddPrompt(Folder + Name + ".wav", Name, "Text of " + Name);
        }
    }
    for (int A = 0; A < 4; ++A)
        Table.AddAudioFile("C:\\P\\Beep" + std::to_string(A) + ".wav");
    WritePromptTable(Out, Table);
}

TEST(RemotePromptScanner, ScanFetchesTheTableAndReplacesItNextTime) {
    TScriptedToolServer Server;
    Server.Script([](TToolServerScript& S) {
        S.WriteTable = [](TDataStreamBase& Out) { WriteServerTable(Out, 2); };
    });
    TToolServerClient Client;
    ConnectTo(Client, Server);
    TRemotePromptScanner& Scanner = Client.PromptScanner();
    std::vector<std::string> Progress;
    Scanner.OnScanProgress = [&](TPromptScannerBase&, int Index, int Count) {
        Progress.push_back(std::to_string(Index) + "/" + std::to_string(Count));
    };
    // Scan returns only once the table is in, so the results are checked straight after it.
    Scanner.Scan();
    EXPECT_TRUE(Scanner.Scanned);
    EXPECT_EQ(Scanner.INIFileCount(), 2);
    EXPECT_EQ(Scanner.LookupCount(), 6u);
    // The server wrote four audio files, yet the client's count stays 0.
    EXPECT_EQ(Scanner.AudioFileCount(), 0);
    // One progress call per INI file, with a zero-based index over the file count.
    EXPECT_EQ(Progress, (std::vector<std::string>{"0/2", "1/2"}));
    // The path differs in case from the one written, so the lookup matches case-insensitively.
    const TPromptFile* Prompt = Scanner.FindPrompt("c:\\p\\l1\\PROMPT12.WAV");
    ASSERT_NE(Prompt, nullptr);
    EXPECT_EQ(Prompt->Text, "Text of Prompt12");
    TDPPromptScannerUpdate Asked;
    Server.LastOf("Tolva.PromptScanner.Update", Asked);
    // The client asked for the table with SendUpdate set.
    EXPECT_TRUE(Asked.SendUpdate);

    Server.Script([](TToolServerScript& S) {
        S.WriteTable = [](TDataStreamBase& Out) { WriteServerTable(Out, 1); };
    });
    // The second table holds only folder L0, so the scan replaces the first table: one INI file,
    // three prompts, and L1's prompts are gone.
    Scanner.Scan();
    EXPECT_EQ(Scanner.INIFileCount(), 1);
    EXPECT_EQ(Scanner.LookupCount(), 3u);
    EXPECT_EQ(Scanner.FindPrompt("C:\\P\\L1\\Prompt12.wav"), nullptr);
}

} // namespace
} // namespace tessaline::test
