// The main-thread dispatcher of the user interface: a posted call runs on the
// Qt main thread from its event loop. Create it on the main thread after the
// QCoreApplication and destroy it before. A call still queued when the
// application object goes (or posted when there is none) is abandoned, so its
// waiter wakes with Synchronize returning false.
#pragma once

#include "platform/MainThreadDispatcher.h"

namespace tessaline {

class TQtMainThreadDispatcher final : public TMainThreadDispatcher {
public:
    // Releases the waiter of a call that can no longer run; nothing once it ran.
    static void AbandonCall(const std::shared_ptr<TSyncCall>& Call);

protected:
    void Post(std::shared_ptr<TSyncCall> Call) override;
};

} // namespace tessaline
