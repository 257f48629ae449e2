// Port events as the history and the calls table take them, for tests that
// feed either: a message, a call's start and its end on one system's port.
#pragma once

#include "history/HistoryRecord.h"

#include <cstdint>
#include <string>

namespace tessaline::test {

inline THistoryEvent HistoryEvent(const std::string& System, const std::string& Port, int64_t UtcMs,
                                  TPortMessageKind Kind, const std::string& Text) {
    THistoryEvent E;
    E.System = System;
    E.Port = Port;
    E.UtcMs = UtcMs;
    E.OffsetMinutes = 60;
    E.Kind = Kind;
    E.Text = Text;
    return E;
}

// Trunk 3, reason 2, origin 1.
inline THistoryEvent NewCallEvent(const std::string& System, const std::string& Port, int64_t UtcMs,
                                  const std::string& Calling = "123",
                                  const std::string& Dialed = "200",
                                  const std::string& Forwarded = "") {
    THistoryEvent E = HistoryEvent(System, Port, UtcMs, pmkCall, "");
    E.Trunk = 3;
    E.CallingNumber = Calling;
    E.DialedNumber = Dialed;
    E.ForwardedNumber = Forwarded;
    E.Reason = 2;
    E.Origin = 1;
    return E;
}

inline THistoryEvent CallEndEvent(const std::string& System, const std::string& Port,
                                  int64_t UtcMs) {
    THistoryEvent E = HistoryEvent(System, Port, UtcMs, pmkCall, "");
    E.CallEnded = true;
    return E;
}

} // namespace tessaline::test
