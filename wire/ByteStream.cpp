#include "wire/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace tessaline {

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
    const auto Wanted = static_cast<size_t>(NewSize < 0 ? 0 : NewSize);
    if (Wanted > Capacity_)
        Reserve(Wanted);
    if (Wanted > Size_)
        std::memset(Data_.get() + Size_, 0, Wanted - Size_);
    Size_ = Wanted;
    if (Position_ > NewSize)
        Position_ = static_cast<int64_t>(Size_);
}

void TMemoryStream::Reserve(size_t Capacity) {
    if (Capacity <= Capacity_)
        return;
    auto Bigger = std::make_unique_for_overwrite<char[]>(Capacity);
    if (Size_ > 0)
        std::memcpy(Bigger.get(), Data_.get(), Size_);
    Data_ = std::move(Bigger);
    Capacity_ = Capacity;
}

void TMemoryStream::Assign(std::string_view Bytes) {
    Size_ = 0;
    Reserve(Bytes.size());
    if (!Bytes.empty())
        std::memcpy(Data_.get(), Bytes.data(), Bytes.size());
    Size_ = Bytes.size();
    Position_ = 0;
}

void TMemoryStream::Clear() {
    Size_ = 0;
    Position_ = 0;
}

} // namespace tessaline
