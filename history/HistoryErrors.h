// The call history's exceptions.
#pragma once

#include "platform/Exception.h"

namespace tessaline {

// Any failure of the call history.
class EHistory : public Exception {
public:
    using Exception::Exception;
};

// The history cannot be opened or reached: a file that cannot be created,
// read or locked, a damaged file, a database server that does not answer or
// refuses the login, a location that is not understood. The command line
// exits with status 7 on it.
class EHistoryUnavailable : public EHistory {
public:
    using EHistory::EHistory;
};

// Why writing the history is paused: causes that may go by themselves.
enum class THistoryPause {
    None,
    DiskFull, // the disk (or the file's own limit) has no room
    Locked,   // another program holds the file locked
    Away,     // the file or the database server cannot be reached
};

// The history cannot be written for now, for a cause that may go by itself:
// the recorder pauses and tries again, keeping what its queue holds.
class EHistoryPaused : public EHistoryUnavailable {
public:
    EHistoryPaused(THistoryPause Cause, const std::string& Message)
        : EHistoryUnavailable(Message), FCause(Cause) {}
    THistoryPause Cause() const { return FCause; }

private:
    THistoryPause FCause;
};

} // namespace tessaline
