// Searching the PostgreSQL store: one statement per page, within the
// search's time limit.
#include "history/PostgresHistoryStore.h"

#include "history/HistoryText.h"
#include "history/PostgresHistoryStoreDetail.h"

#include <algorithm>

namespace tessaline {

namespace {

// Adds a parameter, returns "$n".
struct TParams {
    // Parameter texts in order; the n-th value is bound to $n.
    std::vector<std::string> Values;
    // Appends a value and returns its placeholder: the first call gives "$1", the third gives
    // "$3".
    std::string Next(std::string Value) {
        Values.push_back(std::move(Value));
        return "$" + std::to_string(Values.size());
    }
};

} // namespace

THistoryPage TPostgresHistoryStore::Search(const THistoryCriteria& Criteria) {
    CheckConnected(TWork::Searching);
    SetStatementLimit(FLimits.Search);
    // A page holds 1 to MaxHistoryPage rows, so a Count of 0 still asks for one row.
    const int Count = std::clamp(Criteria.Count, 1, MaxHistoryPage);
    TParams P;
    std::string Sql;
    // Calls are filtered, ordered and paged by their start, events by their time.
    const std::string TimeColumn = Criteria.Calls ? "start_ms" : "utc_ms";
    auto And = [&Sql](const std::string& Condition) { Sql += " AND " + Condition; };
    // "WHERE true" lets every condition below be added with a leading AND.
    if (Criteria.Calls)
        Sql = "SELECT id, system, port, start_ms, end_ms, offset_min, trunk, dialed, calling, "
              "forwarded, reason, origin, last_state, prompts, how_ended, raw FROM history_calls "
              "WHERE true";
    else
        Sql = "SELECT id, utc_ms, offset_min, system, port, kind, text, prompt_text, call_id, "
              "coalesce(trunk, 0), coalesce(dialed, ''), coalesce(calling, ''), "
              "coalesce(forwarded, ''), coalesce(reason, 0), coalesce(origin, 0), "
              "coalesce(call_ended, false), raw FROM history_events WHERE true";
    // Since is inclusive and Until exclusive, so adjacent ranges neither overlap nor leave a gap.
    if (Criteria.SinceUtcMs)
        And(TimeColumn + " >= " + P.Next(std::to_string(*Criteria.SinceUtcMs)) + "::bigint");
    if (Criteria.UntilUtcMs)
        And(TimeColumn + " < " + P.Next(std::to_string(*Criteria.UntilUtcMs)) + "::bigint");
    // Texts are compared in their database form, the form they were stored in.
    if (!Criteria.System.empty())
        And("system = " + P.Next(Utf8(Criteria.System)));
    if (!Criteria.Ports.empty()) {
        std::string List;
        for (const auto& Port : Criteria.Ports)
            List += (List.empty() ? "" : ",") + P.Next(Utf8(Port));
        And("port IN (" + List + ")");
    }
    // Kinds go into the SQL as their enum numbers, not as parameters. An empty set gives "false",
    // so nothing matches.
    if (!Criteria.Calls && Criteria.Kinds != TPortMessageKinds::All()) {
        std::string Kinds;
        for (int K = 0; K < PortMessageKindCount; ++K)
            if (Criteria.Kinds.Contains(static_cast<TPortMessageKind>(K)))
                Kinds += (Kinds.empty() ? "" : ",") + std::to_string(K);
        And(Kinds.empty() ? "false" : "kind IN (" + Kinds + ")");
    }
    if (!Criteria.Number.empty()) {
        const std::string N = P.Next(Utf8(Criteria.Number));
        const std::string HasNumber =
            "(calling = " + N + " OR dialed = " + N + " OR forwarded = " + N + ")";
        // An event matches when its call's summary holds the number; call_id 0 means the event
        // belongs to no call.
        And(Criteria.Calls ? HasNumber
                           : "call_id <> 0 AND call_id IN (SELECT id FROM history_calls WHERE " +
                                 HasNumber + ")");
    }
    const auto Words = HistoryWords(Criteria.Text);
    if (!Words.empty()) {
        // Each word a lexeme of its own, all of them required.
        std::string Query;
        for (const auto& Word : Words)
            Query += (Query.empty() ? "" : " ") + Utf8(Word);
        // plainto_tsquery with the 'simple' configuration requires every word, as the stored words
        // column was built with the same configuration. Calls match when any of their events does.
        const std::string Match = "words @@ plainto_tsquery('simple', " + P.Next(Query) + ")";
        And(Criteria.Calls
                ? "id IN (SELECT call_id FROM history_events WHERE call_id <> 0 AND " + Match + ")"
                : Match);
    }
    if (Criteria.After) {
        const std::string T = P.Next(std::to_string(Criteria.After->UtcMs)) + "::bigint";
        const std::string Id = P.Next(std::to_string(Criteria.After->Id)) + "::bigint";
        // Keeps the rows after the previous page's last one in (time, id) order. With After =
        // {1000, 7}, rows with a time above 1000 stay, and rows at time 1000 stay only with an id
        // above 7.
        And("(" + TimeColumn + ", id) > (" + T + ", " + Id + ")");
    }
    // A number's calls and events are few: found through the numbers' and
    // the call index, then sorted (an ordered walk through the time index
    // would read all of them first).
    const bool FewRows = !Criteria.Number.empty();
    // " + 0" makes the sort key an expression the time index cannot supply, so the planner goes
    // through the number's indexes and sorts.
    Sql +=
        " ORDER BY " + TimeColumn + (FewRows ? " + 0" : "") + ", id LIMIT " + std::to_string(Count);

    std::vector<const char*> Values;
    for (const auto& V : P.Values)
        Values.push_back(V.c_str());
    // Types are left to the server, and every value is sent as text; results come back as text
    // (format 0).
    TResult R(PQexecParams(FConn, Sql.c_str(), static_cast<int>(Values.size()), nullptr,
                           Values.data(), nullptr, nullptr, 0));
    if (PQresultStatus(R.get()) != PGRES_TUPLES_OK)
        Fail(TWork::Searching, R.get());
    // Uses the reported length rather than stopping at the first zero byte.
    const auto Text = [&R](int Row, int Column) {
        return std::string(PQgetvalue(R.get(), Row, Column),
                           static_cast<size_t>(PQgetlength(R.get(), Row, Column)));
    };
    // A NULL reads as an empty text and gives 0; the event query coalesces its nullable columns
    // anyway.
    const auto Int = [&R](int Row, int Column) {
        return std::strtoll(PQgetvalue(R.get(), Row, Column), nullptr, 10);
    };
    THistoryPage Page;
    const int Rows = PQntuples(R.get());
    for (int I = 0; I < Rows; ++I) {
        if (Criteria.Calls) {
            THistoryCallRow Row;
            auto& C = Row.Call;
            C.Id = Int(I, 0);
            C.System = Text(I, 1);
            C.Port = Text(I, 2);
            C.StartUtcMs = Int(I, 3);
            C.EndUtcMs = Int(I, 4);
            C.OffsetMinutes = static_cast<int32_t>(Int(I, 5));
            C.Trunk = static_cast<int32_t>(Int(I, 6));
            C.DialedNumber = Text(I, 7);
            C.CallingNumber = Text(I, 8);
            C.ForwardedNumber = Text(I, 9);
            C.Reason = static_cast<int32_t>(Int(I, 10));
            C.Origin = static_cast<int32_t>(Int(I, 11));
            C.LastState = Text(I, 12);
            C.PromptsPlayed = static_cast<int32_t>(Int(I, 13));
            // Stored values outside 0 to 3 are clamped to those ends.
            C.HowEnded = static_cast<THistoryCallEnd>(std::clamp<long long>(Int(I, 14), 0, 3));
            // raw, when set, holds the exact bytes of texts that changed on the way into the
            // database; they replace the readable forms. The pointers must be listed in the order
            // the texts were packed in.
            if (!PQgetisnull(R.get(), I, 15))
                UnpackTexts(HexToBytes(PQgetvalue(R.get(), I, 15)),
                            {&C.System, &C.Port, &C.DialedNumber, &C.CallingNumber,
                             &C.ForwardedNumber, &C.LastState});
            Page.Calls.push_back(std::move(Row));
        } else {
            THistoryEventRow Row;
            Row.Id = Int(I, 0);
            auto& E = Row.Event;
            E.UtcMs = Int(I, 1);
            E.OffsetMinutes = static_cast<int32_t>(Int(I, 2));
            E.System = Text(I, 3);
            E.Port = Text(I, 4);
            E.Kind = static_cast<TPortMessageKind>(std::clamp<long long>(Int(I, 5), 0, 3));
            E.Text = Text(I, 6);
            E.PromptText = Text(I, 7);
            E.CallId = Int(I, 8);
            E.Trunk = static_cast<int32_t>(Int(I, 9));
            E.DialedNumber = Text(I, 10);
            E.CallingNumber = Text(I, 11);
            E.ForwardedNumber = Text(I, 12);
            E.Reason = static_cast<int32_t>(Int(I, 13));
            E.Origin = static_cast<int32_t>(Int(I, 14));
            // Booleans come back as the text 't' or 'f'.
            E.CallEnded = PQgetvalue(R.get(), I, 15)[0] == 't';
            if (!PQgetisnull(R.get(), I, 16))
                UnpackTexts(HexToBytes(PQgetvalue(R.get(), I, 16)),
                            {&E.System, &E.Port, &E.Text, &E.PromptText, &E.DialedNumber,
                             &E.CallingNumber, &E.ForwardedNumber});
            Page.Events.push_back(std::move(Row));
        }
    }
    // Given the clamped Count, the same number the LIMIT used.
    Page.SetNextWhenFull(Criteria.Calls, static_cast<size_t>(Count));
    return Page;
}

} // namespace tessaline
