#include "trace/TraceRun.h"

#include <stdio_ext.h>

#include "appcore/PortSystemFactory.h"
#include "core/PortItemBase.h"
#include "core/PortTextParsers.h"
#include "core/PortTraceLineJson.h"
#include "history/HistoryRecorder.h"
#include "platform/FormatString.h"
#include "platform/HeadlessDispatcher.h"
#include "platform/ReconnectBackoff.h"
#include "prompts/PromptFileBase.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"
#include "toolclient/ToolServerClient.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <poll.h>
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

bool Stopped(TTolvaState State) {
    return State == tsStopped || State == tsStopping;
}

} // namespace

TTraceRun::TTraceRun(TTraceOptions Options, std::FILE* Output, std::FILE* Errors)
    : FOptions(std::move(Options)), FOutput(Output), FErrors(Errors) {}

TTraceRun::~TTraceRun() = default;

bool TTraceRun::StopRecording() {
    if (!FRecorder)
        return true;
    FRecorder->Stop();
    const THistoryRecorderStatus Status = FRecorder->Status();
    if (Status.Dropped == 0)
        return true;
    std::string Message =
        Format("%llu events were not recorded", static_cast<unsigned long long>(Status.Dropped));
    if (!Status.LastError.empty())
        Message += " (" + Status.LastError + ")";
    Fail(Message);
    return false;
}

bool TTraceRun::StartRecording() {
    if (FOptions.RecordLocation.empty())
        return true;
    // Opened here, so a history that cannot be opened ends the run before it
    // watches anything; the recorder's thread reopens it after a loss.
    // A file that is locked or has no room just now is left to the
    // recorder, which tries again while the run goes on.
    std::unique_ptr<THistoryStore> Store;
    try {
        Store = OpenHistoryStore(FOptions.RecordLocation);
    } catch (const EHistoryPaused&) {
    } catch (const std::exception& E) {
        Fail(E.what());
        return false;
    }
    const bool Reconnects = Store && Store->Reconnects();
    // The store opened above is handed over once (the opener must be copyable).
    auto Opened = std::make_shared<std::unique_ptr<THistoryStore>>(std::move(Store));
    FRecorder = std::make_unique<THistoryRecorder>(
        [Location = FOptions.RecordLocation, Opened]() -> std::unique_ptr<THistoryStore> {
            if (*Opened)
                return std::move(*Opened);
            return OpenHistoryStore(Location);
        },
        Reconnects);
    FSystemName = TraceSystemName(FOptions);
    return true;
}

void TTraceRun::RequestStop() {
    FStopRequested.store(true);
    std::lock_guard Guard(FInterruptLock);
    if (FInterrupt)
        FInterrupt();
}

void TTraceRun::SetInterrupt(std::function<void()> Interrupt) {
    std::lock_guard Guard(FInterruptLock);
    FInterrupt = std::move(Interrupt);
    // A stop that came before this step began ends it as well.
    if (FInterrupt && FStopRequested.load())
        FInterrupt();
}

void TTraceRun::Tell(const std::string& Message) {
    Fail(Message);
}

void TTraceRun::Fail(const std::string& Message) {
    std::fprintf(FErrors, "tessaline-trace: %s\n", OneLineMessage(Message).c_str());
    std::fflush(FErrors);
}

namespace {

// Marks a write or flush of the output for the stopper (StopHeldByOutput).
class TWritingMark {
public:
    explicit TWritingMark(std::atomic<bool>& Flag) : FFlag(Flag) { FFlag.store(true); }
    ~TWritingMark() { FFlag.store(false); }
    TWritingMark(const TWritingMark&) = delete;
    TWritingMark& operator=(const TWritingMark&) = delete;

private:
    std::atomic<bool>& FFlag;
};

} // namespace

bool TTraceRun::WriteOutput(const std::string& Line) {
    TWritingMark Mark(FWriting);
    if (FStopRequested.load() && FOutputEnd)
        return false;
    return std::fwrite(Line.data(), 1, Line.size(), FOutput) == Line.size();
}

bool TTraceRun::FlushOutput() {
    TWritingMark Mark(FWriting);
    // Output given up after a stop stays given up: flushing it would block again.
    if (FOutputEnd && FStopRequested.load())
        return true;
    return std::fflush(FOutput) == 0;
}

