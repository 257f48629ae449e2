/*
 * Serves the calls table's rows to item views, with filtering and sorting. The constructor starts
 * two timers. Every FlushIntervalMs, Flush moves the table's pending removals, changes and new
 * calls into FShown and announces each with the matching row signals. Every TickIntervalMs, Tick
 * refreshes the per-system times that keep open calls' durations running. Both timers skip their
 * work while Seen reports the parent widget hidden, and the event filter flushes once it shows
 * again. TCallsFilterModel filters through TCallsFilter and sorts with CompareCalls on the calls
 * themselves, breaking ties by source row.
 */
#include "views/CallsModel.h"

#include "appcore/TraceExport.h"
#include "appcore/UtlTextNaturalSort.h"
#include "platform/DateTime.h"
#include "platform/Translatable.h"
#include "views/ViewTexts.h"

#include <QEvent>
#include <QWidget>

#include <algorithm>
#include <array>

namespace tessaline {

namespace {

// Indexed by TColumn, so the order here must follow the enum; ColumnCaption translates an entry
// each time it is asked, so no translated text is stored.
constexpr std::array<const char*, TCallsModel::ColumnCount> Captions{
    Translatable("System"),      Translatable("Port"),      Translatable("Start"),
    Translatable("Duration"),    Translatable("Calling #"), Translatable("Dialled #"),
    Translatable("Forwarded #"), Translatable("Reason"),    Translatable("Origin"),
    Translatable("Last State"),  Translatable("Prompts"),   Translatable("End")};

// The start in the call's own system's local time (its offset in minutes), not this machine's, to
// the second.
QString StartText(const THistoryCall& Call) {
    return QString::fromLatin1(FormatDateTime(
        "yyyy-mm-dd hh:nn:ss", UtcMsToLocalDateTime(Call.StartUtcMs, Call.OffsetMinutes)));
}

// Texts in natural order (numbers in them by value), then byte for byte.
int CompareTexts(const std::string& A, const std::string& B) {
    // Only texts the natural order rates equal fall through to std::string::compare, so two
    // different texts never compare as 0.
    if (const int Order = NaturalCompareText(A, B, false))
        return Order;
    return A.compare(B) < 0 ? -1 : A == B ? 0 : 1;
}

// Gives -1, 0 or 1 by comparison alone, so no difference of two int64 values is ever computed.
int CompareNumbers(int64_t A, int64_t B) {
    return A < B ? -1 : A > B ? 1 : 0;
}

// Three-way order of two calls by one column, in step with SortValue; Duration uses the model's
// running end, so open calls sort by where they have got to; an unknown column gives 0 and leaves
// the tie to lessThan.
int CompareCalls(const TCallsModel& Model, const THistoryCall& A, const THistoryCall& B,
                 int Column) {
    switch (Column) {
    case TCallsModel::colSystem:
        return CompareTexts(A.System, B.System);
    case TCallsModel::colPort:
        return CompareTexts(A.Port, B.Port);
    case TCallsModel::colStart:
        return CompareNumbers(A.StartUtcMs, B.StartUtcMs);
    case TCallsModel::colDuration:
        return CompareNumbers(Model.DurationMs(A), Model.DurationMs(B));
    case TCallsModel::colCalling:
        return CompareTexts(A.CallingNumber, B.CallingNumber);
    case TCallsModel::colDialed:
        return CompareTexts(A.DialedNumber, B.DialedNumber);
    case TCallsModel::colForwarded:
        return CompareTexts(A.ForwardedNumber, B.ForwardedNumber);
    case TCallsModel::colReason:
        return CompareNumbers(A.Reason, B.Reason);
    case TCallsModel::colOrigin:
        return CompareNumbers(A.Origin, B.Origin);
    case TCallsModel::colLastState:
        return CompareTexts(A.LastState, B.LastState);
    case TCallsModel::colPrompts:
        return CompareNumbers(A.PromptsPlayed, B.PromptsPlayed);
    case TCallsModel::colEnd:
        // The end state sorts by its enum value, not its translated text, so the order is the same
        // in any language.
        return CompareNumbers(int64_t(A.HowEnded), int64_t(B.HowEnded));
    default:
        return 0;
    }
}

// Raw values for SortRole; data also falls back here for text columns, whose display is the
// DisplayText of the field.
QVariant SortValue(const TCallsModel& Model, const THistoryCall& Call, int Column) {
    switch (Column) {
    case TCallsModel::colSystem:
        return DisplayText(Call.System);
    case TCallsModel::colPort:
        return DisplayText(Call.Port);
    case TCallsModel::colStart:
        return qlonglong(Call.StartUtcMs);
    case TCallsModel::colDuration:
        return qlonglong(Model.DurationMs(Call));
    case TCallsModel::colCalling:
        return DisplayText(Call.CallingNumber);
    case TCallsModel::colDialed:
        return DisplayText(Call.DialedNumber);
    case TCallsModel::colForwarded:
        return DisplayText(Call.ForwardedNumber);
    case TCallsModel::colReason:
        return qlonglong(Call.Reason);
    case TCallsModel::colOrigin:
        return qlonglong(Call.Origin);
    case TCallsModel::colLastState:
        return DisplayText(Call.LastState);
    case TCallsModel::colPrompts:
        return qlonglong(Call.PromptsPlayed);
    case TCallsModel::colEnd:
        return qlonglong(Call.HowEnded);
    default:
        return {};
    }
}

} // namespace

// The parent is watched only when it is a widget; the closing Flush takes in the calls already in
// the table before any view asks for rows.
TCallsModel::TCallsModel(TCallsTable& Table, QObject* Parent)
    : QAbstractTableModel(Parent), FTable(Table), FView(qobject_cast<QWidget*>(Parent)) {
    if (FView)
        FView->installEventFilter(this);
    FFlushTimer.setInterval(FlushIntervalMs);
    connect(&FFlushTimer, &QTimer::timeout, this, [this] {
        // HasChanges is checked first, so an idle interval calls no TakeChanges and emits nothing.
        if (Seen() && FTable.HasChanges())
            Flush();
    });
    FFlushTimer.start();
    FTickTimer.setInterval(TickIntervalMs);
    connect(&FTickTimer, &QTimer::timeout, this, [this] {
        if (Seen())
            Tick();
    });
    FTickTimer.start();
    Flush();
}

// A missing or top-level widget counts as seen whatever its state; otherwise isVisible is false
// while the widget or any ancestor is hidden.
bool TCallsModel::Seen() const {
    return !FView || FView->isWindow() || FView->isVisible();
}

bool TCallsModel::eventFilter(QObject* Watched, QEvent* Event) {
    // Shown again (its own show or an ancestor's): what the table did
    // meanwhile, in one flush, before the rows are painted.
    if (Watched == FView && Event->type() == QEvent::Show)
        Flush();
    return QAbstractTableModel::eventFilter(Watched, Event);
}

int TCallsModel::rowCount(const QModelIndex& Parent) const {
    // A flat table: only the invisible root has rows.
    return Parent.isValid() ? 0 : int(FShown.Count());
}

int TCallsModel::columnCount(const QModelIndex& Parent) const {
    return Parent.isValid() ? 0 : ColumnCount;
}

QString TCallsModel::ColumnCaption(int Column) {
    // Out-of-range sections give an empty caption instead of indexing past the array.
    return Column >= 0 && Column < ColumnCount ? Tr(Captions[size_t(Column)]) : QString();
}

// Negative values show as 0:00 and milliseconds are dropped, not rounded. Example: 3725000 ms is
// 3725 s, at least 3600, so 1, then 62 % 60 = 2 as 02, then 05: "1:02:05"; 59000 ms gives "0:59".
QString TCallsModel::DurationText(int64_t Ms) {
    const int64_t Seconds = std::max<int64_t>(Ms, 0) / 1000;
    const auto Two = [](int64_t Value) {
        return QStringLiteral("%1").arg(Value, 2, 10, QChar(u'0'));
    };
    if (Seconds < 3600)
        return QStringLiteral("%1:%2").arg(Seconds / 60).arg(Two(Seconds % 60));
    return QStringLiteral("%1:%2:%3")
        .arg(Seconds / 3600)
        .arg(Two(Seconds / 60 % 60))
        .arg(Two(Seconds % 60));
}

QString TCallsModel::EndText(THistoryCallEnd End) {
    switch (End) {
    case THistoryCallEnd::Open:
        return Tr(Translatable("Active"));
    case THistoryCallEnd::Ended:
        return Tr(Translatable("Ended"));
    case THistoryCallEnd::NextCall:
        return Tr(Translatable("Next call"));
    case THistoryCallEnd::Interrupted:
        return Tr(Translatable("Interrupted"));
    }
    // Reached only for a value outside the four named cases.
    return {};
}

// An invalid index or row gives nothing. SortRole hands over the raw value, alignment puts counts
// and codes on the right, and Display and ToolTip share one text. Columns not named in the switch
// show their SortValue.
QVariant TCallsModel::data(const QModelIndex& Index, int Role) const {
    const THistoryCall* Call = Index.isValid() ? CallAt(Index.row()) : nullptr;
    if (!Call)
        return {};
    const int Column = Index.column();
    if (Role == SortRole)
        return SortValue(*this, *Call, Column);
    if (Role == Qt::TextAlignmentRole) {
        const bool Number = Column == colDuration || Column == colReason || Column == colOrigin ||
                            Column == colPrompts;
        return QVariant::fromValue(Qt::AlignVCenter | (Number ? Qt::AlignRight : Qt::AlignLeft));
    }
    if (Role != Qt::DisplayRole && Role != Qt::ToolTipRole)
        return {};
    switch (Column) {
    case colStart:
        return StartText(*Call);
    case colDuration:
        return DurationText(DurationMs(*Call));
    case colReason:
        // The code with its meaning from the names given to SetCallCodeNames.
        return DisplayText(CallCodeText(Call->Reason, FReasonNames));
    case colOrigin:
        return DisplayText(CallCodeText(Call->Origin, FOriginNames));
    case colPrompts:
        return QString::number(Call->PromptsPlayed);
    case colEnd:
        return EndText(Call->HowEnded);
    default:
        return SortValue(*this, *Call, Column);
    }
}

QVariant TCallsModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation == Qt::Horizontal && Role == Qt::DisplayRole)
        return ColumnCaption(Section);
    return QAbstractTableModel::headerData(Section, Orientation, Role);
}

