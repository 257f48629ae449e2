// The /metrics endpoint: the registry's exposition over HTTP, served by
// libmicrohttpd from one internal thread (its polling loop: a slow client
// holds no other), with a bounded number of connections, a time limit per
// connection and a bounded request size. GET or HEAD /metrics answers 200
// with the text format; any other path 404, any other method 405.
// Start, Stop and the destructor on one thread (the daemon's main thread);
// the registry must outlive the server.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>

struct MHD_Daemon;

namespace tessaline {

class TMetricsRegistry;

struct TMetricsServerOptions {
    std::string Host = "127.0.0.1";             // a name or a numeric address
    uint16_t Port = 9617;                       // 0: any free port (see Port())
    unsigned ConnectionLimit = 16;              // more clients wait or are turned away
    std::chrono::seconds ConnectionTimeout{10}; // a connection idle this long is closed
};

class TMetricsServer {
public:
    TMetricsServer(const TMetricsRegistry& Registry, TMetricsServerOptions Options);
    ~TMetricsServer();
    TMetricsServer(const TMetricsServer&) = delete;
    TMetricsServer& operator=(const TMetricsServer&) = delete;

    // Listens and serves; returns why it cannot ("cannot listen on
    // 127.0.0.1:9617: ..."), or an empty text once it serves.
    [[nodiscard]] std::string Start();
    // Stops serving; open connections are closed. Idempotent.
    void Stop();

    // The port listened on (the chosen one when asked for 0); 0 when not serving.
    uint16_t Port() const;
    // The connections open now; 0 when not serving.
    unsigned Connections() const;

private:
    const TMetricsRegistry& FRegistry;
    const TMetricsServerOptions FOptions;
    MHD_Daemon* FDaemon = nullptr;
    // What libmicrohttpd said while starting (it may log from its thread too).
    std::mutex FLogMutex;
    std::string FStartLog;
    bool FStarting = false;

    friend struct TMetricsServerAccess;
};

} // namespace tessaline
