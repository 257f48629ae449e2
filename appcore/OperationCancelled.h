// A long operation the user cancelled from its wait window (the prompt
// update): raised from inside the wait, it ends the operation with nothing
// to report, and the operation's caller goes on as if it had not been asked.
#pragma once

#include "platform/Exception.h"

namespace tessaline {

class EOperationCancelled : public Exception {
public:
    EOperationCancelled() : Exception("Cancelled") {}
};

} // namespace tessaline
