// A past call's read-only trace window shows the lines a live trace window
// showed for the same events, with the prompt text the history kept.
#include "PortWindowTestSupport.h"

#include "app/HistoryTraceWindow.h"

#include <QAbstractItemModelTester>

#include <gtest/gtest.h>

using namespace tessaline;
using namespace tessaline::test;

namespace {

using TLines = std::vector<std::string>;

// "<depth> <kind> <message> <prompt text>" of every line, in tree order.
TLines LinesOf(const TPortTraceModel& Model) {
    TLines Result;
    Model.ForEachShown([&](const TTraceNode& Node, const QModelIndex& Index) {
        Result.push_back(std::string(Index.parent().isValid() ? "1 " : "0 ") +
                         std::to_string(Node.Line.LineKind) + " " +
                         TPortTraceModel::MessageText(Node.Line).toStdString() + " | " +
                         Node.Line.PromptText);
    });
    return Result;
}

TEST(HistoryTraceWindow, ShowsTheLinesOfALiveWindowForTheSameEvents) {
    struct TCase {
        const char* Name;
        bool UseText, ShowText, ReplaceText;
    };
    const TCase Cases[] = {{"text below", true, true, false},
                           {"text instead", true, true, true},
                           {"no text", false, true, false}};
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        TTraceFixture F;
        F.Host.Settings.UseText = Case.UseText;
        F.Host.Settings.ShowText = Case.ShowText;
        F.Host.Settings.ReplaceText = Case.ReplaceText;
        TfrmPort& Live = F.Open();
        const std::vector<TPortMonitorEvent> Events = {
            F.Message(pmkApplication, "before the call"),
            F.NewCall(),
            F.Message(pmkConversation, "State - Greeting!Main Menu"),
            F.Message(pmkConversation, "Prompt Name - /p/ENU/Greet01.wav"),
            F.Message(pmkDisplay, "Line busy"),
            F.CallEnded(),
        };
        std::vector<THistoryEvent> Recorded;
        for (const TPortMonitorEvent& Event : Events) {
            Live.AddEvent(Event);
            // The shell records the prompt's text beside the event.
            const bool Prompt = Event.Text.starts_with("Prompt Name");
            Recorded.push_back(
                HistoryEventFromPortEvent("Local", Event, Prompt ? "Hello there" : ""));
        }
        Live.FlushPendingLines();

        THistoryCall Call;
        Call.System = "Local";
        Call.Port = "Port 1";
        TTraceLineOptions Options;
        Options.UseText = Case.UseText;
        Options.ShowText = Case.ShowText;
        Options.ReplaceText = Case.ReplaceText;
        TfrmHistoryTrace Past(Call, Recorded, Options, true);
        QAbstractItemModelTester Tester(&Past.Model(),
                                        QAbstractItemModelTester::FailureReportingMode::Warning);
        const TLines Shown = LinesOf(Past.Model());
        EXPECT_EQ(Shown, LinesOf(Live.Model()));
        EXPECT_EQ(Shown.size(), Case.UseText && !Case.ReplaceText ? 7u : 6u);
        // Every line is below its call, all of them shown.
        EXPECT_TRUE(Past.Tree().isExpanded(Past.Model().index(1, 0)));
        EXPECT_EQ(Past.windowTitle().toStdString().rfind("History: Port 1 (Local)", 0), 0u);
        // The time column shows the recorded local time of the event.
        const QModelIndex First = Past.Model().index(0, TPortTraceModel::ColTime);
        EXPECT_EQ(Past.Model().data(First).toString(),
                  Live.Model().data(Live.Model().index(0, TPortTraceModel::ColTime)).toString());
    }
}

} // namespace
