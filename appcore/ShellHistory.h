// The application's call history: the recorder the shell feeds with every
// port event of its systems (a record sink of the shell, on the monitors'
// generator threads), and the searches of the history view.
// Recording is on by default into "History.sqlite" in the data folder; the preferences name another
// file or a PostgreSQL database (TESSALINE_HISTORY overrides them), switch it off and limit what is
// kept by age and size.
//
// Nothing here waits on a database on the main thread: the recorder opens and
// writes on its own thread, a recorder being replaced is stopped on a thread
// of its own, and searches run on one search thread whose results come back
// through the main thread's dispatcher (the newest search wins; an older one
// still running is answered with nothing). Locations are shown and reported
// without their password.
//
// Main thread only, but for the search thread's own work and RecordEvent
// (any thread: the recorder in use is swapped under a lock). Qt-free.
#pragma once

#include "appcore/ShellRecordSink.h"
#include "history/HistoryRecorder.h"
#include "history/HistorySearch.h"

#include <array>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace tessaline {

class TMainThreadDispatcher;
class TSettingsCatalogue;
struct TPort;

// What the preferences say about the history.
struct TShellHistorySettings {
    bool Recording = true;
    std::string Location;     // sqlite:PATH or postgresql://...; empty: the default file
    int32_t MaxAgeDays = 90;  // 0: kept for good
    int32_t MaxSizeMB = 2048; // 0: no limit
};

// The history settings of the catalogue.
TShellHistorySettings HistorySettingsOf(const TSettingsCatalogue& Catalogue);

// A location as the preferences dialog shows it: without its password, which
// has a field of its own (a PostgreSQL URI's user part or "password"
// parameter, percent-decoded); other locations are left whole.
struct THistoryLocationParts {
    std::string Location;
    std::string Password;
};
THistoryLocationParts SplitHistoryPassword(const std::string& Location);
// The location with Password put back (percent-encoded; in the user part when
// the URI names a user, else as a "password" parameter); an empty password,
// or a location that is not a PostgreSQL URI, leaves it as it is.
std::string JoinHistoryPassword(const std::string& Location, const std::string& Password);

// What a search found: the calls and the events that match, each at most
// the criteria's Count, oldest first; More... when more match than came.
// Error says why the search failed (then nothing was found).
struct THistoryFindings {
    std::vector<THistoryCall> Calls;
    bool MoreCalls = false;
    std::vector<THistoryEvent> Events;
    bool MoreEvents = false;
    std::string Error;
};

// What the program's end left out of the history.
struct THistoryStopReport {
    // Every event this history was given that will never be stored.
    uint64_t NotRecorded = 0;
    // Of those, the ones held when the end began and still unwritten when
    // its time ran out,
    uint64_t LeftAtEnd = 0;
    // and the ones that came after the history had stopped taking events.
    uint64_t CameAtEnd = 0;
    // False: a recorder or search was left to end on its own.
    bool AllEnded = true;
    std::string LastError;
};

class TShellHistory final : public TShellRecordSink {
public:
    using TFound = std::function<void(THistoryFindings Found)>;

    // Options gives the recorder's limits and pauses (the tests' are short);
    // the retention comes from Configure.
    explicit TShellHistory(TMainThreadDispatcher& Dispatcher, THistoryRecorderOptions Options = {});
    // Stops the recorder (what is queued is written for at most StopTimeout)
    // and gives up a search still running.
    ~TShellHistory() override;
    TShellHistory(const TShellHistory&) = delete;
    TShellHistory& operator=(const TShellHistory&) = delete;

    // Applies the settings: starts the recorder, stops it, or starts a new
    // one at a changed location (the old one is stopped in the background).
    // A change of the limits alone restarts it with them, and so do the same
    // settings again after the recorder failed (recording off with an error).
    void Configure(const TShellHistorySettings& Settings);

    // Whether a recorder runs (recording on), and the location it writes to
    // (after TESSALINE_HISTORY and the default); empty when off.
    bool Recording() const { return Recorder() != nullptr; }
    const std::string& Location() const { return FLocation; }
    // The location fit for the user's eyes: without its password.
    std::string DisplayLocation() const;

