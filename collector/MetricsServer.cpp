/*
 * Runs the /metrics endpoint on libmicrohttpd. Start resolves the configured host and starts a
 * daemon with its own thread on the first address found, passing this object as the closure of the
 * C callbacks in TMetricsServerAccess. Handle answers each request from the registry's Exposition.
 * Log collects the library's messages during start-up so that Start can report why listening
 * failed. FLogMutex and FStarting are shared between Start and the library's thread, and Stop or
 * the destructor ends the daemon before the object goes.
 */
#include "collector/MetricsServer.h"

#include "collector/MetricsRegistry.h"
#include "platform/Exception.h"
#include "platform/SocketAddress.h"
#include "platform/SocketError.h"

#include <microhttpd.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace tessaline {

// Reaches the server's private state from libmicrohttpd's C callbacks.
struct TMetricsServerAccess {
    // Formats into a 512-byte buffer, so a longer message is cut short. The lock is needed because
    // the library may log from its own thread.
    static void Log(void* Closure, const char* Format, va_list Arguments) {
        auto& Server = *static_cast<TMetricsServer*>(Closure);
        char Line[512];
        std::vsnprintf(Line, sizeof Line, Format, Arguments);
        std::lock_guard Guard(Server.FLogMutex);
        // Only start-up's words are kept: they say why listening failed.
        if (!Server.FStarting || Server.FStartLog.size() > 2048)
            return;
        // Trailing line ends are stripped and messages are joined with "; ". The length is checked
        // before appending, so the text can pass 2048 bytes by one message.
        std::string Text = Line;
        while (!Text.empty() && (Text.back() == '\n' || Text.back() == '\r'))
            Text.pop_back();
        if (!Server.FStartLog.empty())
            Server.FStartLog += "; ";
        Server.FStartLog += Text;
    }

    static MHD_Result Answer(MHD_Connection* Connection, unsigned Status, const std::string& Body,
                             const char* ContentType, const char* Allow = nullptr) {
        // MUST_COPY makes the library keep its own copy, so Body may be a temporary such as the
        // exposition built in Handle.
        MHD_Response* Response = MHD_create_response_from_buffer(
            Body.size(), const_cast<char*>(Body.data()), MHD_RESPMEM_MUST_COPY);
        if (!Response)
            return MHD_NO;
        MHD_add_response_header(Response, MHD_HTTP_HEADER_CONTENT_TYPE, ContentType);
        if (Allow)
            MHD_add_response_header(Response, MHD_HTTP_HEADER_ALLOW, Allow);
        const MHD_Result Result = MHD_queue_response(Connection, Status, Response);
        // Destroying here only drops this function's hold on the response; the queued response is
        // released by the library once it has been sent.
        MHD_destroy_response(Response);
        return Result;
    }

    static MHD_Result Handle(void* Closure, MHD_Connection* Connection, const char* Url,
                             const char* Method, const char* /*Version*/,
                             const char* /*UploadData*/, size_t* /*UploadSize*/,
                             void** /*RequestState*/) {
        // Every request is answered at once on its first callback, and RequestState is never set.
        auto& Server = *static_cast<TMetricsServer*>(Closure);
        // Answered on the first call, before any body: nothing a client sends
        // after the headers is read or kept.
        if (std::strcmp(Url, "/metrics") != 0)
            return Answer(Connection, MHD_HTTP_NOT_FOUND,
                          "Not found: the metrics are at /metrics\n", "text/plain; charset=utf-8");
        // A request for the right path with any other method gets 405 and an Allow header naming
        // GET and HEAD.
        if (std::strcmp(Method, MHD_HTTP_METHOD_GET) != 0 &&
            std::strcmp(Method, MHD_HTTP_METHOD_HEAD) != 0)
            return Answer(Connection, MHD_HTTP_METHOD_NOT_ALLOWED, "Only GET and HEAD\n",
                          "text/plain; charset=utf-8", "GET, HEAD");
        // The exposition is built anew for every scrape, on the daemon's thread.
        return Answer(Connection, MHD_HTTP_OK, Server.FRegistry.Exposition(), MetricsContentType);
    }
};

