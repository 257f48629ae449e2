/*
 * Copies bytes from one stream to another in 4096-byte chunks, and keeps an in-memory stream whose
 * buffer only grows. Its size, capacity and position change separately, so Clear and Assign reuse
 * the buffer they already have.
 */
#include "wire/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace tessaline {

// A Count of 10000 reads 4096, 4096 and then 1808 bytes. A read that returns 0 ends the copy
// early, and the number of bytes actually copied is returned.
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
    if (Wanted > FCapacity)
        Reserve(Wanted);
    if (Wanted > FSize)
        std::memset(FData.get() + FSize, 0, Wanted - FSize);
    FSize = Wanted;
    if (FPosition > NewSize)
        FPosition = static_cast<int64_t>(FSize);
}

void TMemoryStream::Reserve(size_t Capacity) {
    if (Capacity <= FCapacity)
        return;
    auto Bigger = std::make_unique_for_overwrite<char[]>(Capacity);
    if (FSize > 0)
        std::memcpy(Bigger.get(), FData.get(), FSize);
    FData = std::move(Bigger);
    FCapacity = Capacity;
}

void TMemoryStream::Assign(std::string_view Bytes) {
    // The size is zeroed first so that Reserve copies no old bytes into a bigger buffer.
    FSize = 0;
    Reserve(Bytes.size());
    if (!Bytes.empty())
        std::memcpy(FData.get(), Bytes.data(), Bytes.size());
    FSize = Bytes.size();
    FPosition = 0;
}

void TMemoryStream::Clear() {
    FSize = 0;
    FPosition = 0;
}

} // namespace tessaline
