// The port trace window: the lines it makes of events, server notices and
// lost events, its presentation options, its bound, the clipboard, the
// Zolt Studio command, and the batched hand-over of new lines to the view.
#include "PortWindowTestSupport.h"

#include "app/MainTranslate.h"
#include "app/PortTraceIcons.h"
#include "views/ViewTexts.h"

#include "tests/app/ProcessEventsUntil.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QMenu>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QToolTip>

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::test;

namespace {

using TLines = std::vector<std::string>;

// Expected header line, in the "<depth> <kind> text" form that F.Lines() returns, for a call made
// by F.NewCall() with its default arguments; several tests compare against it, so a change to that
// call's fields or to the header format changes them all.
const std::string Header3 =
    "0 4 New Call Trunk=3 Calling#=[123] Dialed#=[200] Forwarded#=[] Reason=[0] Origin=[1]";

// Asks the model, not the view, for the font of the row's Message cell; a row that sets no font
// returns an invalid variant and counts as not bold.
bool IsBold(TfrmPort& Window, const QModelIndex& Index) {
    const QVariant Font =
        Window.Model().data(Index.siblingAtColumn(TPortTraceModel::ColMessage), Qt::FontRole);
    return Font.isValid() && Font.value<QFont>().bold();
}

TEST(PortWindow, NewCallHeaderAndTheCallsLinesBelowIt) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    // Attached before the first event, the Fatal tester checks every insertion the window makes
    // and stops the test at the first broken model rule.
    QAbstractItemModelTester Tester(&W.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    W.AddEvent(F.NewCall());
    W.AddEvent(F.Message(pmkConversation, "State - Greeting!Main Menu"));
    W.AddEvent(F.Message(pmkDisplay, "Line busy"));
    W.AddEvent(F.Message(pmkApplication, "Menu 1"));
    // Each kind keeps its own number under the header: conversation lines read 1, display 2,
    // application 0; the call header itself is depth 0, kind 4.
    EXPECT_EQ(F.Lines(),
              (TLines{Header3, "1 1 State - Greeting!Main Menu", "1 2 Line busy", "1 0 Menu 1"}));
    const QModelIndex HeaderIndex = W.Model().index(0, 0);
    EXPECT_TRUE(IsBold(W, HeaderIndex));
    EXPECT_FALSE(IsBold(W, W.Model().index(0, 0, HeaderIndex)));
    // The header just made is the current call, which is why the three lines land under it at
    // depth 1.
    EXPECT_EQ(W.CurrentCallNode(), W.Model().NodeOf(HeaderIndex));
    EXPECT_TRUE(W.Tree().isExpanded(HeaderIndex));
    // The state line is split at '!': "Greeting" goes to StateName and "Main Menu" to StateDetail,
    // the two parts the Zolt Studio command later joins.
    const TTraceNode* State = W.Model().NodeOf(W.Model().index(0, 0, HeaderIndex));
    EXPECT_EQ(State->Line.StateName, "Greeting");
    EXPECT_EQ(State->Line.StateDetail, "Main Menu");
}

TEST(PortWindow, EndOfCallAddsNothingAndKeepsTheCallCurrent) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.AddEvent(F.NewCall());
    const TTraceNode* Call = W.CurrentCallNode();
    // An ended call adds no row and does not clear the current call, so "after" still goes under
    // the same header.
    W.AddEvent(F.CallEnded());
    W.AddEvent(F.Message(pmkApplication, "after"));
    EXPECT_EQ(F.Lines(), (TLines{Header3, "1 0 after"}));
    EXPECT_EQ(W.CurrentCallNode(), Call);
}

TEST(PortWindow, FirstEventOfAnEmptyWindowMakesItsHeader) {
    struct TCase {
        std::string Text;
        std::string Header;
    };
    // Only the exact text "Idle" makes the "Port is IDLE" header; a trailing space, lower case or
    // any other text falls to "Call Already In Progress", so the match is exact and
    // case-sensitive.
    for (const TCase& Case :
         {TCase{"Idle", "0 4 Port is IDLE"}, TCase{"Idle ", "0 4 Call Already In Progress"},
          TCase{"idle", "0 4 Call Already In Progress"},
          TCase{"Playing", "0 4 Call Already In Progress"}}) {
        SCOPED_TRACE(Case.Text);
        TTraceFixture F;
        TfrmPort& W = F.Open();
        W.AddEvent(F.Message(pmkDisplay, Case.Text));
        EXPECT_EQ(F.Lines(), (TLines{Case.Header, "1 2 " + Case.Text}));
        // Cleared, the next event starts a header again.
        W.ClearLines();
        EXPECT_EQ(W.CurrentCallNode(), nullptr);
        W.AddEvent(F.Message(pmkDisplay, Case.Text));
        EXPECT_EQ(F.Lines(), (TLines{Case.Header, "1 2 " + Case.Text}));
    }
}

TEST(PortWindow, KindThePortDoesNotRequestChangesNothing) {
    TTraceFixture F;
    // The port asks for application and conversation kinds only; events of other kinds are dropped
    // before they can make a header or a current call.
    F.Port.SetMessageKinds({pmkApplication, pmkConversation});
    TfrmPort& W = F.Open();
    W.AddEvent(F.NewCall());
    W.AddEvent(F.Message(pmkDisplay, "Idle"));
    // Neither the call event nor the display event left a line, so nothing has started a call yet.
    EXPECT_TRUE(F.Lines().empty());
    EXPECT_EQ(W.CurrentCallNode(), nullptr);
    W.AddEvent(F.Message(pmkApplication, "x"));
    const TTraceNode* Call = W.CurrentCallNode();
    // With a call already current, this call event makes no new header and leaves the current call
    // as it was, as the expectations show.
    W.AddEvent(F.NewCall(7));
    EXPECT_EQ(W.CurrentCallNode(), Call);
    EXPECT_EQ(F.Lines(), (TLines{"0 4 Call Already In Progress", "1 0 x"}));
    // Kinds no source makes change nothing either.
    for (const int Kind : {4, 7, 8, 200})
        W.AddEvent(F.Message(static_cast<TPortMessageKind>(Kind), "bad"));
    // Values cast into TPortMessageKind outside the kinds the window handles are ignored like
    // unrequested ones, leaving the lines unchanged.
    EXPECT_EQ(F.Lines(), (TLines{"0 4 Call Already In Progress", "1 0 x"}));
}

