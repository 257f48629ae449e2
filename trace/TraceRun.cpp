#include "trace/TraceRun.h"

#include "core/PortTraceLineJson.h"
#include "platform/HeadlessDispatcher.h"
#include "prompts/PromptFileBase.h"
#include "toolclient/RemotePortMonitor.h"
#include "toolclient/RemotePromptScanner.h"
#include "toolclient/ToolServerClient.h"

#include <chrono>
#include <exception>
#include <utility>

namespace tessaline {

namespace {

// The prompt's spoken text, added to a line that names a played prompt: a
// sixth field of the log line, a "PromptText" member of the JSON line.
std::string WithPromptText(const TTraceOptions& Options, std::string Line,
                           const std::string& PromptText) {
    if (Options.OutputFormat == TTraceFormat::Log) {
        // The line ends in "\r\n"; the field goes before it, quoted as the others.
        Line.insert(Line.size() - 2, ",\"" + PromptText + "\"");
        return Line;
    }
    // The line ends in "}\n".
    std::string Member = ",\"PromptText\":";
    AppendJsonString(Member, PromptText);
    Line.insert(Line.size() - 2, Member);
    return Line;
}

} // namespace

TTraceRun::TTraceRun(TTraceOptions Options, std::FILE* Output, std::FILE* Errors)
    : FOptions(std::move(Options)), FOutput(Output), FErrors(Errors) {}

void TTraceRun::Fail(const std::string& Message) {
    std::fprintf(FErrors, "tessaline-trace: %s\n", Message.c_str());
    std::fflush(FErrors);
}

int TTraceRun::Run() {
    return FOptions.Local ? RunLocal() : RunRemote();
}

TPortEventHandler TTraceRun::EventWriter(TPromptFinder FindPrompt, bool& CountReached) {
    return [this, FindPrompt = std::move(FindPrompt),
            &CountReached](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
        if (CountReached)
            return; // the rest of a batch after the last wanted event
        const std::string PortName = Event.Port->GetPortName();
        if (!TraceWantsEvent(FOptions, PortName, Event))
            return;
        std::string Line = TraceEventLine(FOptions, PortName, Event);
        std::string PromptName;
        if (FOptions.Prompts && Event.Port->ParsePrompt(Event, PromptName))
            if (const TPromptFile* Prompt = FindPrompt(PromptName))
                Line = WithPromptText(FOptions, std::move(Line), Prompt->Text);
        std::fwrite(Line.data(), 1, Line.size(), FOutput);
        ++FLinesWritten;
        if (FOptions.Count && FLinesWritten >= *FOptions.Count)
            CountReached = true;
    };
}

void TTraceRun::StartPorts(TCustomPortMonitor& Monitor) {
    // Each port reports the chosen kinds only, so the server sends no more
    // than the trace writes.
    for (int I = 0; I < Monitor.GetPortCount(); ++I) {
        TCustomPortItem* Port = Monitor.GetPort(I);
        if (!TraceWantsPort(FOptions, Port->GetPortName()))
            continue;
        Port->SetMessageKinds(FOptions.Kinds);
        Port->SetEnabled(true);
    }
}

int TTraceRun::Pump(THeadlessDispatcher& Dispatcher, bool& CountReached, const TLossCheck& Lost) {
    const auto Started = std::chrono::steady_clock::now();
    int Status = tesDone;
    while (!CountReached && !FStopRequested.load()) {
        Dispatcher.ProcessPending(50);
        std::fflush(FOutput);
        if (const std::optional<std::string> Reason = Lost()) {
            Fail(*Reason);
            Status = tesLinkLost;
            break;
        }
        if (FOptions.DurationSeconds &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - Started).count() >=
                *FOptions.DurationSeconds)
            break;
    }
    // Events already handed out are not written any more: the count is exact.
    CountReached = true;
    return Status;
}

int TTraceRun::RunRemote() {
    // This thread is the main thread: the client's packets and the monitor's
    // events are handled here, between the pumps.
    THeadlessDispatcher Dispatcher;
    TToolServerClient Client(&Dispatcher);
    Client.SetSynchronizeIncoming(true);
    TRemotePortMonitor& Monitor = Client.PortMonitor();
    bool CountReached = false;
    Monitor.OnEvent = EventWriter(
        [&Client](const std::string& Name) { return Client.PromptScanner().FindPrompt(Name); },
        CountReached);
    Monitor.SetDelivery(pedSynchronized);

    try {
        Client.Connect(FOptions.Host, FOptions.Port, FOptions.UserName, FOptions.Password);
        if (FOptions.Prompts)
            Client.PromptScanner().Scan();
        Monitor.SetEnabled(true);
        StartPorts(Monitor);
    } catch (const std::exception& E) {
        Fail(E.what());
        switch (ToolServerErrorKind(E)) {
        case tekCredentials:
            return tesCredentialsRefused;
        case tekLinkLost:
            return tesLinkLost;
        default:
            return tesCannotConnect;
        }
    }

    const int Status = Pump(Dispatcher, CountReached, [&]() -> std::optional<std::string> {
        if (Client.LinkAlive())
            return std::nullopt;
        return "the link to " + FOptions.Host + " was lost: " + Client.LinkLostReason();
    });
    return Finish(Status, [&] { Client.Disconnect(); });
}

int TTraceRun::Finish(int Status, const std::function<void()>& Shutdown) {
    try {
        Shutdown();
    } catch (const std::exception& E) {
        if (Status == tesDone) {
            Fail(E.what());
            Status = tesLinkLost;
        }
    }
    std::fflush(FOutput);
    return Status;
}

} // namespace tessaline
