// TTolvaUDPPortMonitor: binding, registration, ports and the generator's side
// of the trace feed.
#include "server/feed/TolvaUDPPortMonitor.h"

#include "platform/DateTime.h"
#include "platform/DebugOutput.h"
#include "platform/Exception.h"
#include "platform/SocketError.h"
#include "server/feed/TolvaUDPPort.h"
#include "server/feed/TraceFeedKeys.h"
#include "server/feed/TraceFeedRegistrations.h"

#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace tessaline {

namespace {

std::string DefaultRegistryValueName() {
    std::error_code Ignored;
    std::string Program = std::filesystem::read_symlink("/proc/self/exe", Ignored).filename();
    if (Program.empty())
        Program = "Tessaline";
    return Format("%s_%d", Program, static_cast<int>(::getpid()));
}

} // namespace

TTolvaUDPPortMonitor::TTolvaUDPPortMonitor(TUDPPortMonitorSettings Settings)
    : TTolvaMonitorBase(std::move(Settings.PortCount), std::move(Settings.DisplayLookup),
                        Settings.Dispatcher),
      FRegistry(Settings.Registry), FFirstListenPort(Settings.FirstListenPort),
      FLastListenPort(Settings.LastListenPort),
      FRegistryValueName(Settings.RegistryValueName.empty() ? DefaultRegistryValueName()
                                                            : Settings.RegistryValueName),
      FJitterBuffer({}, std::move(Settings.SteadyClock)),
      FAssembler([this](const std::string& Name) { return FindPort(Name); }, &Decoder()),
      FAcceptUnidentifiedSenders(std::move(Settings.AcceptUnidentifiedSenders)),
      FSenderCheck({Settings.ServerUser ? std::move(Settings.ServerUser)
                    : Settings.Registry ? RegistryStoreOwnerSource(*Settings.Registry)
                                        : TServerUserSource(),
                    {},
                    {},
                    {}}) {
    if (!FRegistry)
        throw EPortMonitor("The UDP port monitor needs the local server's registry store");
    FJitterBuffer.SetMaxWait(JitterMaxWait);
    // Datagrams lost to a full buffer or to joining count with the queue's drops.
    FJitterBuffer.SetOnDropped([this](uint64_t Count) { CountDroppedEvents(Count); });
    FAssembler.SetOnDropped([this](uint64_t Count) { CountDroppedEvents(Count); });
}

TTolvaUDPPortMonitor::~TTolvaUDPPortMonitor() {
    // The generator runs WaitForEvent on this object's buffer and assembler.
    ShutdownGenerator();
    CloseListener();
    // A system removed, a failed add or a shut-down that did not switch the
    // monitor off: the server must not go on sending to a released port.
    UnregisterQuietly();
}

bool TTolvaUDPPortMonitor::Available(TRegistryStore& Registry) {
    const auto Value =
        Registry.ReadString(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor);
    return Value && !Value->empty();
}

void TTolvaUDPPortMonitor::StartPorts() {
    TTolvaMonitorBase::StartPorts();
    Connect();
    Bind();
    // What the buffer still holds, and the numbering it adopted, belong to
    // the feed before the switch-off; the sender may have started again.
    FJitterBuffer.Clear();
    {
        std::lock_guard Guard(FStartedLock);
        FFeedRestarted = true;
    }
    FSenderCheck.Restart(FAcceptUnidentifiedSenders && FAcceptUnidentifiedSenders(), FListenPort);
    try {
        Register();
        FListener = std::make_unique<TTraceFeedListener>(*FSocket, FJitterBuffer, FSenderCheck);
        FListener->Start();
    } catch (...) {
        CloseListener();
        UnregisterQuietly();
        throw;
    }
}

void TTolvaUDPPortMonitor::StopPorts() {
    CloseListener();
    CountForeignDrops();
    Unregister();
    TTolvaMonitorBase::StopPorts();
}

void TTolvaUDPPortMonitor::Bind() {
    CloseListener();
    for (unsigned Port = FFirstListenPort; Port <= FLastListenPort; ++Port) {
        try {
            FSocket =
                std::make_unique<TUdpSocket>(static_cast<uint16_t>(Port), TUdpScope::Loopback);
            FListenPort = static_cast<uint16_t>(Port);
            return;
        } catch (const ESocketError&) {
            // In use by another program or instance: the next one.
        }
    }
    throw EPortMonitorInitialize(
        "Unable to establish listening port; all ports in range are in use");
}

