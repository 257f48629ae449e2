// Find, filter and highlight in a trace window: the matcher's options, the
// count and steps through the matches, the filter that keeps arriving lines,
// the kinds menu, the highlight colours, and hostile patterns that are
// refused with a reason or counted right in slices.
#include "PortWindowTestSupport.h"

#include "app/MainTranslate.h"
#include "app/TraceFindBar.h"
#include "tests/appcore/HostileLines.h"

#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::test;

namespace {

// The bar's pattern compiled and every waiting line matched. Events are
// taken as they come, without the pause between rounds of QTest::qWaitFor,
// which would follow every slice of the bar's work.
bool Settled(const TTraceFindBar& Bar) {
    const QDeadlineTimer Deadline(30000);
    QTimer Wake; // the wait below ends at least this often
    Wake.start(50);
    while (Bar.Busy() && !Deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return !Bar.Busy();
}

TEST(TraceTextMatcher, OptionsDecideWhatMatchesAndWhere) {
    const struct {
        TTraceFindOptions Options;
        const char* Text;
        bool Matches;
        QList<std::pair<int, int>> Ranges;
    } Cases[] = {
        {{QStringLiteral("menu")}, "Menu 1, main menu", true, {{0, 4}, {13, 4}}},
        {{QStringLiteral("menu"), true}, "Menu 1, main menu", true, {{13, 4}}},
        {{QStringLiteral("men"), false, true}, "Menu 1", false, {}},
        {{QStringLiteral("menu 1"), false, true}, "Menu 1, Menu 10", true, {{0, 6}}},
        {{QStringLiteral("[0-9]{3}"), false, false, true},
         "Calling#=[123] Dialed#=[20]",
         true,
         {{10, 3}}},
        {{QStringLiteral("a.c")}, "abc", false, {}}, // a plain pattern is not an expression
        {{QStringLiteral("("), false, false, true}, "(", false, {}},
        {{QStringLiteral("x*"), false, false, true}, "abc", true, {}}, // empty matches mark nothing
        {{QStringLiteral("")}, "anything", false, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Options.Pattern.toStdString() + " in " + Case.Text);
        const TTraceTextMatcher Matcher(Case.Options);
        EXPECT_EQ(Matcher.Matches(QString::fromUtf8(Case.Text)), Case.Matches);
        EXPECT_EQ(Matcher.Ranges(QString::fromUtf8(Case.Text)), Case.Ranges);
    }
    EXPECT_FALSE(TTraceTextMatcher({QStringLiteral("("), false, false, true}).Error().isEmpty());
}

TEST(TraceFindBar, CountsStepsFiltersAndKeepsWhatArrivesMeanwhile) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.show();
    TTraceFindBar& Bar = W.FindBar();
    EXPECT_FALSE(Bar.isVisible());
    W.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&W));
    W.Tree().setFocus();
    QTest::keySequence(&W.Tree(), QKeySequence::Find);
    ASSERT_TRUE(Bar.isVisible());
    EXPECT_TRUE(Bar.PatternBox().hasFocus());

    W.AddEvent(F.NewCall());
    W.AddEvent(F.Message(pmkApplication, "Menu 1"));
    W.AddEvent(F.Message(pmkDisplay, "Line busy"));
    W.AddEvent(F.Message(pmkApplication, "Transfer to 200"));
    W.FlushPendingLines();

    QTest::keyClicks(&Bar.PatternBox(), QStringLiteral("menu"));
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ(Bar.MatchCount(), 1);
    EXPECT_EQ(Bar.CountLabel().text().toStdString(), "1 matches");
    QTest::keyClick(&Bar.PatternBox(), Qt::Key_Return);
    EXPECT_EQ(Bar.CurrentMatch(), 0);
    EXPECT_EQ(W.Model().NodeOf(W.Tree().currentIndex())->Line.Message, "Menu 1");

    // A line that arrives is matched once, in window order.
    W.AddEvent(F.Message(pmkApplication, "Main menu again"));
    W.FlushPendingLines();
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ(Bar.MatchCount(), 2);
    Bar.FindNext();
    EXPECT_EQ(Bar.CountLabel().text().toStdString(), "2 of 2");
    Bar.FindNext(); // wraps round
    EXPECT_EQ(Bar.CurrentMatch(), 0);
    Bar.FindPrevious();
    EXPECT_EQ(Bar.CurrentMatch(), 1);

    // The filter shows only the matches (and their call); what arrives
    // meanwhile is kept and shows once the filter ends.
    Bar.SetFiltering(true);
    const QModelIndex Call = W.Model().index(0, 0);
    auto Hidden = [&](int Row) { return W.Tree().isRowHidden(Row, Call); };
    EXPECT_FALSE(W.Tree().isRowHidden(0, {}));
    EXPECT_EQ((std::vector<bool>{Hidden(0), Hidden(1), Hidden(2), Hidden(3)}),
              (std::vector<bool>{false, true, true, false}));
    W.AddEvent(F.Message(pmkDisplay, "Line idle"));
    W.FlushPendingLines();
    EXPECT_TRUE(Hidden(4));
    Bar.SetOptions({QStringLiteral("idle|transfer"), false, false, true});
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ((std::vector<bool>{Hidden(0), Hidden(2), Hidden(4)}),
              (std::vector<bool>{true, false, false}));
    // The kinds menu hides whole kinds, with or without a pattern.
    Bar.SetKindShown(dlkDisplay, false);
    EXPECT_TRUE(Hidden(4));
    EXPECT_FALSE(Hidden(2));
    Bar.SetKindShown(dlkDisplay, true);
    // A pattern the engine refuses says why, in red; the filter then hides nothing.
    Bar.SetOptions({QStringLiteral("("), false, false, true});
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ(Bar.CountLabel().text().toStdString(), "Not accepted: missing ): (");
    EXPECT_EQ(Bar.CountLabel().toolTip().toStdString(), "missing ): (");
    EXPECT_EQ(Bar.CountLabel().palette().color(QPalette::WindowText), QColor(210, 30, 30));
    EXPECT_FALSE(Hidden(2));
    QTest::keyClick(&Bar.PatternBox(), Qt::Key_Escape);
    EXPECT_FALSE(Bar.isVisible());
    EXPECT_FALSE(Bar.Filtering());
    for (int Row = 0; Row < 5; ++Row)
        EXPECT_FALSE(Hidden(Row)) << Row;
    EXPECT_EQ(W.Model().NodeCount(), 6);
}

