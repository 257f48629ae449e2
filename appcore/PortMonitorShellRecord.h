// The shell's recording side: what every port event meets on its monitor's
// generator thread before the windows see it. The record sinks get it with
// the system's name and its prompt's spoken text, and the trace log writes it
// for a port with an open window, so the log keeps what a lagging window
// skipped. What the generator threads read of the shell (the open windows, a
// copy of each prompt table, the log's settings and "&Display") is kept here
// by the main thread, under locks of its own.
//
// Threads: TShellRecordSide is shared by the shell and every system's side;
// Record and WriteLog run on several generator threads at once, the rest on
// the main thread. A TSystemRecordSide is bound to one monitor's OnRecord; the
// shell closes it before its system goes, after which it touches nothing of
// the shell's.
#pragma once

#include "appcore/ShellRecordSink.h"
#include "appcore/TraceLogFile.h"
#include "core/PortMonitorEvent.h"
#include "platform/AsciiText.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace tessaline {

class TCustomPortItem;
class TPromptScannerBase;

// A prompt table's spoken texts by prompt file name, letter case ignored.
using TPromptTexts = std::unordered_map<std::string, std::string, TSameTextHash, TSameTextEqual>;

// The spoken texts of the scanner's prompts as its look-up finds them. Main
// thread (the scanner's).
std::shared_ptr<const TPromptTexts> PromptTextsOf(const TPromptScannerBase& Scanner);

// What the log needs of the settings, copied on the main thread.
struct TRecordLogSettings {
    std::string Folder;
    int32_t MaxLines = 0;
    bool SystemName = false;
    bool ShowDisplay = true; // "&Display": display lines only while checked
};

class TShellRecordSide {
public:
    explicit TShellRecordSide(TTraceLogFile::TClock LogClock);
    TShellRecordSide(const TShellRecordSide&) = delete;
    TShellRecordSide& operator=(const TShellRecordSide&) = delete;

    // Main thread. Removal waits until no generator thread is inside Sink.
    void AddSink(TShellRecordSink& Sink);
    void RemoveSink(TShellRecordSink& Sink);

    // Every sink, in the order they were added; the generator threads do not
    // wait for each other here.
    void Record(const std::string& System, const TPortMonitorEvent& Event,
                const std::string& PromptText);
    void SystemStopped(const std::string& System);

    void SetLogSettings(TRecordLogSettings Settings);
    // The event's line in the log when it is on (display lines only while
    // "&Display" is checked); a log that fails stops, and its message waits
    // for the main thread (TakeLogFailure).
    void WriteLog(const std::string& System, TCustomPortItem& Port, const TPortMonitorEvent& Event);
    std::optional<std::string> TakeLogFailure();

    TTraceLogFile Log;

private:
    using TSinks = std::vector<TShellRecordSink*>;
    // Held by each generator thread while it is inside the sinks it read.
    std::shared_ptr<const TSinks> TakeSinks();
    void ReleaseSinks(std::shared_ptr<const TSinks>& Sinks);

    std::mutex FSinkLock;
    std::condition_variable FSinksReleased;
    std::shared_ptr<const TSinks> FSinks = std::make_shared<const TSinks>();
    std::mutex FLogLock; // the two below
    TRecordLogSettings FLogSettings;
    std::optional<std::string> FLogFailure;
};

class TSystemRecordSide {
public:
    TSystemRecordSide(std::shared_ptr<TShellRecordSide> Shell, std::string System);
    TSystemRecordSide(const TSystemRecordSide&) = delete;
    TSystemRecordSide& operator=(const TSystemRecordSide&) = delete;

    // The monitor's OnRecord: one event, on its generator thread.
    void Record(const TPortMonitorEvent& Event);
    // The system stopped or went: the sinks are told, once every event
    // recorded before has been (the monitor's AfterRecorded calls this).
    void Stopped();

    // Main thread.
    void SetWindow(const TCustomPortItem* Port, bool Open);
    void SetPromptTexts(std::shared_ptr<const TPromptTexts> Texts);
    // Waits for a record under way; later ones do nothing.
    void Close();

    // The prompt table changed (set from any thread, taken by the main thread).
    std::atomic<bool> PromptsStale{false};

private:
    const std::shared_ptr<TShellRecordSide> FShell;
    const std::string FSystem;
    std::mutex FLock; // the open windows and the prompt texts
    std::unordered_set<const TCustomPortItem*> FWindows;
    std::shared_ptr<const TPromptTexts> FPrompts;
    std::mutex FRecordLock; // held while recording; Close takes it
    bool FClosed = false;
};

} // namespace tessaline
