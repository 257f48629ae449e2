// The calls view's Reason and Origin cells with the operator's meanings of
// the codes, offscreen: the meaning beside the code, sorting by the code.
#include "views/CallsView.h"

#include "support/HistoryEvents.h"

#include <QAbstractItemModelTester>
#include <QTreeView>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tessaline {
namespace {

// Every call in this file starts at this one UTC millisecond time, so the rows' order can only
// come from the column that is sorted.
constexpr int64_t T0 = 1'765'000'000'000;

TEST(CallsCodes, CellsShowTheKnownMeaningAndSortByTheCode) {
    TCallsTable Table(100);
    TfrmCalls View(Table);
    // Fatal mode checks the sorted and filtered model on each change and stops the test at the
    // first inconsistency.
    QAbstractItemModelTester Tester(&View.Shown(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The codes go in as 10, 2, -1: neither in number order nor in text order, so the sort has to
    // move them, and -1 covers a negative code.
    for (const int32_t Reason : {10, 2, -1}) {
        // Each call gets its own port, so the three calls are three rows.
        THistoryEvent Call = test::NewCallEvent("Local", "Port " + std::to_string(Reason), T0);
        Call.Reason = Reason;
        Table.AddEvent(std::move(Call));
    }
    // Added events reach the model's rows only at a flush.
    View.Model().Flush();
    const auto Column = [&](int Column) {
        std::vector<std::string> Texts;
        for (int Row = 0; Row < View.Shown().rowCount(); ++Row)
            Texts.push_back(View.Shown().index(Row, Column).data().toString().toStdString());
        return Texts;
    };
    // By number the order is -1, 2, 10, where text order would put "10" before "2".
    View.Grid().sortByColumn(TCallsModel::colReason, Qt::AscendingOrder);
    using TTexts = std::vector<std::string>;
    EXPECT_EQ(Column(TCallsModel::colReason), (TTexts{"-1", "2", "10"}));
    // With no names set, a code shows bare; each of these calls has origin 1.
    EXPECT_EQ(Column(TCallsModel::colOrigin), (TTexts{"1", "1", "1"}));

    // "10 (Busy)" would come before "2 (...)" as text: the order stays by the code.
    View.Model().SetCallCodeNames(TCallCodeNames::Parse("10=Busy; 2=Z\xc3\xbcrich desk"),
                                  TCallCodeNames::Parse("1=External"));
    // A code with a meaning shows it in parentheses; -1 has none and stays bare, and the rows keep
    // their order by number.
    EXPECT_EQ(Column(TCallsModel::colReason),
              (TTexts{"-1", "2 (Z\xc3\xbcrich desk)", "10 (Busy)"}));
    EXPECT_EQ(Column(TCallsModel::colOrigin),
              (TTexts{"1 (External)", "1 (External)", "1 (External)"}));
    View.Grid().sortByColumn(TCallsModel::colReason, Qt::DescendingOrder);
    EXPECT_EQ(Column(TCallsModel::colReason),
              (TTexts{"10 (Busy)", "2 (Z\xc3\xbcrich desk)", "-1"}));
    // The meanings change only the cells: the header stays plain.
    EXPECT_EQ(View.Model().headerData(TCallsModel::colOrigin, Qt::Horizontal).toString(),
              QStringLiteral("Origin"));
}

} // namespace
} // namespace tessaline
