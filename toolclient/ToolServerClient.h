// TToolServerClient: one link to a tool server and everything that lives on
// it. Owns the request/response client (TClientBase), the remote server object
// (TTolvaRemote), the remote port monitor and the remote prompt scanner. It
// connects and logs in, checks the tool server's protocol version, fetches the
// server's state, sends requests and checks their answers, and turns the
// server's notifications into port events.
//
// Use (the application, the headless trace command):
//   TToolServerClient Client(Dispatcher);      // a dispatcher the caller pumps
//   Client.SetSynchronizeIncoming(true);       // packets handled on the main thread,
//                                              // port events on the listen thread
//   Client.PortMonitor().OnEvent = ...; Client.PortMonitor().SetDelivery(pedSynchronized);
//   Client.Connect(Host, Port, UserName, Password);   // SetActive(true)
//   Client.QueryProduct();                     // Server() holds product and version
//   Client.PortMonitor().SetEnabled(true);     // the server's ports, events begin
//   Client.PromptScanner().Scan();             // the prompt table
//   ...; Client.Disconnect();                  // monitoring off, link closed
// A client serves one link: connect again with a new client.
//
// Errors (toolclient/ToolServerErrors.h, ToolServerErrorKind):
//   EToolServerConnectFailed             - cannot connect, handshake failed,
//                                          version refused (from Connect/SetActive);
//   ECommunicationEndPointInvalidUserInfo - credentials refused (from Connect/SetActive);
//   EToolServerLinkLost                  - the established link ended under a request;
//   EToolServerRefused                   - the server answered "GenericError" where a
//                                          real answer was due: "The server refused
//                                          <packet name>: <ErrorMsg>";
//   EClientTimeout, EPacketException, Exception - a single exchange failed.
// A link that ends while nothing is asked shows in LinkAlive() and LinkLostReason().
//
// Threads: Connect, SetActive, QueryProduct, PortMonitor().SetEnabled and
// SendRequest run on the main thread or on a worker thread (one at a time;
// an application may connect, log in and ask its first questions on a worker
// while the main thread goes on pumping its dispatcher). Disconnect and the
// destructor on the main thread, once no worker is inside a call (Interrupt
// first makes such a call raise at once; then join the worker). Interrupt,
// LinkAlive and LinkLostReason from any thread, except while RenewLink runs.
// With SynchronizeIncoming set (the application's way) every packet the server
// sends unasked is handled on the main thread, whoever is waiting meanwhile,
// but for the port events ("Tolva.PortMonitor.Notify"): they are handled on
// the listen thread straight into the port monitor's queue, in the order they
// came, and reach the main thread only through the monitor's delivery.
// A response is handled on the thread that asked: state and product are
// atomic (the server object's OnStateChange then runs on that thread), the port list and a port's
// settings are kept under the monitor's and the item's locks, so that is safe from a worker too;
// the diagnostics (RefreshDiags) and the prompt table (Scan) belong to the main thread. Without
// SynchronizeIncoming unasked packets are handled on the listen thread, and then only what is safe
// there (port events, state, product) is acted on: other unasked packets are parsed and, when they
// are requests, answered, but not applied. Writes: nothing is written to the link on the main
// thread (its requests and the answers to the server's requests go through the link's writer
// thread); a write that makes no progress for WriteStallLimitMs drops the link with the reason "the
// server stopped reading". Destruction closes the link first, so no packet reaches a freed part.
#pragma once

#include "toolclient/ClientBase.h"
#include "toolclient/ToolServerErrors.h"

#include <memory>
#include <mutex>
#include <string>

namespace tessaline {

class TDataPacketBase;
class TRemotePortMonitor;
class TRemotePromptScanner;
class TTolvaRemote;

class TToolServerClient {
public:
    // Dispatcher: where packets are handled with SynchronizeIncoming and where
    // the port monitor delivers in pedSynchronized mode; nullptr takes the
    // process-wide one.
    explicit TToolServerClient(TMainThreadDispatcher* Dispatcher = nullptr);
    virtual ~TToolServerClient();
    TToolServerClient(const TToolServerClient&) = delete;
    TToolServerClient& operator=(const TToolServerClient&) = delete;

