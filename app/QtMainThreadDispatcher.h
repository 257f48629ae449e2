// The main-thread dispatcher of the user interface: a posted call runs on the
// Qt main thread from its event loop. Create it on the main thread after the
// QCoreApplication and destroy it before; calls posted after the application
// object is gone are abandoned by their gates like any other pending call.
#pragma once

#include "platform/MainThreadDispatcher.h"

namespace tessaline {

class TQtMainThreadDispatcher final : public TMainThreadDispatcher {
protected:
    void Post(std::shared_ptr<TSyncCall> Call) override;
};

} // namespace tessaline
