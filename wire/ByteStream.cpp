#include "wire/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace tessaline {

int64_t TByteStream::Remaining() const {
    const int64_t Left = Size() - Position();
    return Left > 0 ? Left : 0;
}

int64_t TByteStream::CopyFrom(TByteStream& Source, int64_t Count) {
    char Chunk[4096];
    int64_t Copied = 0;
    while (Copied < Count) {
        const size_t Want = static_cast<size_t>(
            std::min<int64_t>(Count - Copied, static_cast<int64_t>(sizeof Chunk)));
        const size_t Got = Source.Read(Chunk, Want);
        if (Got == 0)
            break;
        Write(Chunk, Got);
        Copied += static_cast<int64_t>(Got);
    }
    return Copied;
}

void TMemoryStream::SetSize(int64_t NewSize) {
    Bytes_.resize(static_cast<size_t>(NewSize < 0 ? 0 : NewSize), '\0');
    if (Position_ > Size())
        Position_ = Size();
}

size_t TMemoryStream::Read(void* Buffer, size_t Count) {
    const int64_t Left = Size() - Position_;
    if (Left <= 0 || Count == 0)
        return 0;
    const size_t Got = std::min(Count, static_cast<size_t>(Left));
    std::memcpy(Buffer, Bytes_.data() + Position_, Got);
    Position_ += static_cast<int64_t>(Got);
    return Got;
}

void TMemoryStream::Write(const void* Buffer, size_t Count) {
    if (Count == 0)
        return;
    const auto At = static_cast<size_t>(Position_);
    if (At == Bytes_.size()) {
        Bytes_.append(static_cast<const char*>(Buffer), Count);
    } else {
        if (At + Count > Bytes_.size())
            Bytes_.resize(At + Count, '\0');
        std::memcpy(Bytes_.data() + At, Buffer, Count);
    }
    Position_ += static_cast<int64_t>(Count);
}

void TMemoryStream::Assign(std::string_view Bytes) {
    Bytes_.assign(Bytes);
    Position_ = 0;
}

void TMemoryStream::Clear() {
    Bytes_.clear();
    Position_ = 0;
}

} // namespace tessaline
