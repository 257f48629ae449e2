// Runs the main thread's event loop until Done holds, for at most 20 seconds,
// so tests wait on a condition rather than sleep. True when Done holds.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <functional>

namespace tessaline::test {

inline bool ProcessEventsUntil(const std::function<bool()>& Done) {
    QDeadlineTimer Deadline(20000);
    while (!Done() && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return Done();
}

} // namespace tessaline::test
