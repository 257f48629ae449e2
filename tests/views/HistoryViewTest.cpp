// The History view offscreen over a real SQLite history in a temporary
// folder: the fields become the search's criteria, a search fills the calls
// and events, and a call opens with its events.
#include "views/HistoryView.h"

#include "../core/PortTestSupport.h"
#include "../platform/TempFolder.h"
#include "platform/HeadlessDispatcher.h"
#include "views/HistoryViewModel.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaline {
namespace {

using namespace test;
using namespace std::chrono_literals;

class HistoryViewTest : public ::testing::Test {
protected:
    // A recorder writing a SQLite file in the temporary folder, a History view over it, and a
    // tester on each of the view's two models.
    void SetUp() override {
        THistoryRecorderOptions Options;
        // A 1 ms batch delay lets Flush write recorded events almost at once.
        Options.BatchDelay = 1ms;
        History = std::make_unique<TShellHistory>(Dispatcher, Options);
        TShellHistorySettings Settings;
        // The location is "sqlite:" followed by the path of the file.
        Settings.Location = "sqlite:" + Folder.File("History.sqlite");
        History->Configure(Settings);
        View = std::make_unique<TfrmHistory>(*History);
        for (QAbstractItemModel* Model : {static_cast<QAbstractItemModel*>(&View->CallsModel()),
                                          static_cast<QAbstractItemModel*>(&View->EventsModel())})
            Testers.push_back(std::make_unique<QAbstractItemModelTester>(
                Model, QAbstractItemModelTester::FailureReportingMode::Fatal));
    }
    // Torn down in dependency order: the testers watch the view's models, and the view reads the
    // history.
    void TearDown() override {
        Testers.clear();
        View.reset();
        History.reset();
    }

    // Two calls on two ports of one system, and a line outside any call.
    void RecordTraffic() {
        Record(Port1, NewCall("5551234"));
        Record(Port1, Message(Port1, pmkConversation, "State - Greeting!Main"));
        Record(Port1, Message(Port1, pmkApplication, "Prompt Name - /p/hello.wav"), "Hello there");
        // Port 2's first line comes before its call, so it belongs to no call.
        Record(Port2, Message(Port2, pmkApplication, "idle line"));
        Record(Port2, NewCall("5559999", &Port2));
        Record(Port2, Message(Port2, pmkDisplay, "Line busy"));
        // Waits up to 20 s until every recorded event is written.
        ASSERT_TRUE(History->Flush(20s));
    }
    void Record(TRecordingPort&, const TPortMonitorEvent& Event, const std::string& Prompt = {}) {
        History->Record("Alpha", Event, Prompt);
    }
    TPortMonitorEvent Message(TRecordingPort& Port, TPortMessageKind Kind,
                              const std::string& Text) {
        TPortMonitorEvent Event;
        Event.Kind = Kind;
        Event.Text = Text;
        Event.Port = &Port;
        Event.Time = Now();
        return Event;
    }
    TPortMonitorEvent NewCall(const std::string& Calling, TRecordingPort* Port = nullptr) {
        // Without a port, the call is on Port 1.
        TPortMonitorEvent Event = Message(Port ? *Port : Port1, pmkCall, "");
        Event.CallingNumber = Calling;
        Event.DialedNumber = "100";
        return Event;
    }

    // A search runs in the background: the view is busy and Open Call stays off until the
    // dispatcher, pumped here for up to 20 s, delivers the result.
    bool SearchAndWait() {
        View->Search();
        EXPECT_TRUE(View->Busy());
        EXPECT_FALSE(View->btnOpenCall->isEnabled());
        return Dispatcher.PumpUntil([&] { return !View->Busy(); }, 20000);
    }
    std::vector<std::string> Column(QAbstractItemModel& Model, int Column) {
        std::vector<std::string> Texts;
        for (int Row = 0; Row < Model.rowCount(); ++Row)
            Texts.push_back(Model.index(Row, Column).data().toString().toStdString());
        return Texts;
    }

