// The simulated tool server.
#include "sim/SimToolServer.h"

#include "platform/AsciiText.h"
#include "platform/DateTime.h"
#include "platform/Thread.h"
#include "sim/SimLocalRegistry.h"
#include "sim/SimToolAnswers.h"
#include "sim/SimToolSession.h"
#include "sim/TrafficDisplayStrings.h"

#include <poll.h>

namespace tessaline {

namespace {

// How often the accept thread looks for sessions to free when nobody connects.
constexpr int FreeSessionsEveryMs = 200;

// The traffic gets the prompt folder's paths, so the prompts it plays are exactly the files
// written, and its clock starts when the server is built.
TTrafficSettings TrafficSettingsOf(const TSimServerSettings& Settings,
                                   const TSimPromptFolder& Prompts) {
    TTrafficSettings Traffic;
    Traffic.PortCount = Settings.PortCount;
    Traffic.EventsPerSecond = Settings.EventsPerSecond;
    Traffic.Seed = Settings.Seed;
    Traffic.PromptPaths = Prompts.PromptPaths();
    Traffic.StartTime = Now();
    return Traffic;
}

} // namespace

// Waits on the listener with a timeout, so even when nobody connects it frees ended sessions every
// FreeSessionsEveryMs and sees a request to stop.
class TSimToolServer::TAcceptThread final : public TThread {
public:
    explicit TAcceptThread(TSimToolServer& Server) : TThread("SimAccept"), FServer(Server) {}
    ~TAcceptThread() override { TerminateAndWait(); }

protected:
    void Execute() override {
        while (!Terminated()) {
            const TWaitResult Result =
                WaitForDescriptor(FServer.FListener.Descriptor(), POLLIN, FreeSessionsEveryMs);
            // Stopped means the wait was ended because the thread was told to stop.
            if (Result == TWaitResult::Stopped)
                break;
            if (Result == TWaitResult::Ready)
                FServer.AcceptOne();
            // Runs after every wait, whether a client came or the wait timed out.
            FServer.FreeEndedSessions();
        }
    }

private:
    TSimToolServer& FServer;
};

// Only the traffic's display module is known, matched without regard to case; an unknown number in
// it gives an empty text, and any other module gives no value.
TDisplayStringLookup TrafficDisplayLookup() {
    return [](std::string_view Module, int32_t Number) -> std::optional<std::string> {
        if (!SameText(Module, TrafficDisplayModule))
            return std::nullopt;
        for (const TTrafficDisplayString& String : TrafficDisplayStrings())
            if (String.Number == Number)
                return std::string(String.Text);
        return std::string();
    };
}

// The initializers use earlier members: FTrafficSettings reads FPromptFolder's paths, and the
// traffic thread takes FTrafficSettings and FModel; the handlers set in the body are in place
// before Start runs any thread.
TSimToolServer::TSimToolServer(const TSimServerSettings& Settings)
    : FSettings(Settings), FPromptFolder(Settings.PromptFolder),
      FTrafficSettings(TrafficSettingsOf(Settings, FPromptFolder)), FModel(Settings.PortCount),
      FListener(Settings.ListenHost, Settings.ListenPort), FDisplayDecoder(TrafficDisplayLookup()),
      FTrafficThread(FTrafficSettings, FModel, Settings.Blast),
      FAcceptThread(std::make_unique<TAcceptThread>(*this)) {
    // A port's answer carries its last display text as the notifications do.
    FModel.SetDisplayDecode(
        [this](const std::string& Text) { return FDisplayDecoder.DecodeDisplayText(Text); });
    // Runs on the traffic thread, once for each port event.
    FTrafficThread.OnPortEvent = [this](int32_t PortIndex, const TPortMonitorEvent& Event) {
        // The server names the prompts it plays only while the monitor
        // trace's switches say so, set through Diagnostics.Set as through the
        // local registry.
        const bool Shown = !(Event.Kind == pmkConversation && IsPromptNameText(Event.Text)) ||
                           FModel.PromptNamesOn();
        // Display texts go out decoded, so clients receive the texts rather than the references.
        if (Shown && Event.Kind == pmkDisplay) {
            TPortMonitorEvent Decoded = Event;
            Decoded.Text = FDisplayDecoder.DecodeDisplayText(Event.Text);
            BroadcastPortEvent(PortIndex, Decoded);
        } else if (Shown) {
            BroadcastPortEvent(PortIndex, Event);
        }
        // The local side sends the references: its monitors decode them; it
        // reads its own switches.
        if (FSettings.OnPortEvent)
            FSettings.OnPortEvent(PortIndex, Event);
    };
    // A state change reaches every session as a notification, then the local side's handler, if
    // set.
    FTrafficThread.OnStateChange = [this](TTolvaState State) {
        BroadcastState(State);
        if (FSettings.OnStateChange)
            FSettings.OnStateChange(State);
    };
}

TSimToolServer::~TSimToolServer() {
    Shutdown();
}

void TSimToolServer::Start() {
    FTrafficThread.Start();
    FAcceptThread->Start();
}

// FShutDown makes this a no-op the second time, so the destructor's call after an explicit one
// does nothing; the accept thread stops first so no session can be added, then the traffic stops
// so nothing more is broadcast, then the sessions go.
void TSimToolServer::Shutdown() {
    if (FShutDown)
        return;
    FShutDown = true;
    FAcceptThread->TerminateAndWait();
    FListener.Close();
    FTrafficThread.TerminateAndWait();
    // Taking the sessions out under the lock and destroying them outside it keeps FSessionsLock
    // free while each session waits for its threads.
    std::vector<std::shared_ptr<TSimToolSession>> Closing;
    {
        std::lock_guard Guard(FSessionsLock);
        Closing.swap(FSessions);
    }
    for (const auto& Session : Closing)
        FDroppedBefore.fetch_add(Session->Dropped());
    Closing.clear(); // each disconnects and waits for its threads
}

void TSimToolServer::AcceptOne() {
    std::unique_ptr<TTcpClientSocket> Socket;
    try {
        // Called only after the listener was reported ready; a null socket means nothing was
        // taken.
        Socket = FListener.Accept(0);
    } catch (const std::exception&) {
        return; // closed, or the connection went before it was taken
    }
    if (!Socket)
        return;
    std::shared_ptr<TSimToolSession> Session;
    try {
        Session = std::make_shared<TSimToolSession>(std::move(Socket), FSettings.UserName,
                                                    FSettings.Password, FModel,
                                                    FPromptFolder.TableBytes());
        Session->Start();
    } catch (const std::exception&) {
        return; // no thread or descriptor left for it: this client is refused, others go on
    }
    std::lock_guard Guard(FSessionsLock);
    // A session is added only after Start succeeded, so broadcasts reach only started sessions.
    FSessions.push_back(std::move(Session));
}

void TSimToolServer::FreeEndedSessions() {
    std::vector<std::shared_ptr<TSimToolSession>> Ended;
    {
        std::lock_guard Guard(FSessionsLock);
        for (auto It = FSessions.begin(); It != FSessions.end();)
            if ((*It)->Ended()) {
                // Ended sessions are moved out under the lock; they are counted and released
                // outside it.
                Ended.push_back(std::move(*It));
                It = FSessions.erase(It);
            } else {
                ++It;
            }
    }
    for (const auto& Session : Ended)
        FDroppedBefore.fetch_add(Session->Dropped());
    // Freed here unless the traffic thread still holds a snapshot; then there.
}

std::vector<std::shared_ptr<TSimToolSession>> TSimToolServer::Sessions() const {
    std::lock_guard Guard(FSessionsLock);
    return FSessions;
}

void TSimToolServer::BroadcastPortEvent(int32_t PortIndex, const TPortMonitorEvent& Event) {
    // Sessions() copies the shared pointers, so the lock is not held while posting, and a session
    // freed meanwhile stays alive until this loop ends.
    const auto Listeners = Sessions();
    // With no sessions the packet is not even built.
    if (Listeners.empty())
        return;
    // One packet is built and shared by all sessions; each also gets the port index and kind with
    // it.
    const TSimPacketBytes Packet =
        NotifyPacket(FModel.PortNames()[static_cast<size_t>(PortIndex)], Event);
    for (const auto& Session : Listeners)
        Session->PostPortEvent(PortIndex, Event.Kind, Packet);
}

void TSimToolServer::BroadcastState(TTolvaState State) {
    const TSimPacketBytes Packet = StatePacket(State);
    for (const auto& Session : Sessions())
        Session->PostState(Packet);
}

int64_t TSimToolServer::DroppedNotifications() const {
    // Sessions already freed are counted in FDroppedBefore, and the live ones are added from the
    // current snapshot.
    int64_t Dropped = FDroppedBefore.load();
    for (const auto& Session : Sessions())
        Dropped += Session->Dropped();
    return Dropped;
}

size_t TSimToolServer::SessionCount() const {
    std::lock_guard Guard(FSessionsLock);
    return FSessions.size();
}

} // namespace tessaline
