// The three ways a tool-server link fails, as a caller (the application, the
// headless trace command) must tell them apart:
// - EToolServerConnectFailed: the tool server cannot be reached, the handshake
//   failed, or the server speaks a protocol version we do not accept;
// - ECommunicationEndPointInvalidUserInfo (toolclient/CommunicationEndPointErrors.h):
//   the user name and password were refused;
// - EToolServerLinkLost: an established link ended (the server closed it, or
//   it sent something that made us drop it) while a request was under way.
// - EToolServerRefused: the server answered a request with "GenericError";
//   the message is "The server refused <packet name>: <the server's text>".
// Every other failure (time-out, a wrong answer) keeps its own class.
#pragma once

#include "toolclient/CommunicationEndPointErrors.h"

#include <cstdint>
#include <exception>

namespace tessaline {

class EToolServerConnectFailed : public Exception {
public:
    using Exception::Exception;
};

class EToolServerLinkLost : public Exception {
public:
    using Exception::Exception;
};

class EToolServerRefused : public Exception {
public:
    using Exception::Exception;
};

enum TToolServerErrorKind : uint8_t {
    tekOther = 0,       // any other failure of an exchange
    tekConnect = 1,     // cannot connect, handshake failed or version refused
    tekCredentials = 2, // credentials refused
    tekLinkLost = 3,    // the established link ended
    tekRefused = 4,     // the server refused a request
};

// The kind of a caught failure, for a caller that maps them to exit codes.
inline TToolServerErrorKind ToolServerErrorKind(const std::exception& E) {
    if (dynamic_cast<const ECommunicationEndPointInvalidUserInfo*>(&E))
        return tekCredentials;
    if (dynamic_cast<const EToolServerConnectFailed*>(&E))
        return tekConnect;
    if (dynamic_cast<const EToolServerLinkLost*>(&E))
        return tekLinkLost;
    if (dynamic_cast<const EToolServerRefused*>(&E))
        return tekRefused;
    return tekOther;
}

} // namespace tessaline
