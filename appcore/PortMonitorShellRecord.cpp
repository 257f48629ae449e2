// The shell's recording side: the sinks, the trace log and what the
// generator threads read of the shell.
#include "appcore/PortMonitorShellRecord.h"

#include "core/PortItemBase.h"
#include "prompts/PromptScannerBase.h"

#include <algorithm>
#include <chrono>

namespace tessaline {

// Builds a new table on each call. It walks every prompt of every INI file the scanner lists and
// keeps, for each name, the text that FindPrompt returns for it. The table is read-only once
// built, so a TSystemRecordSide can take it whole through SetPromptTexts.
std::shared_ptr<const TPromptTexts> PromptTextsOf(const TPromptScannerBase& Scanner) {
    auto Texts = std::make_shared<TPromptTexts>();
    for (int I = 0; I < Scanner.INIFileCount(); ++I)
        for (const std::unique_ptr<TPromptFile>& Prompt : Scanner.INIFile(I)->Prompts()) {
            // The look-up decides which of several prompts of one name is meant.
            if (Texts->count(Prompt->FileName))
                continue;
            // The map ignores letter case, so "Hello.wav" and "HELLO.WAV" share one entry, filled
            // the first time the name is met. A name the look-up does not find gets no entry, and
            // Record then passes an empty prompt text.
            if (const TPromptFile* Found = Scanner.FindPrompt(Prompt->FileName))
                Texts->emplace(Prompt->FileName, Found->Text);
        }
    return Texts;
}

TShellRecordSide::TShellRecordSide(TTraceLogFile::TClock LogClock) : Log(std::move(LogClock)) {}

// The list is copy-on-write: a list a generator thread may be walking is never changed. A sink
// that is already listed is not added twice.
void TShellRecordSide::AddSink(TShellRecordSink& Sink) {
    std::lock_guard Guard(FSinkLock);
    if (std::find(FSinks->begin(), FSinks->end(), &Sink) != FSinks->end())
        return;
    // Copies the current list with Sink appended and publishes it by swapping the pointer under
    // FSinkLock. Threads that took the old list finish with it unchanged.
    auto Sinks = std::make_shared<TSinks>(*FSinks);
    Sinks->push_back(&Sink);
    FSinks = std::move(Sinks);
}

// A sink that is not listed returns at once, without waiting.
void TShellRecordSide::RemoveSink(TShellRecordSink& Sink) {
    std::unique_lock Guard(FSinkLock);
    if (std::find(FSinks->begin(), FSinks->end(), &Sink) == FSinks->end())
        return;
    auto Sinks = std::make_shared<TSinks>(*FSinks);
    std::erase(*Sinks, &Sink);
    // Every generator thread still inside holds the old list: once only this
    // copy is left, none is.
    const std::shared_ptr<const TSinks> Old = std::exchange(FSinks, std::move(Sinks));
    // Each generator thread that took the old list through TakeSinks adds one to use_count.
    // ReleaseSinks drops that copy and notifies, and the 50 ms timeout re-checks the count even
    // without a notification. Once the loop ends, no thread can still call into Sink.
    while (Old.use_count() > 1)
        FSinksReleased.wait_for(Guard, std::chrono::milliseconds(50));
}

// Copying under the lock raises the list's use_count, which is the count RemoveSink waits on.
std::shared_ptr<const TShellRecordSide::TSinks> TShellRecordSide::TakeSinks() {
    std::lock_guard Guard(FSinkLock);
    return FSinks;
}

// Resetting under FSinkLock keeps the drop in count and the notification from falling between
// RemoveSink's check and its wait.
void TShellRecordSide::ReleaseSinks(std::shared_ptr<const TSinks>& Sinks) {
    std::lock_guard Guard(FSinkLock);
    Sinks.reset();
    FSinksReleased.notify_all();
}

void TShellRecordSide::Record(const std::string& System, const TPortMonitorEvent& Event,
                              const std::string& PromptText) {
    // Walks the list as it was when taken, so a sink added meanwhile first hears of the next
    // event.
    std::shared_ptr<const TSinks> Sinks = TakeSinks();
    for (TShellRecordSink* Sink : *Sinks) {
        try {
            Sink->RecordEvent(System, Event, PromptText);
        } catch (const std::exception&) {
            // One sink that fails keeps the others from nothing.
        }
    }
    // Gives up the hold so that a waiting RemoveSink can go on.
    ReleaseSinks(Sinks);
}

void TShellRecordSide::SystemStopped(const std::string& System) {
    std::shared_ptr<const TSinks> Sinks = TakeSinks();
    for (TShellRecordSink* Sink : *Sinks) {
        try {
            Sink->RecordSystemStopped(System);
        } catch (const std::exception&) {
            // The others are still told.
        }
    }
    ReleaseSinks(Sinks);
}

void TShellRecordSide::SetLogSettings(TRecordLogSettings Settings) {
    std::lock_guard Guard(FLogLock);
    FLogSettings = std::move(Settings);
}

void TShellRecordSide::WriteLog(const std::string& System, TCustomPortItem& Port,
                                const TPortMonitorEvent& Event) {
    // Checked before the lock, so an inactive log costs no locking.
    if (!Log.Active())
        return;
    std::lock_guard Guard(FLogLock);
    // Settings are read under the lock SetLogSettings writes them under. Only the first failure is
    // kept until TakeLogFailure clears it; later ones are not stored.
    if (Event.Kind == pmkDisplay && !FLogSettings.ShowDisplay)
        return;
    // A failing log loses the log, never the event.
    if (auto Failure =
            Log.Write(Port.GetPortName(), Event, FLogSettings.Folder, FLogSettings.MaxLines,
                      FLogSettings.SystemName ? System : std::string()))
        if (!FLogFailure)
            FLogFailure = std::move(Failure);
}

// Hands back the waiting failure and clears it, so each message reaches the main thread once.
std::optional<std::string> TShellRecordSide::TakeLogFailure() {
    std::lock_guard Guard(FLogLock);
    return std::exchange(FLogFailure, std::nullopt);
}

TSystemRecordSide::TSystemRecordSide(std::shared_ptr<TShellRecordSide> Shell, std::string System)
    : FShell(std::move(Shell)), FSystem(std::move(System)) {}

// FRecordLock is held for the whole call, which is how Close waits for a record under way. A
// closed side, or an event without a port, records nothing.
void TSystemRecordSide::Record(const TPortMonitorEvent& Event) {
    std::lock_guard Recording(FRecordLock);
    if (FClosed || !Event.Port)
        return;
    bool Windowed = false;
    std::string PromptText;
    {
        // FLock covers only these two reads and is released before the sinks run, so SetWindow and
        // SetPromptTexts never wait for a sink. The prompt text stays empty when the event has no
        // prompt, no table is set, or the name is not in it.
        std::lock_guard Guard(FLock);
        Windowed = FWindows.count(Event.Port) != 0;
        if (Event.Texts.HasPrompt && FPrompts)
            if (const auto Found = FPrompts->find(Event.Texts.PromptName); Found != FPrompts->end())
                PromptText = Found->second;
    }
    // The sinks get every event; the log line is written only for ports the main thread marked
    // open with SetWindow.
    FShell->Record(FSystem, Event, PromptText);
    if (Windowed)
        FShell->WriteLog(FSystem, *Event.Port, Event);
}

// Holding FRecordLock keeps this from interleaving with a Record of this side, and after Close it
// tells the sinks nothing.
void TSystemRecordSide::Stopped() {
    std::lock_guard Recording(FRecordLock);
    if (!FClosed)
        FShell->SystemStopped(FSystem);
}

// Keyed by the port's address, so opening one twice or closing one that is not open changes
// nothing.
void TSystemRecordSide::SetWindow(const TCustomPortItem* Port, bool Open) {
    std::lock_guard Guard(FLock);
    if (Open)
        FWindows.insert(Port);
    else
        FWindows.erase(Port);
}

void TSystemRecordSide::SetPromptTexts(std::shared_ptr<const TPromptTexts> Texts) {
    std::lock_guard Guard(FLock);
    FPrompts = std::move(Texts);
}

// Once this returns, no Record or Stopped of this side reaches the shell again.
void TSystemRecordSide::Close() {
    std::lock_guard Recording(FRecordLock);
    FClosed = true;
}

} // namespace tessaline