void TTraceRun::NoteWriteFailure(int Error) {
    if (FOutputEnd)
        return;
    // A write the stopper interrupted: the reader is not reading and the run
    // was asked to end, so what it has not taken is given up.
    if (Error == EINTR && FStopRequested.load()) {
        // Dropped, so the flush at exit does not block on it again.
        __fpurge(FOutput);
        FOutputEnd = tesDone;
        return;
    }
    // The reader has gone (| head): the trace has done what was asked of it.
    if (Error == EPIPE) {
        FOutputEnd = tesDone;
        return;
    }
    Fail(std::string("cannot write the trace: ") + std::strerror(Error));
    FOutputEnd = tesWriteFailed;
}

bool TTraceRun::OutputClosed() const {
    // A pipe whose reader has gone reports an error before anything is written.
    pollfd Output{::fileno(FOutput), 0, 0};
    return ::poll(&Output, 1, 0) == 1 && (Output.revents & POLLERR) != 0;
}

bool TTraceRun::RunOver() const {
    return FStopRequested.load() || FOutputEnd ||
           (FOptions.DurationSeconds &&
            std::chrono::duration<double>(std::chrono::steady_clock::now() - FStarted).count() >=
                *FOptions.DurationSeconds);
}

int TTraceRun::Run() {
    FStarted = std::chrono::steady_clock::now();
    if (!StartRecording())
        return tesHistoryUnavailable;
    THeadlessDispatcher Dispatcher;
    // No data folder: the trace keeps no prompt cache of its own, nor writes
    // the desktop program's. No preferences either, so a feed whose sender
    // cannot be identified is not taken.
    TDefaultPortSystemFactory Factory(BusLocalSystemParts(""), Dispatcher);
    const int Status =
        FOptions.Local
            ? RunAttempts(Dispatcher, [&] { return LocalAttempt(Dispatcher, Factory); })
            : RunAttempts(Dispatcher, [&] { return RemoteAttempt(Dispatcher, Factory); });
    // Every event watched was to be recorded: one that was not fails a run
    // that would have succeeded.
    if (!StopRecording() && Status == tesDone)
        return tesHistoryUnavailable;
    return Status;
}

int TTraceRun::RunAttempts(THeadlessDispatcher& Dispatcher,
                           const std::function<TAttempt()>& Attempt) {
    TReconnectBackoff Backoff;
    for (;;) {
        const TAttempt Result = Attempt();
        if (Result.UpSince) {
            Backoff.LinkUp(*Result.UpSince);
            Backoff.LinkLost();
        }
        if (!FOptions.Reconnect || !Result.Retry || RunOver())
            return FOutputEnd ? *FOutputEnd : Result.Status;
        const std::chrono::seconds Delay = Backoff.NextDelay();
        Tell("link lost (" + Result.Reason + "); reconnecting in " + std::to_string(Delay.count()) +
             " s");
        FRetrying = true;
        if (!PauseBeforeRetry(Dispatcher, Delay))
            return FOutputEnd ? *FOutputEnd : tesDone;
    }
}

void TTraceRun::LinkUp(TAttempt& Attempt) {
    Attempt.UpSince = std::chrono::steady_clock::now();
    if (FRetrying)
        Tell("reconnected");
    FRetrying = false;
}

bool TTraceRun::PauseBeforeRetry(THeadlessDispatcher& Dispatcher, std::chrono::seconds Delay) {
    const auto End = std::chrono::steady_clock::now() + Delay;
    while (std::chrono::steady_clock::now() < End) {
        if (RunOver())
            return false;
        Dispatcher.ProcessPending(50);
    }
    return !RunOver();
}

