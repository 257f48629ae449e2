/*
 * Each model keeps the vector of the last search and builds a cell's text in data() only when the
 * display role asks for it. The shown texts therefore follow the current language without being
 * stored. The caption arrays hold untranslated keys that Tr translates on request, and Retranslate
 * tells the views that headers and cells changed so they ask again. SetCalls and SetEvents replace
 * all rows between a begin and end model reset. HistoryTimeText shows each row in the local time
 * of its own stored offset.
 */
#include "views/HistoryViewModel.h"

#include "platform/DateTime.h"
#include "views/ViewTexts.h"

#include <QString>

#include <algorithm>
#include <iterator>

namespace tessaline {

namespace {

// Indexed by column number, so the order must match TColumn; headerData reads it by section.
constexpr const char* CallCaptions[THistoryCallsModel::ColumnCount] = {
    Translatable("Start"),      Translatable("System"),     Translatable("Port"),
    Translatable("Duration"),   Translatable("Calling#"),   Translatable("Dialed#"),
    Translatable("Forwarded#"), Translatable("Last State"), Translatable("Prompts"),
    Translatable("Ended")};

constexpr const char* EventCaptions[THistoryEventsModel::ColumnCount] = {
    Translatable("Time"), Translatable("System"),  Translatable("Port"),
    Translatable("Kind"), Translatable("Message"), Translatable("Prompt Text")};

// The texts of THistoryCallEnd, by its value.
constexpr const char* EndCaptions[] = {Translatable("still going"), Translatable("ended"),
                                       Translatable("next call came"),
                                       Translatable("recording stopped")};

// Indexed by an event's Kind; data checks the bound before reading.
constexpr const char* KindCaptions[PortMessageKindCount] = {
    Translatable("Application"), Translatable("Display"), Translatable("Conversation"),
    Translatable("Call")};

// Negative durations show as 0, and hours do not wrap. For example 3725400 ms is 3725 s, shown as
// "1:02:05".
QString DurationText(int64_t Ms) {
    const int64_t Seconds = std::max<int64_t>(0, Ms) / 1000;
    return QStringLiteral("%1:%2:%3")
        .arg(Seconds / 3600)
        .arg(Seconds / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(Seconds % 60, 2, 10, QLatin1Char('0'));
}

// Other kinds show their own text. For a call event, an empty number shows as "-", as in "New call
// from - to 200".
QString EventText(const THistoryEvent& Event) {
    if (Event.Kind != pmkCall)
        return DisplayText(Event.Text);
    if (Event.CallEnded)
        return Tr("Call ended");
    const std::string None = "-";
    return DisplayText(TranslateFill("New call from %s to %s",
                                     Event.CallingNumber.empty() ? None : Event.CallingNumber,
                                     Event.DialedNumber.empty() ? None : Event.DialedNumber));
}

} // namespace

// Uses the offset stored with the row, not the viewing machine's time zone. Milliseconds are
// always shown.
QString HistoryTimeText(int64_t UtcMs, int32_t OffsetMinutes) {
    return QString::fromStdString(
        FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", UtcMsToLocalDateTime(UtcMs, OffsetMinutes)));
}

void THistoryCallsModel::SetCalls(std::vector<THistoryCall> Calls) {
    beginResetModel();
    FCalls = std::move(Calls);
    endResetModel();
}

// Row -1 (no current index) and rows past the end give null, which the view's callers rely on.
const THistoryCall* THistoryCallsModel::CallAt(int Row) const {
    return Row >= 0 && size_t(Row) < FCalls.size() ? &FCalls[size_t(Row)] : nullptr;
}

// A linear search; with duplicate ids the first row wins.
int THistoryCallsModel::RowOfCall(int64_t Id) const {
    for (size_t Row = 0; Row < FCalls.size(); ++Row)
        if (FCalls[Row].Id == Id)
            return int(Row);
    return -1;
}

// A valid parent means a child level, which this flat table does not have.
int THistoryCallsModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FCalls.size());
}

int THistoryCallsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

// Every role but DisplayRole is empty, and so is a row outside the list.
QVariant THistoryCallsModel::data(const QModelIndex& Index, int Role) const {
    const THistoryCall* Call = CallAt(Index.row());
    if (!Call || Role != Qt::DisplayRole)
        return {};
    switch (Index.column()) {
    case colStart:
        return HistoryTimeText(Call->StartUtcMs, Call->OffsetMinutes);
    case colSystem:
        return DisplayText(Call->System);
    case colPort:
        return DisplayText(Call->Port);
    case colDuration:
        return DurationText(Call->DurationMs());
    case colCalling:
        return DisplayText(Call->CallingNumber);
    case colDialed:
        return DisplayText(Call->DialedNumber);
    case colForwarded:
        return DisplayText(Call->ForwardedNumber);
    case colLastState:
        return DisplayText(Call->LastState);
    case colPrompts:
        // Returned as a value, not as formatted text.
        return Call->PromptsPlayed;
    case colEnded: {
        // A HowEnded value beyond the captions shows as empty.
        const auto End = size_t(Call->HowEnded);
        return End < std::size(EndCaptions) ? Tr(EndCaptions[End]) : QString();
    }
    default:
        return {};
    }
}

// Vertical headers, other roles and sections outside the columns are empty.
QVariant THistoryCallsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
        Section >= ColumnCount)
        return {};
    return Tr(CallCaptions[Section]);
}

// The row check keeps index() from being asked for row -1 when the table is empty.
void THistoryCallsModel::Retranslate() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!FCalls.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void THistoryEventsModel::SetEvents(std::vector<THistoryEvent> Events) {
    beginResetModel();
    FEvents = std::move(Events);
    endResetModel();
}

const THistoryEvent* THistoryEventsModel::EventAt(int Row) const {
    return Row >= 0 && size_t(Row) < FEvents.size() ? &FEvents[size_t(Row)] : nullptr;
}

int THistoryEventsModel::rowCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : int(FEvents.size());
}

int THistoryEventsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QVariant THistoryEventsModel::data(const QModelIndex& Index, int Role) const {
    const THistoryEvent* Event = EventAt(Index.row());
    if (!Event || Role != Qt::DisplayRole)
        return {};
    switch (Index.column()) {
    case colTime:
        return HistoryTimeText(Event->UtcMs, Event->OffsetMinutes);
    case colSystem:
        return DisplayText(Event->System);
    case colPort:
        return DisplayText(Event->Port);
    case colKind:
        // A Kind outside the captions shows as empty.
        return Event->Kind < PortMessageKindCount ? Tr(KindCaptions[Event->Kind]) : QString();
    case colText:
        return EventText(*Event);
    case colPromptText:
        return DisplayText(Event->PromptText);
    default:
        return {};
    }
}

QVariant THistoryEventsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole || Section < 0 ||
        Section >= ColumnCount)
        return {};
    return Tr(EventCaptions[Section]);
}

// Same as the calls model: headers always, cells only when there are rows.
void THistoryEventsModel::Retranslate() {
    Q_EMIT headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
    if (!FEvents.empty())
        Q_EMIT dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

} // namespace tessaline
