// The real tolva-sim program: it writes its port file once listening, serves
// a client there, and ends by itself with status 0 after its duration; a bad
// command line ends with 2, a port it cannot listen on with 1; a bus that goes
// away under the local server is said once and the run goes on to status 0.
#include "SimTestClient.h"

#include "platform/TcpListenSocket.h"
#include "support/ChildProgram.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>

namespace tessaline::test {
namespace {

// tolva-sim with its output discarded.
class TSimProgram : public TChildProgram {
public:
    explicit TSimProgram(std::vector<std::string> Arguments)
        : TChildProgram(TOLVA_SIM_PROGRAM, std::move(Arguments)) {}
};

// An environment variable set for the programs a test starts, restored after.
class TScopedVariable {
public:
    TScopedVariable(const char* Name, const std::string& Value) : FName(Name) {
        if (const char* Old = std::getenv(Name))
            FOld = Old;
        setenv(Name, Value.c_str(), 1);
    }
    ~TScopedVariable() {
        if (FOld)
            setenv(FName, FOld->c_str(), 1);
        else
            unsetenv(FName);
    }
    TScopedVariable(const TScopedVariable&) = delete;
    TScopedVariable& operator=(const TScopedVariable&) = delete;

private:
    const char* FName;
    std::optional<std::string> FOld;
};

size_t Count(const std::string& Text, const std::string& Part) {
    size_t Found = 0;
    for (size_t At = Text.find(Part); At != std::string::npos; At = Text.find(Part, At + 1))
        ++Found;
    return Found;
}

TEST(SimProgram, WritesItsPortServesAndEndsAfterItsDuration) {
    TTempFolder Folder;
    const std::string PortFile = Folder.File("port");
    TSimProgram Program({"--tool-server", "--listen", "127.0.0.1:0", "--port-file", PortFile,
                         "--duration", "5", "--user", "operator", "--password", "pw"});
    ASSERT_TRUE(PollUntil([&] { return std::filesystem::exists(PortFile); }));
    const std::string Text = ReadWholeFile(PortFile);
    ASSERT_FALSE(Text.empty());
    EXPECT_EQ(Text.back(), '\n');
    const int Port = std::stoi(Text);
    ASSERT_GT(Port, 0);
    {
        TSimTestClient Client(static_cast<uint16_t>(Port), "operator", "pw");
        TDPToolServerQuery Version;
        Client.Ask(Version);
        EXPECT_EQ(Version.ToolServerVersion, 1);
    }
    EXPECT_EQ(Program.AwaitExit(), 0);
}

TEST(SimProgram, ExitStatusOfFailures) {
    TTcpListenSocket Taken("127.0.0.1", 0);
    const std::string TakenAddress = "127.0.0.1:" + std::to_string(Taken.Port());
    struct TCase {
        std::vector<std::string> Arguments;
        int Status;
    };
    for (const TCase& Case : {TCase{{"--tool-server", "--nonsense"}, 2},
                              TCase{{"--tool-server", "--listen", "192.0.2.1:1"}, 2},
                              TCase{{"--tool-server", "--listen", TakenAddress}, 1}}) {
        SCOPED_TRACE(Case.Arguments.back());
        TSimProgram Program(Case.Arguments);
        EXPECT_EQ(Program.AwaitExit(), Case.Status);
    }
}

TEST(SimProgram, ABusThatGoesAwayIsSaidOnceAndTheRunGoesOn) {
    TTempFolder Folder;
    // A bus daemon of the test's own, which it can end: its address is its
    // first line of output.
    const std::string AddressFile = Folder.File("bus-address");
    TChildProgram Bus("/usr/bin/dbus-daemon", {"--session", "--print-address=1", "--nofork"},
                      AddressFile);
    ASSERT_TRUE(PollUntil([&] { return ReadWholeFile(AddressFile).ends_with('\n'); }));
    std::string Address = ReadWholeFile(AddressFile);
    Address.pop_back();
    const TScopedVariable BusAddress("TOLVA_BUS_ADDRESS", Address);
    const TScopedVariable Registry("TOLVA_REGISTRY", Folder.File("TolvaRegistry"));

    const std::string PortFile = Folder.File("port");
    const std::string Said = Folder.File("sim-err");
    TChildProgram Program(TOLVA_SIM_PROGRAM,
                          {"--local", "--tool-server", "--listen", "127.0.0.1:0", "--port-file",
                           PortFile, "--rate", "400", "--duration", "120"},
                          "/dev/null", Said);
    ASSERT_TRUE(PollUntil(
        [&] { return ReadWholeFile(Said).find("local server in") != std::string::npos; }));
    ASSERT_EQ(ReadWholeFile(Said).find("no server components"), std::string::npos)
        << ReadWholeFile(Said);

    Bus.Signal(SIGTERM);
    ASSERT_NE(Bus.AwaitExit(), -1);
    const std::string Lost = "the bus went away";
    ASSERT_TRUE(PollUntil([&] { return ReadWholeFile(Said).find(Lost) != std::string::npos; }))
        << ReadWholeFile(Said);

    // The tool server still answers, and the traffic still feeds the gone
    // components without a word more.
    {
        TSimTestClient Client(static_cast<uint16_t>(std::stoi(ReadWholeFile(PortFile))), "tolva",
                              "tolva");
        TDPToolServerQuery Version;
        Client.Ask(Version);
        EXPECT_EQ(Version.ToolServerVersion, 1);
    }
    Program.Signal(SIGTERM);
    EXPECT_EQ(Program.AwaitExit(), 0);
    const std::string Errors = ReadWholeFile(Said);
    EXPECT_EQ(Count(Errors, Lost), 1U) << Errors;
    EXPECT_EQ(Errors.find("terminate called"), std::string::npos) << Errors;
}

} // namespace
} // namespace tessaline::test