TEST(PortWindow, SeparateCallsCollapsesThePreviousCall) {
    for (const bool Separate : {true, false}) {
        SCOPED_TRACE(Separate);
        TTraceFixture F;
        F.Host.Settings.SeparateCalls = Separate;
        TfrmPort& W = F.Open();
        // The tree column with its fold markers is shown, 40 pixels wide, only when calls are kept
        // apart.
        EXPECT_EQ(W.Tree().isColumnHidden(TPortTraceModel::ColTree), !Separate);
        if (Separate) {
            EXPECT_EQ(W.Tree().columnWidth(TPortTraceModel::ColTree), 40);
        }
        W.AddEvent(F.NewCall(1));
        W.AddEvent(F.Message(pmkApplication, "one"));
        W.FlushPendingLines();
        W.AddEvent(F.NewCall(2));
        W.AddEvent(F.Message(pmkApplication, "two"));
        // Calls 2 and 3 arrive in one batch: the fold of call 2 must still be applied when that
        // batch is flushed, not only for a call that closes a batch.
        W.AddEvent(F.NewCall(3)); // within one batch
        W.AddEvent(F.Message(pmkApplication, "three"));
        W.FlushPendingLines();
        const QAbstractItemModel& M = W.Model();
        EXPECT_EQ(W.Tree().isExpanded(M.index(0, 0)), !Separate);
        EXPECT_EQ(W.Tree().isExpanded(M.index(1, 0)), !Separate);
        // The newest call stays open either way; only earlier calls are folded.
        EXPECT_TRUE(W.Tree().isExpanded(M.index(2, 0)));
        // Switching the option over keeps the lines and changes only their presentation.
        W.SetColumnOption(TPortWindow::ColumnSeparateCalls, !Separate);
        EXPECT_EQ(W.Tree().isExpanded(M.index(0, 0)), Separate);
        EXPECT_TRUE(W.Tree().isExpanded(M.index(2, 0)));
        EXPECT_EQ(F.Lines().size(), 6u);
    }
}

TEST(PortWindow, PromptTextLines) {
    struct TCase {
        const char* Name;
        bool UseText, ShowText, ReplaceText;
        std::string Prompt;
        TLines Expected;
    };
    const std::string Raw = "Prompt Name - /p/ENU/./Greet01.wav";
    // The expected lines show that the text line (kind 3, indented) appears only when UseText and
    // ShowText are both on, and replaces the raw prompt line only with ReplaceText; a path in
    // other letter case and without "/./" still finds the same prompt, while an unknown file gets
    // no text line.
    const std::vector<TCase> Cases = {
        {"replace off",
         true,
         true,
         false,
         Raw,
         {"0 4 Call Already In Progress", "1 1 " + Raw, "1 3         Hello there"}},
        {"replace on",
         true,
         true,
         true,
         Raw,
         {"0 4 Call Already In Progress", "1 3         Hello there"}},
        {"use text off", false, true, true, Raw, {"0 4 Call Already In Progress", "1 1 " + Raw}},
        {"show text off", true, false, false, Raw, {"0 4 Call Already In Progress", "1 1 " + Raw}},
        {"letter case ignored",
         true,
         true,
         true,
         "Prompt Name - /P/enu/GREET01.WAV",
         {"0 4 Call Already In Progress", "1 3         Hello there"}},
        {"unknown prompt",
         true,
         true,
         false,
         "Prompt Name - /p/ENU/Other.wav",
         {"0 4 Call Already In Progress", "1 1 Prompt Name - /p/ENU/Other.wav"}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTraceFixture F;
        F.Host.Settings.UseText = Case.UseText;
        F.Host.Settings.ShowText = Case.ShowText;
        F.Host.Settings.ReplaceText = Case.ReplaceText;
        TfrmPort& W = F.Open();
        W.AddEvent(F.Message(pmkConversation, Case.Prompt));
        EXPECT_EQ(F.Lines(), Case.Expected);
        // The message line itself knows the text whenever the prompt was found,
        // and focusing it shows the text in the audio/text view.
        const QModelIndex Line = W.Model().index(0, 0, W.Model().index(0, 0));
        // Focusing either row sends the prompt to the host's audio/text view.
        W.Tree().setCurrentIndex(Line);
        ASSERT_FALSE(F.Host.Prompts.empty());
        const bool Known = Case.Prompt.find("Other") == std::string::npos;
        // A prompt that was not found sends an empty text.
        EXPECT_EQ(F.Host.Prompts.back().Text, Known ? "Hello there" : "");
        // Focus shows but does not play; File stays empty because the wave named in the prompt
        // does not exist on disk here.
        EXPECT_FALSE(F.Host.Prompts.back().Play);
        EXPECT_TRUE(F.Host.Prompts.back().File.empty()); // no such file here
        // With both lines shown, the text line in row 1 is drawn bold.
        if (Case.Expected.size() == 3) {
            EXPECT_TRUE(IsBold(W, W.Model().index(1, 0, W.Model().index(0, 0))));
        }
    }
}

TEST(PortWindow, PromptAndStreamFiles) {
    QTemporaryDir Folder;
    ASSERT_TRUE(Folder.isValid());
    const std::string Wave = Folder.path().toStdString() + "/Greet02.wav";
    // Opening for writing creates an empty file, enough for the existence check behind PromptFile.
    QFile(QString::fromStdString(Wave)).open(QIODevice::WriteOnly);
    TTraceFixture F;
    // The prompt is added to the first INI file; the lookup is rebuilt so the window can find it
    // by path.
    F.Scanner.INIFile(0)->AddPrompt(Wave, "Greet02", "Welcome");
    F.Scanner.RebuildLookup();
    F.Host.Settings.ReplaceText = false;
    TfrmPort& W = F.Open();
    W.AddEvent(F.Message(pmkConversation, "Prompt Name - " + Wave));
    W.AddEvent(F.Message(pmkConversation, "Play $Stream - Intro"));
    W.AddEvent(F.Message(pmkConversation, "$Stream - "));
    F.Lines();
    const TTraceNode* Call = W.CurrentCallNode();
    // Four rows: the raw prompt, its text line (ReplaceText is off), and the two stream lines.
    ASSERT_EQ(Call->Children.size(), 4u);
    EXPECT_EQ(Call->Children[0]->Line.PromptFile, Wave);
    // The text line carries the same file as the raw line, so either row reaches the audio.
    EXPECT_EQ(Call->Children[1]->Line.PromptFile, Wave); // the text line too
    EXPECT_EQ(Call->Children[1]->Line.PromptText, "Welcome");
    // A "$Stream - " line names a file under the fixture's stream folder, built from the text
    // before the marker and the name after it; with no name after the marker there is no file.
    EXPECT_EQ(Call->Children[2]->Line.PromptFile, "/srv/streams/Play Intro");
    EXPECT_EQ(Call->Children[3]->Line.PromptFile, "");
}

TEST(PortWindow, MessageColumnGrowsForLongerMessagesOnly) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    const std::string Long(120, 'W');
    W.AddEvent(F.Message(pmkApplication, Long));
    W.FlushPendingLines();
    // The column is the message's pixel width in the tree's font plus 100; for 120 'W's that is
    // their advance plus 100.
    const int Width = W.Tree().fontMetrics().horizontalAdvance(QString::fromStdString(Long)) + 100;
    EXPECT_EQ(W.Tree().columnWidth(TPortTraceModel::ColMessage), Width);
    // MaxMessageLength counts characters, not pixels.
    EXPECT_EQ(W.MaxMessageLength(), 120);
    W.AddEvent(F.Message(pmkApplication, "short"));
    W.FlushPendingLines();
    // A shorter message never narrows the column.
    EXPECT_EQ(W.Tree().columnWidth(TPortTraceModel::ColMessage), Width);
}