TEST(TraceFindBar, HighlightRulesAreReadFromTheirSetting) {
    const std::vector<TTraceHighlightRule> Rules = ParseHighlightRules(
        QStringLiteral(" Transfer = #00ff00 ;Error=red;;a=b=blue; nocolour=; =red; x=notacolour"));
    ASSERT_EQ(Rules.size(), 3u);
    EXPECT_EQ(Rules[0].Matcher.Options().Pattern.toStdString(), "Transfer");
    EXPECT_EQ(Rules[0].Colour, QColor(Qt::green));
    EXPECT_EQ(Rules[1].Colour, QColor(Qt::red));
    EXPECT_TRUE(Rules[1].Matcher.Matches(QStringLiteral("an ERROR here")));
    EXPECT_EQ(Rules[2].Matcher.Options().Pattern.toStdString(), "a=b");
}

TEST(TraceFindBar, FoundLinesAndHighlightRulesGetTheirColours) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.show();
    W.AddEvent(F.NewCall());
    W.AddEvent(F.Message(pmkApplication, "Transfer to 200"));
    W.AddEvent(F.Message(pmkApplication, "Error 17"));
    W.FlushPendingLines();
    TTraceFindBar& Bar = W.FindBar();
    const QModelIndex Call = W.Model().index(0, 0);
    const TTraceNode& Transfer = *W.Model().NodeOf(W.Model().index(0, 0, Call));
    const TTraceNode& Error = *W.Model().NodeOf(W.Model().index(1, 0, Call));

    std::vector<TTraceHighlightRule> Rules;
    Rules.push_back({TTraceTextMatcher({QStringLiteral("error")}), QColor(Qt::red)});
    Rules.push_back({TTraceTextMatcher({QStringLiteral("transfer")}), QColor(Qt::green)});
    Bar.SetHighlightRules(std::move(Rules));
    EXPECT_EQ(Bar.LineColour(Error), QColor(Qt::red));
    EXPECT_EQ(Bar.LineColour(Transfer), QColor(Qt::green));
    EXPECT_FALSE(Bar.LineColour(*W.Model().NodeOf(Call)).isValid());

    // A find match wins over a rule while the bar is open.
    Bar.Open();
    Bar.SetOptions({QStringLiteral("transfer")});
    ASSERT_TRUE(Settled(Bar));
    EXPECT_NE(Bar.LineColour(Transfer), QColor(Qt::green));
    Bar.Close();
    EXPECT_EQ(Bar.LineColour(Transfer), QColor(Qt::green));
}

