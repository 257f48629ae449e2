// Hands the new lines of every open trace window to its view: each window
// asks once it holds lines its view does not know, and is flushed
// IntervalMs later, so a window repaints at most 1000 / IntervalMs times a
// second however busy its port is. One scheduler serves all windows: due
// windows are flushed (and painted at once) in the order they asked, but one
// pass of the event loop spends at most BudgetMs on them and leaves the rest
// for the next pass, so fifty windows that fall due together never hold the
// event loop for long.
//
// User-interface thread only; lives as a child of the application object.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <deque>

namespace tessaline {

class TfrmPort;

class TTraceFlushScheduler final : public QObject {
public:
    static constexpr int IntervalMs = 50;
    static constexpr int BudgetMs = 4;

    // The application's scheduler, made on first use.
    static TTraceFlushScheduler& Instance();

    // Flushes Window IntervalMs from now; nothing when it is already listed.
    void Request(TfrmPort* Window);
    // Takes Window off the list (flushed otherwise, or being destroyed).
    void Cancel(TfrmPort* Window);

private:
    struct TEntry {
        TfrmPort* Window;
        qint64 DueMs;
    };

    explicit TTraceFlushScheduler(QObject* Parent);
    void Run();
    void Arm();

    std::deque<TEntry> FQueue; // in order of request, so also of due time
    QTimer FTimer;
    QElapsedTimer FClock;
};

} // namespace tessaline
