// A server's diagnostic traces: TTolvaDiag is one named trace, a 32-bit mask
// of switches; TTolvaMicroDiag is one switch of it; TTolvaMacroDiag groups
// switches, even of several traces, to turn them on or off together.
//
// Thread contract: masks change on the user-interface thread and when a
// monitor is given its server; they are atomic so that a reader on another
// thread never sees a torn value, but nothing orders changes made from two
// threads at once. Names are set once, when a trace is loaded.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tessaline {

class TTolvaDiag;

class TTolvaMicroDiag {
public:
    TTolvaMicroDiag(int32_t Bit, TTolvaDiag& Owner) : FBit(Bit), FOwner(Owner) {}
    virtual ~TTolvaMicroDiag() = default;
    TTolvaMicroDiag(const TTolvaMicroDiag&) = delete;
    TTolvaMicroDiag& operator=(const TTolvaMicroDiag&) = delete;

    // Virtual operations.
    virtual void Reset() {}
    // Sets or clears this switch in its trace's mask; does not apply it.
    virtual void SetEnabled(bool On);

    const std::string& Name() const { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }
    int32_t Bit() const { return FBit; }
    TTolvaDiag& Owner() const { return FOwner; }

private:
    std::string FName;
    const int32_t FBit;
    TTolvaDiag& FOwner;
};

class TTolvaDiag {
public:
    static constexpr int MicroCount = 32;

    // Creates the 32 switches in bit order. C++ calls the base CreateMicro
    // here whatever the dynamic type; no kind of trace supplies its own switch
    // class, so the factory stays a plain hook for that.
    explicit TTolvaDiag(std::string Name = {});
    virtual ~TTolvaDiag();
    TTolvaDiag(const TTolvaDiag&) = delete;
    TTolvaDiag& operator=(const TTolvaDiag&) = delete;

    // Virtual operations.
    virtual std::unique_ptr<TTolvaMicroDiag> CreateMicro(int32_t Bit);
    // The base resets every switch; a server kind reads masks and names.
    virtual void Load();
    // Makes Flags take effect at the server; the base has no server to tell.
    virtual void Apply() {}
    // Re-reads DefaultFlags and Flags; the base has nowhere to read them from.
    virtual void Refresh() {}

    // The switch of bit Bit, 0 to 31; EListError otherwise.
    TTolvaMicroDiag& Micro(int32_t Bit) const;
    uint32_t DefaultFlags() const { return FDefaultFlags.load(std::memory_order_relaxed); }
    uint32_t Flags() const { return FFlags.load(std::memory_order_relaxed); }
    void SetDefaultFlags(uint32_t Value) { FDefaultFlags.store(Value, std::memory_order_relaxed); }
    void SetFlags(uint32_t Value) { FFlags.store(Value, std::memory_order_relaxed); }
    // Sets (On) or clears bit (Bit mod 32) of Flags and nothing else; does
    // not apply. A negative Bit counts like its unsigned 32-bit value.
    void SetFlag(int32_t Bit, bool On);
    const std::string& Name() const { return FName; }
    void SetName(std::string Value) { FName = std::move(Value); }

private:
    std::atomic<uint32_t> FDefaultFlags{0};
    std::atomic<uint32_t> FFlags{0};
    std::array<std::unique_ptr<TTolvaMicroDiag>, MicroCount> FMicros;
    std::string FName;
};

// A group of switches; it does not own them, and they must outlive it.
class TTolvaMacroDiag {
public:
    TTolvaMacroDiag() = default;
    virtual ~TTolvaMacroDiag() = default;
    TTolvaMacroDiag(const TTolvaMacroDiag&) = delete;
    TTolvaMacroDiag& operator=(const TTolvaMacroDiag&) = delete;

    // Virtual operations.
    virtual void Clear() { FMicros.clear(); }

    // The index of Micro, appending it when it is not listed yet.
    int Add(TTolvaMicroDiag& Micro);
    int Count() const { return static_cast<int>(FMicros.size()); }
    // EListError outside 0..Count-1.
    TTolvaMicroDiag& Items(int Index) const;
    // Each switch in list order is set and its trace applied at once, so a
    // trace with three grouped switches is applied three times, each time
    // with its mask as changed so far.
    void SetEnabled(bool On);

private:
    std::vector<TTolvaMicroDiag*> FMicros;
};

} // namespace tessaline
