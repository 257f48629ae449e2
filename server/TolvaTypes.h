// The server's product and running state, with the display names the system
// list shows.
#pragma once

#include <cstdint>

namespace tessaline {

enum TTolvaProduct : uint8_t { tpUnknown = 0, tpTolva = 1, tpBrackwater = 2 };

enum TTolvaState : uint8_t {
    tsUnknown = 0,
    tsRunning = 1,
    tsStopped = 2,
    tsStarting = 3,
    tsStopping = 4
};

inline constexpr const char* TolvaProductNames[3] = {"Unknown Product", "Tolva", "Brackwater"};
inline constexpr const char* TolvaStateNames[5] = {"Unknown", "Running", "Stopped", "Starting",
                                                   "Stopping"};

// The display name of a value; a value a remote server sends outside the
// table shows as the table's first entry instead of reading past its end.
inline const char* TolvaProductName(TTolvaProduct Product) {
    return Product < 3 ? TolvaProductNames[Product] : TolvaProductNames[0];
}
inline const char* TolvaStateName(TTolvaState State) {
    return State < 5 ? TolvaStateNames[State] : TolvaStateNames[0];
}

} // namespace tessaline
