// The wait dialog: a stack of wait entries shown by one borderless window
// (TfrmUtilWait) while long operations run, such as a prompt-text update. The
// window exists exactly while the stack holds an entry; while it exists the
// application's other top-level windows are disabled and the window is
// application-modal, so neither input nor a close request reaches a window
// whose operation is running underneath. Only the top entry is shown; entries
// may be popped in any order. Showing an entry processes pending events
// (user input excluded), so the window paints before the caller goes on.
// While the caller then blocks the thread (a remote prompt update waiting for
// its answer), it calls ServiceWait between the slices of its wait: the
// window paints and its Cancel button is taken, after which the caller ends
// its wait (CancelRequested).
// User-interface thread only.
#pragma once

#include "platform/Exception.h"

#include <QFrame>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <memory>
#include <vector>

class QLabel;
class QProgressBar;
class QPushButton;

namespace tessaline {

// A wait entry that is not on the stack.
class EWaitException : public Exception {
public:
    using Exception::Exception;
};

struct TWaitStackItem {
    int WaitID = 0;
    QString Text;
    int Position = 0;
    int Max = 0; // 0: no progress bar
    bool Visible = false;
    bool CancelRequested = false;

    void Set(const QString& AText, int APosition, bool AVisible, int AMax) {
        Text = AText;
        Position = APosition;
        Visible = AVisible;
        Max = AMax;
    }
};

class TfrmUtilWait : public QFrame {
public:
    static constexpr int InitialWidth = 204;
    // Room for the Cancel button below the progress bar.
    static constexpr int InitialHeight = 104;
    static constexpr int DelayInterval = 1000;

    TfrmUtilWait();

    QLabel* WaitLine() const { return FWaitLine; }
    QLabel* ActionLabel() const { return FAction; }
    QProgressBar* ProgressBar() const { return FProgress; }
    QPushButton* CancelButton() const { return FCancel; }
    QTimer& DelayTimer() { return FDelay; }
    // The room the action text has before the window must widen.
    int ActionRoom() const;

    int DelayTicks = 0;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    QLabel* FWaitLine;
    QLabel* FAction;
    QProgressBar* FProgress;
    QPushButton* FCancel;
    QTimer FDelay;
};

class TWaitStack {
public:
    TWaitStack() = default;
    ~TWaitStack();
    TWaitStack(const TWaitStack&) = delete;
    TWaitStack& operator=(const TWaitStack&) = delete;

    // Owner: the window the wait window centres over (the first entry's
    // counts); Max 0 hides the progress bar; with ShowNow false the entry
    // shows after Delay ticks of the window's timer. Returns the entry's id.
    int WaitPush(QWidget* Owner, const QString& Text, int Max, int Delay, bool ShowNow);
    void WaitProgress(int WaitID, int Position, int Max);
    void WaitPop(int WaitID);

    // The delay timer's step: counts DelayTicks down and shows the top entry
    // when it reaches 0.
    void DelayTick();

    // For a caller that blocks the thread under an open wait: runs pending
    // events, user input included (the other windows are disabled and
    // blocked, so only the wait window takes any), and paints the window.
    // A nested call (an event run here that waits in turn) only paints, and
    // returns false: the wait it serves is not the one the window stands for.
    bool ServiceWait();
    // The Cancel button was clicked while WaitID was the top entry.
    bool CancelRequested(int WaitID) const;
    // What the Cancel button does: the top entry is marked.
    void RequestCancel();

    TfrmUtilWait* Window() const { return FWindow; }
    size_t Count() const { return FItems.size(); }
    const TWaitStackItem* Top() const { return FItems.empty() ? nullptr : FItems.back().get(); }

private:
    std::vector<std::unique_ptr<TWaitStackItem>>::iterator Find(int WaitID);
    void ShowItem(const TWaitStackItem& Item);
    void DisableOtherWindows();
    void EnableDisabledWindows();

    std::vector<std::unique_ptr<TWaitStackItem>> FItems;
    int FNextID = 1;
    TfrmUtilWait* FWindow = nullptr;
    QPointer<QWidget> FOwner;
    std::vector<QPointer<QWidget>> FDisabled;
    bool FRemembering = false;
    bool FServicing = false;
};

} // namespace tessaline