TEST(TraceFindBar, FindsAndFiltersTheHeadersAsShownInTheLanguageNow) {
    SetTranslator([](const char* Source) -> std::string {
        return std::string(Source).rfind("New Call Trunk=", 0) == 0
                   ? "Neuer Anruf Leitung=%d Anrufer#=[%s] Gew\xc3\xa4hlt#=[%s] "
                     "Weitergeleitet#=[%s] Grund=[%s] Herkunft=[%s]"
                   : Source;
    });
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.AddEvent(F.NewCall());
    W.AddEvent(F.Message(pmkApplication, "Menu 1"));
    W.FlushPendingLines();
    TTraceFindBar& Bar = W.FindBar();
    Bar.Open();
    Bar.SetOptions({QStringLiteral("anruf")});
    ASSERT_TRUE(Settled(Bar));
    Bar.SetFiltering(true);
    Bar.FindNext();
    EXPECT_EQ(Bar.CountLabel().text().toStdString(), "1 of 1");
    const QModelIndex Call = W.Model().index(0, 0);
    EXPECT_FALSE(W.Tree().isRowHidden(0, {}));
    EXPECT_TRUE(W.Tree().isRowHidden(0, Call));

    SetTranslator({});
    W.Retranslate();
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ(Bar.MatchCount(), 0);
    EXPECT_TRUE(W.Tree().isRowHidden(0, {}));
    Bar.SetOptions({QStringLiteral("new call|menu"), false, false, true});
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ(Bar.MatchCount(), 2);
    Bar.FindNext();
    Bar.FindNext();
    EXPECT_EQ(Bar.CurrentMatch(), 1);
    EXPECT_FALSE(W.Tree().isRowHidden(0, {}));

    // Back in German the header no longer matches; the view stays at the match it was at.
    SetTranslator([](const char* Source) -> std::string {
        return std::string(Source).rfind("New Call Trunk=", 0) == 0 ? "Anruf %d %s %s %s %s %s"
                                                                    : Source;
    });
    W.Retranslate();
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ(Bar.MatchCount(), 1);
    EXPECT_EQ(Bar.CountLabel().text().toStdString(), "1 of 1");
    EXPECT_FALSE(W.Tree().isRowHidden(0, {})); // the call of a matching line stays
    EXPECT_FALSE(W.Tree().isRowHidden(0, Call));
    SetTranslator({});
}

// The colour of a row is worked out once per paint and used for its every
// cell; a later paint takes the colour the rules give then.
TEST(TraceFindBar, EveryCellOfAHighlightedRowTakesTheRulesColourOfThatPaint) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.resize(446, 250);
    W.show();
    W.AddEvent(F.NewCall());
    W.AddEvent(F.Message(pmkApplication, "Error 17"));
    W.FlushPendingLines();
    QTreeView& Tree = W.Tree();
    const QModelIndex Error = W.Model().index(0, 0, W.Model().index(0, 0));
    const auto CellColours = [&] {
        const QImage Image = Tree.viewport()->grab().toImage();
        std::vector<QColor> Colours;
        for (int Column = 0; Column < TPortTraceModel::ColumnCount; ++Column) {
            if (Tree.isColumnHidden(Column))
                continue;
            const QRect Cell = Tree.visualRect(Error.siblingAtColumn(Column));
            Colours.push_back(Image.pixelColor(Cell.left() + 1, Cell.top() + 1));
        }
        return Colours;
    };
    for (const QColor& Colour : {QColor(Qt::red), QColor(Qt::blue)}) {
        SCOPED_TRACE(Colour.name().toStdString());
        std::vector<TTraceHighlightRule> Rules;
        Rules.push_back({TTraceTextMatcher({QStringLiteral("error")}), Colour});
        W.FindBar().SetHighlightRules(std::move(Rules));
        const std::vector<QColor> Colours = CellColours();
        ASSERT_GE(Colours.size(), 3u);
        for (const QColor& Cell : Colours)
            EXPECT_EQ(Cell, Colour);
    }
}

// A call's header and Count of the hostile lines below it.
void FillWithHostileLines(TTraceFixture& F, const std::vector<std::string>& Lines, size_t Count) {
    F.Window->AddEvent(F.NewCall());
    for (size_t I = 0; I < Count; ++I)
        F.Window->AddEvent(F.Message(pmkApplication, Lines[I]));
    F.Window->FlushPendingLines();
}

// The lines of the window Case matches, worked out without the engine.
size_t ExpectedCount(TfrmPort& W, const THostileCase& Case) {
    size_t Count = 0;
    W.Model().ForEachShown([&](const TTraceNode& Node, const QModelIndex&) {
        Count += Case.Reference(TPortTraceModel::MessageText(Node.Line).toStdString()) ? 1 : 0;
    });
    return Count;
}