// colReason and colOrigin are adjacent, so one range covers both columns; skipped with no rows, as
// rowCount() - 1 would be -1.
void TCallsModel::SetCallCodeNames(TCallCodeNames Reasons, TCallCodeNames Origins) {
    FReasonNames = std::move(Reasons);
    FOriginNames = std::move(Origins);
    if (FShown.Count() > 0)
        Q_EMIT dataChanged(index(0, colReason), index(rowCount() - 1, colOrigin),
                           {Qt::DisplayRole, Qt::ToolTipRole});
}

const THistoryCall* TCallsModel::CallAt(int Row) const {
    // Negative rows are rejected here; the upper bound is left to FShown.Row.
    return Row >= 0 ? FShown.Row(size_t(Row)) : nullptr;
}

// Example: an open call whose last event was at 1000, with its system's time at 5000, runs to
// 5000. With no time for its system, or a time behind 1000, the call's own EndUtcMs stands, so the
// running end is never below it.
int64_t TCallsModel::RunningEndUtcMs(const THistoryCall& Call) const {
    if (Call.HowEnded != THistoryCallEnd::Open)
        return Call.EndUtcMs;
    const auto Time = FSystemTimes.find(Call.System);
    return Time == FSystemTimes.end() ? Call.EndUtcMs : std::max(Call.EndUtcMs, Time->second);
}

