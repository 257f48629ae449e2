// TTolvaUDPPortMonitor: the local server's ports through its UDP trace feed.
// Switched on, it binds a loopback UDP port in its range, registers
// "127.0.0.1:<port>" with the server (the registration value and its trigger
// in the registry store, in one write that also purges the registrations of
// processes that are gone), enumerates the ports ("Port 1".."Port N") and
// starts the listener thread with a jitter buffer and assembler started
// afresh, so a sender that restarted its numbering meanwhile is heard at once.
// Only datagrams from sockets of the server's account are taken
// (FeedSenderCheck.h); the others count with the dropped events, folded in
// by the generator's wakes and at switch-off. The registration goes on every way out: switched off,
// a start that fails after registering, and destruction.
//
// Threads: StartPorts and StopPorts run where the owner switches the monitor
// (SetEnabled). The listener thread parses every datagram and adds it to the
// jitter buffer; the generator thread waits on the jitter buffer in
// WaitForEvent, takes every datagram it can release in that wake, assembles
// them and posts the port events. The assembler is touched only on the
// generator thread; a port that starts again has its pending fragments
// forgotten there too, before the next datagram. Locks: the jitter buffer's
// own lock, once per call; FStartedLock, a leaf taken inside a port's Started
// hook only to add a name; no lock of this class is held while the base's
// locks, hooks or listeners are used.
#pragma once

#include "platform/RegistryStore.h"
#include "platform/UdpSocket.h"
#include "server/JitterBuffer.h"
#include "server/TolvaMonitorBase.h"
#include "server/feed/FeedSenderCheck.h"
#include "server/feed/TraceFeedAssembler.h"
#include "server/feed/TraceFeedListener.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessaline {

struct TUDPPortMonitorSettings {
    TRegistryStore* Registry = nullptr; // not owned; must outlive the monitor
    TPortCountSource PortCount;         // empty: no gateway, no ports
    TDisplayStringLookup DisplayLookup; // empty: display messages stay as they came
    // Empty: "<executable>_<process id>", one value per running instance.
    std::string RegistryValueName;
    uint16_t FirstListenPort = 20100;
    uint16_t LastListenPort = 20199;
    TMainThreadDispatcher* Dispatcher = nullptr;
    // What the jitter buffer's waits are measured on; empty: the system's
    // steady clock. A test holds it still to fix the order of arrival.
    TJitterBuffer::TSteadyClock SteadyClock;
    // The account the server runs as; empty: the owner of the registry store.
    TServerUserSource ServerUser;
    // Whether a feed whose sender cannot be identified is taken all the same
    // (the user's preference); asked each time the monitor is switched on,
    // where it is switched on. Empty: not taken.
    std::function<bool()> AcceptUnidentifiedSenders;
};

class TTolvaUDPPortMonitor : public TTolvaMonitorBase {
public:
    static constexpr int JitterMaxWait = 100;
    // The most datagrams one wake of the generator takes, so a flood still
    // lets the queued events out between wakes.
    static constexpr size_t DatagramsPerWake = 4096;

    explicit TTolvaUDPPortMonitor(TUDPPortMonitorSettings Settings);
    ~TTolvaUDPPortMonitor() override;

    // Whether the local server offers the feed.
    static bool Available(TRegistryStore& Registry);

    // Raises EPortMonitorInitialize when no port of the range is free; then
    // nothing is registered.
    void StartPorts() override;
    void StopPorts() override;
    bool WaitForEvent(int TimeoutMs) override;
    void EnumeratePorts(int PortCount) override;

    // The UDP port bound; 0 while switched off.
    uint16_t ListenPort() const { return FListenPort; }
    const std::string& RegistryValueName() const { return FRegistryValueName; }
    TJitterBuffer& JitterBuffer() { return FJitterBuffer; }
    // Datagrams dropped because their sender was not the server's account
    // (or could not be identified), since the monitor was made. Any thread.
    uint64_t ForeignDatagramCount() const { return FSenderCheck.ForeignCount(); }
    // The sender check, for its other counts (closed senders, senders beyond
    // the checks allowed, questions asked). Any thread.
    const TFeedSenderCheck& SenderCheck() const { return FSenderCheck; }
    // The port started again: its pending fragments are forgotten before the
    // event thread takes the next datagram. Any thread (a port's Started).
    void PortStarted(const std::string& PortName);

protected:
    // Assembles one popped datagram and posts its event, if any.
    virtual void ProcessDatagram(const TJitterBufferData& Item);

private:
    // Takes every datagram the buffer can release now (up to DatagramsPerWake).
    size_t ProcessAvailable();
    void Bind();
    void Register();
    void Unregister();
    void CloseListener();
    // Unregister for the ways out that cannot raise.
    void UnregisterQuietly() noexcept;
    // Adds the sender check's drops not yet counted to the dropped events.
    // Any thread; each drop is counted once.
    void CountForeignDrops();

    TRegistryStore* const FRegistry; // not owned
    const uint16_t FFirstListenPort;
    const uint16_t FLastListenPort;
    const std::string FRegistryValueName;
    TJitterBuffer FJitterBuffer;
    TTraceFeedAssembler FAssembler;
    std::atomic<uint16_t> FListenPort{0};
    const std::function<bool()> FAcceptUnidentifiedSenders;
    TFeedSenderCheck FSenderCheck;            // used by the listener while it runs
    std::atomic<uint64_t> FForeignCounted{0}; // of its drops, those counted
    // Ports started since the event thread last looked, and whether the whole
    // feed started afresh; a leaf lock, held only to set or take them.
    std::mutex FStartedLock;
    std::vector<std::string> FStartedPorts;
    bool FFeedRestarted = false;
    // Declared after the buffer: the listener goes first, then its socket.
    std::unique_ptr<TUdpSocket> FSocket;
    std::unique_ptr<TTraceFeedListener> FListener;
};

} // namespace tessaline