    // Declared first, so the folder is removed only after the history and the view are gone.
    TTempFolder Folder;
    // Declared before the history, which is built on it in SetUp.
    THeadlessDispatcher Dispatcher;
    TRecordingPort Port1{"Port 1"};
    TRecordingPort Port2{"Port 2"};
    std::unique_ptr<TShellHistory> History;
    std::unique_ptr<TfrmHistory> View;
    std::vector<std::unique_ptr<QAbstractItemModelTester>> Testers;
};

TEST_F(HistoryViewTest, TheFieldsBecomeTheCriteria) {
    View->chbSince->setChecked(true);
    View->chbUntil->setChecked(true);
    const QDateTime Since(QDate(2026, 12, 1), QTime(8, 30));
    const QDateTime Until(QDate(2026, 12, 2), QTime(17, 0));
    View->dteSince->setDateTime(Since);
    View->dteUntil->setDateTime(Until);
    View->edtSystem->setText(QStringLiteral(" Alpha "));
    View->edtPorts->setText(QStringLiteral("Port 1, Port 2,,"));
    View->edtNumber->setText(QStringLiteral("5551234"));
    View->edtText->setText(QStringLiteral("hello world"));
    // The system is trimmed, the ports are split at commas with empty parts dropped, and each
    // search asks for one page of rows.
    THistoryCriteria Criteria = View->Criteria();
    // The local date and time become UTC milliseconds since the epoch.
    EXPECT_EQ(Criteria.SinceUtcMs, Since.toMSecsSinceEpoch());
    EXPECT_EQ(Criteria.UntilUtcMs, Until.toMSecsSinceEpoch());
    EXPECT_EQ(Criteria.System, "Alpha");
    EXPECT_EQ(Criteria.Ports, (std::vector<std::string>{"Port 1", "Port 2"}));
    EXPECT_EQ(Criteria.Number, "5551234");
    EXPECT_EQ(Criteria.Text, "hello world");
    EXPECT_EQ(Criteria.Count, TfrmHistory::PageRows);
    View->chbSince->setChecked(false);
    View->chbUntil->setChecked(false);
    Criteria = View->Criteria();
    // An unchecked bound is 0, meaning no bound, and its date field is disabled.
    EXPECT_FALSE(Criteria.SinceUtcMs || Criteria.UntilUtcMs);
    EXPECT_FALSE(View->dteSince->isEnabled());
}

TEST_F(HistoryViewTest, ASearchListsTheMatchingCallsAndEvents) {
    ASSERT_NO_FATAL_FAILURE(RecordTraffic());
    struct TCase {
        const char* Name;
        QLineEdit* Field;
        const char* Value;
        std::vector<std::string> Calling;
        std::vector<std::string> Events;
    };
    const TCase Cases[] = {
        {"everything of the last day",
         nullptr,
         "",
         {"5551234", "5559999"},
         {"New call from 5551234 to 100", "State - Greeting!Main", "Prompt Name - /p/hello.wav",
          "idle line", "New call from 5559999 to 100", "Line busy"}},
        {"by number",
         View->edtNumber,
         "5551234",
         {"5551234"},
         {"New call from 5551234 to 100", "State - Greeting!Main", "Prompt Name - /p/hello.wav"}},
        {"by port",
         View->edtPorts,
         "Port 2",
         {"5559999"},
         {"idle line", "New call from 5559999 to 100", "Line busy"}},
        {"another system", View->edtSystem, "Beta", {}, {}},
        {"by words", View->edtText, "hello", {"5551234"}, {"Prompt Name - /p/hello.wav"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        for (QLineEdit* Field : {View->edtSystem, View->edtPorts, View->edtNumber, View->edtText})
            Field->setText(Field == Case.Field ? QString::fromUtf8(Case.Value) : QString());
        ASSERT_TRUE(SearchAndWait());
        // Calls and events come in the order they were recorded, the line outside any call
        // included.
        EXPECT_EQ(Column(View->CallsModel(), THistoryCallsModel::colCalling), Case.Calling);
        EXPECT_EQ(Column(View->EventsModel(), THistoryEventsModel::colText), Case.Events);
        EXPECT_EQ(View->lblStatus->text().toStdString(),
                  std::to_string(Case.Calling.size()) + " calls, " +
                      std::to_string(Case.Events.size()) + " events");
    }
    // The prompt's text is kept beside its event (the words' search).
    EXPECT_EQ(Column(View->EventsModel(), THistoryEventsModel::colPromptText),
              std::vector<std::string>{"Hello there"});
}

TEST_F(HistoryViewTest, ACallOpensWithItsEventsFromItsRowOrFromOneOfItsEvents) {
    ASSERT_NO_FATAL_FAILURE(RecordTraffic());
    std::vector<std::string> Opened;
    View->OpenCall = [&](const THistoryCall& Call, const std::vector<THistoryEvent>& Events) {
        std::string Text = Call.CallingNumber + ":";
        for (const THistoryEvent& Event : Events)
            Text += " " + (Event.Kind == pmkCall ? std::string("call") : Event.Text);
        Opened.push_back(Text);
    };
    ASSERT_TRUE(SearchAndWait());
    ASSERT_EQ(View->CallsModel().rowCount(), 2);
    // Row 1 is the second call, on Port 2; opening it runs in the background.
    View->tvCalls->setCurrentIndex(View->CallsModel().index(1, 0));
    EXPECT_TRUE(View->btnOpenCall->isEnabled());
    View->btnOpenCall->click();
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !View->Busy(); }, 20000));
    // The line before the second call is not one of its events.
    EXPECT_EQ(Opened, std::vector<std::string>{"5559999: call Line busy"});

    // The second event belongs to the first call; the line outside any call opens nothing.
    Q_EMIT View->tvEvents->activated(View->EventsModel().index(1, 0));
    ASSERT_TRUE(Dispatcher.PumpUntil([&] { return !View->Busy(); }, 20000));
    // Event row 3, the idle line, has no call: nothing is opened and the view never becomes busy.
    Q_EMIT View->tvEvents->activated(View->EventsModel().index(3, 0));
    EXPECT_FALSE(View->Busy());
    EXPECT_EQ(Opened, (std::vector<std::string>{
                          "5559999: call Line busy",
                          "5551234: call State - Greeting!Main Prompt Name - /p/hello.wav"}));
}

TEST_F(HistoryViewTest, AHistoryThatCannotBeOpenedIsToldInTheStatusLine) {
    TShellHistorySettings Settings;
    Settings.Recording = false;
    // No file can be made below /dev/null, so the history cannot be opened; recording is off.
    Settings.Location = "sqlite:/dev/null/History.sqlite";
    History->Configure(Settings);
    ASSERT_TRUE(SearchAndWait());
    // The search still finishes, and the status line names the path that failed.
    EXPECT_NE(View->lblStatus->text().indexOf(QStringLiteral("/dev/null/History.sqlite")), -1)
        << View->lblStatus->text().toStdString();
    EXPECT_EQ(View->CallsModel().rowCount(), 0);
}

} // namespace
} // namespace tessaline
