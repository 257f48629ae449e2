#include "app/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tessaline {

namespace {
// Travels with the queued functor (and its copies). When the last copy goes
// without having run, as when the application object is destroyed with the
// call still queued, the call is abandoned so its waiter wakes.
class TQueuedCall {
public:
    explicit TQueuedCall(std::shared_ptr<TSyncCall> ACall) : Call(std::move(ACall)) {}
    ~TQueuedCall() { TQtMainThreadDispatcher::AbandonCall(Call); }
    TQueuedCall(const TQueuedCall&) = delete;
    TQueuedCall& operator=(const TQueuedCall&) = delete;
    const std::shared_ptr<TSyncCall> Call;
};
} // namespace

void TQtMainThreadDispatcher::AbandonCall(const std::shared_ptr<TSyncCall>& Call) {
    Abandon(Call);
}

void TQtMainThreadDispatcher::Post(std::shared_ptr<TSyncCall> Call) {
    // Run is static and the call is shared, so the queued functor outlives
    // neither this dispatcher nor the caller's wait.
    auto Queued = std::make_shared<TQueuedCall>(std::move(Call));
    QCoreApplication* App = QCoreApplication::instance();
    if (!App)
        return; // no application: Queued abandons the call right here
    QMetaObject::invokeMethod(
        App, [Queued = std::move(Queued)] { Run(Queued->Call); }, Qt::QueuedConnection);
}

} // namespace tessaline
