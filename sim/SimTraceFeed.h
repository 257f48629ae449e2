// The simulated local server's UDP trace feed: every port event becomes one
// trace message, sent as numbered datagrams "sequence|kind|port|marker|text" to
// every registered external monitor. A message longer than FragmentSize is
// split: each piece but the last is marked "+", the last "*". One sequence
// counter numbers every datagram of the feed (all monitors see the same
// numbers, each one up by one), so a monitor that leaves and registers again
// finds the numbering going on, not restarting.
//
// The registrations are read at construction and again whenever a monitor has
// set the trigger value to 1 (looked at before each message); the feed then
// sets it back to 0 in the same locked write that reads the list, so a monitor
// that sees 0 knows its change is in force.
// "Prompt Name - " lines go out only while switches 10 to 12 of the monitor
// trace are all on; the mask is read for each such line, so a change holds
// from the next one on. Call ends have no message in the feed (the ports'
// "Idle" lines follow them). The value names are those of
// server/feed/TraceFeedKeys.h, which the monitors write.
//
// The feed can be carried as a busy network would (TSimFeedSettings): each
// datagram, for each monitor alike, may be lost, held back and sent after the
// next one, or sent twice, drawn from its own seeded random source. And call
// information comes now and then as the server also sends it: every fourth
// ends in a NUL, and every fourth (another one) is split into two fragments.
//
// Thread contract: Send from one thread at a time (the traffic thread); the
// registry store is shared and serialises itself.
#pragma once

#include "core/PortMonitorEvent.h"
#include "platform/UdpSocket.h"
#include "sim/TrafficRandom.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tessaline {

class TRegistryStore;
class TRegistryTree;

struct TSimFeedMonitor {
    std::string Host;
    uint16_t Port = 0;
    bool operator==(const TSimFeedMonitor&) const = default;
};

struct TSimFeedSettings {
    double Loss = 0; // fractions of the datagrams, 0 to 1
    double Reorder = 0;
    double Duplicate = 0;
    uint64_t Seed = 1;
    // Call information NUL-ended and fragmented now and then.
    bool VariedCallInformation = false;
};

class TSimTraceFeed {
public:
    // The largest text of one datagram; a longer message is split.
    static constexpr size_t FragmentSize = 512;
    // The port field of call information, which names no port: the port is
    // in the text ("PortID=N"), as the monitors expect it.
    static constexpr const char* CallInformationPort = "CallInfo";

    // Binds its sending socket on loopback and reads the registrations.
    explicit TSimTraceFeed(TRegistryStore& Store, const TSimFeedSettings& Settings = {});

    // Sends the event of the port PortIndex (0-based, "Port 1" is 0).
    void Send(int32_t PortIndex, const TPortMonitorEvent& Event);

    // The monitors datagrams go to now.
    const std::vector<TSimFeedMonitor>& Monitors() const { return FMonitors; }
    // The datagrams put on the wire to each monitor so far, copies included.
    uint64_t SentCount() const { return FSentCount; }

private:
    void ReadRegistrationsOnTrigger();
    void SendMessage(char Kind, const std::string& PortName, const std::string& Text,
                     size_t PieceSize = FragmentSize);
    void SendCallInformation(const std::string& Text);
    // One datagram through the impairments to every monitor.
    void Emit(const std::string& Bytes);
    void SendToMonitors(const std::string& Bytes);

    TRegistryStore& FStore;
    TUdpSocket FSocket;
    std::vector<TSimFeedMonitor> FMonitors;
    uint32_t FSequence = 0; // the next datagram's number
    const TSimFeedSettings FSettings;
    TTrafficRandom FRandom;
    std::optional<std::string> FHeld; // a datagram to send after the next one
    uint64_t FCallInformationCount = 0;
    uint64_t FSentCount = 0;
};

// The string values of the registrations, in the order they were written.
std::vector<std::string> FeedRegistrationValues(const TRegistryTree& Tree);

// When the trigger is set: the monitors registered now, with the trigger
// cleared in the same write under the store's lock; nothing otherwise.
std::optional<std::vector<TSimFeedMonitor>> TakeFeedRegistrationsOnTrigger(TRegistryStore& Store);

// "127.0.0.1:20100" into its host and port; nothing unless the host is a
// loopback address and the port a number from 1 to 65535.
std::vector<TSimFeedMonitor> ParseFeedRegistrations(const std::vector<std::string>& Values);

} // namespace tessaline