TEST(PortWindow, MaxWindowsTracesEmptiesTheWindow) {
    struct TCase {
        int Max;
        int Events;
        size_t LinesAfter;
    };
    // A bound of 0 (and anything below) keeps the lines of one event only.
    for (const TCase& Case : {TCase{0, 5, 2}, TCase{-1, 5, 2}, TCase{-2147483647 - 1, 3, 2},
                              TCase{4, 4, 5}, TCase{4, 5, 2}}) {
        SCOPED_TRACE(Case.Max);
        TTraceFixture F;
        F.Host.Settings.MaxWindowsTraces = Case.Max;
        TfrmPort& W = F.Open();
        // The bound is checked as each event comes: once the node count is above MaxWindowsTraces
        // the window is cleared and the event starts it again. Max 4: four events make 5 nodes
        // (header plus four) and stay; the fifth finds 5 > 4, clears, and leaves a header and
        // "m4". Max 0: the first event leaves 2 nodes, each later one clears first, so 2 lines
        // remain; negative bounds, down to the lowest int, act the same.
        for (int I = 0; I < Case.Events; ++I)
            W.AddEvent(F.Message(pmkApplication, "m" + std::to_string(I)));
        EXPECT_EQ(F.Lines().size(), Case.LinesAfter);
        EXPECT_EQ(F.Lines().back(), "1 0 m" + std::to_string(Case.Events - 1));
    }
}

TEST(PortWindow, DefaultBoundClearsOnTheEventAfterTheLimit) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    // Clearing shows up as one model reset, not as rows removed.
    QSignalSpy Resets(&W.Model(), &QAbstractItemModel::modelReset);
    for (int I = 0; I < 2000; ++I) // a header and 2000 lines: 2001 nodes
        W.AddEvent(F.Message(pmkApplication, "m"));
    // 2000 events under a synthesized header make 2001 nodes with no reset yet; the window clears
    // only when an event finds the count already over the bound.
    EXPECT_EQ(W.Model().NodeCount(), 2001);
    EXPECT_EQ(Resets.count(), 0);
    // This event finds the count over the bound, so the window resets and the event starts it
    // again under a fresh header.
    W.AddEvent(F.Message(pmkApplication, "next"));
    EXPECT_EQ(Resets.count(), 1);
    EXPECT_EQ(F.Lines(), (TLines{"0 4 Call Already In Progress", "1 0 next"}));
}

