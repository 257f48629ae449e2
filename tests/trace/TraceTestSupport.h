// What the program tests share: tessaline-trace run to its end, and tolva-sim
// as a tool server on a loopback port chosen at run time, for one test or for
// a whole suite.
#pragma once

#include "support/ChildProgram.h"
#include "tests/platform/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tessaline::test {

// How a run of the trace ended: its status, standard output and error.
struct TTraceResult {
    int Status;
    std::string Output;
    std::string Errors;
};

// Runs the trace to its end, its output and errors in files of Folder.
inline TTraceResult RunTrace(const TTempFolder& Folder, std::vector<std::string> Arguments) {
    const std::string Output = Folder.File("out"), Errors = Folder.File("err");
    TChildProgram Program(TESSALINE_TRACE_PROGRAM, std::move(Arguments), Output, Errors);
    const int Status = Program.AwaitExit();
    return {Status, ReadWholeFile(Output), ReadWholeFile(Errors)};
}

// Starts tolva-sim as a tool server on 127.0.0.1:Port (0: a free one) with
// Options added (credentials, ports, rate, duration); it writes the port it
// listens on to PortFile, a file of Folder's named for this simulator. Its
// address once it listens; empty when it did not come up.
inline std::string StartToolServer(std::unique_ptr<TChildProgram>& Sim, const TTempFolder& Folder,
                                   const std::string& PortFile,
                                   const std::vector<std::string>& Options,
                                   const std::string& Port = "0") {
    const std::string PortFileName = Folder.File(PortFile);
    std::filesystem::remove(PortFileName);
    std::vector<std::string> Arguments{"--tool-server", "--listen", "127.0.0.1:" + Port,
                                       "--port-file", PortFileName};
    Arguments.insert(Arguments.end(), Options.begin(), Options.end());
    Sim = std::make_unique<TChildProgram>(TOLVA_SIM_PROGRAM, std::move(Arguments));
    if (!PollUntil([&] { return !ReadWholeFile(PortFileName).empty(); }))
        return {};
    return "127.0.0.1:" + std::to_string(std::stoi(ReadWholeFile(PortFileName)));
}

// A simulated tool server for the whole suite, in a folder of the suite's.
class TSimulatedToolServerSuite : public ::testing::Test {
protected:
    static void StartSuite(const std::vector<std::string>& Options) {
        Folder = std::make_unique<TTempFolder>();
        Address = StartToolServer(Server, *Folder, "port", Options);
        ASSERT_FALSE(Address.empty()) << "the simulated tool server did not come up";
    }
    static void EndSuite() {
        Server.reset();
        Folder.reset();
    }
    static TTraceResult Trace(std::vector<std::string> Arguments) {
        return RunTrace(*Folder, std::move(Arguments));
    }

    static inline std::unique_ptr<TTempFolder> Folder;
    static inline std::unique_ptr<TChildProgram> Server;
    static inline std::string Address;
};

} // namespace tessaline::test
