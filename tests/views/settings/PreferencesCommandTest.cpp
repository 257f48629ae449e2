// The main window's "Preferences..." command on a scripted local system,
// offscreen: the command is available, OK applies the display settings and
// message kinds, and "UseText" turned on switches the traces on without a
// message, while Cancel or an unchanged "UseText" does not.
#include "app/MainActions.h"
#include "app/MainWindow.h"
#include "appcore/ShellTestSupport.h"
#include "appcore/TraceSystem.h"
#include "settings/TempDataHome.h"
#include "views/settings/GlobalSettingsForm.h"

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::test;

namespace {

using A = TMainAction;

class TTraceFactory : public TScriptedFactory {
public:
    using TScriptedFactory::TScriptedFactory;
    std::unique_ptr<TPortSystem> CreateLocal() override {
        // Its traces are switched on its command thread, in the background.
        auto Made = std::make_unique<TTraceSystem>(
            "Local System", std::make_unique<TTraceMonitor>(Dispatcher(), 2));
        Local = Made.get();
        return Made;
    }
    TMainThreadDispatcher& Dispatcher() { return *FDispatcherUsed; }
    TMainThreadDispatcher* FDispatcherUsed = nullptr;
    TTraceSystem* Local = nullptr;
};

class PreferencesCommandTest : public ::testing::Test {
protected:
    PreferencesCommandTest() {
        Window = std::make_unique<TfrmPortMonitor>([this](TMainThreadDispatcher& Dispatcher) {
            auto Made = std::make_unique<TTraceFactory>(Dispatcher);
            Made->FDispatcherUsed = &Dispatcher;
            Made->FeedAvailable = false;
            Factory = Made.get();
            return Made;
        });
        Window->MessageSink = [this](QMessageBox::Icon, const QString& Text) {
            Messages.push_back(Text.toStdString());
        };
        Window->StartupStep();
    }

    // Runs "Preferences..." as the user would, working the dialog with Work.
    void Preferences(const std::function<void(TfrmGlobalSettings&)>& Work) {
        Window->RunPreferences = [&Work](TfrmGlobalSettings& Dialog) {
            Work(Dialog);
            return Dialog.result();
        };
        Window->Actions().Action(A::SettingsGlobal)->trigger();
    }

    TTempDataHome Home;
    TTraceFactory* Factory = nullptr;
    std::unique_ptr<TfrmPortMonitor> Window;
    std::vector<std::string> Messages;
};

TEST_F(PreferencesCommandTest, UseTextTurnedOnSwitchesTheTracesOnWithoutAMessage) {
    ASSERT_NE(Factory->Local, nullptr);
    TTraceMonitor& Monitor = Factory->Local->Scripted();
    // The switches are written on the monitor's command thread.
    auto SwitchesWritten = [&Monitor] {
        QDeadlineTimer Deadline(20000);
        while (Monitor.SourceCommandsBusy() && !Deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return !Monitor.SourceCommandsBusy();
    };
    Window->UpdateActions();
    EXPECT_TRUE(Window->Actions().Action(A::SettingsGlobal)->isEnabled());
    Window->Catalogue().UseText->SetBoolean(false);
    // Those of the start-up (its "UseText" was on) are not counted.
    ASSERT_TRUE(SwitchesWritten());
    const int SwitchedBefore = Monitor.SwitchedOn();

    struct TCase {
        const char* Name;
        bool Check; // click "Convert prompt names into text"
        bool Ok;
        int Traces; // switched on by then
        bool UseText;
    };
    const TCase Cases[] = {
        {"turned on, then Cancel", true, false, 0, false},
        {"unchanged off, OK", false, true, 0, false},
        {"turned on, OK", true, true, 1, true},
        {"already on, OK", false, true, 1, true},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        Preferences([&Case](TfrmGlobalSettings& Dialog) {
            if (Case.Check)
                Dialog.chbPRMUseText->click();
            (Case.Ok ? Dialog.btnOK : Dialog.btnCancel)->click();
        });
        ASSERT_TRUE(SwitchesWritten());
        EXPECT_EQ(Monitor.SwitchedOn() - SwitchedBefore, Case.Traces);
        EXPECT_EQ(Window->Catalogue().UseText->AsBoolean(), Case.UseText);
    }
    EXPECT_TRUE(Messages.empty());
    // With "UseText" on the traces cannot be switched off.
    Window->UpdateActions();
    EXPECT_FALSE(Window->Actions().Action(A::SettingsTracesDisable)->isEnabled());
}

TEST_F(PreferencesCommandTest, OkAppliesTheMessageKindsOfTheNewRealtimeSetting) {
    TRecordingPort& Port = Factory->Local->Scripted().Port(0);
    Window->Actions().Action(A::SettingsDisplay)->trigger(); // display unchecked
    ASSERT_TRUE(Window->Catalogue().Realtime->AsBoolean());
    EXPECT_TRUE(Port.GetMessageKinds().Contains(pmkDisplay)); // Realtime keeps it
    // Cancel leaves the kinds as they are; OK with Realtime off drops them.
    Preferences([](TfrmGlobalSettings& Dialog) {
        Dialog.chbDISRealtime->click();
        Dialog.btnCancel->click();
    });
    EXPECT_TRUE(Port.GetMessageKinds().Contains(pmkDisplay));
    Preferences([](TfrmGlobalSettings& Dialog) {
        Dialog.chbDISRealtime->click();
        Dialog.btnOK->click();
    });
    EXPECT_FALSE(Window->Catalogue().Realtime->AsBoolean());
    EXPECT_FALSE(Port.GetMessageKinds().Contains(pmkDisplay));
    EXPECT_TRUE(Messages.empty());
}

} // namespace
