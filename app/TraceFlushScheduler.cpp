#include "app/TraceFlushScheduler.h"

#include "app/PortWindow.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>

namespace tessaline {

TTraceFlushScheduler& TTraceFlushScheduler::Instance() {
    static QPointer<TTraceFlushScheduler> Scheduler;
    if (!Scheduler)
        Scheduler = new TTraceFlushScheduler(QCoreApplication::instance());
    return *Scheduler;
}

TTraceFlushScheduler::TTraceFlushScheduler(QObject* Parent) : QObject(Parent) {
    FClock.start();
    FTimer.setSingleShot(true);
    FTimer.setTimerType(Qt::PreciseTimer);
    connect(&FTimer, &QTimer::timeout, this, [this] { Run(); });
}

void TTraceFlushScheduler::Request(TfrmPort* Window) {
    for (const TEntry& Entry : FQueue)
        if (Entry.Window == Window)
            return;
    FQueue.push_back({Window, FClock.elapsed() + IntervalMs});
    if (FQueue.size() == 1)
        Arm();
}

void TTraceFlushScheduler::Cancel(TfrmPort* Window) {
    const auto It = std::find_if(FQueue.begin(), FQueue.end(),
                                 [&](const TEntry& Entry) { return Entry.Window == Window; });
    if (It == FQueue.end())
        return;
    FQueue.erase(It);
    if (FQueue.empty())
        FTimer.stop();
}

void TTraceFlushScheduler::Run() {
    QElapsedTimer Spent;
    Spent.start();
    while (!FQueue.empty() && FQueue.front().DueMs <= FClock.elapsed() &&
           Spent.elapsed() < BudgetMs) {
        TfrmPort* Window = FQueue.front().Window;
        FQueue.pop_front();
        Window->FlushPendingLines();
        // Painted now, inside the budget: left to the repaint manager, every
        // window flushed in this pass would be painted in one go at the next
        // pass of the event loop, and fifty of them hold it for tens of ms.
        Window->repaint();
    }
    Arm();
}

void TTraceFlushScheduler::Arm() {
    if (FQueue.empty()) {
        FTimer.stop();
        return;
    }
    // Overdue windows wait for the next pass of the event loop, not longer.
    FTimer.start(static_cast<int>(std::max<qint64>(0, FQueue.front().DueMs - FClock.elapsed())));
}

} // namespace tessaline
