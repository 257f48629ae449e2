// Byte streams with a position and a size: what a data stream reads and writes,
// and what the link carries as a message payload.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace tessaline {

class TMemoryStream;

// A seekable sequence of bytes. Reads past the end return fewer bytes (none at
// the end); a write past the end grows the stream, filling any gap with zeros.
class TByteStream {
public:
    TByteStream() = default;
    TByteStream(const TByteStream&) = delete;
    TByteStream& operator=(const TByteStream&) = delete;
    virtual ~TByteStream() = default;

    virtual int64_t Size() const = 0;
    // Cuts or grows (with zeros) the stream; a position beyond the new end moves to the end.
    virtual void SetSize(int64_t NewSize) = 0;
    virtual int64_t Position() const = 0;
    // A negative position is taken as 0.
    virtual void SetPosition(int64_t NewPosition) = 0;
    // Copies up to Count bytes from the position on, advancing it; returns the count copied.
    virtual size_t Read(void* Buffer, size_t Count) = 0;
    virtual void Write(const void* Buffer, size_t Count) = 0;
    // The stream as a memory stream, when it is one: data streams read it in place.
    virtual TMemoryStream* AsMemoryStream() { return nullptr; }

    // Bytes between the position and the end, 0 when the position is at or past the end.
    int64_t Remaining() const {
        const int64_t Left = Size() - Position();
        return Left > 0 ? Left : 0;
    }
    // Copies Count bytes of Source from its position to this stream's position, in chunks
    // so that a short source never makes us allocate more than it holds. Returns the count
    // actually copied (fewer when Source ends first).
    int64_t CopyFrom(TByteStream& Source, int64_t Count);
};

// A byte stream held in memory, owned by the object. Reads and writes are inline,
// so that a data stream that knows its bytes are in memory handles each item
// without a call.
class TMemoryStream final : public TByteStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view Bytes) { Assign(Bytes); }

    int64_t Size() const override { return static_cast<int64_t>(FSize); }
    void SetSize(int64_t NewSize) override;
    int64_t Position() const override { return FPosition; }
    void SetPosition(int64_t NewPosition) override {
        FPosition = NewPosition < 0 ? 0 : NewPosition;
    }
    size_t Read(void* Buffer, size_t Count) override {
        const int64_t Left = static_cast<int64_t>(FSize) - FPosition;
        if (Left <= 0 || Count == 0)
            return 0;
        const size_t Got = Count < static_cast<size_t>(Left) ? Count : static_cast<size_t>(Left);
        std::memcpy(Buffer, FData.get() + FPosition, Got);
        FPosition += static_cast<int64_t>(Got);
        return Got;
    }
    void Write(const void* Buffer, size_t Count) override {
        if (Count == 0)
            return;
        const auto At = static_cast<size_t>(FPosition);
        if (At + Count > FCapacity)
            Reserve(std::max({At + Count, 2 * FCapacity, MinCapacity}));
        if (At > FSize)
            std::memset(FData.get() + FSize, 0, At - FSize);
        std::memcpy(FData.get() + At, Buffer, Count);
        if (At + Count > FSize)
            FSize = At + Count;
        FPosition += static_cast<int64_t>(Count);
    }

    TMemoryStream* AsMemoryStream() override { return this; }

    // The whole content, independent of the position; valid until the next change.
    std::string_view Bytes() const { return {FData.get(), FSize}; }
    const char* Data() const { return FData.get(); }
    // Replaces the content and rewinds.
    void Assign(std::string_view Bytes);
    // Empties the stream and rewinds.
    void Clear();
    // Makes room for Capacity bytes; the content stays.
    void Reserve(size_t Capacity);

private:
    // The first room a written stream gets: a typical packet fits without regrowing.
    static constexpr size_t MinCapacity = 512;

    std::unique_ptr<char[]> FData;
    size_t FSize = 0;
    size_t FCapacity = 0;
    int64_t FPosition = 0;
};

} // namespace tessaline
