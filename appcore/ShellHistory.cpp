#include "appcore/ShellHistory.h"

#include "appcore/PortSystem.h"
#include "appcore/ShellTexts.h"
#include "core/PortItemBase.h"
#include "history/HistoryStore.h"
#include "platform/HexDigit.h"
#include "platform/MainThreadDispatcher.h"
#include "platform/ThreadName.h"
#include "prompts/PromptScannerBase.h"
#include "settings/SettingsCatalogue.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <utility>

namespace tessaline {

TShellHistorySettings HistorySettingsOf(const TSettingsCatalogue& Catalogue) {
    TShellHistorySettings Settings;
    Settings.Recording = Catalogue.HistoryRecording->AsBoolean();
    Settings.Location = Catalogue.HistoryLocation->AsString();
    Settings.MaxAgeDays = std::max(0, Catalogue.HistoryMaxAgeDays->AsInteger());
    Settings.MaxSizeMB = std::max(0, Catalogue.HistoryMaxSizeMB->AsInteger());
    return Settings;
}

namespace {

bool IsDatabaseUri(const std::string& Location) {
    return Location.starts_with("postgresql://") || Location.starts_with("postgres://");
}

std::string PercentDecoded(const std::string& Text) {
    std::string Out;
    const auto Hex = [&](size_t At) { return At < Text.size() ? HexDigitValue(Text[At]) : -1; };
    for (size_t I = 0; I < Text.size(); ++I) {
        if (Text[I] == '%' && Hex(I + 1) >= 0 && Hex(I + 2) >= 0) {
            Out += char(Hex(I + 1) * 16 + Hex(I + 2));
            I += 2;
        } else {
            Out += Text[I];
        }
    }
    return Out;
}

// Where the user information of a database URI ends: the '@' before its
// host, or npos when it names no user.
size_t UserInfoEnd(const std::string& Uri) {
    const size_t Authority = Uri.find("://") + 3;
    const size_t End = Uri.find_first_of("/?", Authority);
    const size_t At = Uri.rfind('@', End == std::string::npos ? Uri.size() : End);
    return At != std::string::npos && At >= Authority ? At : std::string::npos;
}

std::string PercentEncoded(const std::string& Text) {
    static constexpr char Digits[] = "0123456789ABCDEF";
    std::string Out;
    for (const char C : Text) {
        const auto Byte = static_cast<unsigned char>(C);
        if ((Byte >= '0' && Byte <= '9') || (Byte >= 'a' && Byte <= 'z') ||
            (Byte >= 'A' && Byte <= 'Z') || Byte == '-' || Byte == '.' || Byte == '_' ||
            Byte == '~') {
            Out += C;
        } else {
            Out += '%';
            Out += Digits[Byte >> 4];
            Out += Digits[Byte & 15];
        }
    }
    return Out;
}

} // namespace

THistoryLocationParts SplitHistoryPassword(const std::string& Location) {
    THistoryLocationParts Parts{Location, {}};
    if (!IsDatabaseUri(Location))
        return Parts;
    std::string& Shown = Parts.Location;
    // scheme://user:password@host...
    const size_t At = UserInfoEnd(Shown);
    if (At != std::string::npos) {
        const size_t Colon = Shown.find(':', Shown.find("://") + 3);
        if (Colon != std::string::npos && Colon < At) {
            Parts.Password = PercentDecoded(Shown.substr(Colon + 1, At - Colon - 1));
            Shown.erase(Colon, At - Colon);
        }
    }
    // ...?password=secret&... (the parameter wins, as it does for libpq).
    const size_t Query = Shown.find('?');
    if (Query == std::string::npos)
        return Parts;
    std::string Kept;
    size_t Start = Query + 1;
    while (Start <= Shown.size()) {
        size_t Stop = Shown.find('&', Start);
        if (Stop == std::string::npos)
            Stop = Shown.size();
        const std::string Parameter = Shown.substr(Start, Stop - Start);
        if (Parameter.starts_with("password="))
            Parts.Password = PercentDecoded(Parameter.substr(9));
        else if (!Parameter.empty())
            Kept += (Kept.empty() ? "" : "&") + Parameter;
        Start = Stop + 1;
    }
    Shown.erase(Query);
    if (!Kept.empty())
        Shown += "?" + Kept;
    return Parts;
}

std::string JoinHistoryPassword(const std::string& Location, const std::string& Password) {
    if (Password.empty() || !IsDatabaseUri(Location))
        return Location;
    const THistoryLocationParts Bare = SplitHistoryPassword(Location);
    std::string Joined = Bare.Location;
    const size_t At = UserInfoEnd(Joined);
    if (At != std::string::npos) {
        Joined.insert(At, ":" + PercentEncoded(Password));
        return Joined;
    }
    Joined += (Joined.find('?') == std::string::npos ? "?" : "&");
    Joined += "password=" + PercentEncoded(Password);
    return Joined;
}

// The search thread's side. Lock guards the request; DeliverLock is held
// while a result is handed to the main thread, so the history, once it has
// closed the gate and cleared Alive under it, knows that nothing of it is
// touched any more.
struct TShellHistory::TSearchWork {
    TMainThreadDispatcher* Dispatcher = nullptr;
    TSyncGate Gate;

