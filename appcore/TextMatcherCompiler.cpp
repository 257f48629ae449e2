#include "appcore/TextMatcherCompiler.h"

#include <utility>

namespace tessaline {

TTextMatcherCompiler::TTextMatcherCompiler(TDone Done) : FDone(std::move(Done)) {}

TTextMatcherCompiler::~TTextMatcherCompiler() {
    {
        const std::lock_guard Guard(FLock);
        FStop = true;
        FPending.reset();
    }
    if (FWorker.joinable())
        FWorker.join();
}

void TTextMatcherCompiler::Request(uint64_t Ticket, TTextMatchOptions Options) {
    {
        const std::lock_guard Guard(FLock);
        FPending = TJob{Ticket, std::move(Options)};
        if (FRunning)
            return; // the worker takes it when its compile is done
        FRunning = true;
    }
    // A worker that found no more work is at its end: joined at once.
    if (FWorker.joinable())
        FWorker.join();
    FWorker = std::thread([this] { Work(); });
}

void TTextMatcherCompiler::Work() {
    for (;;) {
        TJob Job;
        {
            const std::lock_guard Guard(FLock);
            if (FStop || !FPending) {
                FRunning = false;
                return;
            }
            Job = std::move(*FPending);
            FPending.reset();
        }
        auto Matcher = std::make_shared<const TTextMatcher>(std::move(Job.Options));
        {
            const std::lock_guard Guard(FLock);
            if (FStop) {
                FRunning = false;
                return;
            }
            if (FPending)
                continue; // asked for something newer meanwhile
        }
        FDone(Job.Ticket, std::move(Matcher));
    }
}

} // namespace tessaline
