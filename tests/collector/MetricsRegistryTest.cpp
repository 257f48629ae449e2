// The exposition of the collector's metrics: the exact text for a small
// registry, and label values escaped as the text format wants them.
#include "collector/MetricsRegistry.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

TEST(MetricsRegistry, ExpositionOfASmallRegistry) {
    // The constructor's text becomes the version label of tessaline_build_info.
    TMetricsRegistry Registry("1.2.3");
    const auto North = Registry.AddSystem("North 1");
    North->Up = true;
    North->Ports = 8;
    North->BusyPorts = 3;
    North->StuckPorts = 1;
    // Each CountEvent adds one to that kind's counter: two appl and one call show as 2 and 1, and
    // the other kinds as 0.
    North->CountEvent(pmkApplication);
    North->CountEvent(pmkApplication);
    North->CountEvent(pmkCall);
    North->Calls = 1;
    North->DroppedEvents = 4;
    North->Reconnects = 2;
    // South is added but never set, so each of its lines shows the zero starting value.
    Registry.AddSystem("South");
    Registry.AddSystem("Gone")->Calls = 9;
    // Gone is removed before the exposition, so none of its lines appear even though a count was
    // set on it.
    Registry.RemoveSystem("Gone");
    Registry.SetHistoryUp(true);
    // The additions sum: 5 + 2 gives 7 in the history counter.
    Registry.AddHistoryEventsNotRecorded(5);
    Registry.AddHistoryEventsNotRecorded(2);

    // Families come in a fixed order, each with its HELP and TYPE lines. Within a family North 1
    // comes before South, and the kinds come as appl, disp, conv, call. The build_info line closes
    // the text.
    EXPECT_EQ(
        Registry.Exposition(),
        R"(# HELP tessaline_system_up Whether the system's link is up and its server running (1) or not (0).
# TYPE tessaline_system_up gauge
tessaline_system_up{system="North 1"} 1
tessaline_system_up{system="South"} 0
# HELP tessaline_ports The system's ports.
# TYPE tessaline_ports gauge
tessaline_ports{system="North 1"} 8
tessaline_ports{system="South"} 0
# HELP tessaline_busy_ports The system's ports that are not idle.
# TYPE tessaline_busy_ports gauge
tessaline_busy_ports{system="North 1"} 3
tessaline_busy_ports{system="South"} 0
# HELP tessaline_stuck_ports The system's ports in one non-idle state longer than the stuck limit.
# TYPE tessaline_stuck_ports gauge
tessaline_stuck_ports{system="North 1"} 1
tessaline_stuck_ports{system="South"} 0
# HELP tessaline_events_total Port events received, by message kind.
# TYPE tessaline_events_total counter
tessaline_events_total{system="North 1",kind="appl"} 2
tessaline_events_total{system="North 1",kind="disp"} 0
tessaline_events_total{system="North 1",kind="conv"} 0
tessaline_events_total{system="North 1",kind="call"} 1
tessaline_events_total{system="South",kind="appl"} 0
tessaline_events_total{system="South",kind="disp"} 0
tessaline_events_total{system="South",kind="conv"} 0
tessaline_events_total{system="South",kind="call"} 0
# HELP tessaline_calls_total New calls on the system's ports.
# TYPE tessaline_calls_total counter
tessaline_calls_total{system="North 1"} 1
tessaline_calls_total{system="South"} 0
# HELP tessaline_dropped_events_total Port events dropped because a queue was full.
# TYPE tessaline_dropped_events_total counter
tessaline_dropped_events_total{system="North 1"} 4
tessaline_dropped_events_total{system="South"} 0
# HELP tessaline_reconnects_total Times the system's link was made again.
# TYPE tessaline_reconnects_total counter
tessaline_reconnects_total{system="North 1"} 2
tessaline_reconnects_total{system="South"} 0
# HELP tessaline_history_up Whether the call history is recording (1) or not (0).
# TYPE tessaline_history_up gauge
tessaline_history_up 1
# HELP tessaline_history_events_not_recorded_total Port events that will never be stored in the call history.
# TYPE tessaline_history_events_not_recorded_total counter
tessaline_history_events_not_recorded_total 7
# HELP tessaline_build_info The collector's version.
# TYPE tessaline_build_info gauge
tessaline_build_info{version="1.2.3"} 1
)");
}

TEST(MetricsRegistry, ASystemAddedAgainKeepsCountingAndOutlivesItsRemoval) {
    TMetricsRegistry Registry("1");
    const auto First = Registry.AddSystem("A");
    First->Calls = 3;
    // Adding a name that is already there returns the same shared object, so its counts carry on.
    EXPECT_EQ(Registry.AddSystem("A"), First);
    Registry.RemoveSystem("A");
    First->Calls += 1; // a generator thread still holding it does no harm
    EXPECT_EQ(Registry.Exposition().find("system=\"A\""), std::string::npos);
    // After removal, adding the name again makes a new entry whose counts start from zero.
    EXPECT_EQ(Registry.AddSystem("A")->Calls, 0U);
}

TEST(MetricsRegistry, LabelValuesAreEscapedAndValidUtf8) {
    struct TCase {
        std::string Value, Expected;
    };
    // Backslash, double quote and newline are escaped, while tab and carriage return pass
    // unchanged. Bytes that are not valid UTF-8 are read as Latin-1 and re-encoded: 0xFC becomes
    // C3 BC, and the cut sequence E2 82 becomes the two pairs C3 A2 and C2 82.
    const TCase Cases[] = {
        {"plain", "plain"},
        {"back\\slash", "back\\\\slash"},
        {"a \"quoted\" name", "a \\\"quoted\\\" name"},
        {"two\nlines", "two\\nlines"},
        {"tab\tand\rreturn", "tab\tand\rreturn"},
        {"S\xC3\xBC"
         "d",
         "S\xC3\xBC"
         "d"}, // UTF-8 kept
        {"S\xFC"
         "d",
         "S\xC3\xBC"
         "d"},                            // Latin-1 byte made UTF-8
        {"\xE2\x82", "\xC3\xA2\xC2\x82"}, // a cut sequence: its bytes as Latin-1
        {"\\\"\n", "\\\\\\\"\\n"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Value);
        std::string Out;
        AppendLabelValue(Out, Case.Value);
        EXPECT_EQ(Out, Case.Expected);
    }
    // The same escaping is applied to the version label and the system labels in the full
    // exposition.
    TMetricsRegistry Registry("v\"1");
    Registry.AddSystem("x\"y\\z\nw");
    const std::string Text = Registry.Exposition();
    EXPECT_NE(Text.find("tessaline_calls_total{system=\"x\\\"y\\\\z\\nw\"} 0\n"),
              std::string::npos);
    EXPECT_NE(Text.find("tessaline_build_info{version=\"v\\\"1\"} 1\n"), std::string::npos);
}

} // namespace
} // namespace tessaline
