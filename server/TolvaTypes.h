// The server's product and running state, with the display names the system
// list shows.
#pragma once

#include "platform/Translatable.h"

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

// Translated where they are shown.
inline constexpr const char* TolvaProductNames[3] = {
    Translatable("Unknown Product"), Translatable("Tolva"), Translatable("Brackwater")};
inline constexpr const char* TolvaStateNames[5] = {
    Translatable("Unknown"), Translatable("Running"), Translatable("Stopped"),
    Translatable("Starting"), Translatable("Stopping")};

// The display name of a value; a value a remote server sends outside the
// table shows as the table's first entry instead of reading past its end.
inline const char* TolvaProductName(TTolvaProduct Product) {
    return Product < 3 ? TolvaProductNames[Product] : TolvaProductNames[0];
}
inline const char* TolvaStateName(TTolvaState State) {
    return State < 5 ? TolvaStateNames[State] : TolvaStateNames[0];
}

} // namespace tessaline
