// A monitor's commands to its source off the main thread: run in order, one
// waiting per port (the last work asked wins), results back on the main
// thread in order, waiting ones failed at once after a source stopped
// answering, failures of a burst reported once, and stopping with a command
// running or a result not yet taken.
#include "core/PortSourceCommands.h"
#include "core/PortMonitorBase.h"
#include "platform/HeadlessDispatcher.h"

#include "../support/Awaiter.h"
#include "PortTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace tessaline::test {
namespace {

// What the commands did, in order; and a switch that holds the worker.
struct TTrace {
    std::vector<std::string> Ran;
    bool Released = false;
    bool Holding = false;
};

class PortSourceCommandsTest : public testing::Test {
protected:
    // A command that keeps the worker busy until Release.
    TPortSourceCommands::TWork Hold() {
        return [this] {
            FTrace.Change([](TTrace& T) { T.Holding = true; });
            FTrace.Await([](const TTrace& T) { return T.Released; });
        };
    }
    void AwaitHolding() {
        ASSERT_TRUE(FTrace.Await([](const TTrace& T) { return T.Holding; }));
    }
    void Release() {
        FTrace.Change([](TTrace& T) { T.Released = true; });
    }
    TPortSourceCommands::TWork Record(std::string What) {
        return [this, What] { FTrace.Change([&](TTrace& T) { T.Ran.push_back(What); }); };
    }
    // Done writes down what it was told, on the main thread only.
    TPortSourceCommands::TDone Note(std::string What) {
        return [this, What](const std::string* Error, bool Last) {
            EXPECT_TRUE(FDispatcher.IsMainThread());
            FDone.push_back(What + (Error ? " failed: " + *Error : " done") +
                            (Last ? " (last)" : ""));
        };
    }

