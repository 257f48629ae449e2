// TTextMatcherCompiler: makes text matchers on a worker thread, so typing a
// pattern never waits for the expression engine to compile it (a large
// pattern takes up to a second). The newest request wins: a request that a
// newer one replaces before its turn is never compiled, and a result that a
// newer request has made stale is not delivered. The worker runs only while
// there is work.
//
// Request from the owner's thread only. Done is called on the worker thread,
// with no lock held. The destructor waits for the compile under way, if any
// (bounded by the engine's memory for a pattern), never for requests merely
// waiting; Done may still be called until the destructor returns.
#pragma once

#include "appcore/TextMatcher.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace tessaline {

class TTextMatcherCompiler {
public:
    using TDone = std::function<void(uint64_t Ticket, std::shared_ptr<const TTextMatcher> Matcher)>;

    explicit TTextMatcherCompiler(TDone Done);
    ~TTextMatcherCompiler();
    TTextMatcherCompiler(const TTextMatcherCompiler&) = delete;
    TTextMatcherCompiler& operator=(const TTextMatcherCompiler&) = delete;

    // Ticket comes back with the matcher; the caller tells its requests apart by it.
    void Request(uint64_t Ticket, TTextMatchOptions Options);

private:
    struct TJob {
        uint64_t Ticket = 0;
        TTextMatchOptions Options;
    };
    void Work();

    const TDone FDone;
    std::mutex FLock;
    std::optional<TJob> FPending; // under FLock
    bool FRunning = false;        // under FLock: a worker is on its way
    bool FStop = false;           // under FLock
    std::thread FWorker;          // the owner's thread only
};

} // namespace tessaline