// A window that fell behind says how many events it did not show and from
// when to when, marked like lost events.
TEST(PortWindow, ALaggedRunIsOneMarkedLineWithItsCountAndSpan) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.AddEvent(F.Message(pmkApplication, "x"));
    const TDateTime First = EncodeDateTime({2009, 7, 21, 14, 6, 1, 250});
    const TDateTime Last = EncodeDateTime({2009, 7, 21, 14, 7, 2, 500});
    // A count of zero adds no line, so only the second call shows.
    W.AddLaggedEventsLine(0, First, Last); // nothing skipped: no line
    W.AddLaggedEventsLine(1234, First, Last);
    // The span uses the Time column's TimeText, so the line reads in the same format as its
    // neighbours.
    const std::string Span = TPortTraceModel::TimeText(First).toStdString() + " to " +
                             TPortTraceModel::TimeText(Last).toStdString();
    EXPECT_EQ(F.Lines(),
              (TLines{"0 4 Call Already In Progress", "1 0 x",
                      "1 7 1234 events not shown (" + Span + "): this window was behind"}));
    const QAbstractItemModel& M = W.Model();
    // The lagged line is kind 7 under the current call and bold, like the lost-events line.
    EXPECT_TRUE(IsBold(W, M.index(1, 0, M.index(0, 0))));
}

TEST(PortWindow, ServerAndLostEventLines) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    // With no call yet the stopped line is a top-level row (depth 0, kind 5), ahead of the header
    // that the next event makes.
    W.AddServerStoppedLine(); // no call yet: at the top
    W.AddEvent(F.Message(pmkApplication, "x"));
    // Restart and lost-event lines go under the current call at depth 1, kinds 6 and 7.
    W.AddServerRestartedLine();
    W.AddDroppedEventsLine(5);
    // A count of zero adds no line.
    W.AddDroppedEventsLine(0); // nothing lost: no line
    EXPECT_EQ(F.Lines(),
              (TLines{"0 5 Tolva shutdown; port disconnected", "0 4 Call Already In Progress",
                      "1 0 x", "1 6 Tolva restarted; port reconnected",
                      "1 7 5 events lost: the monitor's queue was full"}));
    const QAbstractItemModel& M = W.Model();
    const QModelIndex Call = M.index(1, 0);
    for (const QModelIndex& Index : {M.index(0, 0), M.index(1, 0, Call), M.index(2, 0, Call)})
        EXPECT_TRUE(IsBold(W, Index));
    const QIcon Icon =
        M.data(M.index(2, TPortTraceModel::ColIcon, Call), Qt::DecorationRole).value<QIcon>();
    // Equal cache keys mean the row returns the very icon data of TraceLineIcon(7), not merely one
    // that looks alike.
    EXPECT_EQ(Icon.cacheKey(), TraceLineIcon(7).cacheKey());
    // The icon appears only in the Icon column; the Message cell has no decoration.
    EXPECT_FALSE(
        M.data(M.index(2, TPortTraceModel::ColMessage, Call), Qt::DecorationRole).isValid());
}

TEST(PortWindow, IconsFollowTheLineKinds) {
    TTraceFixture F;
    F.Host.Settings.ReplaceText = false;
    TfrmPort& W = F.Open();
    W.AddEvent(F.NewCall());
    W.AddEvent(F.Message(pmkApplication, "a"));
    W.AddEvent(F.Message(pmkConversation, "Prompt Name - /p/ENU/Greet01.wav"));
    W.AddEvent(F.Message(pmkDisplay, "d"));
    W.FlushPendingLines();
    const QAbstractItemModel& M = W.Model();
    const QModelIndex Call = M.index(0, 0);
    const auto IconAt = [&](const QModelIndex& Index) {
        return M.data(Index.siblingAtColumn(TPortTraceModel::ColIcon), Qt::DecorationRole)
            .value<QIcon>()
            .cacheKey();
    };
    // The header and each line map to these icon indices, read through the Icon column of each row
    // and compared by cache key.
    EXPECT_EQ(IconAt(Call), TraceLineIcon(3).cacheKey());
    EXPECT_EQ(IconAt(M.index(0, 0, Call)), TraceLineIcon(2).cacheKey());
    EXPECT_EQ(IconAt(M.index(1, 0, Call)), TraceLineIcon(0).cacheKey());
    EXPECT_EQ(IconAt(M.index(2, 0, Call)), TraceLineIcon(4).cacheKey());
    EXPECT_EQ(IconAt(M.index(3, 0, Call)), TraceLineIcon(1).cacheKey());
}

TEST(PortWindow, CopyPutsTheSelectedLinesOnTheClipboard) {
    TTraceFixture F;
    // Calls are kept apart so the second call folds the first; copying must still take the folded
    // call's lines.
    F.Host.Settings.SeparateCalls = true;
    TfrmPort& W = F.Open();
    const TDateTime Time = EncodeDateTime({2009, 7, 21, 14, 5, 9, 7});
    W.AddEvent(F.Message(pmkApplication, "say \"hi\"", Time));
    W.AddEvent(F.NewCall()); // the first call collapses
    EXPECT_FALSE(W.HasSelection());
    W.SelectAllLines();
    EXPECT_TRUE(W.HasSelection());
    // The separator between hours and minutes is read from TimeText itself, so the expected text
    // holds whatever separator it uses; the pattern below checks the rest of the shape,
    // milliseconds after a dot.
    const QString Sep = TPortTraceModel::TimeText(Time).mid(2, 1);
    ASSERT_TRUE(QRegularExpression(QStringLiteral("^14.05.09\\.007$"))
                    .match(TPortTraceModel::TimeText(Time))
                    .hasMatch());
    const QString T =
        QStringLiteral("14") + Sep + QStringLiteral("05") + Sep + QStringLiteral("09.007");
    const QString T2 = TPortTraceModel::TimeText(1.5);

    // Each selected row becomes its time and message, each in quotes, joined by a comma and ended
    // by CRLF, in row order: the synthesized header, its line, then the new call's header. Quotes
    // inside the message are copied as they are.
    W.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(),
              QStringLiteral("\"") + T + QStringLiteral("\",\"Call Already In Progress\"\r\n\"") +
                  T + QStringLiteral("\",\"say \"hi\"\"\r\n\"") + T2 +
                  QStringLiteral("\",\"New Call Trunk=3 Calling#=[123] Dialed#=[200] "
                                 "Forwarded#=[] Reason=[0] Origin=[1]\"\r\n"));

    // With timestamps off, only the message field is copied, and only the row now selected.
    W.SetColumnOption(TPortWindow::ColumnTimestamps, false);
    W.Tree().selectionModel()->select(W.Model().index(0, 0, W.Model().index(0, 0)),
                                      QItemSelectionModel::ClearAndSelect |
                                          QItemSelectionModel::Rows);
    W.CopySelection();
    EXPECT_EQ(QApplication::clipboard()->text(), QStringLiteral("\"say \"hi\"\"\r\n"));
}

