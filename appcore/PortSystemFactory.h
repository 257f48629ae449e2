// How the shell makes its systems: the local kinds from the local server's
// parts, the remote kind around a tool-server client. The application uses
// TDefaultPortSystemFactory; tests hand in scripted systems. Main thread only.
#pragma once

#include "appcore/PortSystemLocal.h"

#include <memory>

namespace tessaline {

class TMainThreadDispatcher;

class TPortSystemFactory {
public:
    virtual ~TPortSystemFactory() = default;

    // Whether the local server offers its UDP trace feed; false when its
    // store cannot be read.
    virtual bool LocalFeedAvailable() = 0;
    // The local system through the UDP feed; raises when it cannot be made.
    virtual std::unique_ptr<TPortSystem> CreateLocalUDP() = 0;
    // The local system through the server's callbacks; raises when it cannot be made.
    virtual std::unique_ptr<TPortSystem> CreateLocal() = 0;
    // A remote system, not yet connected: its Client is set.
    virtual std::unique_ptr<TPortSystem> CreateRemote() = 0;
};

class TDefaultPortSystemFactory : public TPortSystemFactory {
public:
    TDefaultPortSystemFactory(TLocalSystemParts Parts, TMainThreadDispatcher& Dispatcher);

    bool LocalFeedAvailable() override;
    std::unique_ptr<TPortSystem> CreateLocalUDP() override;
    std::unique_ptr<TPortSystem> CreateLocal() override;
    std::unique_ptr<TPortSystem> CreateRemote() override;

private:
    const TLocalSystemParts FParts;
    TMainThreadDispatcher& FDispatcher;
};

} // namespace tessaline
