// TTraceLogFile: the trace log of "&Log all active". Every event of a port
// with an open trace window becomes one line of the current file, written as
// the event is recorded (also one the window skipped because it was behind)
// (core/PortTraceLine.h); after MaxLines lines the file is closed and the next
// one started, named by its own creation time.
//
// Files are never overwritten: a file is created only when no file of its
// name exists, so a second file started within the same second (a rotation,
// or logging switched off and on again) gets "_2", "_3", ... before ".csv".
// The file is opened for reading and writing with no lock: Linux has no share
// modes, so other programs may read it while it grows (as they should), and
// an advisory lock would keep out only programs that ask for it.
//
// Failures never cost the event: a line that cannot be written, or a next file
// that cannot be started, closes the log and is reported to the caller as a
// message naming the file; the caller still delivers the event.
//
// Any thread: the monitors' generator threads write, the main thread starts,
// stops and reads; each call holds the log's own lock.
#pragma once

#include "core/PortMonitorEvent.h"
#include "platform/DateTime.h"
#include "platform/FileDescriptor.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

namespace tessaline {

// A log file that cannot be created, or a line that cannot be written.
class ETraceLogError : public Exception {
public:
    using Exception::Exception;
};

class TTraceLogFile {
public:
    using TClock = std::function<TDateTime()>;

    // Clock: the creation time of each file; empty means the local time now.
    explicit TTraceLogFile(TClock Clock = {});
    TTraceLogFile(const TTraceLogFile&) = delete;
    TTraceLogFile& operator=(const TTraceLogFile&) = delete;

    // Closes the open file, then creates a new, empty one in Folder. Raises
    // ETraceLogError naming the file when it cannot; no file is open then.
    void Start(const std::string& Folder);
    void Stop();
    bool Active() const;
    // The current (or last) file.
    std::string FileName() const;
    // Lines written to the current file.
    int32_t LineCount() const;

    // Writes the event's line at once (unbuffered); when the file then holds
    // MaxLines lines it is closed and a new one started in Folder. On a
    // failure the log is off afterwards and the message is returned; nothing
    // is returned when all went well or the log is off. A SystemName makes
    // the line name the system first (PortTraceLineWithSystem); empty: the
    // five-field line.
    std::optional<std::string> Write(const std::string& PortName, const TPortMonitorEvent& Event,
                                     const std::string& Folder, int32_t MaxLines,
                                     const std::string& SystemName = {});

private:
    void StartLocked(const std::string& Folder);

    mutable std::mutex FLock;
    TClock FClock;
    TFileDescriptor FFile;
    std::string FFileName;
    int32_t FLineCount = 0;
    // The name made from the last creation time and the last suffix taken
    // for it, so a burst of files within one second does not probe every
    // taken name again.
    std::string FLastBaseName;
    int FLastSuffix = 1;
};

} // namespace tessaline
