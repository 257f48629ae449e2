// The main window's layout: its docked panels with their check marks and
// sizes, the arrangement of the trace windows, and the state its storage keeps
// (check marks, panel sizes, placement).
#include "app/MainFirstLook.h"
#include "app/MainWindow.h"
#include "views/PortList.h"

#include <QAction>
#include <QDockWidget>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>
#include <QStyle>
#include <QTimer>

#include <algorithm>

namespace tessaline {

namespace {

using A = TMainAction;

constexpr const char* DockNames[DockPanelCount] = {"pnlTop", "pnlLeft", "pnlBottom",
                                                   "pnlAudioText"};
constexpr int DockMinimum[DockPanelCount] = {41, 100, 60, 0};
// The panels' sizes at the very first start, when nothing is stored yet: the
// system list with room for a few systems, the port list wide enough for its
// columns at their first widths (port, system and a status to read, beside
// its scroll bar), the usage chart tall enough to read.
constexpr int DockFirstSize[DockPanelCount] = {120, 400, 240, 0};
// The view command whose check mark shows each panel.
constexpr A DockAction[DockPanelCount] = {A::ViewSystemWindow, A::ViewPortsBar,
                                          A::ViewRealtimeUsage, A::ViewAudioText};

// The persisted check marks, by their names in the storage.
struct TPersistedMark {
    A Action;
    const char* Property;
};
constexpr TPersistedMark PersistedMarks[] = {
    {A::PortsPauseAutoScroll, "actPortsPauseAutoScroll_Checked"},
    {A::SettingsApplication, "actSettingsApplication_Checked"},
    {A::SettingsConversation, "actSettingsConversation_Checked"},
    {A::SettingsDisplay, "actSettingsDisplay_Checked"},
    {A::SettingsIncomingCallInfo, "actSettingsIncomingCallInfo_Checked"},
    {A::ViewAudioText, "actViewAudioText_Checked"},
    {A::ViewPortsBar, "actViewPortsBar_Checked"},
    {A::ViewRealtimeUsage, "actViewRealtimeUsage_Checked"},
    {A::ViewSystemWindow, "actViewSystemWindow_Checked"},
};
struct TPersistedSize {
    TDockPanel Panel;
    const char* Property;
};
constexpr TPersistedSize PersistedSizes[] = {
    {TDockPanel::Bottom, "pnlBottom_Height"},
    {TDockPanel::Top, "pnlTop_Height"},
    {TDockPanel::Left, "pnlLeft_Width"},
};

} // namespace

QRect FirstWindowGeometry(const QScreen* Screen) {
    if (!Screen)
        return QRect(0, 0, 1024, 720);
    const QRect Available = Screen->availableGeometry();
    const QSize Size = Available.size() * FirstWindowPercent / 100;
    return QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, Size, Available);
}

void TfrmPortMonitor::CreateDocks() {
    // Until stored sizes are restored: those of the very first start.
    for (size_t I = 0; I < DockPanelCount; ++I)
        FPanelSizes[I] = DockFirstSize[I];
    setCorner(Qt::TopLeftCorner, Qt::TopDockWidgetArea);
    setCorner(Qt::TopRightCorner, Qt::TopDockWidgetArea);
    setCorner(Qt::BottomLeftCorner, Qt::BottomDockWidgetArea);
    setCorner(Qt::BottomRightCorner, Qt::BottomDockWidgetArea);
    setDockOptions(QMainWindow::AnimatedDocks);
    // Panels with 5-pixel splitters between them and the trace windows.
    setStyleSheet(QStringLiteral("QMainWindow::separator { width: 5px; height: 5px; }"));
    for (size_t I = 0; I < DockPanelCount; ++I) {
        auto* Dock = new QDockWidget(this);
        Dock->setObjectName(QString::fromLatin1(DockNames[I]));
        // Panels, not floating tool windows: only the View menu shows and hides them.
        Dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
        Dock->setTitleBarWidget(new QWidget(Dock));
        if (I == size_t(TDockPanel::Left))
            Dock->setMinimumWidth(DockMinimum[I]);
        else if (DockMinimum[I] > 0)
            Dock->setMinimumHeight(DockMinimum[I]);
        Dock->hide();
        FDocks[I] = Dock;
    }
    addDockWidget(Qt::TopDockWidgetArea, Dock(TDockPanel::Top));
    addDockWidget(Qt::LeftDockWidgetArea, Dock(TDockPanel::Left));
    addDockWidget(Qt::BottomDockWidgetArea, Dock(TDockPanel::Bottom));
    // The audio/text view sits below the usage chart, at the window's very
    // bottom; the split is made once, so the two always stack in that order
    // whichever of them is shown.
    splitDockWidget(Dock(TDockPanel::Bottom), Dock(TDockPanel::AudioText), Qt::Vertical);
    for (QDockWidget* Dock : FDocks)
        Dock->hide();
}

void TfrmPortMonitor::StorageSaving() {
    for (const TPersistedMark& Mark : PersistedMarks)
        FStorage->SetPropertyBoolean(Mark.Property, FActions->Checked(Mark.Action));
    for (const TPersistedSize& Size : PersistedSizes)
        FStorage->SetPropertyInteger(Size.Property, PanelSize(Size.Panel));
    TWindowPlacement& Placement = FStorage->Placement;
    Placement.ShowCmd = isMinimized() ? 2 : isMaximized() ? 3 : 1;
    const QRect Normal = normalGeometry().isValid() ? normalGeometry() : geometry();
    Placement.Left = Normal.left();
    Placement.Top = Normal.top();
    Placement.Right = Normal.left() + Normal.width();
    Placement.Bottom = Normal.top() + Normal.height();
}

