// The simulated local server's UDP trace feed.
#include "sim/SimTraceFeed.h"

#include "platform/DebugOutput.h"
#include "platform/Exception.h"
#include "platform/NumberText.h"
#include "platform/RegistryStore.h"
#include "server/feed/TraceFeedDatagram.h"
#include "server/feed/TraceFeedKeys.h"
#include "sim/SimLocalRegistry.h"
#include "sim/SimOptions.h"
#include "sim/SimServerModel.h"
#include "sim/TrafficModel.h"

#include <algorithm>
#include <charconv>
#include <optional>

namespace tessaline {

namespace {

// PortID is one-based, so port index 0 is sent as "PortID=1"; the other fields are copied from the
// event unchanged.
std::string CallInformationText(int32_t PortIndex, const TPortMonitorEvent& Event) {
    return Format("PortID=%d|DialedNumber=%s|CallingNumber=%s|Forwarding=%s|Reason=%d|"
                  "Origin=%d|Trunk=%d",
                  PortIndex + 1, Event.DialedNumber, Event.CallingNumber, Event.ForwardedNumber,
                  Event.Reason, Event.Origin, Event.Trunk);
}

} // namespace

// Entries are skipped, not reported: no colon, a port that is not a whole number from 1 to 65535,
// or a host that is not loopback. A repeated host and port is kept once, at its first place.
std::vector<TSimFeedMonitor> ParseFeedRegistrations(const std::vector<std::string>& Values) {
    std::vector<TSimFeedMonitor> Monitors;
    for (const std::string& Value : Values) {
        // The last colon splits the value, so any earlier colons stay in the host.
        const auto Colon = Value.rfind(':');
        if (Colon == std::string::npos)
            continue;
        const std::string Host = Value.substr(0, Colon);
        unsigned Port = 0;
        const char* First = Value.data() + Colon + 1;
        const char* Last = Value.data() + Value.size();
        // The whole rest must be digits: "20100x" fails on End, an empty port fails on First ==
        // Last, and "0" or "70000" fail the range test.
        const auto [End, Error] = std::from_chars(First, Last, Port);
        if (Error != std::errc() || End != Last || First == Last || Port < 1 || Port > 65535 ||
            !IsLoopbackHost(Host))
            continue;
        TSimFeedMonitor Monitor{Host, static_cast<uint16_t>(Port)};
        if (std::find(Monitors.begin(), Monitors.end(), Monitor) == Monitors.end())
            Monitors.push_back(std::move(Monitor));
    }
    return Monitors;
}

// Only string values are taken; values of any other type under the key are passed over.
std::vector<std::string> FeedRegistrationValues(const TRegistryTree& Tree) {
    std::vector<std::string> Values;
    for (const std::string& Name : Tree.ValueNames(TraceFeedKeys::ExternalMonitorsKey))
        if (const TRegistryValue* Value = Tree.FindValue(TraceFeedKeys::ExternalMonitorsKey, Name);
            Value != nullptr && Value->Type == TRegistryValueType::String)
            Values.push_back(Value->Data);
    return Values;
}

std::optional<std::vector<TSimFeedMonitor>> TakeFeedRegistrationsOnTrigger(TRegistryStore& Store) {
    // A cheap look first: the store is read from its cache, and the file lock
    // is taken only when a monitor has asked for a new reading.
    if (Store.ReadInteger(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger)
            .value_or(0) == 0)
        return std::nullopt;
    // The trigger is taken, the list read and the trigger cleared in one
    // write under the store's lock: a monitor that registers meanwhile either
    // is in the list read or finds its trigger still set afterwards.
    std::optional<std::vector<TSimFeedMonitor>> Taken;
    Store.Update([&](TRegistryTree& Tree) {
        // The trigger is looked at again under the lock, because another reader may have cleared
        // it after the cheap look; Taken then stays empty and nothing is returned.
        const TRegistryValue* Trigger =
            Tree.FindValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger);
        if (Trigger == nullptr || Trigger->Type != TRegistryValueType::Integer ||
            Trigger->Integer == 0)
            return false;
        Taken = ParseFeedRegistrations(FeedRegistrationValues(Tree));
        Tree.SetValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ReadExternalMonitorTrigger,
                      TRegistryValue::FromInteger(0));
        return true;
    });
    return Taken;
}

TSimTraceFeed::TSimTraceFeed(TRegistryStore& Store, const TSimFeedSettings& Settings)
    : FStore(Store), FSocket(0, TUdpScope::Loopback), FSettings(Settings), FRandom(Settings.Seed) {
    // The first list comes from a snapshot and leaves the trigger alone; a trigger already set is
    // taken by the first Send.
    FMonitors = ParseFeedRegistrations(FeedRegistrationValues(FStore.Snapshot()));
}