TEST(PortWindow, TimeColumnWidthFollowsTheFont) {
    TTraceFixture F;
    F.Host.Settings.DisplayTimestamps = false;
    TfrmPort& W = F.Open();
    EXPECT_TRUE(W.Tree().isColumnHidden(TPortTraceModel::ColTime));
    W.SetColumnOption(TPortWindow::ColumnTimestamps, true);
    EXPECT_FALSE(W.Tree().isColumnHidden(TPortTraceModel::ColTime));
    // The width is the advance of "88:88:88:888" in the tree's font plus 20, so it follows the
    // font.
    EXPECT_EQ(W.Tree().columnWidth(TPortTraceModel::ColTime),
              W.Tree().fontMetrics().horizontalAdvance(QStringLiteral("88:88:88:888")) + 20);
    // An option number the window does not know changes nothing.
    W.SetColumnOption(99, false); // other options do nothing
    EXPECT_FALSE(W.Tree().isColumnHidden(TPortTraceModel::ColTime));
}

TEST(PortWindow, ZoltStudioAtTheFocusedLinesState) {
    for (const bool IsLocal : {true, false}) {
        SCOPED_TRACE(IsLocal);
        TTraceFixture F;
        TfrmPort& W = F.Open(IsLocal);
        W.AddEvent(F.Message(pmkConversation, "State - Greeting!Main Menu"));
        W.AddEvent(F.Message(pmkApplication, "no state"));
        W.FlushPendingLines();
        const QModelIndex Call = W.Model().index(0, 0);
        // A line without a state disables the command; the state line below enables it.
        W.Tree().setCurrentIndex(W.Model().index(1, 0, Call));
        EXPECT_FALSE(W.ZoltStudioAction().isEnabled());
        W.Tree().setCurrentIndex(W.Model().index(0, 0, Call));
        EXPECT_TRUE(W.ZoltStudioAction().isEnabled());
        const size_t Shown = F.Host.Prompts.size();
        // A double click on a line with a state but no prompt file only opens Zolt Studio.
        Q_EMIT W.Tree().doubleClicked(W.Tree().currentIndex());
        // The double click adds no prompt entry, since the line has no prompt file.
        EXPECT_EQ(F.Host.Prompts.size(), Shown);
        if (IsLocal) {
            // A local port asks the host to open Zolt Studio at StateName and StateDetail joined
            // by '|'; a remote port gets one warning instead and nothing is opened.
            EXPECT_EQ(F.Host.ZoltStudio, (std::vector<std::string>{"Greeting|Main Menu"}));
            EXPECT_TRUE(F.Host.Warnings.empty());
        } else {
            EXPECT_TRUE(F.Host.ZoltStudio.empty());
            ASSERT_EQ(F.Host.Warnings.size(), 1u);
            EXPECT_EQ(
                F.Host.Warnings[0],
                QStringLiteral("Can only open Zolt Studio for local files, not remote ones."));
        }
        EXPECT_EQ(W.ZoltStudioAction().text(), QStringLiteral("Open Zolt Studio"));
        EXPECT_EQ(W.ZoltStudioAction().statusTip(),
                  QStringLiteral("Open Zolt Studio to this state"));
    }
}

TEST(PortWindow, DoubleClickPlaysThePromptFile) {
    QTemporaryDir Folder;
    const std::string Wave = Folder.path().toStdString() + "/W.wav";
    QFile(QString::fromStdString(Wave)).open(QIODevice::WriteOnly);
    TTraceFixture F;
    // The prompt table knows the file (it checked it on disk when added).
    F.Scanner.AddAudioFile(Wave);
    TfrmPort& W = F.Open();
    // The prompt names the file by its full path and the table knows it, so the line gets a
    // PromptFile.
    W.AddEvent(F.Message(pmkConversation, "Prompt Name - " + Wave));
    W.FlushPendingLines();
    W.Tree().setCurrentIndex(W.Model().index(0, 0, W.Model().index(0, 0)));
    Q_EMIT W.Tree().doubleClicked(W.Tree().currentIndex());
    // The first entry came from focusing the line, without play; the double click adds a second
    // that plays the file and opens no Zolt Studio.
    ASSERT_EQ(F.Host.Prompts.size(), 2u);
    EXPECT_EQ(F.Host.Prompts[1].File, Wave);
    EXPECT_TRUE(F.Host.Prompts[1].Play);
    EXPECT_TRUE(F.Host.ZoltStudio.empty());
}

TEST(PortWindow, ActivationSelectsThePortAndDestructionTellsTheHost) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    // Activation reports the window's port to the host as selected.
    W.WindowActivated();
    EXPECT_EQ(F.Host.Selected, (std::vector<TCustomPortItem*>{&F.Port}));
    // The interface pointer is taken before the reset, since the window is gone afterwards; the
    // host must be told with this same pointer.
    TPortWindow* Interface = &W;
    F.Window.reset();
    EXPECT_EQ(F.Host.Destroyed, (std::vector<TPortWindow*>{Interface}));
}