void TfrmPortMonitor::StorageRestored() {
    for (const TPersistedMark& Mark : PersistedMarks)
        FActions->SetChecked(Mark.Action, FStorage->PropertyBoolean(Mark.Property));
    for (const TPersistedSize& Size : PersistedSizes)
        FPanelSizes[size_t(Size.Panel)] =
            std::max(DockMinimum[size_t(Size.Panel)], FStorage->PropertyInteger(Size.Property));
    if (!FStorage->PlacementRestored) {
        // Stored on another screen: placed as at the first start.
        setGeometry(FirstWindowGeometry(screen()));
    } else {
        const TWindowPlacement& Placement = FStorage->Placement;
        const QRect Normal(Placement.Left, Placement.Top, Placement.Right - Placement.Left,
                           Placement.Bottom - Placement.Top);
        if (Normal.width() > 0 && Normal.height() > 0)
            setGeometry(Normal);
        // A window saved minimised opens normal: a program that starts out of
        // sight looks as if it had not started.
        if (Placement.ShowCmd == 3)
            setWindowState(windowState() | Qt::WindowMaximized);
    }
    for (size_t I = 0; I < DockPanelCount; ++I)
        ApplyPanelSize(TDockPanel(I));
}

int TfrmPortMonitor::PanelSize(TDockPanel Panel) const {
    const QDockWidget* Dock = FDocks[size_t(Panel)];
    if (!Dock->isVisible())
        return FPanelSizes[size_t(Panel)];
    return Panel == TDockPanel::Left ? Dock->width() : Dock->height();
}

void TfrmPortMonitor::ApplyPanelSize(TDockPanel Panel) {
    QDockWidget* Dock = FDocks[size_t(Panel)];
    const int Size = FPanelSizes[size_t(Panel)];
    if (Size <= 0 || Dock->isHidden())
        return;
    const Qt::Orientation Direction = Panel == TDockPanel::Left ? Qt::Horizontal : Qt::Vertical;
    resizeDocks({Dock}, {Size}, Direction);
    // Before the window is first laid out the docks' share is not settled
    // yet: the size is given again once the window has been shown.
    if (!isVisible())
        QTimer::singleShot(0, Dock, [this, Dock, Size, Direction] {
            if (!Dock->isHidden())
                resizeDocks({Dock}, {Size}, Direction);
        });
}

void TfrmPortMonitor::KeepPanelSizes() {
    for (size_t I = 0; I < DockPanelCount; ++I)
        if (FDocks[I]->isVisible())
            FPanelSizes[I] = PanelSize(TDockPanel(I));
}

void TfrmPortMonitor::GivePanelSizesBack() {
    // The panels stacked top to bottom in one step: given one by one, each
    // would take its size from the next.
    QList<QDockWidget*> Docks;
    QList<int> Sizes;
    for (const TDockPanel Panel : {TDockPanel::Top, TDockPanel::Bottom, TDockPanel::AudioText}) {
        QDockWidget* Dock = FDocks[size_t(Panel)];
        if (Dock->isVisible() && FPanelSizes[size_t(Panel)] > 0) {
            Docks.append(Dock);
            Sizes.append(FPanelSizes[size_t(Panel)]);
        }
    }
    if (!Docks.isEmpty())
        resizeDocks(Docks, Sizes, Qt::Vertical);
}

void TfrmPortMonitor::SetDockVisible(TDockPanel Panel, bool Visible) {
    QDockWidget* Dock = FDocks[size_t(Panel)];
    // An empty panel is never shown: there is nothing to see in it.
    const bool Show = Visible && FDockedViews[size_t(Panel)];
    if (Dock->isHidden() == !Show)
        return;
    if (!Show)
        FPanelSizes[size_t(Panel)] = PanelSize(Panel);
    Dock->setVisible(Show);
    if (Show)
        ApplyPanelSize(Panel);
}

void TfrmPortMonitor::SetDockedView(TDockPanel Panel, QWidget* View) {
    QDockWidget* Dock = FDocks[size_t(Panel)];
    FDockedViews[size_t(Panel)] = View;
    Dock->setWidget(View);
    SetDockVisible(Panel, FActions->Checked(DockAction[size_t(Panel)]));
}

void TfrmPortMonitor::ShowDockedView(TDockPanel Panel) {
    SetDockVisible(Panel, FActions->Checked(DockAction[size_t(Panel)]));
}

void TfrmPortMonitor::ArrangeBottomViews() {
    SetDockVisible(TDockPanel::AudioText, FActions->Checked(A::ViewAudioText));
    SetDockVisible(TDockPanel::Bottom, FActions->Checked(A::ViewRealtimeUsage));
}

void TfrmPortMonitor::ApplyViewToggles() {
    ShowDockedView(TDockPanel::Top);
    ShowDockedView(TDockPanel::Left);
    ArrangeBottomViews();
}

void TfrmPortMonitor::TileWindows(TTileDirection Direction) {
    // In the port list's row order (it raises them so, the last row on top),
    // topmost first; minimised windows keep their place.
    FPortList->BringPortWindowsToFront();
    QList<QMdiSubWindow*> Windows = FMdiArea->subWindowList(QMdiArea::StackingOrder);
    std::reverse(Windows.begin(), Windows.end());
    std::vector<QMdiSubWindow*> Tiled;
    for (QMdiSubWindow* Window : Windows) {
        if (Window->isHidden() || Window->isMinimized())
            continue;
        if (Window->isMaximized())
            Window->showNormal();
        Tiled.push_back(Window);
    }
    const std::vector<QRect> Rects =
        TileRects(int(Tiled.size()), FMdiArea->viewport()->rect(), Direction);
    for (size_t I = 0; I < Tiled.size() && I < Rects.size(); ++I)
        Tiled[I]->setGeometry(Rects[I]);
}

} // namespace tessaline