int64_t TCallsModel::DurationMs(const THistoryCall& Call) const {
    return CallDurationMs(Call, RunningEndUtcMs(Call));
}

// Removals come first, then changed ranges, then appends, each inside its begin/end pair so
// proxies and views keep their positions; system times are taken last, so calls just added already
// get their running end.
void TCallsModel::Flush() {
    TCallsTableChanges Changes = FTable.TakeChanges();
    // Rows leave from anywhere (a busy system's oldest calls): run by run,
    // the last first, so the positions told hold.
    for (const auto& [First, Last] : FShown.RemovedRuns(Changes.Removed)) {
        beginRemoveRows({}, int(First), int(Last));
        FShown.Remove(First, Last);
        endRemoveRows();
    }
    // A call's system, port, start and numbers never change: only the
    // columns from Duration on, so sorting by those does not resort.
    if (const auto Range = FShown.Change(Changes.Changed))
        Q_EMIT dataChanged(index(int(Range->first), colDuration),
                           index(int(Range->second), ColumnCount - 1));
    // New calls go to the end, keeping the rows oldest first; the inserted rows are First to First
    // + n - 1.
    if (!Changes.Added.empty()) {
        const int First = rowCount();
        beginInsertRows({}, First, First + int(Changes.Added.size()) - 1);
        FShown.Append(Changes.Added);
        endInsertRows();
    }
    TakeSystemTimes();
}

