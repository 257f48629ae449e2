// The client's connection to the server's bus, shared by the gateway, Arbiter
// and port proxies: its event loop thread (owned by the connection) runs every
// subscribed event, and it keeps the subscriptions by cookie.
// Thread contract: every member may be called from any thread, also from an
// event handler on the loop thread; the last reference must not be dropped on
// the loop thread (its destructor joins that thread).
#pragma once

#include <sdbus-c++/IConnection.h>
#include <sdbus-c++/Message.h>
#include <sdbus-c++/TypeTraits.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tessaline {

class TServerBusClient {
public:
    using TSignalHandler = std::function<void(sdbus::Message& Signal)>;

    // Connects and checks that a process owns the server's bus name; throws
    // EServerComponentError naming the bus name otherwise.
    explicit TServerBusClient(std::chrono::milliseconds CallTimeout);
    ~TServerBusClient();
    TServerBusClient(const TServerBusClient&) = delete;
    TServerBusClient& operator=(const TServerBusClient&) = delete;

    sdbus::IConnection& Connection() { return *FConnection; }
    std::chrono::milliseconds CallTimeout() const { return FCallTimeout; }

    // Receives the signals of Interface sent by the server from Path; returns
    // the cookie (never 0). Handler runs on the loop thread, under no lock of
    // ours; an exception it throws is dropped (a signal has no answer).
    uint32_t Subscribe(const std::string& Path, const char* Interface, TSignalHandler Handler);
    // No event of the subscription starts after this returns. Throws
    // EServerComponentError for a cookie that is not subscribed.
    void Unsubscribe(uint32_t Cookie);

private:
    struct TSubscription {
        std::shared_ptr<std::atomic<bool>> Open;
        sdbus::Slot Match;
    };

    std::chrono::milliseconds FCallTimeout;
    std::unique_ptr<sdbus::IConnection> FConnection;
    std::mutex FMutex; // guards the three below; never held while calling the bus
    uint32_t FNextCookie = 1;
    std::map<uint32_t, TSubscription> FSubscriptions;
    // Matches cancelled from inside their own event: the bus library is still
    // running that handler, so they are released with the connection.
    std::vector<sdbus::Slot> FRetired;
};

} // namespace tessaline