TEST(PortWindow, ManyEventsReachTheViewInFewBatches) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    QAbstractItemModelTester Tester(&W.Model(),
                                    QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy Inserted(&W.Model(), &QAbstractItemModel::rowsInserted);
    W.AddEvent(F.NewCall());
    for (int I = 0; I < 500; ++I)
        W.AddEvent(F.Message(pmkApplication, "line " + std::to_string(I)));
    // Events go into the model's nodes at once but reach the view only at a flush, so the view has
    // no rows yet.
    EXPECT_EQ(Inserted.count(), 0);        // stored, not yet announced
    EXPECT_EQ(W.Model().NodeCount(), 501); // yet every line is held
    EXPECT_EQ(W.Model().rowCount(), 0);
    // The window's own timer announces them.
    QDeadlineTimer Deadline(20000);
    // Waits up to 20 seconds for the window's own flush timer, ending as soon as nothing is
    // pending.
    while (W.Model().HasPending() && !Deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    ASSERT_FALSE(W.Model().HasPending());
    // The header and its 500 lines arrive in one insertion, because the lines come with their new
    // parent row.
    EXPECT_EQ(Inserted.count(), 1);
    EXPECT_EQ(W.Model().rowCount(W.Model().index(0, 0)), 500);
    // Lines added to a known call and a new call: one insertion per parent.
    for (int I = 0; I < 100; ++I)
        W.AddEvent(F.Message(pmkApplication, "more"));
    W.AddEvent(F.NewCall(4));
    for (int I = 0; I < 100; ++I)
        W.AddEvent(F.Message(pmkApplication, "next call"));
    W.FlushPendingLines();
    // Two more insertions: one for the 100 lines under the known call and one for the new call
    // with its lines; the 702 lines are two headers plus 700 lines.
    EXPECT_EQ(Inserted.count(), 3);
    EXPECT_EQ(F.Lines().size(), 702u);
    W.ClearLines();
    // Clearing leaves no top-level row.
    EXPECT_EQ(W.Model().rowCount(), 0);
}

TEST(PortWindow, FollowsTheNewestLineOnlyAtTheBottomAndUnpaused) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.show();
    QScrollBar* Bar = W.Tree().verticalScrollBar();
    const auto Feed = [&](int Count) {
        for (int I = 0; I < Count; ++I)
            W.AddEvent(F.Message(pmkApplication, "line"));
        W.FlushPendingLines();
        QApplication::processEvents();
    };
    Feed(200);
    // After 200 lines the view follows: the bar sits at its maximum.
    EXPECT_GT(Bar->maximum(), 0);
    EXPECT_EQ(Bar->value(), Bar->maximum());
    F.Host.Paused = true;
    // While paused the bar stays put, though lines arrive.
    const int Before = Bar->value();
    Feed(50);
    EXPECT_EQ(Bar->value(), Before);
    F.Host.Paused = false;
    // Unpaused but scrolled up, the view stays where the user reads.
    Bar->setValue(0); // the user reads older lines
    Feed(50);
    EXPECT_EQ(Bar->value(), 0);
    // Back at the bottom, it follows the newest line again.
    Bar->setValue(Bar->maximum());
    Feed(50);
    EXPECT_EQ(Bar->value(), Bar->maximum());
}

} // namespace

namespace {

using test::ProcessEventsUntil;

TEST(PortWindow, WindowsShareTheFlushAndAWindowThatGoesIsForgotten) {
    // Three windows share one flush; B is destroyed while its lines wait for it, and the flush
    // must still reach A and C without touching B.
    TTraceFixture A, B, C;
    TfrmPort& WA = A.Open();
    TfrmPort& WC = C.Open();
    B.Open();
    for (TTraceFixture* F : {&A, &B, &C})
        for (int I = 0; I < 20; ++I)
            F->Window->AddEvent(F->Message(pmkApplication, "line"));
    B.Window.reset(); // listed for a flush, then destroyed
    ASSERT_TRUE(
        ProcessEventsUntil([&] { return !WA.Model().HasPending() && !WC.Model().HasPending(); }));
    EXPECT_EQ(WA.Model().rowCount(WA.Model().index(0, 0)), 20);
    EXPECT_EQ(WC.Model().rowCount(WC.Model().index(0, 0)), 20);
    // Flushed by a command, a window is not flushed again for nothing.
    QSignalSpy Inserted(&WA.Model(), &QAbstractItemModel::rowsInserted);
    WA.AddEvent(A.Message(pmkApplication, "one more"));
    // Copying flushes the window first, so "one more" is inserted at once, in one insertion.
    WA.CopySelection();
    EXPECT_EQ(Inserted.count(), 1);
    WC.AddEvent(C.Message(pmkApplication, "late"));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !WC.Model().HasPending(); }));
    // The shared flush that later runs for C does not insert into A again.
    EXPECT_EQ(Inserted.count(), 1);
}

TEST(PortWindow, PaintsEveryKindOfLine) {
    TTraceFixture F;
    F.Host.Settings.ReplaceText = false;
    F.Host.Settings.SeparateCalls = true;
    TfrmPort& W = F.Open();
    W.show();
    W.AddServerStoppedLine();
    W.AddEvent(F.NewCall());
    W.AddEvent(F.Message(pmkConversation, "State - Greeting!Main Menu"));
    W.AddEvent(F.Message(pmkConversation, "Prompt Name - /p/ENU/Greet01.wav"));
    W.AddEvent(F.Message(pmkDisplay, "caf\xc3\xa9"));
    W.AddServerRestartedLine();
    W.AddDroppedEventsLine(3);
    W.SelectAllLines();
    // A full selection and a current cell make the grab paint selected and current rows as well as
    // every kind of line.
    W.Tree().setCurrentIndex(W.Model().index(0, TPortTraceModel::ColMessage));
    const QImage Image = W.grab().toImage();
    EXPECT_FALSE(Image.isNull());
    const QAbstractItemModel& M = W.Model();
    // Row 3 under the call: state, raw prompt, prompt text (ReplaceText is off), then the display
    // line.
    const QModelIndex Display =
        M.index(3, TPortTraceModel::ColMessage, M.index(1, 0)); // under the call
    EXPECT_EQ(M.data(Display).toString(), QStringLiteral("caf\u00e9"));
}

