// A jitter buffer on a clock the test moves, with its debug lines collected
// and its items counted, so tests never wait for real time to pass.
#pragma once

#include "server/JitterBuffer.h"
#include "support/DebugLineCapture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaline::test {

// 2026-12-12 12:00:00, the moment every test's time is counted from.
inline TDateTime At(double Ms) {
    return EncodeDateTime({2026, 12, 12, 12, 0, 0, 0}) + Ms / MSecsPerDay;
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
    void SetUp() override {
        FBuffer.SetClock([this] { return FClock; });
    }

    std::unique_ptr<TJitterBufferData> Item(const std::string& Text) {
        return std::make_unique<TCountedData>(&FBuffer, Text, FAlive);
    }
    // Number Sequence arrives AtMs after the start; the clock moves there.
    void Offer(int64_t Sequence, double AtMs, const std::string& Text = "") {
        FClock = At(AtMs);
        FBuffer.Add(Item(Text.empty() ? "#" + std::to_string(Sequence) : Text), FClock, Sequence);
    }
    void MoveClock(double AtMs) { FClock = At(AtMs); }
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
    TDateTime FClock = At(0);
    TDebugLineCapture FCapture;
    TJitterBuffer FBuffer; // last: freed first, while the counters still exist
};

} // namespace tessaline::test
