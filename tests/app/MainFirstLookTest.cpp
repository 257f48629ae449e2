// The main window at the very first start (nothing stored yet), offscreen:
// most of the screen, centred, with the usage chart tall enough to read, the
// port list's columns whole and the system list's panel free to grow.
#include "app/MainActions.h"
#include "app/MainCalls.h"
#include "app/MainWindow.h"
#include "settings/TempDataHome.h"
#include "views/PortList.h"
#include "views/RealTimeMonitor.h"

#include <QAction>
#include <QChartView>
#include <QDockWidget>
#include <QHeaderView>
#include <QScreen>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

using namespace tessaline;

namespace {

TEST(MainFirstLook, TheFirstWindowTakesMostOfTheScreenWithTheChartReadable) {
    TTempDataHome Home;
    TfrmPortMonitor Window;
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    const QRect Available = Window.screen()->availableGeometry();
    const QRect Frame = Window.geometry();
    EXPECT_NEAR(Frame.width(), Available.width() * 8 / 10, 2);
    EXPECT_NEAR(Frame.height(), Available.height() * 8 / 10, 2);
    EXPECT_NEAR(Frame.center().x(), Available.center().x(), 2);
    EXPECT_NEAR(Frame.center().y(), Available.center().y(), 2);

    QDockWidget* Bottom = Window.Dock(TDockPanel::Bottom);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Bottom->isVisible(); }));
    ASSERT_NE(Window.UsageChart(), nullptr);
    EXPECT_GE(Window.UsageChart()->ChartView()->height(),
              3 * TfrmRealTimeMonitor::MinimumChartHeight / 2)
        << "the chart shows more than its title and legend";

    // The port list's panel shows its columns whole, the status with them.
    ASSERT_NE(Window.PortList(), nullptr);
    QTableView& Ports = Window.PortList()->Grid();
    EXPECT_GE(Ports.viewport()->width(), Ports.horizontalHeader()->length())
        << "port list " << Ports.viewport()->width() << " px for columns of "
        << Ports.horizontalHeader()->length() << " px";

    // The system list's panel follows its splitter.
    QDockWidget* Top = Window.Dock(TDockPanel::Top);
    ASSERT_TRUE(Top->isVisible());
    const int Before = Top->height();
    Window.resizeDocks({Top}, {Before + 60}, Qt::Vertical);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Top->height() > Before + 30; }))
        << Before << " -> " << Top->height();
}

TEST(MainFirstLook, ClosingTheCallsPanelGivesThePanelsAboveItTheirSizesBack) {
    TTempDataHome Home;
    TfrmPortMonitor Window;
    Window.resize(1280, 800);
    Window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&Window));
    Window.Actions().Action(TMainAction::ViewAudioText)->trigger(); // the audio view too
    QDockWidget* Chart = Window.Dock(TDockPanel::Bottom);
    QDockWidget* Ports = Window.Dock(TDockPanel::Left);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Chart->isVisible(); }));
    QTest::qWait(50);
    const int ChartHeight = Chart->height();
    const int PortsHeight = Ports->height();

    QDockWidget& Calls = Window.Calls().Dock();
    Window.Actions().Action(TMainAction::ViewCalls)->trigger();
    ASSERT_TRUE(QTest::qWaitFor([&] { return Calls.isVisible() && Ports->height() < PortsHeight; }))
        << "the calls panel takes its room from the others";
    Calls.close(); // its own close button
    ASSERT_TRUE(QTest::qWaitFor([&] { return Calls.isHidden(); }));
    // Not all of it to the chart: the port list and the trace windows get
    // their room back.
    EXPECT_TRUE(QTest::qWaitFor([&] { return std::abs(Chart->height() - ChartHeight) <= 8; }))
        << "chart " << ChartHeight << " -> " << Chart->height();
    EXPECT_NEAR(Ports->height(), PortsHeight, 8);
}

} // namespace
