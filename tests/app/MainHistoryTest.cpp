// The main window's call history on a scripted local system, offscreen: the
// recorder follows the preferences from the start, the status bar tells its
// state, "History" opens the view, and a found call opens read-only.
#include "app/HistoryTraceWindow.h"
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "appcore/ShellTestSupport.h"
#include "settings/TempDataHome.h"
#include "views/HistoryView.h"
#include "views/HistoryViewModel.h"

#include "tests/app/ProcessEventsUntil.h"

#include <QAction>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <filesystem>

using namespace tessaline;
using namespace tessaline::test;

namespace {

using test::ProcessEventsUntil;

// Fixture building a main window over a scripted system factory in a temporary data home; Home is
// declared before Window, so the window is destroyed first, while that folder still exists.
class MainHistoryTest : public ::testing::Test {
protected:
    MainHistoryTest() {
        // The window calls this with its own dispatcher and gets back a scripted factory whose
        // FeedAvailable is set to false.
        Window = std::make_unique<TfrmPortMonitor>([](TMainThreadDispatcher& Dispatcher) {
            auto Made = std::make_unique<TScriptedFactory>(Dispatcher);
            Made->FeedAvailable = false;
            return Made;
        });
        // Any message box the window would show fails the test with its text, so an unexpected
        // error is reported rather than silently swallowed.
        Window->MessageSink = [](QMessageBox::Icon, const QString& Text) {
            ADD_FAILURE() << Text.toStdString();
        };
    }

    TTempDataHome Home;
    std::unique_ptr<TfrmPortMonitor> Window;
};

TEST_F(MainHistoryTest, RecordsFromTheStartAndOpensAFoundCallReadOnly) {
    Window->StartupStep();
    TfrmPortMonitor& W = *Window;
    ASSERT_TRUE(W.History().Recording());
    // With a data folder of /tmp/h the expected location reads "sqlite:/tmp/h/History.sqlite".
    EXPECT_EQ(W.History().Location(), "sqlite:" + W.DataFolderPath() + "/History.sqlite");
    ASSERT_TRUE(ProcessEventsUntil([&] {
        // The label is refreshed on every poll, so the wait ends as soon as the recorder reports
        // that it is recording.
        W.UpdateHistoryPanel();
        return W.HistoryPanel()->text() == QStringLiteral("History: recording");
    }));

    TPortSystem* Local = W.Shell().LocalSystem();
    ASSERT_NE(Local, nullptr);
    TCustomPortItem* Port = Local->Monitor->GetPort(0);
    // The new call and the conversation message below it are the two records waited for: Written
    // must reach 2.
    Local->Monitor->PostNewCall(Port, 1, "100", "5551234", "", 0, 0, Now());
    Local->Monitor->PostPortMessage(Port, pmkConversation, "State - Greeting!Main", Now());
    ASSERT_TRUE(ProcessEventsUntil([&] { return W.History().Status().Written >= 2; }));

    W.Actions().Action(TMainAction::ViewHistory)->trigger();
    TfrmHistory* View = W.HistoryView();
    ASSERT_NE(View, nullptr);
    // The view opens as the active MDI sub-window.
    EXPECT_EQ(W.MdiArea()->activeSubWindow()->widget(), View);
    // A second "History" brings the same view forward.
    W.Actions().Action(TMainAction::ViewHistory)->trigger();
    EXPECT_EQ(W.HistoryView(), View);

    View->btnSearch->click();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !View->Busy(); }));
    // Exactly one row: the call posted above; on failure the view's status text is printed.
    ASSERT_EQ(View->CallsModel().rowCount(), 1) << View->lblStatus->text().toStdString();
    View->OpenCallAt(0);
    TfrmHistoryTrace* Trace = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] {
        QMdiSubWindow* Active = W.MdiArea()->activeSubWindow();
        // Only a history trace counts; dynamic_cast yields null for any other active widget.
        Trace = Active ? dynamic_cast<TfrmHistoryTrace*>(Active->widget()) : nullptr;
        return Trace != nullptr;
    }));
    EXPECT_EQ(Trace->Model().rowCount(), 1);                           // the call
    // Children of the first row: the call's single line, the conversation message.
    EXPECT_EQ(Trace->Model().rowCount(Trace->Model().index(0, 0)), 1); // its line

    // Recording off by the preferences: the status bar says so.
    W.Catalogue().HistoryRecording->SetBoolean(false);
    // The changed setting takes effect through ApplyHistorySettings, and the label is checked at
    // once, with no events processed in between.
    W.ApplyHistorySettings();
    EXPECT_EQ(W.HistoryPanel()->text(), QStringLiteral("History: off"));
}

} // namespace