TPortEventHandler TTraceRun::EventWriter(TPromptFinder FindPrompt, bool& CountReached) {
    return [this, FindPrompt = std::move(FindPrompt),
            &CountReached](TCustomPortMonitor*, const TPortMonitorEvent& Event) {
        if (CountReached || FOutputEnd)
            return; // the rest of a batch after the last wanted event
        const std::string PortName = Event.Port->GetPortName();
        if (!TraceWantsEvent(FOptions, PortName, Event))
            return;
        // The prompt as the trace window finds it, from the texts the
        // monitor's generator thread read.
        const TPromptFile* Prompt = nullptr;
        TPortEventTexts Spare;
        if (FOptions.Prompts && Event.Kind != pmkCall) {
            const TPortEventTexts& Texts = EventTexts(Event, Spare);
            if (Texts.HasPrompt)
                Prompt = FindPrompt(Texts.PromptName);
        }
        // A full queue drops the event from the history (counted), never waits.
        if (FRecorder)
            FRecorder->Record(FSystemName, Event, Prompt ? Prompt->Text : std::string());
        if (!FOptions.Quiet) {
            std::string Line = TraceEventLine(FOptions, PortName, Event);
            if (Prompt)
                Line = WithPromptText(FOptions, std::move(Line), Prompt->Text);
            if (!WriteOutput(Line)) {
                NoteWriteFailure(errno);
                return;
            }
        }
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

std::optional<std::string> TTraceRun::Pump(THeadlessDispatcher& Dispatcher, bool& CountReached,
                                           const TLossCheck& Lost) {
    std::optional<std::string> Loss;
    while (!CountReached && !RunOver()) {
        Dispatcher.ProcessPending(50);
        if (!FlushOutput())
            NoteWriteFailure(errno);
        else if (OutputClosed())
            NoteWriteFailure(EPIPE);
        // A stop ends the link too (its interrupt): that is no loss.
        if (RunOver())
            break;
        if ((Loss = Lost()))
            break;
    }
    // Events already handed out are not written any more: the count is exact.
    CountReached = true;
    return Loss;
}

TTraceRun::TAttempt TTraceRun::RemoteAttempt(THeadlessDispatcher& Dispatcher,
                                             TPortSystemFactory& Factory) {
    // This thread is the main thread: the client's packets and the monitor's
    // events are handled here, between the pumps. Declared before the system,
    // whose monitor writes through it.
    bool CountReached = false;
    const std::unique_ptr<TPortSystem> System = Factory.CreateRemote();
    // The link is made here, on the run's own thread, rather than by the
    // system's background tries: a stop interrupts it, and every way it
    // fails has its own exit status.
    TToolServerClient& Client = *System->Client;
    TCustomPortMonitor& Monitor = *System->Monitor;
    TPromptScannerBase& Prompts = *System->PromptScanner;
    Monitor.OnEvent = EventWriter(
        [&Prompts](const std::string& Name) { return Prompts.FindPrompt(Name); }, CountReached);
    Monitor.SetDelivery(pedSynchronized);

    TAttempt Result;
    SetInterrupt([&Client] { Client.Interrupt(); });
    struct TInterruptEnd {
        TTraceRun& Run;
        ~TInterruptEnd() { Run.SetInterrupt(nullptr); }
    } InterruptEnd{*this};
    try {
        Client.Connect(FOptions.Host, FOptions.Port, FOptions.UserName, FOptions.Password);
        if (FOptions.Prompts)
            Prompts.Scan();
        Monitor.SetEnabled(true);
        StartPorts(Monitor);
    } catch (const std::exception& E) {
        if (FStopRequested.load())
            return Result; // the stop ended the connect: a clean end
        switch (ToolServerErrorKind(E)) {
        case tekCredentials:
            // Trying again with the same words would only be refused again.
            Fail(E.what());
            Result.Status = tesCredentialsRefused;
            return Result;
        case tekLinkLost:
            Result.Status = tesLinkLost;
            break;
        default:
            Result.Status = tesCannotConnect;
            break;
        }
        Result.Reason = E.what();
        Result.Retry = true;
        if (!FOptions.Reconnect)
            Fail(E.what());
        return Result;
    }
    LinkUp(Result);

    // Told once each way, whatever states lie between (stopping, starting).
    const TTolva& Server = *System->Server;
    bool Down = Stopped(Server.State());
    const std::optional<std::string> Loss =
        Pump(Dispatcher, CountReached, [&]() -> std::optional<std::string> {
            const TTolvaState State = Server.State();
            if (Stopped(State) && !Down) {
                Tell("the server stopped");
                Down = true;
            } else if (State == tsRunning && Down) {
                Tell("the server runs again");
                Down = false;
            }
            if (Client.LinkAlive())
                return std::nullopt;
            return Client.LinkLostReason();
        });
    if (Loss && !FStopRequested.load()) {
        Result.Reason = *Loss;
        Result.Retry = true;
        Result.Status = tesLinkLost;
        if (!FOptions.Reconnect)
            Fail("the link to " + FOptions.Host + " was lost: " + *Loss);
    }
    Result.Status = Finish(Result.Status, [&] { Client.Disconnect(); });
    return Result;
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
    if (!FlushOutput())
        NoteWriteFailure(errno);
    return FOutputEnd ? *FOutputEnd : Status;
}

} // namespace tessaline