// Over a full window of 2,000 long lines, every hostile pattern is refused
// with the engine's reason (in red, never as "no matches") or gives the count
// worked out without the engine; with a slice's budget spent by one line,
// every slice takes one line and the count grows slice by slice.
TEST(TraceFindBar, HostilePatternsAreRefusedWithAReasonOrCountedInSlices) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.show();
    const std::vector<std::string> Lines = HostileLines();
    FillWithHostileLines(F, Lines, Lines.size());
    ASSERT_EQ(W.Model().NodeCount(), 2001);
    TTraceFindBar& Bar = W.FindBar();
    Bar.Open();
    Bar.SetSliceBudget(std::chrono::steady_clock::duration::zero());
    for (const THostileCase& Case : HostileCases()) {
        SCOPED_TRACE(Case.Name);
        const TTextMatchOptions& Text = Case.Options;
        Bar.SetOptions({QString::fromStdString(Text.Pattern), Text.CaseSensitive, Text.WholeWord,
                        Text.RegularExpression});
        ASSERT_TRUE(Settled(Bar));
        const QLabel& Count = Bar.CountLabel();
        if (Case.Reason) {
            EXPECT_TRUE(Count.text().startsWith(QStringLiteral("Not accepted: ")))
                << Count.text().toStdString();
            EXPECT_TRUE(Count.toolTip().contains(QString::fromUtf8(Case.Reason)))
                << Count.toolTip().toStdString();
            EXPECT_EQ(Count.palette().color(QPalette::WindowText), QColor(210, 30, 30));
            EXPECT_EQ(Bar.MatchCount(), 0);
            EXPECT_EQ(Bar.Slices(), 0u);
            continue;
        }
        const size_t Expected = ExpectedCount(W, Case);
        EXPECT_GE(Expected, ReferenceCount(Case, Lines));
        EXPECT_EQ(size_t(Bar.MatchCount()), Expected);
        EXPECT_EQ(Count.text().toStdString(),
                  Expected ? std::to_string(Expected) + " matches" : "No matches");
        EXPECT_EQ(Bar.LargestSlice(), 1u);
        EXPECT_EQ(Bar.Slices(), size_t(W.Model().NodeCount()));
    }
}

// Typing a hostile pattern key by key: each key ends the work of the one
// before; the count is the last pattern's, filtering what arrives meanwhile.
// Escape ends the pattern's work: lines that arrive then are not matched,
// while the highlight rules still colour them; opened again, the bar counts
// them too.
TEST(TraceFindBar, EachKeyEndsTheWorkBeforeAndEscapeEndsItAll) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.show();
    const std::vector<std::string> Lines = HostileLines();
    FillWithHostileLines(F, Lines, 1000);
    TTraceFindBar& Bar = W.FindBar();
    Bar.Open();
    Bar.SetSliceBudget(std::chrono::steady_clock::duration::zero());
    Bar.SetOptions({QString(), false, false, true});
    const THostileCase Nested = HostileCases().front();
    QTest::keyClicks(&Bar.PatternBox(), QString::fromStdString(Nested.Options.Pattern));
    Bar.SetFiltering(true);
    // Lines arrive while the last key's work goes on.
    for (size_t I = 1000; I < 1500; ++I)
        W.AddEvent(F.Message(pmkApplication, Lines[I]));
    W.FlushPendingLines();
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ(size_t(Bar.MatchCount()), ExpectedCount(W, Nested));
    EXPECT_EQ(Bar.LargestSlice(), 1u);
    const QModelIndex Call = W.Model().index(0, 0);
    for (int Row = 0; Row < 1500; ++Row)
        ASSERT_EQ(W.Tree().isRowHidden(Row, Call), !Nested.Reference(Lines[size_t(Row)])) << Row;

    std::vector<TTraceHighlightRule> Rules;
    Rules.push_back({TTraceTextMatcher({QStringLiteral("needle")}), QColor(Qt::red)});
    Bar.SetHighlightRules(std::move(Rules));
    QTest::keyClick(&Bar.PatternBox(), Qt::Key_Escape);
    EXPECT_FALSE(Bar.Busy());
    for (size_t I = 1500; I < 2000; ++I)
        W.AddEvent(F.Message(pmkApplication, Lines[I]));
    W.FlushPendingLines();
    EXPECT_FALSE(Bar.Busy());
    EXPECT_EQ(Bar.Slices(), 0u);
    EXPECT_EQ(Bar.MatchCount(), 0);
    const TTraceNode& Needle = *W.Model().NodeOf(W.Model().index(1505, 0, Call)); // 1505 % 7 == 0
    EXPECT_EQ(Bar.LineColour(Needle), QColor(Qt::red));

    Bar.Open();
    ASSERT_TRUE(Settled(Bar));
    EXPECT_EQ(size_t(Bar.MatchCount()), ExpectedCount(W, Nested));
    EXPECT_EQ(W.Model().NodeCount(), 2001);
}

} // namespace