    THeadlessDispatcher FDispatcher;
    TAwaiter<TTrace> FTrace;
    std::vector<std::string> FDone;
};

TEST_F(PortSourceCommandsTest, CommandsRunInOrderAndAWaitingPortTakesTheNewerWork) {
    TPortSourceCommands Commands(FDispatcher);
    ASSERT_TRUE(Commands.Post({}, Hold()));
    AwaitHolding();
    // While the worker is busy: three changes of port 1 wait as one, which
    // runs the last work asked for, in the place of the first.
    Commands.Post(PortCommandKey("1"), Record("1 first"), Note("1 first"));
    Commands.Post(PortCommandKey("2"), Record("2"), Note("2"));
    Commands.Post(PortCommandKey("1"), Record("1 second"), Note("1 second"));
    Commands.Post({}, Record("traces"), Note("traces"));
    Commands.Post(PortCommandKey("1"), Record("1 third"), Note("1 third"));
    EXPECT_TRUE(Commands.Busy());
    Release();
    ASSERT_TRUE(FDispatcher.PumpUntil([&] { return !Commands.Busy(); }, 20000));
    EXPECT_EQ(FTrace.Get().Ran, (std::vector<std::string>{"1 third", "2", "traces"}));
    EXPECT_EQ(FDone, (std::vector<std::string>{"1 third done", "2 done", "traces done (last)"}));
}

TEST_F(PortSourceCommandsTest, AfterASourceStoppedAnsweringTheWaitingPortsFailWithoutAsking) {
    TPortSourceCommands Commands(FDispatcher);
    Commands.Post(
        PortCommandKey("1"),
        [&] {
            Hold()();
            Commands.FailWaiting("Timed out waiting for response");
            throw Exception("Timed out waiting for response");
        },
        Note("1"));
    AwaitHolding();
    Commands.Post(PortCommandKey("2"), Record("2"), Note("2"));
    Commands.Post({}, Record("traces"), Note("traces"));
    Commands.Post(PortCommandKey("3"), Record("3"), Note("3"));
    Release();
    ASSERT_TRUE(FDispatcher.PumpUntil([&] { return !Commands.Busy(); }, 20000));
    // Only the unkeyed command still ran; every result came, in order.
    EXPECT_EQ(FTrace.Get().Ran, std::vector<std::string>{"traces"});
    EXPECT_EQ(FDone,
              (std::vector<std::string>{"1 failed: Timed out waiting for response",
                                        "2 failed: Timed out waiting for response", "traces done",
                                        "3 failed: Timed out waiting for response (last)"}));
    // A change asked for afterwards is sent again.
    Commands.Post(PortCommandKey("2"), Record("2 again"), Note("2 again"));
    ASSERT_TRUE(FDispatcher.PumpUntil([&] { return !Commands.Busy(); }, 20000));
    EXPECT_EQ(FDone.back(), "2 again done (last)");
}

TEST_F(PortSourceCommandsTest, StoppingDropsWhatWaitsAndAbandonsAResultNotYetTaken) {
    auto Commands = std::make_unique<TPortSourceCommands>(FDispatcher);
    Commands->Post(PortCommandKey("1"), Record("1"), Note("1"));
    // The worker waits for the main thread to take the result, which it
    // never does before the stop.
    ASSERT_TRUE(PollUntil([&] { return FDispatcher.PendingCount() > 0; }));
    Commands->Post(PortCommandKey("2"), Record("2"), Note("2"));
    Commands->Stop();
    EXPECT_FALSE(Commands->Post(PortCommandKey("3"), Record("3"), Note("3")));
    FDispatcher.ProcessPending();
    Commands.reset();
    EXPECT_EQ(FTrace.Get().Ran, std::vector<std::string>{"1"});
    EXPECT_TRUE(FDone.empty());
}

// A monitor that delivers through the test's dispatcher.
class TCommandMonitor : public TCustomPortMonitor {
public:
    explicit TCommandMonitor(TMainThreadDispatcher& Dispatcher) : TCustomPortMonitor(&Dispatcher) {}
    ~TCommandMonitor() override { ShutdownGenerator(); }
};

TEST_F(PortSourceCommandsTest, AMonitorReportsTheFailuresOfABurstOnceWithTheFirstReason) {
    TCommandMonitor Monitor(FDispatcher);
    std::vector<std::string> Reports;
    Monitor.OnSourceCommandsFailed = [&](TCustomPortMonitor* Sender, int Count,
                                         const std::string& Reason) {
        EXPECT_EQ(Sender, &Monitor);
        Reports.push_back(std::to_string(Count) + " " + Reason);
    };
    Monitor.SetDelivery(pedSynchronized);
    Monitor.RunSourceCommand({}, Hold());
    AwaitHolding();
    const std::thread::id Main = std::this_thread::get_id();
    std::vector<std::thread::id> Threads;
    for (const char* Port : {"1", "2", "3"})
        Monitor.RunSourceCommand(PortCommandKey(Port), [&, Port] {
            Threads.push_back(std::this_thread::get_id());
            if (std::string(Port) != "2")
                throw Exception(std::string("port ") + Port + " refused");
        });
    // An unkeyed command's failure is its own caller's to tell.
    Monitor.RunSourceCommand({}, [] { throw Exception("traces refused"); });
    EXPECT_TRUE(Monitor.SourceCommandsBusy());
    Release();
    ASSERT_TRUE(FDispatcher.PumpUntil([&] { return !Monitor.SourceCommandsBusy(); }, 20000));
    EXPECT_EQ(Reports, std::vector<std::string>{"2 port 1 refused"});
    ASSERT_EQ(Threads.size(), 3U);
    for (const std::thread::id Thread : Threads)
        EXPECT_NE(Thread, Main);
}

TEST_F(PortSourceCommandsTest, WithoutSynchronisedDeliveryACommandRunsAtOnceAndItsFailurePasses) {
    TCommandMonitor Monitor(FDispatcher);
    Monitor.SetDelivery(pedThread);
    std::vector<std::string> Done;
    Monitor.RunSourceCommand(
        PortCommandKey("1"), [&] { Done.push_back("ran"); },
        [&](const std::string* Error, bool Last) {
            Done.push_back(Error ? "failed" : Last ? "done (last)" : "done");
        });
    EXPECT_EQ(Done, (std::vector<std::string>{"ran", "done (last)"}));
    EXPECT_THROW(Monitor.RunSourceCommand(PortCommandKey("1"), [] { throw Exception("refused"); }),
                 Exception);
    EXPECT_FALSE(Monitor.SourceCommandsBusy());
}

TEST_F(PortSourceCommandsTest, EndingInterruptsTheRunningCommandAndARestartTakesCommandsAgain) {
    TCommandMonitor Monitor(FDispatcher);
    Monitor.SetDelivery(pedSynchronized);
    Monitor.RunSourceCommand({}, Hold());
    AwaitHolding();
    std::vector<std::string> Ran;
    Monitor.RunSourceCommand(PortCommandKey("1"), [&] { Ran.push_back("1"); });
    // The running command waits on something only the interruption ends.
    Monitor.EndSourceCommands([&] { Release(); });
    EXPECT_FALSE(Monitor.SourceCommandsBusy());
    Monitor.RunSourceCommand(PortCommandKey("2"), [&] { Ran.push_back("2"); });
    FDispatcher.ProcessPending();
    EXPECT_TRUE(Ran.empty());

    Monitor.RestartSourceCommands();
    Monitor.RunSourceCommand(PortCommandKey("3"), [&] { Ran.push_back("3"); });
    ASSERT_TRUE(FDispatcher.PumpUntil([&] { return !Monitor.SourceCommandsBusy(); }, 20000));
    EXPECT_EQ(Ran, std::vector<std::string>{"3"});
}

} // namespace
} // namespace tessaline::test
