#include "appcore/CallsTable.h"

#include "appcore/PortSystem.h"
#include "core/PortMonitorEvent.h"
#include "platform/AsciiText.h"
#include "platform/TextCut.h"

#include <algorithm>
#include <string_view>
#include <utility>

namespace tessaline {

namespace {

bool ContainsText(std::string_view Text, std::string_view Part) {
    if (Part.empty())
        return true;
    const auto Found = std::search(Text.begin(), Text.end(), Part.begin(), Part.end(),
                                   [](char A, char B) { return AsciiLower(A) == AsciiLower(B); });
    return Found != Text.end();
}

} // namespace

bool TCallsFilter::Matches(const THistoryCall& Call) const {
    if (OnlyActive && Call.HowEnded != THistoryCallEnd::Open)
        return false;
    if (!ContainsText(Call.System, System) || !ContainsText(Call.Port, Port))
        return false;
    return Number.empty() || ContainsText(Call.CallingNumber, Number) ||
           ContainsText(Call.DialedNumber, Number) || ContainsText(Call.ForwardedNumber, Number);
}

TCallsTable::TCallsTable(size_t MaxCalls) : FMaxCalls(std::max<size_t>(MaxCalls, 1)) {}

void TCallsTable::AddEvent(const std::string& System, const TPortMonitorEvent& Event) {
    // Only call events and the texts that carry a state or a prompt change a
    // summary, but every event moves an open call's last time.
    AddEvent(HistoryEventFromPortEvent(System, Event));
}

void TCallsTable::AddEvent(THistoryEvent Event) {
    FTracker.Track(Event);
    for (THistoryCall& Call : FTracker.TakeChanged())
        Apply(std::move(Call));
}

void TCallsTable::Apply(THistoryCall&& Call) {
    for (std::string* Text :
         {&Call.CallingNumber, &Call.DialedNumber, &Call.ForwardedNumber, &Call.LastState})
        CutText(*Text, MaxCallTextSize);
    const auto It = FSeqById.find(Call.Id);
    if (It == FSeqById.end()) {
        // A call this table has not seen begins: the tracker reports it open.
        // A known call that left to keep the table bounded is not taken back.
        if (Call.HowEnded != THistoryCallEnd::Open)
            return;
        FSeqById.emplace(Call.Id, FFirstSeq + FRows.size());
        FRows.push_back(std::move(Call));
        Trim();
        return;
    }
    THistoryCall& Row = FRows[It->second - FFirstSeq];
    // A call interrupted here stays so: its system is gone or stopped.
    if (Row.HowEnded != THistoryCallEnd::Open)
        return;
    Row = std::move(Call);
    Changed(It->second);
}

void TCallsTable::InterruptSystem(const std::string& System) {
    for (size_t I = 0; I < FRows.size(); ++I) {
        THistoryCall& Row = FRows[I];
        if (Row.HowEnded == THistoryCallEnd::Open && Row.System == System) {
            Row.HowEnded = THistoryCallEnd::Interrupted;
            Changed(FFirstSeq + I);
        }
    }
}

void TCallsTable::SetMaxCalls(size_t MaxCalls) {
    FMaxCalls = std::max<size_t>(MaxCalls, 1);
    Trim();
}

void TCallsTable::Trim() {
    while (FRows.size() > FMaxCalls) {
        FSeqById.erase(FRows.front().Id);
        FRows.pop_front();
        ++FFirstSeq;
        ++FDropped;
    }
}

void TCallsTable::Changed(uint64_t Seq) {
    if (Seq < FShownFirst || Seq >= FShownEnd)
        return; // the view learns of it as an added row
    if (!FAnyChanged) {
        FAnyChanged = true;
        FChangedFirst = FChangedLast = Seq;
        return;
    }
    FChangedFirst = std::min(FChangedFirst, Seq);
    FChangedLast = std::max(FChangedLast, Seq);
}

ptrdiff_t TCallsTable::IndexOf(int64_t CallId) const {
    const auto It = FSeqById.find(CallId);
    return It == FSeqById.end() ? -1 : static_cast<ptrdiff_t>(It->second - FFirstSeq);
}

const THistoryCall* TCallsTable::ShownRow(size_t Index) const {
    const uint64_t Seq = FShownFirst + Index;
    if (Seq < FFirstSeq || Seq >= FShownEnd || Seq - FFirstSeq >= FRows.size())
        return nullptr;
    return &FRows[Seq - FFirstSeq];
}

bool TCallsTable::HasChanges() const {
    return FAnyChanged || FShownFirst != FFirstSeq || FShownEnd != FFirstSeq + FRows.size();
}

TCallsTableChanges TCallsTable::TakeChanges() {
    TCallsTableChanges Changes;
    const uint64_t End = FFirstSeq + FRows.size();
    // Rows the view had that are gone now; what it had beyond them stays.
    const uint64_t KeptFirst = std::min(std::max(FShownFirst, FFirstSeq), FShownEnd);
    Changes.Removed = static_cast<size_t>(KeptFirst - FShownFirst);
    const uint64_t AddedFirst = std::max(FShownEnd, FFirstSeq);
    Changes.Added = static_cast<size_t>(End - AddedFirst);
    if (FAnyChanged && FChangedLast >= KeptFirst) {
        Changes.AnyChanged = true;
        Changes.FirstChanged = static_cast<size_t>(std::max(FChangedFirst, KeptFirst) - KeptFirst);
        Changes.LastChanged = static_cast<size_t>(FChangedLast - KeptFirst);
    }
    FShownFirst = FFirstSeq;
    FShownEnd = End;
    FAnyChanged = false;
    return Changes;
}

void TCallsTable::PortEvent(TPort& Port, const TPortMonitorEvent& Event) {
    if (Port.System)
        AddEvent(Port.System->Name, Event);
}

void TCallsTable::SystemStopped(TPortSystem& System) {
    InterruptSystem(System.Name);
}

void TCallsTable::SystemForgotten(TPortSystem& System) {
    InterruptSystem(System.Name);
}

} // namespace tessaline