TEST(PortWindow, PortTextIsUtf8WhenValidElseLatin1) {
    struct TCase {
        std::string Bytes;
        QString Shown;
    };
    for (const TCase& Case : {
             // The whole byte string is read as UTF-8 only when all of it is valid; otherwise
             // every byte maps to one Latin-1 character, so in the mixed case even the valid pair
             // shows as two characters, and a cut-off sequence does the same. An embedded NUL is
             // kept and the length stays 6.
             TCase{"plain", QStringLiteral("plain")},
             TCase{"caf\xc3\xa9", QStringLiteral("caf\u00e9")},
             TCase{"caf\xe9", QStringLiteral("caf\u00e9")},                         // Latin-1 byte
             TCase{"\xc3\xa9 and \xe9", QStringLiteral("\u00c3\u00a9 and \u00e9")}, // mixed
             TCase{"cut \xe2\x82", QStringLiteral("cut \u00e2\u0082")}, // sequence cut off
             TCase{std::string("nul\0in", 6), QString::fromLatin1("nul\0in", 6)},
         }) {
        SCOPED_TRACE(Case.Bytes);
        EXPECT_EQ(DisplayText(Case.Bytes), Case.Shown);
    }
}

TEST(PortWindow, TextsPassTheTranslationDoor) {
    // The translator replaces two fixed texts and gives a call-header format with a single %s; the
    // header does not fit it, so the English format is used.
    SetTranslator([](const char* Source) -> std::string {
        const std::string Text = Source;
        if (Text == "Port is IDLE")
            return "Puerto libre";
        if (Text == "Tolva shutdown; port disconnected")
            return "Tolva detenido";
        if (Text.rfind("New Call", 0) == 0)
            return "Llamada %s"; // other conversions: the original is used
        return Text;
    });
    TTraceFixture F;
    TfrmPort& W = F.Open();
    W.AddEvent(F.Message(pmkDisplay, "Idle"));
    W.AddServerStoppedLine();
    W.AddEvent(F.NewCall());
    const TLines Shown = F.Lines();
    SetTranslator({});
    // Headers and server lines come translated while the translator is set; the port's own text
    // "Idle" is never translated.
    EXPECT_EQ(Shown, (TLines{"0 4 Puerto libre", "1 2 Idle", "1 5 Tolva detenido", Header3}));
    // Texts made when shown follow the language of the moment.
    EXPECT_EQ(F.Lines()[0], "0 4 Port is IDLE");
    EXPECT_EQ(F.Lines()[2], "1 5 Tolva shutdown; port disconnected");
}

// German for the headers, as the catalogue has them.
std::string InGerman(const char* Source) {
    const std::string Text = Source;
    if (Text == "Port is IDLE")
        return "Port ist FREI";
    if (Text == "Call Already In Progress")
        return "Anruf l\xc3\xa4uft bereits";
    // The format gives the trunk with %d and the other five fields with %s, in the order of the
    // English header.
    if (Text.rfind("New Call Trunk=", 0) == 0)
        return "Neuer Anruf Leitung=%d Anrufer#=[%s] Gew\xc3\xa4hlt#=[%s] "
               "Weitergeleitet#=[%s] Grund=[%s] Herkunft=[%s]";
    return Text;
}

TEST(PortWindow, HeadersReadInTheLanguageShownNotTheOneTheyArrivedIn) {
    const TLines English{"0 4 Call Already In Progress", "1 0 Menu 1", Header3, "1 2 Idle"};
    const TLines German{"0 4 Anruf l\xc3\xa4uft bereits", "1 0 Menu 1",
                        "0 4 Neuer Anruf Leitung=3 Anrufer#=[123] Gew\xc3\xa4hlt#=[200] "
                        "Weitergeleitet#=[] Grund=[0] Herkunft=[1]",
                        "1 2 Idle"};
    // "<depth> <kind> text" to the quoted lines that copying makes.
    const auto Copied = [](const TLines& Lines) {
        std::string Text;
        for (const std::string& Line : Lines)
            Text += "\"" + Line.substr(4) + "\"\r\n";
        return Text;
    };
    for (const bool ArrivedInGerman : {true, false}) {
        SCOPED_TRACE(ArrivedInGerman ? "arrived in German" : "arrived in English");
        SetTranslator(ArrivedInGerman ? TTranslator(InGerman) : TTranslator());
        TTraceFixture F;
        TfrmPort& W = F.Open();
        // Timestamps off, so the copy holds only the message field, matching Copied.
        W.SetColumnOption(TPortWindow::ColumnTimestamps, false);
        W.AddEvent(F.Message(pmkApplication, "Menu 1"));
        W.AddEvent(F.NewCall());
        W.AddEvent(F.Message(pmkDisplay, "Idle"));
        EXPECT_EQ(F.Lines(), ArrivedInGerman ? German : English);

        // The other language: the rows are drawn again, not made again.
        QSignalSpy Inserted(&W.Model(), &QAbstractItemModel::rowsInserted);
        QSignalSpy Reset(&W.Model(), &QAbstractItemModel::modelReset);
        SetTranslator(ArrivedInGerman ? TTranslator() : TTranslator(InGerman));
        // Retranslate only redraws: no insertion and no reset, as checked below, yet every header,
        // also one made in the other language, now reads in the new one.
        W.Retranslate();
        const TLines Now = ArrivedInGerman ? English : German;
        EXPECT_EQ(F.Lines(), Now);
        W.SelectAllLines();
        W.CopySelection();
        EXPECT_EQ(QApplication::clipboard()->text().toStdString(), Copied(Now));
        EXPECT_EQ(Inserted.count(), 0);
        EXPECT_EQ(Reset.count(), 0);
    }
    SetTranslator({});
}

