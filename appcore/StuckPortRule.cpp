/*
 * Keeps, under one mutex, a map from each busy port's name to the state it is in and the
 * steady-clock time it entered that state. An idle event removes the port, so the map's size is
 * the busy count. StuckCount applies IsPortStuck with the one limit to every entry.
 */
#include "appcore/StuckPortRule.h"

namespace tessaline {

bool IsPortStuck(int64_t SinceNs, int64_t NowNs, std::chrono::nanoseconds Limit) {
    // A reading at or before the entry time is never stuck.
    if (Limit.count() <= 0 || NowNs <= SinceNs)
        return false;
    // Unsigned: a span across the whole clock does not overflow.
    const uint64_t Elapsed = static_cast<uint64_t>(NowNs) - static_cast<uint64_t>(SinceNs);
    // Strictly longer: entered at 0 with a limit of 5 s, a port is not stuck at exactly 5 s.
    return Elapsed > static_cast<uint64_t>(Limit.count());
}

void TStuckPortCounter::Observe(std::string_view Port, bool Idle, std::string_view State,
                                int64_t AtNs) {
    std::lock_guard Guard(FMutex);
    if (Idle) {
        if (const auto Found = FBusy.find(std::string(Port)); Found != FBusy.end())
            FBusy.erase(Found);
        return;
    }
    const auto [Found, Entered] = FBusy.try_emplace(std::string(Port));
    TBusy& Busy = Found->second;
    // A newly busy port starts timing even when it names no state (it keeps ""). An event naming
    // no state, or the same one, keeps the old start. So "Playing" at 10, "" at 20 and "Playing"
    // at 30 leave SinceNs at 10.
    if (Entered || (!State.empty() && State != Busy.State)) {
        Busy.State = State;
        Busy.SinceNs = AtNs;
    }
}

void TStuckPortCounter::Forget(std::string_view Port) {
    std::lock_guard Guard(FMutex);
    if (const auto Found = FBusy.find(std::string(Port)); Found != FBusy.end())
        FBusy.erase(Found);
}

void TStuckPortCounter::Clear() {
    std::lock_guard Guard(FMutex);
    FBusy.clear();
}

int TStuckPortCounter::StuckCount(int64_t NowNs) const {
    std::lock_guard Guard(FMutex);
    int Count = 0;
    for (const auto& [Port, Busy] : FBusy)
        if (IsPortStuck(Busy.SinceNs, NowNs, FLimit))
            ++Count;
    return Count;
}

int TStuckPortCounter::BusyCount() const {
    std::lock_guard Guard(FMutex);
    return static_cast<int>(FBusy.size());
}

} // namespace tessaline