void TSimTraceFeed::ReadRegistrationsOnTrigger() {
    if (auto Monitors = TakeFeedRegistrationsOnTrigger(FStore))
        FMonitors = std::move(*Monitors);
}

void TSimTraceFeed::Send(int32_t PortIndex, const TPortMonitorEvent& Event) {
    // Looked at before every message, so a new registration applies from the next event on.
    ReadRegistrationsOnTrigger();
    // With no monitors nothing is built: no sequence numbers are used and no random draws are
    // made.
    if (FMonitors.empty())
        return;
    const std::string PortName = TrafficPortName(PortIndex);
    switch (Event.Kind) {
    case pmkApplication:
        SendMessage('1', PortName, Event.Text);
        break;
    case pmkDisplay:
        SendMessage('2', PortName, Event.Text);
        break;
    case pmkConversation:
        // Prompt name lines are dropped unless the store's switches are on, and they are read for
        // each such line.
        if (IsPromptNameText(Event.Text) && !SimPromptNamesOn(FStore))
            break;
        SendMessage('3', PortName, Event.Text);
        break;
    case pmkCall:
        // A call end sends nothing; only the start of a call sends its call information.
        if (!Event.CallEnded)
            SendCallInformation(CallInformationText(PortIndex, Event));
        break;
    }
}

void TSimTraceFeed::SendCallInformation(const std::string& Text) {
    // The count moves on for every call even when variation is off. With it on, calls 0 and 3 of
    // each four go out plain, call 1 gets a NUL added, and call 2 is cut into pieces of size/2+1:
    // a 100-character text gives pieces of 51 and 49, while a text of two characters or fewer
    // stays whole.
    const uint64_t Number = FCallInformationCount++;
    if (!FSettings.VariedCallInformation || Number % 4 == 0 || Number % 4 == 3)
        SendMessage('4', CallInformationPort, Text);
    else if (Number % 4 == 1)
        SendMessage('4', CallInformationPort, Text + std::string(1, '\0'));
    else
        SendMessage('4', CallInformationPort, Text, Text.size() / 2 + 1);
}

void TSimTraceFeed::SendMessage(char Kind, const std::string& PortName, const std::string& Text,
                                size_t PieceSize) {
    size_t At = 0;
    // A do-while, so an empty text still makes one datagram marked Last. A 1200-character text
    // with pieces of 512 makes three datagrams of 512, 512 and 176 characters, marked More, More,
    // Last, each with its own sequence number.
    do {
        const size_t Size = std::min(PieceSize, Text.size() - At);
        const bool Last = At + Size == Text.size();
        TTraceDatagram Datagram;
        Datagram.Sequence = static_cast<int32_t>(FSequence++);
        // The kind character '1' to '4' becomes the number 1 to 4.
        Datagram.Kind = static_cast<TTraceFeedKind>(Kind - '0');
        Datagram.PortName = PortName;
        Datagram.Marker = Last ? TTraceFeedMarker::Last : TTraceFeedMarker::More;
        Datagram.Text = Text.substr(At, Size);
        Emit(TraceDatagramText(Datagram));
        At += Size;
    } while (At < Text.size());
}

void TSimTraceFeed::Emit(const std::string& Bytes) {
    // Drawn in a fixed order for every datagram, so a seed gives the same
    // losses, swaps and copies on every run.
    const bool Lost = FSettings.Loss > 0 && FRandom.Chance(FSettings.Loss);
    const bool HoldBack = FSettings.Reorder > 0 && FRandom.Chance(FSettings.Reorder);
    const bool Twice = FSettings.Duplicate > 0 && FRandom.Chance(FSettings.Duplicate);
    if (Lost)
        return;
    // Only one datagram is held at a time: while one waits, this one goes out normally and the
    // held one is sent after it. A lost datagram does not release a held one.
    if (HoldBack && !FHeld) {
        FHeld = Bytes;
        return;
    }
    SendToMonitors(Bytes);
    if (Twice)
        SendToMonitors(Bytes);
    if (FHeld) {
        SendToMonitors(*FHeld);
        FHeld.reset();
    }
}

void TSimTraceFeed::SendToMonitors(const std::string& Bytes) {
    // Counted once per datagram, whatever the number of monitors and even when a send fails.
    ++FSentCount;
    for (const TSimFeedMonitor& Monitor : FMonitors) {
        try {
            FSocket.SendTo(Bytes.data(), Bytes.size(), Monitor.Host, Monitor.Port);
        } catch (const std::exception& E) {
            // A monitor that went away without leaving; the others go on.
            OutputDebugLine(
                Format("trace feed to %s:%d: %s", Monitor.Host, Monitor.Port, E.what()));
        }
    }
}

} // namespace tessaline
