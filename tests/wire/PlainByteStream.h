// A byte stream that is not a memory stream: a data stream over it takes none of its
// in-memory shortcuts and handles every item through the byte stream's calls.
#pragma once

#include "wire/ByteStream.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace tessaline::test {

class TPlainByteStream final : public TByteStream {
public:
    int64_t Size() const override { return static_cast<int64_t>(FBytes.size()); }
    void SetSize(int64_t NewSize) override {
        FBytes.resize(static_cast<size_t>(std::max<int64_t>(NewSize, 0)));
        FPosition = std::min(FPosition, Size());
    }
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t NewPosition) override {
        FPosition = std::max<int64_t>(NewPosition, 0);
    }
    size_t Read(void* Buffer, size_t Count) override {
        const size_t Got = std::min(Count, static_cast<size_t>(Remaining()));
        if (Got > 0)
            std::memcpy(Buffer, FBytes.data() + FPosition, Got);
        FPosition += static_cast<int64_t>(Got);
        return Got;
    }
    void Write(const void* Buffer, size_t Count) override {
        if (Count == 0)
            return;
        const auto At = static_cast<size_t>(FPosition);
        if (At + Count > FBytes.size())
            FBytes.resize(At + Count); // a gap before the position fills with zeros
        std::memcpy(FBytes.data() + At, Buffer, Count);
        FPosition += static_cast<int64_t>(Count);
    }

    const std::string& Bytes() const { return FBytes; }

private:
    std::string FBytes;
    int64_t FPosition = 0;
};

} // namespace tessaline::test
