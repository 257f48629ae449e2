// The main window as host of the trace windows: it makes, places and destroys
// them for the shell and the port list, and answers what they ask (the
// audio/text view shows their prompts); and the shell's wait dialog.
#include "app/MainTranslate.h"
#include "app/MainWindow.h"
#include "app/PortWindow.h"
#include "app/ZoltStudioLauncher.h"
#include "appcore/PortWindowInterface.h"
#include "platform/RegistryLocation.h"
#include "platform/RegistryStore.h"
#include "views/AudioText.h"
#include "views/WaitStack.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>

#include <algorithm>

namespace tessaline {

using A = TMainAction;

QMdiSubWindow* TfrmPortMonitor::SubWindowOf(TPortWindow* Window) const {
    for (QMdiSubWindow* Sub : FMdiArea->subWindowList())
        if (dynamic_cast<TPortWindow*>(Sub->widget()) == Window)
            return Sub;
    return nullptr;
}

void TfrmPortMonitor::ShowWarning(const std::string& Text) {
    ShowMessage(QMessageBox::Warning, DisplayText(Text));
}

void TfrmPortMonitor::ShowInformation(const std::string& Text) {
    ShowMessage(QMessageBox::Information, DisplayText(Text));
}

void TfrmPortMonitor::ShowWarning(const QString& Text) {
    ShowMessage(QMessageBox::Warning, Text);
}

TPortWindow* TfrmPortMonitor::CreatePortWindow(TPort& Port, const std::string& Caption) {
    TPortWindowSource Source;
    Source.PortItem = Port.Item;
    Source.PromptScanner = Port.System->PromptScanner;
    Source.Server = Port.System->Server;
    Source.IsLocal = Port.System->IsLocal;
    Source.SystemName = Port.System->Name;
    auto* Window = new TfrmPort(*this, std::move(Source));
    Window->setWindowTitle(DisplayText(Caption));
    QMdiSubWindow* Sub = FMdiArea->addSubWindow(Window);
    // Closing the frame frees the window, whose destructor tells the shell.
    Sub->setAttribute(Qt::WA_DeleteOnClose);
    Sub->show();
    return Window;
}

void TfrmPortMonitor::PlacePortWindow(TPort& Port, const TPortWindowPosition& Position) {
    QMdiSubWindow* Sub = Port.Window ? SubWindowOf(Port.Window) : nullptr;
    if (!Sub)
        return;
    Sub->showNormal();
    if (Position.Width > 0 && Position.Height > 0)
        Sub->setGeometry(Position.X, Position.Y, Position.Width, Position.Height);
    if (Position.State == 1)
        Sub->showMinimized();
    else if (Position.State == 2)
        Sub->showMaximized();
}

std::optional<TPortWindowPosition> TfrmPortMonitor::PortWindowPosition(TPort& Port) {
    auto* Widget = dynamic_cast<QWidget*>(Port.Window);
    if (!Widget)
        return std::nullopt;
    // A trace window inside the client area is placed by its frame; a
    // free-standing one by itself.
    QWidget* Frame = Widget;
    if (QMdiSubWindow* Sub = SubWindowOf(Port.Window))
        Frame = Sub;
    TPortWindowPosition Position;
    Position.State = Frame->isMinimized() ? 1 : (Frame->isMaximized() ? 2 : 0);
    const QRect Geometry = Frame->geometry();
    Position.X = Geometry.x();
    Position.Y = Geometry.y();
    Position.Width = Geometry.width();
    Position.Height = Geometry.height();
    return Position;
}

void TfrmPortMonitor::DestroyPortWindow(TPort& Port) {
    // At once, so the shell has forgotten the window when this returns.
    if (QMdiSubWindow* Sub = Port.Window ? SubWindowOf(Port.Window) : nullptr)
        delete Sub;
}

TPortWindowLineSettings TfrmPortMonitor::PortWindowLineSettings() {
    TPortWindowLineSettings Settings;
    Settings.MaxWindowsTraces = FCatalogue.MaxWindowsTraces->AsInteger();
    Settings.SeparateCalls = FCatalogue.SeparateCalls->AsBoolean();
    Settings.UseText = FCatalogue.UseText->AsBoolean();
    Settings.ShowText = FCatalogue.ShowText->AsBoolean();
    Settings.ReplaceText = FCatalogue.ReplaceText->AsBoolean();
    return Settings;
}

TPortWindowSettings TfrmPortMonitor::PortWindowSettings() {
    TPortWindowSettings Settings;
    static_cast<TPortWindowLineSettings&>(Settings) = PortWindowLineSettings();
    Settings.DisplayTimestamps = FCatalogue.DisplayTimestamps->AsBoolean();
    Settings.HighlightRules = FCatalogue.HighlightRules->AsString();
    Settings.ReasonNames = FCatalogue.ReasonNames->AsString();
    Settings.OriginNames = FCatalogue.OriginNames->AsString();
    return Settings;
}

bool TfrmPortMonitor::AutoScrollPaused() {
    return FActions->Checked(A::PortsPauseAutoScroll);
}

void TfrmPortMonitor::OpenZoltStudio(const std::string& StateName, const std::string& StateDetail) {
    TRegistryStore Store(RegistryFileName());
    const QString Warning = tessaline::OpenZoltStudio(Store, StateName, StateDetail);
    if (!Warning.isEmpty())
        ShowMessage(QMessageBox::Warning, Warning);
}

void TfrmPortMonitor::CreateAudioTextView() {
    FWaitStack = std::make_unique<TWaitStack>();
    FAudioText = new TfrmAudioText();
    // Its refusal of a remote file is one of this window's message boxes.
    FAudioText->WarningSink = [this](const QString& Text) {
        ShowMessage(QMessageBox::Warning, Text);
    };
    SetDockedView(TDockPanel::AudioText, FAudioText);
}

void TfrmPortMonitor::ShowPrompt(const TPortWindowSource& Source, const std::string& PromptFile,
                                 const std::string& PromptText, bool Play) {
    if (FAudioText)
        FAudioText->ShowPrompt(Source.IsLocal, PromptFile, Play, PromptText);
}

void TfrmPortMonitor::SelectPortInList(TCustomPortItem* PortItem) {
    FShell->SelectPortInList(PortItem);
}

int TfrmPortMonitor::OpenWaitDialog(const std::string& Message,
                                    const std::function<void()>& Cancel) {
    // Shown and painted at once: a local scan blocks this thread until it
    // ends, while a remote update goes on in the background.
    const int Id = FWaitStack->WaitPush(this, DisplayText(Message), 0, 0, true);
    if (Cancel && FWaitStack->Window()) {
        // Queued: the shell closes the dialog, which must not go while its
        // button's click is still being handled. Only the wait the click
        // was meant for is cancelled (the stack marks the top entry first).
        FWaitCancels[Id] = QObject::connect(
            FWaitStack->Window()->CancelButton(), &QPushButton::clicked, this,
            [this, Id, Cancel] {
                if (FWaitStack->CancelRequested(Id))
                    Cancel();
            },
            Qt::QueuedConnection);
    }
    return Id;
}

void TfrmPortMonitor::SetWaitProgress(int Id, int Index, int Count) {
    try {
        FWaitStack->WaitProgress(Id, Index, Count);
    } catch (const EWaitException&) {
        // A scan's progress after its wait was closed shows nowhere.
    }
}

void TfrmPortMonitor::CloseWaitDialog(int Id) {
    if (const auto Link = FWaitCancels.find(Id); Link != FWaitCancels.end()) {
        QObject::disconnect(Link->second);
        FWaitCancels.erase(Link);
    }
    try {
        FWaitStack->WaitPop(Id);
    } catch (const EWaitException&) {
        // Closed already; the shell calls this while unwinding, so it must
        // not raise.
    }
}

void TfrmPortMonitor::PortWindowDestroyed(TPortWindow* Window) {
    if (FShell)
        FShell->PortWindowDestroyed(Window);
}

} // namespace tessaline
