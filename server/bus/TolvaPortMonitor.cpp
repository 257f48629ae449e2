// TTolvaPortMonitor: the Arbiter, the ports and the shared call sink.
#include "server/bus/TolvaPortMonitor.h"

#include "server/bus/TolvaMonitorCallbacks.h"
#include "server/bus/TolvaPortItem.h"

#include <exception>
#include <string>
#include <utility>

namespace tessaline {

TTolvaPortMonitor::TTolvaPortMonitor(TTolvaPortMonitorSettings Settings)
    : TTolvaMonitorBase({}, std::move(Settings.DisplayLookup), Settings.Dispatcher),
      FArbiterSource(std::move(Settings.ArbiterSource)) {}

TTolvaPortMonitor::~TTolvaPortMonitor() {
    // Stopping the generator first means no source command is still running when the ports forget
    // their sinks, which ForgetSinks requires.
    ShutdownGenerator();
    // Each port drops its share here, so its destructor later finds FUsesCallSink false and does
    // not touch the call sink.
    for (int Index = 0; Index < GetPortCount(); ++Index)
        if (auto* Port = dynamic_cast<TTolvaPortItem*>(GetPort(Index)))
            Port->ForgetSinks();
    ReleaseCallSink();
}

void TTolvaPortMonitor::StartPorts() {
    TTolvaMonitorBase::StartPorts();
    // ReleaseCallSink raises the sink's life, so any share a port recorded under the old life is
    // treated as void by SyncSinks.
    ReleaseCallSink(); // a sink left from the last run serves nobody now
    Connect();
}

void TTolvaPortMonitor::Connect() {
    {
        std::lock_guard Guard(FArbiterLock);
        // Cleared before the source is asked, so a source that raises or returns null leaves no
        // stale Arbiter for the ports or the call sink.
        FArbiter.reset();
    }
    if (!FArbiterSource)
        return;
    // May raise EPortMonitorInitialize, which passes to the caller with FArbiter still empty.
    std::shared_ptr<TArbiter> Found = FArbiterSource();
    if (!Found)
        return; // no gateway: the monitor runs without ports
    {
        std::lock_guard Guard(FArbiterLock);
        FArbiter = Found;
    }
    EnumeratePorts(Found->PortCount());
}

void TTolvaPortMonitor::EnumeratePorts(int PortCount) {
    const std::shared_ptr<TArbiter> Source = Arbiter();
    if (!Source)
        return;
    for (int Number = 1; Number <= PortCount; ++Number) {
        const std::string Name = std::to_string(Number);
        std::unique_ptr<TTolvaPortItem> Created;
        // Ports are found by name, so a second enumeration keeps the existing items and only
        // creates the missing ones.
        auto* Port = dynamic_cast<TTolvaPortItem*>(FindPort(Name));
        if (!Port) {
            Created = std::make_unique<TTolvaPortItem>();
            Port = Created.get();
        }
        Port->SetPortName(Name);
        // Dropping the old component first means that if Port(Number) raises, the port holds no
        // component from the earlier Arbiter.
        Port->SetPortComponent(nullptr);
        Port->SetPortComponent(Source->Port(Number));
        if (Created)
            AddPort(std::move(Created));
    }
}

void TTolvaPortMonitor::UseCallSink(bool On) {
    std::lock_guard Guard(FCallSinkLock);
    UseCallSinkLocked(On);
}

uint64_t TTolvaPortMonitor::ShareCallSink(bool On) {
    std::lock_guard Guard(FCallSinkLock);
    UseCallSinkLocked(On);
    return FCallSinkLife;
}

uint64_t TTolvaPortMonitor::CallSinkLife() {
    std::lock_guard Guard(FCallSinkLock);
    return FCallSinkLife;
}

void TTolvaPortMonitor::UseCallSinkLocked(bool On) {
    if (On) {
        // Only the step from 0 to 1 user subscribes; going from 2 to 3 users just counts.
        if (++FCallSinkUsers != 1)
            return;
        try {
            const std::shared_ptr<TArbiter> Source = Arbiter();
            if (!Source)
                throw EPortMonitor("The server's Arbiter is not connected");
            auto Sink = std::make_unique<TTolvaMonitorCallbackCall>(Source);
            Sink->Connect(this, nullptr);
            FCallSink = std::move(Sink);
        } catch (...) {
            // Rolls the count back, so the next port to ask tries to subscribe again.
            --FCallSinkUsers;
            throw;
        }
        return;
    }
    // A release at zero users is ignored (its share belonged to a life ReleaseCallSink ended);
    // only the step from 1 to 0 cancels.
    if (FCallSinkUsers == 0 || --FCallSinkUsers != 0 || !FCallSink)
        return;
    try {
        FCallSink->Disconnect();
    } catch (const std::exception&) {
        // The server went away with the subscription.
    }
    FCallSink.reset();
}

void TTolvaPortMonitor::ReleaseCallSink() {
    std::lock_guard Guard(FCallSinkLock);
    // Every share of the old life is void, so counting starts again at zero.
    FCallSinkUsers = 0;
    ++FCallSinkLife;
    if (!FCallSink)
        return;
    try {
        FCallSink->Disconnect();
    } catch (const std::exception&) {
        // The server went away with the subscription.
    }
    FCallSink.reset();
}

int32_t TTolvaPortMonitor::CallSinkUsers() {
    std::lock_guard Guard(FCallSinkLock);
    return FCallSinkUsers;
}

bool TTolvaPortMonitor::HasCallSink() {
    std::lock_guard Guard(FCallSinkLock);
    return FCallSink != nullptr;
}

std::shared_ptr<TArbiter> TTolvaPortMonitor::Arbiter() {
    std::lock_guard Guard(FArbiterLock);
    return FArbiter;
}

} // namespace tessaline
