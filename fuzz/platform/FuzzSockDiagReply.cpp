// Arbitrary bytes as a reply of the kernel's socket diagnostics, read as
// the receive buffers of one reply: the first byte says where the bytes are
// cut into buffers. Whatever parses must keep within the socket bound and
// name only the families asked for.
#include "platform/UdpSocketDiag.h"

#include <algorithm>
#include <cstdlib>
#include <sys/socket.h>
#include <vector>

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    if (Size == 0)
        return 0;
    const size_t Cut = 1 + Data[0] % 64 * 16;
    ++Data;
    --Size;
    constexpr size_t Bound = 8;
    std::vector<TSockDiagSocket> Sockets;
    for (size_t Offset = 0; Offset < Size; Offset += Cut) {
        const size_t Part = std::min(Cut, Size - Offset);
        // A part on its own, as it comes from one receive.
        const std::vector<uint8_t> Buffer(Data + Offset, Data + Offset + Part);
        const auto Reply = ParseSockDiagReply(Buffer.data(), Buffer.size(), 9, Sockets, Bound);
        if (Sockets.size() > Bound)
            std::abort();
        for (const TSockDiagSocket& Socket : Sockets)
            if (Socket.Family != AF_INET && Socket.Family != AF_INET6)
                std::abort();
        if (Reply.State == TSockDiagReplyState::Error && Reply.ErrorCode <= 0)
            std::abort();
        if (Reply.State != TSockDiagReplyState::More)
            break;
    }
    return 0;
}
