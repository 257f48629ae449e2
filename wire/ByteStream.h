// Byte streams with a position and a size: what a data stream reads and writes,
// and what the link carries as a message payload.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline {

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

    // Bytes between the position and the end, 0 when the position is at or past the end.
    int64_t Remaining() const;
    // Copies Count bytes of Source from its position to this stream's position, in chunks
    // so that a short source never makes us allocate more than it holds. Returns the count
    // actually copied (fewer when Source ends first).
    int64_t CopyFrom(TByteStream& Source, int64_t Count);
};

// A byte stream held in memory, owned by the object.
class TMemoryStream final : public TByteStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(std::string_view Bytes) : Bytes_(Bytes) {}

    int64_t Size() const override { return static_cast<int64_t>(Bytes_.size()); }
    void SetSize(int64_t NewSize) override;
    int64_t Position() const override { return Position_; }
    void SetPosition(int64_t NewPosition) override {
        Position_ = NewPosition < 0 ? 0 : NewPosition;
    }
    size_t Read(void* Buffer, size_t Count) override;
    void Write(const void* Buffer, size_t Count) override;

    // The whole content, independent of the position.
    const std::string& Bytes() const { return Bytes_; }
    // Replaces the content and rewinds.
    void Assign(std::string_view Bytes);
    // Empties the stream and rewinds.
    void Clear();
    // Reserves room, so that building a packet does not reallocate on every field.
    void Reserve(size_t Capacity) { Bytes_.reserve(Capacity); }

private:
    std::string Bytes_;
    int64_t Position_ = 0;
};

} // namespace tessaline