    std::mutex Lock;
    std::condition_variable Wake;
    std::condition_variable Ended;
    bool Stop = false;
    bool Exited = false;
    uint64_t Generation = 0; // of the newest request
    std::function<THistoryFindings(THistoryStore&)> Query;
    TFound Done;
    std::string Location;
    bool Recorded = false; // a recorder writes to Location

    std::mutex DeliverLock;
    bool Alive = true;

    void Run();
};

void TShellHistory::TSearchWork::Run() {
    NameCurrentThread("History search");
    std::unique_ptr<THistoryStore> Store;
    std::string StoreLocation;
    for (;;) {
        std::function<THistoryFindings(THistoryStore&)> Work;
        TFound Answer;
        std::string At;
        bool RecordedThere = false;
        uint64_t Asked;
        {
            std::unique_lock Guard(Lock);
            Wake.wait(Guard, [this] { return Stop || Query; });
            if (Stop)
                break;
            Work = std::move(Query);
            Query = nullptr;
            Answer = std::move(Done);
            At = Location;
            RecordedThere = Recorded;
            Asked = Generation;
        }
        THistoryFindings Found;
        try {
            // The recorder makes its file with its first write: until then
            // nothing is recorded, which is no error.
            if (RecordedThere && At.starts_with("sqlite:") &&
                !std::filesystem::exists(At.substr(7))) {
                Store.reset();
                StoreLocation.clear();
            } else if (!Store || StoreLocation != At) {
                Store.reset();
                // A search only reads: it creates and upgrades nothing, so a
                // history the user may only read can be searched too.
                Store = OpenHistoryForSearch(At);
                StoreLocation = At;
            }
            Found = Store ? Work(*Store) : THistoryFindings{};
        } catch (const std::exception& E) {
            Found = {};
            Found.Error = E.what();
            // Opened again for the next search: the database may be back.
            Store.reset();
        }
        {
            std::lock_guard Guard(Lock);
            if (Stop)
                break;
            if (Asked != Generation)
                continue; // a newer search is waiting; this answer is stale
        }
        std::lock_guard Deliver(DeliverLock);
        if (!Alive)
            break;
        Dispatcher->Synchronize(Gate, [&] { Answer(std::move(Found)); });
    }
    Store.reset();
    std::lock_guard Guard(Lock);
    Exited = true;
    Ended.notify_all();
}

TShellHistory::TShellHistory(TMainThreadDispatcher& Dispatcher, THistoryRecorderOptions Options)
    : FDispatcher(Dispatcher), FOptions(std::move(Options)) {}

TShellHistory::~TShellHistory() {
    EndSearches();
    const auto Until = std::chrono::steady_clock::now() + StopTimeout;
    for (TSearchThread& Search : FSearches) {
        if (!Search.Work)
            continue;
        std::unique_lock Guard(Search.Work->Lock);
        const bool Ended =
            Search.Work->Ended.wait_until(Guard, Until, [&Search] { return Search.Work->Exited; });
        Guard.unlock();
        // A database that does not answer keeps its search: the thread ends
        // on its own later.
        if (Ended)
            Search.Thread.join();
        else
            Search.Thread.detach();
    }
    if (FRecorder)
        FRecorder->Stop(StopTimeout);
    for (TRetired& Retired : FRetired)
        Retired.Stopper.join();
}

void TShellHistory::Configure(const TShellHistorySettings& Settings) {
    const std::string Chosen = ChosenHistoryLocation(Settings.Location);
    FSearchLocation = Chosen;
    const bool Same = FSettings && FSettings->MaxAgeDays == Settings.MaxAgeDays &&
                      FSettings->MaxSizeMB == Settings.MaxSizeMB;
    FSettings = Settings;
    if (!Settings.Recording) {
        RetireRecorder();
        FLocation.clear();
        return;
    }
    // A recorder that failed for good is tried again: the user may have
    // mended the file before pressing OK.
    if (FRecorder && Same && FLocation == Chosen &&
        FRecorder->Status().State != THistoryRecorderState::Off)
        return;
    RetireRecorder();
    StartRecorder(Chosen, Settings);
}

void TShellHistory::StartRecorder(const std::string& Location,
                                  const TShellHistorySettings& Settings) {
    THistoryRecorderOptions Options = FOptions;
    Options.MaxAge = std::chrono::hours(24) * Settings.MaxAgeDays;
    Options.MaxBytes = int64_t(Settings.MaxSizeMB) * 1024 * 1024;
    FLocation = Location;
    // The store is opened on the recorder's thread: a file that fails turns
    // recording off with its error, a database that does not answer is tried
    // again while events queue.
    SetRecorder(std::make_shared<THistoryRecorder>(Location, Options));
}

void TShellHistory::RetireRecorder() {
    // Stopped threads of earlier changes are collected here.
    std::erase_if(FRetired, [](TRetired& Retired) {
        if (Retired.Recorder->Status().State != THistoryRecorderState::Stopped)
            return false;
        Retired.Stopper.join();
        return true;
    });
    std::shared_ptr<THistoryRecorder> Recorder = this->Recorder();
    if (!Recorder)
        return;
    // Generator threads that took the recorder before finish with it; later
    // events find none.
    SetRecorder(nullptr);
    std::thread Stopper([Recorder] { Recorder->Stop(StopTimeout); });
    FRetired.push_back({std::move(Recorder), std::move(Stopper)});
}

std::string TShellHistory::DisplayLocation() const {
    return HistoryLocationForDisplay(FLocation.empty() ? FSearchLocation : FLocation);
}

void TShellHistory::RecordEvent(const std::string& System, const TPortMonitorEvent& Event,
                                const std::string& PromptText) {
    Record(System, Event, PromptText);
}

void TShellHistory::Record(const std::string& System, const TPortMonitorEvent& Event,
                           const std::string& PromptText) {
    if (const std::shared_ptr<THistoryRecorder> Current = Recorder())
        Current->Record(System, Event, PromptText);
}

std::shared_ptr<THistoryRecorder> TShellHistory::Recorder() const {
    std::lock_guard Guard(FRecorderLock);
    return FRecorder;
}

void TShellHistory::SetRecorder(std::shared_ptr<THistoryRecorder> Recorder) {
    std::lock_guard Guard(FRecorderLock);
    FRecorder = std::move(Recorder);
}

THistoryRecorderStatus TShellHistory::Status() const {
    THistoryRecorderStatus Status;
    if (FRecorder)
        Status = FRecorder->Status();
    else
        Status.State = THistoryRecorderState::Stopped;
    for (const TRetired& Retired : FRetired)
        Status.Dropped += Retired.Recorder->Status().Dropped;
    return Status;
}

std::string TShellHistory::StatusText() const {
    const THistoryRecorderStatus Now = Status();
    std::string Text;
    if (!FRecorder) {
        Text = TranslateText("History: off");
    } else {
        switch (Now.State) {
        case THistoryRecorderState::Opening:
            Text = TranslateFill("History: opening %s", DisplayLocation());
            break;
        case THistoryRecorderState::Recording:
            Text = TranslateText("History: recording");
            break;
        case THistoryRecorderState::Retrying: {
            // Rounded up: "in 0 s" would read as never.
            const std::string In = std::to_string((Now.RetryIn.count() + 999) / 1000);
            switch (Now.Pause) {
            case THistoryPause::DiskFull:
                Text = TranslateFill("History paused: disk full; trying again in %s s (%s)", In,
                                     Now.LastError);
                break;
            case THistoryPause::Locked:
                Text = TranslateFill(
                    "History paused: file locked by another program; trying again in %s s (%s)", In,
                    Now.LastError);
                break;
            case THistoryPause::Away:
            case THistoryPause::None:
                Text = TranslateFill("History: database away, trying again (%s)", Now.LastError);
                break;
            }
            break;
        }
        case THistoryRecorderState::Off:
            Text = TranslateFill("History off: %s", Now.LastError);
            break;
        case THistoryRecorderState::Stopped:
            Text = TranslateText("History: off");
            break;
        }
    }
    if (Now.Dropped > 0)
        Text += "; " + TranslateFill("events not recorded: %s", std::to_string(Now.Dropped));
    return Text;
}

bool TShellHistory::Flush(std::chrono::milliseconds Timeout) {
    return !FRecorder || FRecorder->Flush(Timeout);
}

namespace {

// What the program's end left to end on its own, kept for the rest of the
// process (never freed, so never joined): a thread still in a write or a
// search touches nothing freed, and the process ends without waiting for it.
struct TLeftRunning {
    std::mutex Lock;
    std::vector<std::shared_ptr<THistoryRecorder>> Recorders;
    std::vector<std::thread> Stoppers;
    std::vector<std::function<bool()>> Searches; // true while one runs
};

TLeftRunning& LeftRunning() {
    static auto* const Left = new TLeftRunning;
    return *Left;
}

} // namespace

void TShellHistory::BeginStop(std::chrono::steady_clock::time_point Deadline) {
    if (FStopDeadline)
        return;
    FStopDeadline = Deadline;
    const std::shared_ptr<THistoryRecorder> Current = Recorder();
    std::vector<THistoryRecorder*> All;
    if (Current)
        All.push_back(Current.get());
    for (const TRetired& Retired : FRetired)
        All.push_back(Retired.Recorder.get());
    // Dropped before the recorder is told, written and held after: an event
    // refused from here on came at the end, one written meanwhile is not held.
    for (const THistoryRecorder* One : All)
        FDroppedBeforeStop += One->Status().Dropped;
    if (Current)
        Current->BeginStop(std::max(std::chrono::milliseconds(0),
                                    std::chrono::duration_cast<std::chrono::milliseconds>(
                                        Deadline - std::chrono::steady_clock::now())));
    for (const THistoryRecorder* One : All) {
        const THistoryRecorderStatus Now = One->Status();
        FWrittenBeforeStop += Now.Written;
        FHeldAtStop += Now.Queued;
    }
    EndSearches();
}

void TShellHistory::EndSearches() {
    for (const TSearchThread& Search : FSearches) {
        if (!Search.Work)
            continue;
        {
            std::lock_guard Guard(Search.Work->Lock);
            Search.Work->Stop = true;
        }
        Search.Work->Wake.notify_all();
        // A result on its way is given up; then the thread touches nothing
        // but its shared state.
        FDispatcher.Close(Search.Work->Gate);
        std::lock_guard Deliver(Search.Work->DeliverLock);
        Search.Work->Alive = false;
    }
}

THistoryStopReport TShellHistory::FinishStop() {
    if (!FStopDeadline)
        BeginStop(std::chrono::steady_clock::now());
    const auto Deadline = *FStopDeadline;
    THistoryStopReport Report;
    std::vector<std::shared_ptr<THistoryRecorder>> LeftRecorders;
    std::vector<std::thread> LeftStoppers;
    std::vector<std::function<bool()>> LeftSearches;
    for (TSearchThread& Search : FSearches) {
        if (!Search.Work)
            continue;
        std::unique_lock Guard(Search.Work->Lock);
        const bool Ended = Search.Work->Ended.wait_until(Guard, Deadline,
                                                         [&Search] { return Search.Work->Exited; });
        Guard.unlock();
        if (Ended) {
            Search.Thread.join();
        } else {
            Search.Thread.detach();
            LeftSearches.push_back([Work = Search.Work] {
                std::lock_guard WorkGuard(Work->Lock);
                return !Work->Exited;
            });
        }
        Search.Work.reset();
    }
    // A recorder that ended has written or dropped (and counted) everything;
    // one still held up has its queue and its batch unwritten besides.
    uint64_t Written = 0;
    const auto Account = [&Report, &Written](const THistoryRecorder& Recorder, bool Ended) {
        const THistoryRecorderStatus Now = Recorder.Status();
        Report.NotRecorded += Now.Dropped + (Ended ? 0 : Now.Queued);
        Written += Now.Written;
        if (!Now.LastError.empty())
            Report.LastError = Now.LastError;
    };
    if (const std::shared_ptr<THistoryRecorder> Current = Recorder()) {
        const bool Ended = Current->AwaitStopped(Deadline);
        // Taken out first, so that every event it was given is in the count.
        SetRecorder(nullptr);
        Account(*Current, Ended);
        if (Ended)
            Current->Stop(std::chrono::milliseconds(0)); // joins a thread that has ended
        else
            LeftRecorders.push_back(Current);
    }
    for (TRetired& Retired : FRetired) {
        const bool Ended = Retired.Recorder->AwaitStopped(Deadline);
        Account(*Retired.Recorder, Ended);
        if (Ended) {
            Retired.Stopper.join();
        } else {
            LeftRecorders.push_back(std::move(Retired.Recorder));
            LeftStoppers.push_back(std::move(Retired.Stopper));
        }
    }
    FRetired.clear();
    FLocation.clear();
    // Of what the end lost, the events held at its start less those written
    // since were left unwritten; the rest came after recording had stopped.
    const uint64_t AtEnd = Report.NotRecorded - std::min(Report.NotRecorded, FDroppedBeforeStop);
    const uint64_t WrittenAtEnd = Written - std::min(Written, FWrittenBeforeStop);
    Report.LeftAtEnd = std::min(AtEnd, FHeldAtStop - std::min(FHeldAtStop, WrittenAtEnd));
    Report.CameAtEnd = AtEnd - Report.LeftAtEnd;
    Report.AllEnded = LeftRecorders.empty() && LeftSearches.empty();
    if (!Report.AllEnded) {
        TLeftRunning& Left = LeftRunning();
        std::lock_guard Guard(Left.Lock);
        for (auto& Recorder : LeftRecorders)
            Left.Recorders.push_back(std::move(Recorder));
        for (std::thread& Stopper : LeftStoppers)
            Left.Stoppers.push_back(std::move(Stopper));
        for (std::function<bool()>& Search : LeftSearches)
            Left.Searches.push_back(std::move(Search));
    }
    return Report;
}

bool TShellHistory::AnyLeftRunning() {
    TLeftRunning& Left = LeftRunning();
    std::lock_guard Guard(Left.Lock);
    for (const auto& Recorder : Left.Recorders)
        if (Recorder->Status().State != THistoryRecorderState::Stopped)
            return true;
    return std::any_of(Left.Searches.begin(), Left.Searches.end(),
                       [](const std::function<bool()>& Running) { return Running(); });
}

void TShellHistory::Post(std::function<THistoryFindings(THistoryStore&)> Query, TFound Done,
                         TSearchLane Lane) {
    TSearchThread& Search = FSearches[static_cast<size_t>(Lane)];
    if (!Search.Work) {
        Search.Work = std::make_shared<TSearchWork>();
        Search.Work->Dispatcher = &FDispatcher;
        Search.Thread = std::thread([Work = Search.Work] { Work->Run(); });
    }
    TSearchWork& Work = *Search.Work;
    {
        std::lock_guard Guard(Work.Lock);
        Work.Query = std::move(Query);
        Work.Done = std::move(Done);
        Work.Location = FSearchLocation.empty() ? DefaultHistoryLocation() : FSearchLocation;
        Work.Recorded = Recording() && Work.Location == FLocation;
        ++Work.Generation;
    }
    Work.Wake.notify_all();
}

void TShellHistory::Find(THistoryCriteria Criteria, TFound Done, TSearchLane Lane) {
    Criteria.Count = std::clamp(Criteria.Count, 1, MaxHistoryPage);
    Post(
        [Criteria = std::move(Criteria)](THistoryStore& Store) mutable {
            THistoryFindings Found;
            Criteria.Calls = true;
            THistoryPage Calls = Store.Search(Criteria);
            Found.MoreCalls = Calls.Next.has_value();
            for (THistoryCallRow& Row : Calls.Calls)
                Found.Calls.push_back(std::move(Row.Call));
            Criteria.Calls = false;
            THistoryPage Events = Store.Search(Criteria);
            Found.MoreEvents = Events.Next.has_value();
            for (THistoryEventRow& Row : Events.Events)
                Found.Events.push_back(std::move(Row.Event));
            return Found;
        },
        std::move(Done), Lane);
}

void TShellHistory::FindCall(const THistoryCall& Call, TFound Done, TSearchLane Lane) {
    // The call's port and time span, then its own events: another call of
    // the same port cannot fall into the span, but another recorder's
    // events of a port of the same name could.
    THistoryCriteria Criteria;
    Criteria.System = Call.System;
    Criteria.Ports = {Call.Port};
    Criteria.SinceUtcMs = Call.StartUtcMs;
    Criteria.UntilUtcMs = Call.EndUtcMs + 1;
    Criteria.Count = 1000;
    Post(
        [Criteria, Id = Call.Id](THistoryStore& Store) mutable {
            THistoryFindings Found;
            for (;;) {
                THistoryPage Page = Store.Search(Criteria);
                for (THistoryEventRow& Row : Page.Events) {
                    if (Row.Event.CallId != Id)
                        continue;
                    if (Found.Events.size() == size_t(MaxCallEvents)) {
                        Found.MoreEvents = true;
                        return Found;
                    }
                    Found.Events.push_back(std::move(Row.Event));
                }
                if (!Page.Next)
                    return Found;
                Criteria.After = Page.Next;
            }
        },
        std::move(Done), Lane);
}

} // namespace tessaline
