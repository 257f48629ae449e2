// The failures of the socket classes. Messages name the address and, where
// the system gave one, the system error ("Cannot connect to 127.0.0.1:5000:
// Connection refused"). A time-out is not an exception: the calls that can
// time out say so in their result.
#pragma once

#include "platform/Exception.h"

#include <cstring>
#include <string>

namespace tessaline {

// A socket that cannot be opened, bound, connected, read or written.
class ESocketError : public Exception {
public:
    using Exception::Exception;
};

// The connection or socket has ended: the peer closed it, or this side
// disconnected or closed it (possibly from another thread). Nothing more
// will come through it.
class ESocketClosed : public ESocketError {
public:
    using ESocketError::ESocketError;
};

// The system's text for an errno value, for the messages above.
inline std::string SystemErrorText(int Error) {
    return std::strerror(Error);
}

} // namespace tessaline