    // Parses one packet the server sent unasked and acts on it; a request is
    // answered with a packet of the same name and ID and "Type" 0, and not acted
    // on (it carries none of the fields the server's answers carry). A failure
    // ends the link.
    virtual void HandleIncoming(TClientBase& Sender, int32_t Flags, TMemoryStream& Stream);
    // Empties the registry (keeping "GenericError") and registers the client's packets.
    virtual void RegisterPackets();
    // Sends Packet as a request and waits up to Timeout (see SendAndWait) for
    // its response. CheckResponse: the response must be Packet's own (kind,
    // ID, name) and is read into Packet, then handled when HandleResponse is
    // set. Otherwise the response is read into a packet of the registered
    // class, handled and freed. Abandon: see SendAndWait (WakeWaiters).
    virtual void SendRequest(TDataPacketBase& Packet, bool CheckResponse, bool HandleResponse,
                             int Timeout, const std::atomic<bool>* Abandon = nullptr);
    // Any thread but during RenewLink: the waits for responses look at their
    // abandon flags now.
    void WakeWaiters() { FClientBase->WakeWaiters(); }
    // Sends without waiting.
    virtual void Send(TDataPacketBase& Packet);
    // Asks for the server's product and version; Server() holds them afterwards.
    virtual void QueryProduct();

    // True: connects, logs in, registers the packets, checks the version and
    // fetches the state; on failure the link is closed again. False: disconnects.
    void SetActive(bool Value);
    bool Active() const { return FClientBase->Active(); }
    // Host, port, user and password, then SetActive(true).
    void Connect(const std::string& Host, int32_t Port, const std::string& UserName,
                 const std::string& Password);
    // Switches the port monitor off (telling the server while the link lasts,
    // waiting at most FarewellTimeoutMs for its answer) and closes the link.
    // Never raises for a link that is already lost.
    void Disconnect();
    // From any thread: ends the link at once; a connect, handshake or request
    // under way on another thread raises now (a stop request, an abandoned
    // connect). The reason is "the link was interrupted".
    void Interrupt();
    // Connected and listening.
    bool LinkAlive() const;
    // Why the link ended, once it has while the client is active: "the server
    // stopped reading" (a write made no progress for WriteStallLimitMs), "the
    // server closed the link", or the text of the failure that made us drop
    // it (a socket error, a packet we cannot take); empty while it lasts and
    // after a Disconnect.
    std::string LinkLostReason() const;
    // How long Disconnect waits for the server to answer the switching off.
    static constexpr int FarewellTimeoutMs = 500;
    // After a lost or closed link: a fresh, unconnected link with the same
    // host, port, user, password and settings, so the next SetActive(true)
    // connects again while the port monitor, its ports, the prompt scanner and
    // the server object live on. Main thread, while nothing uses the link.
    void RenewLink();

    const std::string& Host() const { return FClientBase->Host(); }
    void SetHost(std::string Value) { FClientBase->SetHost(std::move(Value)); }
    int32_t Port() const { return FClientBase->Port(); }
    void SetPort(int32_t Value) { FClientBase->SetPort(Value); }
    const std::string& UserName() const { return FClientBase->UserName(); }
    void SetUserName(std::string Value) { FClientBase->SetUserName(std::move(Value)); }
    const std::string& Password() const { return FClientBase->Password(); }
    void SetPassword(std::string Value) { FClientBase->SetPassword(std::move(Value)); }
    bool SynchronizeIncoming() const { return FClientBase->SynchronizeIncoming(); }
    void SetSynchronizeIncoming(bool Value) { FClientBase->SetSynchronizeIncoming(Value); }

    TClientBase& ClientBase() { return *FClientBase; }
    TRemotePortMonitor& PortMonitor() { return *FPortMonitor; }
    TRemotePromptScanner& PromptScanner() { return *FPromptScanner; }
    TTolvaRemote& Server() { return *FServer; }

private:
    // Whether a failure of an exchange came from the link having ended.
    bool LinkGone() const;
    // On the listen thread, with SynchronizeIncoming: handles a port event
    // there (true); anything else is left for the main thread (false).
    bool HandleOnListenThread(TClientBase& Sender, int32_t Flags, TMemoryStream& Stream);
    // Hands the link's messages and its drops to this client's parts.
    void WireClientBase(TClientBase& Client);
    void NoteLinkFailure(const std::string& Reason);

    TMainThreadDispatcher* const FDispatcher; // as given; RenewLink's new link uses it too
    // Declared in the order of creation; the destructor frees the client base first.
    std::unique_ptr<TTolvaRemote> FServer;
    std::unique_ptr<TClientBase> FClientBase;
    std::unique_ptr<TRemotePromptScanner> FPromptScanner;
    std::unique_ptr<TRemotePortMonitor> FPortMonitor;

    mutable std::mutex FReasonLock; // guards FLinkFailure
    std::string FLinkFailure;
};

} // namespace tessaline
