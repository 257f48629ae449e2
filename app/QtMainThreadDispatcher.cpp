#include "app/QtMainThreadDispatcher.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tessaline {

void TQtMainThreadDispatcher::Post(std::shared_ptr<TSyncCall> Call) {
    // Run is static and the call is shared, so the queued functor outlives
    // neither this dispatcher nor the caller's wait.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [Call = std::move(Call)] { Run(Call); },
        Qt::QueuedConnection);
}

} // namespace tessaline
