// The fixture of the UDP trace-feed monitor tests: a private registry store
// that offers the feed, a monitor made on it with a still steady clock, a
// loopback sender and the events delivered.
#pragma once

#include "platform/Exception.h"
#include "platform/RegistryStore.h"
#include "platform/TempFolder.h"
#include "platform/UdpSocket.h"
#include "server/feed/TolvaUDPPortMonitor.h"
#include "server/feed/TraceFeedKeys.h"
#include "support/Awaiter.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tessaline::test {

struct TSeen {
    std::vector<TPortMonitorEvent> Events;
};

class TolvaUDPPortMonitorTest : public testing::Test {
protected:
    TolvaUDPPortMonitorTest() : FRegistry(FFolder.File("TolvaRegistry")) {
        // The server offers the feed.
        FRegistry.WriteValue(TraceFeedKeys::ManagerKey, TraceFeedKeys::ExternalMonitor,
                             TRegistryValue::FromString("1"));
    }

    std::unique_ptr<TTolvaUDPPortMonitor>
    Make(int Ports = 8, uint16_t First = 20100, uint16_t Last = 20199,
         const std::function<void(TUDPPortMonitorSettings&)>& Adjust = {}) {
        TUDPPortMonitorSettings Settings;
        Settings.Registry = &FRegistry;
        Settings.PortCount = [Ports]() -> std::optional<int> { return Ports; };
        Settings.RegistryValueName = "TessalineTest_1";
        Settings.FirstListenPort = First;
        Settings.LastListenPort = Last;
        // Held still: every datagram arrives in the same millisecond, so the
        // buffer orders them by number alone, however the machine is loaded.
        const auto Still = std::chrono::steady_clock::now();
        Settings.SteadyClock = [Still] { return Still; };
        if (Adjust)
            Adjust(Settings);
        return std::make_unique<TTolvaUDPPortMonitor>(std::move(Settings));
    }

    // Delivers on the generator thread, recording every event.
    void Watch(TTolvaUDPPortMonitor& Monitor) {
        Monitor.OnEvent = [this](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
            FSeen.Change([&](TSeen& S) { S.Events.push_back(Event); });
        };
        Monitor.SetDelivery(pedThread);
    }

    void Send(const TTolvaUDPPortMonitor& Monitor, const std::string& Bytes) {
        FSender.SendTo(Bytes.data(), Bytes.size(), "127.0.0.1", Monitor.ListenPort());
    }

    std::vector<TPortMonitorEvent> AwaitEvents(size_t Count) {
        EXPECT_TRUE(FSeen.Await([&](const TSeen& S) { return S.Events.size() >= Count; }))
            << FSeen.Get().Events.size() << " of " << Count;
        return FSeen.Get().Events;
    }

    std::optional<std::string> Registration() {
        return FRegistry.ReadString(TraceFeedKeys::ExternalMonitorsKey, "TessalineTest_1");
    }

    TTempFolder FFolder;
    TRegistryStore FRegistry;
    TUdpSocket FSender{0, TUdpScope::Loopback};
    TAwaiter<TSeen> FSeen;
};

} // namespace tessaline::test
