// The failures of the tool-server link's end point.
#pragma once

#include "platform/Exception.h"

namespace tessaline {

// The handshake failed, or a received frame broke the link.
class ECommunicationEndPointError : public Exception {
public:
    using Exception::Exception;
};

// The user name and password were refused (client) or did not match (server).
class ECommunicationEndPointInvalidUserInfo : public ECommunicationEndPointError {
public:
    using ECommunicationEndPointError::ECommunicationEndPointError;
};

} // namespace tessaline
