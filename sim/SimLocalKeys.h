// What the simulated local server puts into the trace feed's registry values
// (their names are in server/feed/TraceFeedKeys.h, shared with the monitors) and
// which switches of the monitor trace make it send prompt names. Constants
// only; any thread.
#pragma once

namespace tessaline::SimLocalKeys {

// The "ExternalMonitor" value of a server that offers the feed: the monitors
// only ask that it is not empty.
inline constexpr const char* ExternalMonitorOffered = "UDP";

// The prompt-name switches of the monitor trace: the feed carries
// "Prompt Name - " lines only while all three are on.
inline constexpr int FirstPromptSwitch = 10;
inline constexpr int LastPromptSwitch = 12;
// How a state text that names a played prompt begins.
inline constexpr const char* PromptNamePrefix = "Prompt Name - ";

} // namespace tessaline::SimLocalKeys
