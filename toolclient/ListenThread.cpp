#include "toolclient/ListenThread.h"

#include "toolclient/ClientBase.h"

#include <poll.h>

namespace tessaline {

void TListenThread::Execute() {
    FThreadId.store(std::this_thread::get_id());
    TTcpClientSocket& Socket = FOwner.TCPClient();
    try {
        while (!Terminated() && Socket.Connected()) {
            // Frames already read ahead are taken before the socket is waited on.
            if (!FOwner.EndPoint().ReadAheadPending() &&
                WaitForDescriptor(Socket.Descriptor(), POLLIN, -1) != TWaitResult::Ready)
                break;
            FOwner.EndPoint().ReceiveOne(false);
        }
    } catch (...) {
        // The end point has disconnected; the client receives nothing more.
    }
    FOwner.ListenEnded();
}

} // namespace tessaline
