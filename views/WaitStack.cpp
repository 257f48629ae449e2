// The wait stack and its window; see WaitStack.h for the contract.
#include "views/WaitStack.h"

#include "views/ViewTexts.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <iterator>

namespace tessaline {

namespace {
// The left and right gap between the frame's inner edge and the labels and progress bar; ShowItem
// adds it again when it widens the window.
constexpr int Margin = 8;
} // namespace

TfrmUtilWait::TfrmUtilWait()
    : QFrame(nullptr, Qt::Dialog | Qt::FramelessWindowHint), FWaitLine(new QLabel(this)),
      FAction(new QLabel(this)), FProgress(new QProgressBar(this)), FCancel(new QPushButton(this)) {
    setObjectName(QStringLiteral("frmUtilWait"));
    // The stack deletes the window itself in WaitPop and in its destructor, so a close must not
    // delete it while FWindow still points at it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    // A single-line frame stands in for the missing border.
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    setWindowTitle(Tr("Please Wait..."));
    FWaitLine->setText(Tr("Please wait..."));
    FAction->setObjectName(QStringLiteral("lblAction"));
    FProgress->setTextVisible(false);
    // Hidden until ShowItem meets an entry whose Max is above 0.
    FProgress->hide();
    FCancel->setObjectName(QStringLiteral("btnCancel"));
    FCancel->setText(Tr("&Cancel"));
    resize(InitialWidth, InitialHeight);
    // Only the interval is set here; WaitPush starts the timer once it has connected DelayTick.
    FDelay.setInterval(DelayInterval);
}

// With the initial width of 204 and a 1-pixel frame, the inner width is 202, so the room is 202 -
// 16 - 10 = 176.
int TfrmUtilWait::ActionRoom() const {
    // The action text's own width (the inner width less its margins), less 10.
    return contentsRect().width() - 2 * Margin - 10;
}

void TfrmUtilWait::resizeEvent(QResizeEvent* Event) {
    QFrame::resizeEvent(Event);
    const QRect Inner = contentsRect();
    // Each row is the font height plus 2. The progress bar, 14 high, ends at top + 22 + 2 rows, so
    // the button starts 4 pixels below it.
    const int LineHeight = fontMetrics().height() + 2;
    const int Width = Inner.width() - 2 * Margin;
    FWaitLine->setGeometry(Inner.left() + Margin, Inner.top() + 4, Width, LineHeight);
    FAction->setGeometry(Inner.left() + Margin, Inner.top() + 4 + LineHeight, Width, LineHeight);
    FProgress->setGeometry(Inner.left() + Margin, Inner.top() + 8 + 2 * LineHeight, Width, 14);
    const QSize Button = FCancel->sizeHint();
    FCancel->setGeometry(Inner.left() + (Inner.width() - Button.width()) / 2,
                         Inner.top() + 26 + 2 * LineHeight, Button.width(), Button.height());
}

TWaitStack::~TWaitStack() {
    // If the stack dies with entries left, the windows it disabled are enabled again before its
    // window goes.
    EnableDisabledWindows();
    delete FWindow;
}

// An unknown or already popped id throws EWaitException, so WaitProgress and WaitPop never act on
// some other entry.
std::vector<std::unique_ptr<TWaitStackItem>>::iterator TWaitStack::Find(int WaitID) {
    const auto Found = std::find_if(FItems.begin(), FItems.end(),
                                    [WaitID](const auto& Item) { return Item->WaitID == WaitID; });
    if (Found == FItems.end())
        throw EWaitException(Format("WaitID [%d] not found", WaitID));
    return Found;
}

int TWaitStack::WaitPush(QWidget* Owner, const QString& Text, int Max, int Delay, bool ShowNow) {
    auto Item = std::make_unique<TWaitStackItem>();
    // Ids count up from 1 and are never reused, so a stale id is never found again.
    Item->WaitID = FNextID++;
    Item->Set(Text, 0, ShowNow, Max);
    const int ID = Item->WaitID;
    FItems.push_back(std::move(Item));
    // The window is created only for the first entry; later pushes reuse it and their Owner is
    // ignored.
    if (!FWindow) {
        FWindow = new TfrmUtilWait();
        FOwner = Owner;
        // Modal: the windows below stay blocked even for a close request
        // from the window manager while the operation runs underneath.
        FWindow->setWindowModality(Qt::ApplicationModal);
        QObject::connect(&FWindow->DelayTimer(), &QTimer::timeout, FWindow,
                         [this] { DelayTick(); });
        QObject::connect(FWindow->CancelButton(), &QPushButton::clicked, FWindow,
                         [this] { RequestCancel(); });
        FWindow->DelayTimer().start();
        if (Owner) {
            const QRect Area = Owner->window()->frameGeometry();
            FWindow->move(Area.center() - FWindow->rect().center());
            // winId creates the native window, so windowHandle is non-null when the transient
            // parent is set.
            FWindow->winId();
            if (QWindow* Handle = FWindow->windowHandle())
                Handle->setTransientParent(Owner->window()->windowHandle());
        }
    }
    // Enabling and then disabling again takes a fresh list of enabled windows, including any
    // opened since the last push, while FDisabled still lists only windows this stack disabled.
    EnableDisabledWindows();
    DisableOtherWindows();
    if (ShowNow)
        ShowItem(*FItems.back());
    else
        FWindow->DelayTicks = std::max(Delay, 0);
    return ID;
}

void TWaitStack::WaitProgress(int WaitID, int Position, int Max) {
    TWaitStackItem& Item = **Find(WaitID);
    Item.Position = Position;
    Item.Max = Max;
    // A hidden entry, or one below the top, only stores its values; they are shown once it becomes
    // the visible top.
    if (Item.Visible && &Item == FItems.back().get())
        ShowItem(Item);
}

void TWaitStack::WaitPop(int WaitID) {
    const auto Found = Find(WaitID);
    // Read before the erase, which would invalidate Found.
    const bool WasTop = std::next(Found) == FItems.end();
    // Kept until the end: showing the entry below may process events.
    const std::unique_ptr<TWaitStackItem> Item = std::move(*Found);
    FItems.erase(Found);
    if (!FItems.empty()) {
        // Popping an entry below the top leaves what is shown unchanged.
        if (WasTop)
            ShowItem(*FItems.back());
        return;
    }
    EnableDisabledWindows();
    TfrmUtilWait* Window = FWindow;
    // FWindow is cleared before the delete, so anything that runs during the deletion finds no
    // window.
    FWindow = nullptr;
    FOwner.clear();
    delete Window;
}

void TWaitStack::DelayTick() {
    if (!FWindow || FWindow->DelayTicks <= 0)
        return;
    --FWindow->DelayTicks;
    if (FWindow->DelayTicks == 0 && !FItems.empty()) {
        // The entry becomes visible only when the countdown reaches 0, and only the top entry is
        // marked.
        FItems.back()->Visible = true;
        ShowItem(*FItems.back());
    }
}

bool TWaitStack::ServiceWait() {
    // A QPointer, because the events processed below may pop the last entry and delete the window.
    const QPointer<TfrmUtilWait> Window = FWindow;
    const bool Outermost = !FServicing;
    if (Outermost) {
        FServicing = true;
        // Resets FServicing when the block is left, by an exception too, so a later call is again
        // the outermost one.
        struct TDone {
            bool& Flag;
            ~TDone() { Flag = false; }
        } Done{FServicing};
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    if (Window && Window->isVisible())
        Window->repaint();
    return Outermost;
}

bool TWaitStack::CancelRequested(int WaitID) const {
    const auto Found = std::find_if(FItems.begin(), FItems.end(),
                                    [WaitID](const auto& Item) { return Item->WaitID == WaitID; });
    // Unlike Find, an unknown id gives false instead of throwing, so a caller may still ask after
    // its entry was popped.
    return Found != FItems.end() && (*Found)->CancelRequested;
}

void TWaitStack::RequestCancel() {
    // Only the top entry is marked; a click while the stack is empty does nothing.
    if (!FItems.empty())
        FItems.back()->CancelRequested = true;
}

void TWaitStack::ShowItem(const TWaitStackItem& Item) {
    if (!FWindow)
        return;
    // A long text widens the window (never narrows it), centred on the screen.
    const int TextWidth = FWindow->ActionLabel()->fontMetrics().horizontalAdvance(Item.Text);
    // If the room is 176 and the text 250 pixels wide, the window becomes 250 + 40 + 16 = 306 wide
    // and is centred across the screen's work area, keeping its height and vertical position.
    if (TextWidth > FWindow->ActionRoom()) {
        FWindow->resize(TextWidth + 40 + 2 * Margin, FWindow->height());
        if (QScreen* Screen = FWindow->screen()) {
            const QRect Work = Screen->availableGeometry();
            FWindow->move(Work.left() + (Work.width() - FWindow->width()) / 2, FWindow->y());
        }
    }
    FWindow->ActionLabel()->setText(Item.Text);
    QProgressBar* Progress = FWindow->ProgressBar();
    // Negative values are clamped: a Max of -5 gives a maximum of 0 and a hidden bar, and Position
    // is held within 0 to Max.
    Progress->setMaximum(std::max(Item.Max, 0));
    Progress->setValue(std::clamp(Item.Position, 0, std::max(Item.Max, 0)));
    Progress->setVisible(Item.Max > 0);
    // A top entry that is not yet visible hides the window, even if a lower entry was being shown.
    FWindow->setVisible(Item.Visible);
    if (!Item.Visible)
        return;
    FWindow->raise();
    // Paint now: the caller usually blocks the event loop next. Pending
    // events run here (input excluded; the other windows are disabled and
    // blocked anyway); a nested pop may have ended the window meanwhile.
    const QPointer<TfrmUtilWait> Window = FWindow;
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (Window && Window->isVisible())
        Window->repaint();
}

void TWaitStack::DisableOtherWindows() {
    // The list is rebuilt from scratch, so windows from an earlier call must be enabled first, as
    // WaitPush does.
    FDisabled.clear();
    for (QWidget* Each : QApplication::topLevelWidgets()) {
        // Windows already disabled are skipped, so they are never in FDisabled and are never
        // enabled again by this stack.
        if (Each == FWindow || !Each->isWindow() || !Each->isEnabled())
            continue;
        // Only windows we disable are enabled again; one disabled for another
        // reason stays so.
        Each->setEnabled(false);
        FDisabled.emplace_back(Each);
    }
    // The flag makes EnableDisabledWindows act only once for each DisableOtherWindows call.
    FRemembering = true;
}

void TWaitStack::EnableDisabledWindows() {
    if (!FRemembering)
        return;
    // The QPointer skips windows that were deleted while they were disabled.
    for (const QPointer<QWidget>& Each : FDisabled)
        if (Each)
            Each->setEnabled(true);
    FDisabled.clear();
    FRemembering = false;
}

} // namespace tessaline
