// The calls view offscreen, fed through its table, with a clock the test
// moves by hand.
#include "views/CallsView.h"

#include "support/HistoryEvents.h"

#include <QAbstractItemModelTester>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QTreeView>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace tessaline {
namespace {

constexpr int64_t T0 = 1'765'000'000'000;

class CallsViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        View = std::make_unique<TfrmCalls>(Table, [this] { return Clock; });
        Tester = std::make_unique<QAbstractItemModelTester>(
            &View->Shown(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    }

    void Event(THistoryEvent Event) { Table.AddEvent(std::move(Event)); }
    void NewCall(const std::string& System, const std::string& Port, int64_t At,
                 const std::string& Calling, const std::string& Dialed = "200") {
        Event(test::NewCallEvent(System, Port, At, Calling, Dialed));
    }
    void EndCall(const std::string& System, const std::string& Port, int64_t At) {
        Event(test::CallEndEvent(System, Port, At));
    }
    // One column of the rows shown, top to bottom.
    std::vector<std::string> Column(int Column) {
        View->Model().Flush();
        std::vector<std::string> Texts;
        const auto& Shown = View->Shown();
        for (int Row = 0; Row < Shown.rowCount(); ++Row)
            Texts.push_back(Shown.index(Row, Column).data().toString().toStdString());
        return Texts;
    }
    void SortBy(int Column, Qt::SortOrder Order) { View->Grid().sortByColumn(Column, Order); }

    TCallsTable Table{100};
    int64_t Clock = T0;
    std::unique_ptr<TfrmCalls> View;
    std::unique_ptr<QAbstractItemModelTester> Tester;
};

using TTexts = std::vector<std::string>;

TEST_F(CallsViewTest, RowsAppearAtTheFlushNewestFirstWithEveryColumn) {
    NewCall("Local", "Port 2", T0, "555-1234");
    THistoryEvent State;
    State.System = "Local";
    State.Port = "Port 2";
    State.UtcMs = T0 + 100;
    State.Kind = pmkConversation;
    State.Text = "State - Greeting!Main";
    Event(State);
    State.Text = "Prompt Name - /p/hello.wav";
    Event(State);
    EXPECT_EQ(View->Shown().rowCount(), 0); // not flushed yet
    NewCall("Branch", "Port 10", T0 + 1000, "777", "300");
    EXPECT_EQ(Column(TCallsModel::colPort), (TTexts{"Port 10", "Port 2"}));
    const auto Text = [&](int Row, int Column) {
        return View->Shown().index(Row, Column).data().toString().toStdString();
    };
    EXPECT_EQ(Text(1, TCallsModel::colSystem), "Local");
    EXPECT_EQ(Text(1, TCallsModel::colCalling), "555-1234");
    EXPECT_EQ(Text(1, TCallsModel::colDialed), "200");
    EXPECT_EQ(Text(1, TCallsModel::colForwarded), "");
    EXPECT_EQ(Text(1, TCallsModel::colReason), "2");
    EXPECT_EQ(Text(1, TCallsModel::colLastState), "Greeting");
    EXPECT_EQ(Text(1, TCallsModel::colPrompts), "1");
    EXPECT_EQ(Text(1, TCallsModel::colEnd), "Active");
    EXPECT_EQ(Text(1, TCallsModel::colStart).size(), std::string("yyyy-mm-dd hh:nn:ss").size());
    EndCall("Local", "Port 2", T0 + 65'000);
    View->Model().Flush();
    EXPECT_EQ(Text(1, TCallsModel::colEnd), "Ended");
    EXPECT_EQ(Text(1, TCallsModel::colDuration), "1:05");
    EXPECT_EQ(View->CountLabel().text().toStdString(), "2 of 2 calls");
}

TEST_F(CallsViewTest, DurationOfAnOpenCallFollowsTheClockAndSortsLive) {
    NewCall("Local", "Port 1", T0, "1");
    NewCall("Local", "Port 2", T0 + 10'000, "2");
    EndCall("Local", "Port 2", T0 + 70'000); // 60 s
    SortBy(TCallsModel::colDuration, Qt::DescendingOrder);
    Clock = T0 + 30'000;
    EXPECT_EQ(Column(TCallsModel::colDuration), (TTexts{"1:00", "0:30"}));
    Clock = T0 + 3'725'000; // 1 h 2 min 5 s
    View->Model().Tick();
    EXPECT_EQ(Column(TCallsModel::colDuration), (TTexts{"1:02:05", "1:00"}));
    EXPECT_EQ(Column(TCallsModel::colCalling), (TTexts{"1", "2"}));
    EXPECT_EQ(TCallsModel::DurationText(-5).toStdString(), "0:00");
}

TEST_F(CallsViewTest, SortsEveryKindOfColumnBothWays) {
    NewCall("b", "Port 10", T0 + 2, "30");
    NewCall("A", "Port 9", T0 + 1, "4");
    NewCall("c", "Port 100", T0 + 3, "200");
    struct TCase {
        int Column;
        Qt::SortOrder Order;
        TTexts Ports;
    };
    const TCase Cases[] = {
        {TCallsModel::colPort, Qt::AscendingOrder, {"Port 9", "Port 10", "Port 100"}},
        {TCallsModel::colPort, Qt::DescendingOrder, {"Port 100", "Port 10", "Port 9"}},
        {TCallsModel::colSystem, Qt::AscendingOrder, {"Port 9", "Port 10", "Port 100"}},
        {TCallsModel::colStart, Qt::AscendingOrder, {"Port 9", "Port 10", "Port 100"}},
        {TCallsModel::colStart, Qt::DescendingOrder, {"Port 100", "Port 10", "Port 9"}},
        {TCallsModel::colCalling, Qt::AscendingOrder, {"Port 9", "Port 10", "Port 100"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Column);
        SortBy(Case.Column, Case.Order);
        EXPECT_EQ(Column(TCallsModel::colPort), Case.Ports);
    }
}

TEST_F(CallsViewTest, FiltersByNumberSystemPortAndActivityAsCallsChange) {
    NewCall("Local", "Port 1", T0, "555-1234", "200");
    NewCall("Local", "Port 2", T0 + 1, "999", "555");
    NewCall("Branch", "Port 1", T0 + 2, "42", "300");
    SortBy(TCallsModel::colStart, Qt::AscendingOrder);
    const auto Calling = [&] { return Column(TCallsModel::colCalling); };
    View->NumberBox().setText(QStringLiteral("555"));
    EXPECT_EQ(Calling(), (TTexts{"555-1234", "999"}));
    View->SystemBox().setText(QStringLiteral("local"));
    View->PortBox().setText(QStringLiteral("2"));
    EXPECT_EQ(Calling(), (TTexts{"999"}));
    View->NumberBox().clear();
    View->SystemBox().clear();
    View->PortBox().clear();
    View->ActiveBox().setChecked(true);
    EXPECT_EQ(Calling(), (TTexts{"555-1234", "999", "42"}));
    // A call that ends leaves the active ones at the next flush; a new one joins.
    EndCall("Local", "Port 2", T0 + 5);
    NewCall("Branch", "Port 3", T0 + 6, "7");
    EXPECT_EQ(Calling(), (TTexts{"555-1234", "42", "7"}));
    EXPECT_EQ(View->CountLabel().text().toStdString(), "3 of 4 calls");
    EXPECT_EQ(View->ShownCalls().size(), 3u);
    EXPECT_EQ(View->ShownCalls()[2].CallingNumber, "7");
}

TEST_F(CallsViewTest, BoundedTableDropsRowsFromTheViewToo) {
    Table.SetMaxCalls(2);
    NewCall("Local", "Port 1", T0, "1");
    NewCall("Local", "Port 2", T0 + 1, "2");
    Column(0);
    NewCall("Local", "Port 3", T0 + 2, "3");
    NewCall("Local", "Port 4", T0 + 3, "4");
    // Between two flushes the rows that left show nothing rather than another call.
    EXPECT_EQ(View->Model().CallAt(0), nullptr);
    SortBy(TCallsModel::colStart, Qt::AscendingOrder);
    EXPECT_EQ(Column(TCallsModel::colCalling), (TTexts{"3", "4"}));
}

TEST_F(CallsViewTest, ActivatingARowAsksForThatCallsTrace) {
    NewCall("Local", "Port 1", T0, "1");
    NewCall("Local", "Port 2", T0 + 1, "2");
    SortBy(TCallsModel::colStart, Qt::AscendingOrder);
    Column(0);
    std::vector<std::string> Asked;
    View->OnOpenCall = [&](const THistoryCall& Call) { Asked.push_back(Call.Port); };
    View->Grid().setCurrentIndex(View->Shown().index(1, 0));
    Q_EMIT View->Grid().activated(View->Grid().currentIndex());
    EXPECT_EQ(Asked, (std::vector<std::string>{"Port 2"}));
    ASSERT_NE(View->FocusedCall(), nullptr);
    EXPECT_EQ(View->FocusedCall()->CallingNumber, "2");
}

} // namespace
} // namespace tessaline
