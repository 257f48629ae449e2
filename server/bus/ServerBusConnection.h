// Opening a connection to the bus on which the server's components live, and
// the byte-array form of the system's 8-bit texts on that bus. Free functions;
// callable from any thread.
#pragma once

#include <sdbus-c++/IConnection.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaline::ServerBus {

// TOLVA_BUS_ADDRESS when set and not empty, else the session bus (which
// follows DBUS_SESSION_BUS_ADDRESS). Throws EServerComponentError.
std::unique_ptr<sdbus::IConnection> OpenConnection();

inline std::vector<uint8_t> TextBytes(const std::string& Text) {
    return {Text.begin(), Text.end()};
}
inline std::string BytesText(const std::vector<uint8_t>& Bytes) {
    return {Bytes.begin(), Bytes.end()};
}

} // namespace tessaline::ServerBus
