// The trace log file: creation without overwriting, one write per line, rotation.
#include "appcore/TraceLogFile.h"

#include "appcore/ShellTexts.h"
#include "core/PortTraceLine.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace tessaline {

namespace {

// How many names one second may give before creation gives up.
constexpr int MaxSuffix = 100000;

// A suffix of 1 or less gives the name as it is; otherwise "_N" goes before the last four
// characters, so "x.csv" with 3 gives "x_3.csv".
std::string WithSuffix(const std::string& BaseName, int Suffix) {
    if (Suffix <= 1)
        return BaseName;
    // BaseName always ends in ".csv" (PortTraceLogFileName).
    return BaseName.substr(0, BaseName.size() - 4) + "_" + std::to_string(Suffix) + ".csv";
}

std::string ErrorText(int Error) {
    return std::strerror(Error);
}

} // namespace

TTraceLogFile::TTraceLogFile(TClock Clock) : FClock(std::move(Clock)) {
    if (!FClock)
        FClock = [] { return Now(); };
}

void TTraceLogFile::Stop() {
    std::lock_guard Guard(FLock);
    FFile.Reset();
}

bool TTraceLogFile::Active() const {
    std::lock_guard Guard(FLock);
    return FFile.Valid();
}

std::string TTraceLogFile::FileName() const {
    std::lock_guard Guard(FLock);
    return FFileName;
}

int32_t TTraceLogFile::LineCount() const {
    std::lock_guard Guard(FLock);
    return FLineCount;
}

void TTraceLogFile::Start(const std::string& Folder) {
    std::lock_guard Guard(FLock);
    StartLocked(Folder);
}

// The caller holds FLock. The file is closed and the count reset before any attempt, so a throw
// leaves no file open. When the name repeats the last base name, the search starts after the last
// suffix taken: if the last file was "_2", it tries "_3" first.
void TTraceLogFile::StartLocked(const std::string& Folder) {
    FFile.Reset();
    FLineCount = 0;
    const std::string BaseName = PortTraceLogFileName(Folder, FClock());
    int Suffix = BaseName == FLastBaseName ? FLastSuffix + 1 : 1;
    for (;; ++Suffix) {
        FFileName = WithSuffix(BaseName, Suffix);
        // O_EXCL: a file of this name (an earlier log of the same second, or
        // anybody's file) is never emptied. Owner only: the lines hold the
        // callers' and dialled numbers.
        const int Descriptor =
            ::open(FFileName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (Descriptor >= 0) {
            FFile.Reset(Descriptor);
            break;
        }
        const int Error = errno;
        if (Error == EINTR) {
            // An interrupted open retries the same name; the decrement cancels the loop's
            // increment.
            --Suffix;
            continue;
        }
        // Only an existing name moves on to the next suffix. Any other error, or reaching
        // MaxSuffix, throws with FFileName naming the last name tried.
        if (Error != EEXIST || Suffix >= MaxSuffix)
            throw ETraceLogError(
                TranslateFill("Cannot create file \"%s\". %s", FFileName, ErrorText(Error)));
    }
    // The base name and suffix are recorded only after a file was created.
    FLastBaseName = BaseName;
    FLastSuffix = Suffix;
}

std::optional<std::string> TTraceLogFile::Write(const std::string& PortName,
                                                const TPortMonitorEvent& Event,
                                                const std::string& Folder, int32_t MaxLines,
                                                const std::string& SystemName) {
    std::lock_guard Guard(FLock);
    if (!FFile.Valid())
        return std::nullopt;
    const std::string Line = SystemName.empty()
                                 ? PortTraceLine(PortName, Event)
                                 : PortTraceLineWithSystem(SystemName, PortName, Event);
    size_t Done = 0;
    // write may take only part of the buffer, so the loop writes the rest until every byte of the
    // line is out.
    while (Done < Line.size()) {
        const ssize_t Written = ::write(FFile.Get(), Line.data() + Done, Line.size() - Done);
        if (Written < 0) {
            const int Error = errno;
            if (Error == EINTR)
                continue;
            // Closing the file makes Active false, so later Writes return nothing until Start is
            // called again.
            FFile.Reset();
            return TranslateFill("Cannot write to log file \"%s\". %s", FFileName,
                                 ErrorText(Error));
        }
        Done += static_cast<size_t>(Written);
    }
    ++FLineCount;
    // With MaxLines 3 the third line starts a new file, and a MaxLines of 0 or less rotates after
    // every line. The line itself is already written; if rotation fails, StartLocked has already
    // closed the file, so the log is off.
    if (FLineCount >= MaxLines) {
        try {
            StartLocked(Folder);
        } catch (const ETraceLogError& E) {
            return E.Message();
        }
    }
    return std::nullopt;
}

} // namespace tessaline