// Only the times: rows and their changes wait for the next flush.
void TCallsModel::Tick() {
    TakeSystemTimes();
}

void TCallsModel::TakeSystemTimes() {
    auto Times = FTable.SystemTimes();
    // Unchanged times emit nothing, so a quiet second costs no repaint and no resort.
    if (Times == FSystemTimes)
        return;
    FSystemTimes = std::move(Times);
    // Open calls are mostly the latest ones: one signal from the first to
    // the last, so a sorting view resorts them at once.
    int First = -1;
    int Last = -1;
    for (int Row = 0; Row < rowCount(); ++Row) {
        if (CallAt(Row)->HowEnded == THistoryCallEnd::Open) {
            if (First < 0)
                First = Row;
            Last = Row;
        }
    }
    if (First >= 0)
        Q_EMIT dataChanged(index(First, colDuration), index(Last, colDuration));
}

// With dynamic sorting and filtering the proxy places and filters each row again on every change,
// insert and remove from the model, so a call whose duration moves takes its new place.
TCallsFilterModel::TCallsFilterModel(TCallsModel& Source, QObject* Parent)
    : QSortFilterProxyModel(Parent), FSource(Source) {
    setSourceModel(&Source);
    setSortRole(TCallsModel::SortRole);
    setDynamicSortFilter(true);
}

void TCallsFilterModel::SetFilter(const TCallsFilter& Filter) {
    FFilter = Filter;
    // Re-runs filterAcceptsRow over every source row; the sort column and order stay.
    invalidateFilter();
}

// Maps through column 0, as the call belongs to the whole row; a row beyond this model's count
// maps to an invalid index and gives null.
const THistoryCall* TCallsFilterModel::CallAt(int Row) const {
    const QModelIndex Source = mapToSource(index(Row, 0));
    return Source.isValid() ? FSource.CallAt(Source.row()) : nullptr;
}

bool TCallsFilterModel::filterAcceptsRow(int SourceRow, const QModelIndex&) const {
    const THistoryCall* Call = FSource.CallAt(SourceRow);
    return Call && FFilter.Matches(*Call);
}

// Compares the calls rather than the SortRole values, so texts get CompareTexts' natural order;
// ties and rows without calls fall back to source order, which is oldest first.
bool TCallsFilterModel::lessThan(const QModelIndex& Left, const QModelIndex& Right) const {
    const THistoryCall* A = FSource.CallAt(Left.row());
    const THistoryCall* B = FSource.CallAt(Right.row());
    if (A && B) {
        const int Order = CompareCalls(FSource, *A, *B, Left.column());
        if (Order != 0)
            return Order < 0;
    }
    return Left.row() < Right.row(); // equal values keep the order the calls began in
}

} // namespace tessaline