TMetricsServer::TMetricsServer(const TMetricsRegistry& Registry, TMetricsServerOptions Options)
    : FRegistry(Registry), FOptions(std::move(Options)) {}

// Stopping first ends the daemon's thread, which uses this object and FRegistry, before the
// members are destroyed.
TMetricsServer::~TMetricsServer() {
    Stop();
}

std::string TMetricsServer::Start() {
    // A second Start while serving changes nothing and reports success.
    if (FDaemon)
        return {};
    const std::string Shown = HostPortText(FOptions.Host, FOptions.Port);
    std::vector<TSocketAddress> Addresses;
    try {
        // A resolution error becomes the refusal text. Only the first resolved address is used
        // below.
        Addresses = ResolveAddresses(FOptions.Host, FOptions.Port, SOCK_STREAM, AF_UNSPEC, true);
    } catch (const Exception& Error) {
        return Format("cannot listen on %s: %s", Shown, Error.Message());
    }
    if (Addresses.empty())
        return Format("cannot listen on %s: the host has no address", Shown);
    const TSocketAddress& Address = Addresses.front();
    {
        // The start-log window is opened under the lock before the daemon exists, so Log keeps
        // every message that start-up produces.
        std::lock_guard Guard(FLogMutex);
        FStartLog.clear();
        FStarting = true;
    }
    unsigned Flags = MHD_USE_AUTO_INTERNAL_THREAD | MHD_USE_ERROR_LOG;
    // The library is told to open an IPv6 socket when the chosen address is IPv6, and an IPv4 one
    // otherwise.
    if (Address.Family() == AF_INET6)
        Flags |= MHD_USE_IPv6;
    FDaemon = MHD_start_daemon(
        Flags, FOptions.Port, nullptr, nullptr, &TMetricsServerAccess::Handle, this,
        MHD_OPTION_EXTERNAL_LOGGER, &TMetricsServerAccess::Log, this, MHD_OPTION_SOCK_ADDR,
        Address.Get(), MHD_OPTION_CONNECTION_LIMIT, FOptions.ConnectionLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, static_cast<unsigned>(FOptions.ConnectionTimeout.count()),
        // The request line and headers of a scrape fit many times over; a
        // larger request is refused by the library.
        MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<size_t>(32 * 1024), MHD_OPTION_END);
    // The window is closed before FStartLog is read, so no later message from the running thread
    // is added.
    std::lock_guard Guard(FLogMutex);
    FStarting = false;
    if (!FDaemon)
        return Format("cannot listen on %s: %s", Address.Text(),
                      FStartLog.empty() ? std::string("the HTTP server did not start") : FStartLog);
    return {};
}

void TMetricsServer::Stop() {
    if (!FDaemon)
        return;
    // Waits for the daemon's thread to end and closes its connections. Clearing FDaemon makes a
    // second Stop do nothing and makes Port and Connections report no server.
    MHD_stop_daemon(FDaemon);
    FDaemon = nullptr;
}

uint16_t TMetricsServer::Port() const {
    if (!FDaemon)
        return 0;
    // Asks the daemon for the port it is bound to, so when the options ask for port 0 this returns
    // the port the system chose. It returns 0 when the library gives no answer.
    const MHD_DaemonInfo* Info = MHD_get_daemon_info(FDaemon, MHD_DAEMON_INFO_BIND_PORT);
    return Info ? Info->port : 0;
}

unsigned TMetricsServer::Connections() const {
    if (!FDaemon)
        return 0;
    const MHD_DaemonInfo* Info = MHD_get_daemon_info(FDaemon, MHD_DAEMON_INFO_CURRENT_CONNECTIONS);
    return Info ? Info->num_connections : 0;
}

} // namespace tessaline
