// The call information of the UDP trace feed: the text of a kind "4" message,
// name=value pairs separated by "|" (every bar separates, spaces do not), for
// example PortID=4|DialedNumber=5000|CallingNumber=2001|Forwarding=|Reason=2|Origin=1|Trunk=9.
// Pure functions; any thread.
//
// - Names match without regard to letter case; the first pair of a name holds.
// - A pair splits at its first "="; a pair without one has an empty value.
// - A missing pair gives an empty text, or 0 for the integers (Trunk, Reason,
//   Origin), as does an integer value that is not a plain decimal number.
// - Values are taken as they stand, blanks included.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline {

struct TTraceFeedCall {
    std::string PortID; // the port's number: the port is "Port " + PortID
    std::string DialedNumber;
    std::string CallingNumber;
    std::string Forwarding;
    int32_t Reason = 0;
    int32_t Origin = 0;
    int32_t Trunk = 0;
};

TTraceFeedCall ParseCallInformation(std::string_view Text);

} // namespace tessaline
