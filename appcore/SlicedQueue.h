// TSlicedQueue: work on many items done a slice at a time, so the thread that
// owns the items (the user-interface thread) is held no longer than a slice's
// budget and one item, however costly the items are. Items join at the back;
// Clear drops them (a new pattern ends the old one's work). Each slice takes
// at least one item, so the work always ends. It counts the items each slice
// took: what bounds a slice, whatever the clock says.
// Used on one thread.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <deque>
#include <utility>

namespace tessaline {

template <class TItem> class TSlicedQueue {
public:
    using TClock = std::chrono::steady_clock;
    static constexpr TClock::duration DefaultBudget = std::chrono::milliseconds(2);

    void SetBudget(TClock::duration Budget) { FBudget = Budget; }
    TClock::duration Budget() const { return FBudget; }

    void Push(TItem Item) { FItems.push_back(std::move(Item)); }
    // Drops the waiting items and starts the counts afresh.
    void Clear() {
        FItems.clear();
        FSlices = 0;
        FLargestSlice = 0;
    }
    bool Empty() const { return FItems.empty(); }
    size_t Size() const { return FItems.size(); }

    // Hands items to Work from the front until the budget is spent; returns
    // how many it took. Work may push more items.
    template <class FWork> size_t RunSlice(FWork&& Work) {
        const TClock::time_point Start = TClock::now();
        size_t Taken = 0;
        while (!FItems.empty()) {
            TItem Item = std::move(FItems.front());
            FItems.pop_front();
            ++Taken;
            Work(Item);
            if (TClock::now() - Start >= FBudget)
                break;
        }
        if (Taken > 0) {
            ++FSlices;
            FLargestSlice = std::max(FLargestSlice, Taken);
        }
        return Taken;
    }

    // Since the last Clear: the slices run, and the most items one took.
    size_t Slices() const { return FSlices; }
    size_t LargestSlice() const { return FLargestSlice; }

private:
    std::deque<TItem> FItems;
    TClock::duration FBudget = DefaultBudget;
    size_t FSlices = 0;
    size_t FLargestSlice = 0;
};

} // namespace tessaline
