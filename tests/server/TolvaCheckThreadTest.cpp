/*
 * Tests the background check thread of a TTolva server through a probe subclass whose UpdateState
 * records each poll under its own mutex, plays a short script of states and can throw on every
 * poll. Some tests build the server through CreateTolva, which the first test expects to start
 * polling only after the derived constructor has run. Others construct it directly and call
 * StartCheck themselves. Waits go through the probe's condition variable with a 30-second limit
 * instead of sleeps, and the captured debug lines show whether shutdown logged anything.
 */
#include "platform/ThreadName.h"
#include "server/TolvaGeneral.h"
#include "support/DebugLineCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace tessaline {
namespace {

using namespace std::chrono_literals;

// A server kind whose poll cycle reports what it saw. Its constructor sets up
// state that the first poll cycle uses.
class TProbeTolva : public TTolva {
public:
    // The script is built in the constructor body, after the base part exists; FirstPollSawScript
    // records whether the first poll already found it set.
    explicit TProbeTolva(int IntervalMs, bool Fail = false) : FFail(Fail) {
        SetCheckIntervalMs(IntervalMs);
        FScript = std::make_unique<std::vector<TTolvaState>>(
            std::vector<TTolvaState>{tsStarting, tsRunning});
    }
    // Stops the thread here, before FScript, the mutex and the condition variable are destroyed,
    // so no poll runs against a half-destroyed probe.
    ~TProbeTolva() override { StopCheck(); }
    bool IsInstalled() override { return false; }

    // Runs on the check thread. Step is the poll count before this call, so poll 0 gives
    // tsStarting, poll 1 gives tsRunning, and every later poll repeats the last entry. The count
    // and notify come before the throw, so failing polls still count. The lock is released before
    // SetState so the state-change handler never runs under Mutex.
    void UpdateState() override {
        std::unique_lock Guard(Mutex);
        if (Polls == 0) {
            FirstPollSawScript = FScript != nullptr;
            PollThreadName = CurrentThreadName();
        }
        const size_t Step = static_cast<size_t>(Polls);
        ++Polls;
        Polled.notify_all();
        if (FFail)
            throw std::runtime_error("the server cannot be asked");
        const TTolvaState Next = Step < FScript->size() ? (*FScript)[Step] : FScript->back();
        Guard.unlock();
        SetState(Next);
    }

    // Returns false if Count polls have not happened within 30 seconds, so a stuck thread fails
    // the test instead of hanging it.
    bool WaitForPolls(int Count) {
        std::unique_lock Guard(Mutex);
        return Polled.wait_for(Guard, 30s, [&] { return Polls >= Count; });
    }

    std::mutex Mutex;
    std::condition_variable Polled;
    int Polls = 0;
    bool FirstPollSawScript = false;
    std::string PollThreadName;

private:
    const bool FFail;
    std::unique_ptr<std::vector<TTolvaState>> FScript;
};

class TolvaCheckThread : public testing::Test {
protected:
    std::vector<std::string> DebugLines() { return FCapture.Lines(); }

    test::TDebugLineCapture FCapture;
};

TEST_F(TolvaCheckThread, PollsOnItsNamedThreadOnceTheWholeServerIsBuilt) {
    // A 1 ms interval; three polls show the loop repeats.
    auto Server = CreateTolva<TProbeTolva>(1);
    ASSERT_TRUE(Server->WaitForPolls(3));
    // Taken because the thread keeps polling and writing these fields while the test reads them.
    std::lock_guard Guard(Server->Mutex);
    EXPECT_TRUE(Server->FirstPollSawScript);
    EXPECT_EQ(Server->PollThreadName, "Tolva Check Thr"); // cut to Linux's 15 characters
}

TEST_F(TolvaCheckThread, StateChangesReachTheHandlerOnTheCheckThread) {
    // Built directly so the handler is attached before StartCheck and the first change cannot be
    // missed.
    auto Server = std::make_unique<TProbeTolva>(1);
    std::mutex Mutex;
    std::condition_variable Changed;
    std::vector<TTolvaState> Seen;
    std::thread::id HandlerThread;
    Server->SetOnStateChange([&](TTolva& Sender) {
        std::lock_guard Guard(Mutex);
        Seen.push_back(Sender.State());
        HandlerThread = std::this_thread::get_id();
        Changed.notify_all();
    });
    Server->StartCheck();
    std::unique_lock Guard(Mutex);
    // Waits for two changes, tsStarting from the first poll and tsRunning from the second; later
    // polls repeat tsRunning, which SetState does not report again.
    ASSERT_TRUE(Changed.wait_for(Guard, 30s, [&] { return Seen.size() >= 2; }));
    EXPECT_EQ(Seen, (std::vector<TTolvaState>{tsStarting, tsRunning}));
    EXPECT_NE(HandlerThread, std::this_thread::get_id());
}

TEST_F(TolvaCheckThread, ShutdownOfSeveralServersNeverWaitsOutTheirPause) {
    // Each thread sits in a one-minute pause: only a pause that ends when the
    // thread is told to stop lets all of them shut down well within it.
    std::vector<std::unique_ptr<TProbeTolva>> Servers;
    for (int I = 0; I < 8; ++I)
        Servers.push_back(CreateTolva<TProbeTolva>(60000));
    for (auto& Server : Servers)
        ASSERT_TRUE(Server->WaitForPolls(1));
    // Clearing the vector destroys the eight servers one after another; it runs on another thread
    // so a hang is caught by the 30-second wait instead of blocking the test.
    auto Shutdown = std::async(std::launch::async, [&Servers] { Servers.clear(); });
    ASSERT_EQ(Shutdown.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(DebugLines().empty()) << DebugLines().front();
}

TEST_F(TolvaCheckThread, AFailedPollCycleIsSkippedAndShutdownStaysPrompt) {
    // Every poll throws before SetState, so the state never changes; only the loop's survival is
    // checked.
    auto Server = CreateTolva<TProbeTolva>(1, true);
    ASSERT_TRUE(Server->WaitForPolls(3)) << "the thread carries on after a failure";
    Server.reset();
    // Had the failure ended the loop without CheckDone, shutdown would have
    // waited 5000 ms and said so.
    EXPECT_TRUE(DebugLines().empty()) << DebugLines().front();
}

TEST_F(TolvaCheckThread, ANeverStartedServerIsFreedWithoutPolling) {
    auto Server = std::make_unique<TProbeTolva>(1);
    // StopCheck on a thread that never started, twice, so the repeat must be harmless.
    Server->StopCheck();
    Server->StopCheck();
    Server->StartCheck(); // too late: the thread is gone
    // Read without the lock: no thread ever ran, so nothing else writes Polls.
    EXPECT_EQ(Server->Polls, 0);
    Server.reset();
    EXPECT_TRUE(DebugLines().empty());
}

} // namespace
} // namespace tessaline
