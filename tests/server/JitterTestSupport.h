// A jitter buffer on clocks the test moves, with its debug lines collected
// and its items counted, so tests never wait for real time to pass.
#pragma once

#include "server/JitterBuffer.h"
#include "support/DebugLineCapture.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {

// 2026-12-12 12:00:00, the moment every test's time is counted from.
inline TDateTime At(double Ms) {
    return EncodeDateTime({2026, 12, 12, 12, 0, 0, 0}) + Ms / MSecsPerDay;
}
// The steady clock Ms after the start.
inline std::chrono::steady_clock::time_point SteadyAt(double Ms) {
    return std::chrono::steady_clock::time_point(
        std::chrono::round<std::chrono::steady_clock::duration>(
            std::chrono::duration<double, std::milli>(Ms)));
}

// An item that counts how many of its kind are alive.
class TCountedData : public TJitterBufferData {
public:
    TCountedData(TJitterBuffer* Buffer, std::string Description, int& Alive)
        : TJitterBufferData(Buffer), FAlive(Alive) {
        Text = std::move(Description);
        ++FAlive;
    }
    ~TCountedData() override { --FAlive; }

private:
    int& FAlive;
};

class JitterFixture : public testing::Test {
protected:
    std::unique_ptr<TJitterBufferData> Item(const std::string& Text) {
        return std::make_unique<TCountedData>(&FBuffer, Text, FAlive);
    }
    // Number Sequence arrives AtMs after the start, stamped with the wall clock's
    // date-time; the clocks move there.
    void Offer(int64_t Sequence, double AtMs, const std::string& Text = "") {
        FNowMs = AtMs;
        FBuffer.Add(Item(Text.empty() ? "#" + std::to_string(Sequence) : Text), WallClock(),
                    Sequence);
    }
    void MoveClock(double AtMs) { FNowMs = AtMs; }
    // Sets the wall clock StepMs away from the time that passes (a daylight-saving
    // change, a clock set by hand); 0 puts it back.
    void StepWallClock(double StepMs) { FWallStepMs = StepMs; }
    TDateTime WallClock() const { return At(FNowMs + FWallStepMs); }
    // Pops while CanPop allows, without moving the clock.
    std::vector<int64_t> Drain() {
        std::vector<int64_t> Out;
        while (FBuffer.CanPop()) {
            auto Popped = FBuffer.Pop();
            if (!Popped)
                break;
            Out.push_back(Popped->Sequence());
        }
        return Out;
    }
    int LinesStartingWith(const std::string& Prefix) {
        int Count = 0;
        for (const std::string& Line : FCapture.Lines())
            Count += Line.rfind(Prefix, 0) == 0 ? 1 : 0;
        return Count;
    }
    std::vector<std::string> DebugLines() { return FCapture.Lines(); }

    int FAlive = 0;
    double FNowMs = 0; // time passed since the start
    double FWallStepMs = 0;
    TDebugLineCapture FCapture;
    // Last: freed first, while the counters and clocks still exist.
    TJitterBuffer FBuffer{[this] { return WallClock(); }, [this] { return SteadyAt(FNowMs); }};
};

} // namespace tessaline::test
