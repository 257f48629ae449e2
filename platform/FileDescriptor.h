// The one owner of an open file's descriptor: closes it when replaced or
// destroyed. Used by one thread at a time; its owner guards it where others
// look at it.
#pragma once

#include <unistd.h>
#include <utility>

namespace tessaline {

class TFileDescriptor {
public:
    TFileDescriptor() = default;
    explicit TFileDescriptor(int Descriptor) : FDescriptor(Descriptor) {}
    ~TFileDescriptor() { Reset(); }
    TFileDescriptor(TFileDescriptor&& Other) noexcept : FDescriptor(Other.Release()) {}
    TFileDescriptor& operator=(TFileDescriptor&& Other) noexcept {
        Reset(Other.Release());
        return *this;
    }

    int Get() const { return FDescriptor; }
    bool Valid() const { return FDescriptor >= 0; }
    int Release() { return std::exchange(FDescriptor, -1); }
    // close() is not retried on EINTR: on Linux the descriptor is gone either way.
    void Reset(int Descriptor = -1) {
        if (FDescriptor >= 0)
            ::close(FDescriptor);
        FDescriptor = Descriptor;
    }

private:
    int FDescriptor = -1;
};

} // namespace tessaline