void TTolvaUDPPortMonitor::Register() {
    // The value and its trigger in one locked write: the server never sees
    // the trigger without the value it announces.
    const std::string Address = Format("127.0.0.1:%d", static_cast<int>(FListenPort.load()));
    // The store's owner now may be the server's account; after this write it
    // is ours (ServerAccount.h).
    ObserveRegistryStoreOwner(*FRegistry);
    FRegistry->Update([&](TRegistryTree& Tree) {
        PurgeStaleFeedRegistrations(Tree);
        Tree.SetValue(TraceFeedKeys::ExternalMonitorsKey, FRegistryValueName,
                      TRegistryValue::FromString(Address));
        Tree.SetValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger,
                      TRegistryValue::FromInteger(1));
        return true;
    });
}

void TTolvaUDPPortMonitor::Unregister() {
    // A look first, without the store's lock: a monitor that never
    // registered writes nothing (and makes no folder) on its way out.
    if (!FRegistry->ReadValue(TraceFeedKeys::ExternalMonitorsKey, FRegistryValueName))
        return;
    ObserveRegistryStoreOwner(*FRegistry);
    FRegistry->Update([&](TRegistryTree& Tree) {
        if (!Tree.DeleteValue(TraceFeedKeys::ExternalMonitorsKey, FRegistryValueName))
            return false;
        Tree.SetValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger,
                      TRegistryValue::FromInteger(1));
        return true;
    });
}

void TTolvaUDPPortMonitor::UnregisterQuietly() noexcept {
    try {
        Unregister();
    } catch (const std::exception& E) {
        // A store that cannot be written now; the next start purges the value.
        OutputDebugLine(
            Format("UDP trace feed: the registration %s stays: %s", FRegistryValueName, E.what()));
    }
}

void TTolvaUDPPortMonitor::CloseListener() {
    if (FSocket)
        FSocket->Close(); // wakes the listener at once
    FListener.reset();
    FSocket.reset();
    FListenPort = 0;
}

void TTolvaUDPPortMonitor::EnumeratePorts(int PortCount) {
    for (int I = 1; I <= PortCount; ++I) {
        const std::string Name = Format("Port %d", I);
        if (TCustomPortItem* Existing = FindPort(Name)) {
            Existing->SetPortName(Name);
            continue;
        }
        auto Port = std::make_unique<TTolvaUDPPort>();
        Port->SetPortName(Name);
        AddPort(std::move(Port));
    }
}

bool TTolvaUDPPortMonitor::WaitForEvent(int TimeoutMs) {
    // Everything the buffer releases is taken in this one wake; the generator
    // waits on the buffer only when neither it nor the queue has anything.
    if (ProcessAvailable() == 0 && QueuedEventCount() == 0 && FJitterBuffer.WaitForData(TimeoutMs))
        ProcessAvailable();
    // A dropped sender's datagram never reaches the buffer, so nothing wakes
    // for it; the generator's periodic wake counts it.
    CountForeignDrops();
    return TTolvaMonitorBase::WaitForEvent(0);
}

void TTolvaUDPPortMonitor::CountForeignDrops() {
    const uint64_t Dropped = FSenderCheck.DroppedCount();
    uint64_t Counted = FForeignCounted.load();
    while (Counted < Dropped && !FForeignCounted.compare_exchange_weak(Counted, Dropped)) {
    }
    if (Counted < Dropped)
        CountDroppedEvents(Dropped - Counted);
}

void TTolvaUDPPortMonitor::PortStarted(const std::string& PortName) {
    std::lock_guard Guard(FStartedLock);
    FStartedPorts.push_back(PortName);
}

size_t TTolvaUDPPortMonitor::ProcessAvailable() {
    std::vector<std::string> Started;
    bool Restarted = false;
    {
        std::lock_guard Guard(FStartedLock);
        Started.swap(FStartedPorts);
        std::swap(Restarted, FFeedRestarted);
    }
    if (Restarted)
        FAssembler.Clear();
    for (const std::string& Name : Started)
        FAssembler.Started(Name);
    size_t Count = 0;
    bool More = true;
    std::unique_ptr<TJitterBufferData> Item;
    while (More && Count < DatagramsPerWake && FJitterBuffer.Pop(Item, More)) {
        ProcessDatagram(*Item);
        Item.reset();
        ++Count;
    }
    return Count;
}

void TTolvaUDPPortMonitor::ProcessDatagram(const TJitterBufferData& Item) {
    const TDateTime Time = Now();
    if (auto Event = FAssembler.ProcessDatagram(Item, Time))
        PostEvent(std::move(*Event));
}

} // namespace tessaline