// The Icon column's caption is never cut off, in any language, and the
// context menu offers the find bar beside the Zolt Studio command.
TEST(PortWindow, IconCaptionFitsAndTheMenuOffersFind) {
    TTraceFixture F;
    TfrmPort& W = F.Open();
    const QHeaderView& Header = *W.Tree().header();
    for (const bool German : {false, true}) {
        SCOPED_TRACE(German ? "German" : "English");
        SetTranslator([German](const char* Source) -> std::string {
            return German && std::string(Source) == "Icon" ? "Symbolbild" : Source;
        });
        W.Retranslate();
        const QString Caption =
            W.Model().headerData(TPortTraceModel::ColIcon, Qt::Horizontal).toString();
        EXPECT_EQ(Caption, German ? QStringLiteral("Symbolbild") : QStringLiteral("Icon"));
        // The Icon column is at least as wide as its caption in the header's font, also for the
        // longer German caption after Retranslate.
        EXPECT_GE(W.Tree().columnWidth(TPortTraceModel::ColIcon),
                  Header.fontMetrics().horizontalAdvance(Caption));
    }
    SetTranslator({});
    // The context menu is a direct QMenu child of the window: the Zolt Studio action first, then
    // an enabled find action on the standard Find shortcut.
    const QMenu* Menu = W.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(Menu, nullptr);
    ASSERT_EQ(Menu->actions().size(), 2);
    EXPECT_EQ(Menu->actions()[0], &W.ZoltStudioAction());
    EXPECT_TRUE(Menu->actions()[1]->isEnabled());
    EXPECT_EQ(Menu->actions()[1]->shortcut(), QKeySequence(QKeySequence::Find));
}

// Hovering over a call's header tells the meanings the operator gave its
// codes, in the language shown; the header's own text stays as it is.
TEST(PortWindow, CallHeaderTooltipTellsTheKnownMeaningsOfItsCodes) {
    TTraceFixture F;
    // Names come as "code=name" pairs separated by ';'; their order does not matter, as the
    // origins list 2 before 1.
    F.Host.Settings.ReasonNames = "0=Direct; 2=No answer";
    F.Host.Settings.OriginNames = "2=Internal; 1=External";
    TfrmPort& W = F.Open();
    W.SetColumnOption(TPortWindow::ColumnTimestamps, false);
    W.AddEvent(F.NewCall()); // reason 0, origin 1
    W.AddEvent(F.Message(pmkDisplay, "Idle"));
    EXPECT_EQ(F.Lines(), (TLines{Header3, "1 2 Idle"}));
    const QModelIndex Header = W.Model().index(0, TPortTraceModel::ColMessage);
    const auto Tip = [&](const QModelIndex& Index) {
        return W.Model().data(Index, Qt::ToolTipRole).toString().toStdString();
    };

    // Shown by the view itself when the pointer rests on the header.
    W.resize(600, 300);
    W.show();
    W.Tree().scrollTo(Header);
    const QPoint At = W.Tree().visualRect(Header).center();
    // Sent straight to the viewport, the help event goes through the view's own tooltip handling,
    // with the position in viewport coordinates and its global counterpart.
    QHelpEvent Hover(QEvent::ToolTip, At, W.Tree().viewport()->mapToGlobal(At));
    QApplication::sendEvent(W.Tree().viewport(), &Hover);
    // Reason 0 and origin 1 both have names, so the tip has two lines, reason first.
    EXPECT_EQ(QToolTip::text().toStdString(), "Reason 0: Direct\nOrigin 1: External");
    QToolTip::hideText();

    const struct {
        const char* Reasons;
        const char* Origins;
        const char* Expected;
    } Cases[] = {
        {"0=Direct", "", "Reason 0: Direct"},
        {"3=Busy", "1=External", "Origin 1: External"},
        {"3=Busy", "0=x", ""}, // no tooltip at all
    };
    // Only codes with a name appear; with neither known the model returns an invalid variant and
    // no tooltip shows. Every column of the header row gives the same tip.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        F.Host.Settings.ReasonNames = Case.Reasons;
        F.Host.Settings.OriginNames = Case.Origins;
        // ApplyDisplaySettings rereads the name lists, so each case sees its own names.
        W.ApplyDisplaySettings();
        EXPECT_EQ(Tip(Header), Case.Expected);
        EXPECT_EQ(Tip(Header.siblingAtColumn(TPortTraceModel::ColTime)), Case.Expected);
        EXPECT_EQ(W.Model().data(Header, Qt::ToolTipRole).isValid(), *Case.Expected != 0);
    }
    // A line under the header has no tooltip.
    EXPECT_EQ(Tip(W.Model().index(0, TPortTraceModel::ColMessage, Header)), "");

    // The fixed words follow the language when the tooltip is asked for.
    F.Host.Settings.ReasonNames = "0=Direkt";
    W.ApplyDisplaySettings();
    // The "Reason %d: %s" format is translated when the tooltip is built, so a translator set
    // after the settings applies at once.
    SetTranslator([](const char* Source) -> std::string {
        return std::string(Source) == "Reason %d: %s" ? "Grund %d: %s" : Source;
    });
    EXPECT_EQ(Tip(Header), "Grund 0: Direkt");
    SetTranslator({});
    // The tooltip work leaves the lines themselves unchanged.
    EXPECT_EQ(F.Lines(), (TLines{Header3, "1 2 Idle"}));
}

} // namespace