    // One port event of a system (the shell tells every one, on its
    // monitor's generator thread), with its prompt's spoken text where the
    // system's prompt table knows it. Dropped (and counted) when recording is
    // off by failure; ignored while it is off by choice. Any thread.
    void RecordEvent(const std::string& System, const TPortMonitorEvent& Event,
                     const std::string& PromptText) override;
    void Record(const std::string& System, const TPortMonitorEvent& Event,
                const std::string& PromptText = {});

    // The recorder's state now; while recording is off by choice State is
    // Stopped. Dropped counts every recorder this history had.
    THistoryRecorderStatus Status() const;
    // The status bar's text: recording, retrying, off (with the error), and
    // the events dropped; translated.
    std::string StatusText() const;

    // Waits (at most Timeout) until what was recorded before is written.
    bool Flush(std::chrono::milliseconds Timeout);

    // The program's end, in two steps so that the recorder writes while the
    // shell switches its links off. BeginStop: the recorder writes what is
    // queued until Deadline (events recorded later are dropped and counted),
    // a search still running is given up; returns at once. FinishStop waits
    // for them until Deadline at most and tells what will not be in the
    // history. One still held up by its database is left to end on its own
    // (AnyLeftRunning): neither this nor the destructor waits for it.
    void BeginStop(std::chrono::steady_clock::time_point Deadline);
    THistoryStopReport FinishStop();
    // Whether a recorder or search left running by FinishStop still runs: the
    // process then ends without waiting for it.
    static bool AnyLeftRunning();

    // Searches the history at Location() (the default file while recording
    // is off by choice) on the search thread for the calls and the events
    // that match (Criteria.Calls is ignored); Done runs on the main thread,
    // unless a newer search came first or this history went. Done must not
    // destroy the history.
    // Each lane has a search thread of its own: a search replaces only the
    // one of its own lane, so looking a call up for the calls view never
    // leaves the History view's search unanswered, nor the other way round.
    enum class TSearchLane : uint8_t { View, CallLookup };
    void Find(THistoryCriteria Criteria, TFound Done, TSearchLane Lane = TSearchLane::View);
    // The events of one call, oldest first, at most MaxCallEvents of them.
    void FindCall(const THistoryCall& Call, TFound Done, TSearchLane Lane = TSearchLane::View);
    static constexpr int MaxCallEvents = 100000;

    // How long the destructor lets the recorder write what is queued.
    static constexpr std::chrono::milliseconds StopTimeout{2000};

private:
    struct TSearchWork;
    void StartRecorder(const std::string& Location, const TShellHistorySettings& Settings);
    void RetireRecorder();
    void Post(std::function<THistoryFindings(THistoryStore&)> Query, TFound Done, TSearchLane Lane);
    // Tells the search thread to end and gives up a result on its way; the
    // thread is not waited for.
    void EndSearches();
    std::shared_ptr<THistoryRecorder> Recorder() const;
    void SetRecorder(std::shared_ptr<THistoryRecorder> Recorder);

    TMainThreadDispatcher& FDispatcher;
    THistoryRecorderOptions FOptions;
    std::optional<TShellHistorySettings> FSettings;
    std::string FLocation;
    std::string FSearchLocation;
    // Replaced on the main thread while generator threads record: read and
    // written under FRecorderLock, used outside it.
    mutable std::mutex FRecorderLock;
    std::shared_ptr<THistoryRecorder> FRecorder;
    // Recorders being stopped in the background; their drops still count.
    struct TRetired {
        std::shared_ptr<THistoryRecorder> Recorder;
        std::thread Stopper;
    };
    std::vector<TRetired> FRetired;
    // Shared with the search thread, which may outlive this history when a
    // search does not end in time (it then touches nothing else).
    struct TSearchThread {
        std::shared_ptr<TSearchWork> Work;
        std::thread Thread;
    };
    std::array<TSearchThread, 2> FSearches; // by lane
    // Set by BeginStop.
    std::optional<std::chrono::steady_clock::time_point> FStopDeadline;
    uint64_t FDroppedBeforeStop = 0;
    uint64_t FWrittenBeforeStop = 0;
    uint64_t FHeldAtStop = 0;
};

} // namespace tessaline
