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

} // namespace tessaline
