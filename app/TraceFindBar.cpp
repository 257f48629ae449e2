/*
 * A find, filter and highlight bar over a port's trace view. Typed options are compiled into a
 * matcher on the compiler's worker, and the result comes back through the bar's event loop tagged
 * with a ticket; any newer ticket makes it stale. Rescan queues every line the model has
 * announced, and rows inserted later join the queue while the bar is open. RunSlice judges the
 * queue a slice at a time from a zero-interval timer, keeping found lines both in a set (for
 * painting) and in window order (for stepping). Filtering and the kind menu hide view rows, and a
 * delegate wrapped around the view's own delegate paints the colours.
 */
#include "app/TraceFindBar.h"

#include "app/PortTraceModel.h"
#include "appcore/TextMatcherCompiler.h"
#include "views/ViewTexts.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace tessaline {

namespace {

// The background of a found line; its text is drawn in a colour that reads
// on it, whatever the skin.
const QColor FoundColour(255, 226, 80);
// The count's colour when the pattern is refused.
const QColor RefusedColour(210, 30, 30);
// As much of the engine's reason as the count shows; the tooltip has it all.
constexpr qsizetype ShownReason = 60;
// Bounds the tooltip too, so a very long engine message still gives a tooltip of reasonable size.
constexpr qsizetype TooltipReason = 1000;
// How often the view shows new matches while a pattern's work goes on.
constexpr qint64 ViewIntervalMs = 50;

// Longer texts keep their first Length characters plus an ellipsis: an 80-character reason with
// ShownReason 60 shows 60 characters and "…".
QString Shortened(const QString& Text, qsizetype Length) {
    return Text.size() <= Length ? Text : Text.left(Length) + QStringLiteral("\u2026");
}

// Picks text colour by the background's lightness: FoundColour (255, 226, 80) has lightness (255 +
// 80) / 2 / 255 ≈ 0.66, above 0.55, so found lines get black text.
QColor ReadableOn(const QColor& Background) {
    return Background.lightnessF() > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

// Where a node stands in the window: its call's row, then its own (a call's
// lines after the call).
std::pair<int, int> TreePlace(const TTraceNode& Node) {
    // A node is top level when it has no parent or its parent is the root. Pairs compare row
    // first, so a call at row 3 gives (3, -1) and sorts before its second line (3, 1), which sorts
    // before the next call (4, -1).
    const bool TopLevel = !Node.Parent || !Node.Parent->Parent;
    return TopLevel ? std::pair{Node.Row, -1} : std::pair{Node.Parent->Row, Node.Row};
}

// One entry of the kind menu; Caption is the untranslated source text, translated each time
// Retranslate runs.
struct TKindEntry {
    TDataLineKind Kind;
    const char* Caption;
};
// The kind menu's actions are created in this order, and Retranslate relies on that order to match
// captions to actions by index.
const TKindEntry KindEntries[] = {
    {dlkCallHeader, Translatable("Calls")},
    {dlkApplication, Translatable("Application")},
    {dlkDisplay, Translatable("Display")},
    {dlkConversation, Translatable("Conversation")},
    {dlkPromptText, Translatable("Prompt text")},
    {dlkServerStopped, Translatable("Server stopped")},
    {dlkServerRestarted, Translatable("Server restarted")},
    {dlkDroppedEvents, Translatable("Lost events")},
};

// Paints the found and highlighted lines' background, then lets the window's
// own painter draw the cell. A row's colour is worked out once per paint of
// the view, for its first cell; its other cells reuse it.
class TFindDelegate final : public QStyledItemDelegate {
public:
    // Inner is the view's previous delegate, which still draws every cell; this delegate only adds
    // the background and a readable text colour.
    TFindDelegate(QAbstractItemDelegate* Inner, const TTraceFindBar& Bar,
                  const TPortTraceModel& Model, QWidget* Viewport, QObject* Parent)
        : QStyledItemDelegate(Parent), FInner(Inner), FBar(Bar), FModel(Model),
          FViewport(Viewport) {
        // Watches the viewport so that each new paint of the view clears the per-row colour cache.
        Viewport->installEventFilter(this);
    }

    QAbstractItemDelegate* Inner() const { return FInner; }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        // Selected rows keep the style's selection colours; only unselected rows get a found or
        // highlight background.
        const TTraceNode* Node = FModel.NodeOf(Index);
        const QColor Colour =
            Node && !(Option.state & QStyle::State_Selected) ? RowColour(*Node) : QColor();
        if (!Colour.isValid()) {
            Paint(Painter, Option, Index);
            return;
        }
        // The background is filled before the inner delegate draws, so the inner delegate's text
        // lands on top of it.
        Painter->fillRect(Option.rect, Colour);
        QStyleOptionViewItem Readable(Option);
        // Sets all three colour groups so the text stays readable whether the window is active,
        // inactive or disabled.
        for (QPalette::ColorGroup Group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            Readable.palette.setColor(Group, QPalette::Text, ReadableOn(Colour));
        Paint(Painter, Readable, Index);
    }
    // Row heights stay whatever the inner delegate reports, so colouring never changes the layout.
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return FInner ? FInner->sizeHint(Option, Index)
                      : QStyledItemDelegate::sizeHint(Option, Index);
    }

protected:
    // Other watched objects, such as editors, get the base class's handling.
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FViewport)
            return QStyledItemDelegate::eventFilter(Watched, Event);
        // A new paint of the view: the colours may have changed since the last.
        if (Event->type() == QEvent::Paint)
            FRowNode = nullptr;
        // Never consumes the event: the viewport still paints.
        return false;
    }

private:
    // Cells of one row are painted one after another, so comparing with the last node painted
    // saves running the matchers again for each column.
    QColor RowColour(const TTraceNode& Node) const {
        if (FRowNode != &Node) {
            FRowNode = &Node;
            FRowColour = FBar.LineColour(Node);
        }
        return FRowColour;
    }

    void Paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const {
        if (FInner)
            FInner->paint(Painter, Option, Index);
        else
            QStyledItemDelegate::paint(Painter, Option, Index);
    }

    // A guarded pointer: if the inner delegate is destroyed, painting and size hints fall back to
    // the base class.
    QPointer<QAbstractItemDelegate> FInner;
    const TTraceFindBar& FBar;
    const TPortTraceModel& FModel;
    const QObject* FViewport; // watched for its paints, not an editor
    // The row painted last in this paint of the view, and its colour.
    mutable const TTraceNode* FRowNode = nullptr;
    mutable QColor FRowColour;
};

} // namespace

// Builds highlight rules from "pattern=colour; ..." text; entries without a usable pattern or
// colour are skipped without an error. The vector's order is the order in which LineColour tries
// the rules.
std::vector<TTraceHighlightRule> ParseHighlightRules(const QString& Text) {
    std::vector<TTraceHighlightRule> Rules;
    for (const QString& Entry : Text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The last "=" parts pattern and colour, so a pattern may hold one.
        const qsizetype Equals = Entry.lastIndexOf(QLatin1Char('='));
        // Also skips entries that start with "=", which would leave an empty pattern.
        if (Equals <= 0)
            continue;
        const QString Pattern = Entry.left(Equals).trimmed();
        // The colour is anything QColor::fromString accepts, such as "red" or "#ff0000"; given
        // "a=b=red", the pattern is "a=b" and the colour "red".
        const QColor Colour = QColor::fromString(Entry.mid(Equals + 1).trimmed());
        if (Pattern.isEmpty() || !Colour.isValid())
            continue;
        TTraceFindOptions Options;
        Options.Pattern = Pattern;
        // Plain text: compiled here, in time linear in the pattern.
        Rules.push_back({TTraceTextMatcher(Options), Colour});
    }
    return Rules;
}

// The bar stays hidden until Open; from the start it tracks rows the model inserts and resets, and
// it takes over the view's delegate.
TTraceFindBar::TTraceFindBar(QTreeView& View, TPortTraceModel& Model, QWidget* Parent)
    : QWidget(Parent), FView(View), FModel(Model) {
    setObjectName(QStringLiteral("TraceFindBar"));
    // Every line kind starts out shown, matching the checked menu actions created below.
    FKindShown.fill(true);
    // The callback may run on the compiler's worker; queuing it with this bar as context runs
    // Compiled on the bar's thread, and Qt drops the call if the bar is gone by then.
    FCompiler = std::make_unique<TTextMatcherCompiler>(
        [this](uint64_t Ticket, std::shared_ptr<const TTextMatcher> Matcher) {
            QMetaObject::invokeMethod(
                this,
                [this, Ticket, Matcher = std::move(Matcher)]() mutable {
                    Compiled(Ticket, std::move(Matcher));
                },
                Qt::QueuedConnection);
        });
    // A single-shot, zero-interval timer: each slice is run from the event loop, so input and
    // painting get their turn between slices.
    FSlicer = new QTimer(this);
    FSlicer->setSingleShot(true);
    FSlicer->setInterval(0);
    connect(FSlicer, &QTimer::timeout, this, [this] { RunSlice(); });
    auto* Layout = new QHBoxLayout(this);
    Layout->setContentsMargins(2, 2, 2, 2);
    Layout->setSpacing(4);
    FPattern = new QLineEdit(this);
    FPattern->setObjectName(QStringLiteral("edtFind"));
    FPattern->setClearButtonEnabled(true);
    FPattern->installEventFilter(this);
    FPrevious = new QToolButton(this);
    FPrevious->setArrowType(Qt::UpArrow);
    FNext = new QToolButton(this);
    FNext->setArrowType(Qt::DownArrow);
    FCount = new QLabel(this);
    FCount->setObjectName(QStringLiteral("lblFindCount"));
    FCase = new QCheckBox(this);
    FWord = new QCheckBox(this);
    FRegex = new QCheckBox(this);
    FFilter = new QToolButton(this);
    FFilter->setObjectName(QStringLiteral("btnFilter"));
    FFilter->setCheckable(true);
    FKinds = new QToolButton(this);
    FKinds->setPopupMode(QToolButton::InstantPopup);
    auto* KindMenu = new QMenu(FKinds);
    // Each action carries its kind in its data, which SetKindShown uses to find it again when the
    // kind is set from code.
    for (const TKindEntry& Entry : KindEntries) {
        QAction* Action = KindMenu->addAction(QString());
        Action->setCheckable(true);
        Action->setChecked(true);
        Action->setData(int(Entry.Kind));
        connect(Action, &QAction::toggled, this,
                [this, Kind = Entry.Kind](bool On) { SetKindShown(Kind, On); });
    }
    FKinds->setMenu(KindMenu);
    FClose = new QToolButton(this);
    FClose->setText(QStringLiteral("\u00D7"));
    FClose->setAutoRaise(true);
    // Only the pattern field stretches; the buttons and boxes keep their natural width.
    for (QWidget* Part : std::initializer_list<QWidget*>{FPattern, FPrevious, FNext, FCount, FCase,
                                                         FWord, FRegex, FFilter, FKinds, FClose})
        Layout->addWidget(Part, Part == FPattern ? 1 : 0);

    // Every change of text or check box recomputes the options; SetOptions ignores changes that
    // leave them equal.
    connect(FPattern, &QLineEdit::textChanged, this, [this] { ReadOptions(); });
    connect(FPattern, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    for (QCheckBox* Box : {FCase, FWord, FRegex})
        connect(Box, &QCheckBox::toggled, this, [this] { ReadOptions(); });
    connect(FPrevious, &QToolButton::clicked, this, [this] { FindPrevious(); });
    connect(FNext, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(FFilter, &QToolButton::toggled, this, [this](bool On) { SetFiltering(On); });
    connect(FClose, &QToolButton::clicked, this, [this] { Close(); });

    // Newly announced rows are matched and given their visibility as they arrive, without a full
    // rescan.
    connect(&FModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& ParentIndex, int First, int Last) {
                LinesShown(ParentIndex, First, Last);
            });
    // A reset invalidates every stored node pointer, so matches are dropped at once.
    connect(&FModel, &QAbstractItemModel::modelReset, this, [this] {
        ForgetMatches();
        UpdateCount();
    });
    FView.setItemDelegate(
        new TFindDelegate(FView.itemDelegate(), *this, FModel, FView.viewport(), this));
    Retranslate();
    UpdateCount();
    hide();
}

TTraceFindBar::~TTraceFindBar() {
    // Its worker delivers to this bar: ended while the bar is whole.
    FCompiler.reset();
}

void TTraceFindBar::Retranslate() {
    FPattern->setPlaceholderText(Tr("Find"));
    FPrevious->setToolTip(Tr("Previous match (Shift+Enter)"));
    FNext->setToolTip(Tr("Next match (Enter)"));
    FCase->setText(Tr("Match case"));
    FWord->setText(Tr("Whole words"));
    FRegex->setText(Tr("Regular expression"));
    FFilter->setText(Tr("Filter"));
    FFilter->setToolTip(Tr("Show only the lines that match"));
    FKinds->setText(Tr("Kinds"));
    FKinds->setToolTip(Tr("The kinds of lines shown"));
    // Actions are matched to captions by index, bounded by both counts.
    const QList<QAction*> Actions = FKinds->menu()->actions();
    for (qsizetype I = 0; I < Actions.size() && I < qsizetype(std::size(KindEntries)); ++I)
        Actions[I]->setText(Tr(KindEntries[I].Caption));
    FClose->setToolTip(Tr("Close (Escape)"));
    // Header lines read differently in the new language: matched again, the
    // view staying at the match it was at.
    if (FOpen && FMatcher.Usable()) {
        const TTraceNode* At = FCurrent >= 0 ? FMatches[size_t(FCurrent)] : nullptr;
        Rescan(At);
    }
    UpdateCount();
}

// Matches are dropped on Close, so only the first Open after that rescans; opening again just
// focuses and selects the pattern.
void TTraceFindBar::Open() {
    show();
    if (!FOpen) {
        FOpen = true;
        Rescan();
    }
    FPattern->setFocus();
    FPattern->selectAll();
    FView.viewport()->update();
}

void TTraceFindBar::Close() {
    // Turning filtering off first makes rows that only the filter hid visible again; rows of
    // hidden kinds stay hidden.
    SetFiltering(false);
    FOpen = false;
    ForgetMatches();
    UpdateCount();
    hide();
    FView.viewport()->update();
    FView.setFocus();
}

// Escape and Shift+Enter are consumed here; plain Enter reaches the field and goes to FindNext
// through returnPressed.
bool TTraceFindBar::eventFilter(QObject* Watched, QEvent* Event) {
    if (Watched == FPattern && Event->type() == QEvent::KeyPress) {
        const auto* Key = static_cast<QKeyEvent*>(Event);
        if (Key->key() == Qt::Key_Escape) {
            Close();
            return true;
        }
        if ((Key->key() == Qt::Key_Return || Key->key() == Qt::Key_Enter) &&
            (Key->modifiers() & Qt::ShiftModifier)) {
            FindPrevious();
            return true;
        }
    }
    return QWidget::eventFilter(Watched, Event);
}

void TTraceFindBar::ReadOptions() {
    TTraceFindOptions Options;
    Options.Pattern = FPattern->text();
    Options.CaseSensitive = FCase->isChecked();
    Options.WholeWord = FWord->isChecked();
    Options.RegularExpression = FRegex->isChecked();
    SetOptions(Options);
}

// Also called from outside the bar, and may be called with options that are already set, which it
// ignores.
void TTraceFindBar::SetOptions(const TTraceFindOptions& Options) {
    if (Options == FOptions)
        return;
    // The controls show what is looked for, also when set from outside.
    const QSignalBlocker B1(FPattern), B2(FCase), B3(FWord), B4(FRegex);
    // With the signals blocked, setting the controls does not reach ReadOptions again; the text is
    // set only when it differs, so an unchanged field keeps its cursor.
    if (FPattern->text() != Options.Pattern)
        FPattern->setText(Options.Pattern);
    FCase->setChecked(Options.CaseSensitive);
    FWord->setChecked(Options.WholeWord);
    FRegex->setChecked(Options.RegularExpression);
    FOptions = Options;
    // Every new set of options gets a new ticket, so a compile result still on its way for older
    // options is ignored by Compiled.
    ++FTicket;
    // While compiling, the old matches stay and the count reads "Searching…" until Compiled
    // rescans.
    FCompiling = !Options.Pattern.isEmpty();
    if (FCompiling) {
        FCompiler->Request(FTicket, Options.ToText());
        UpdateCount();
        return;
    }
    // An empty pattern needs no compile: the matcher becomes unusable, so Rescan queues nothing
    // and the filter stops hiding lines.
    FMatcher = TTraceTextMatcher();
    Rescan();
}

// Runs on the bar's thread, through the queued call set up in the constructor.
void TTraceFindBar::Compiled(uint64_t Ticket, std::shared_ptr<const TTextMatcher> Matcher) {
    if (Ticket != FTicket)
        return; // typed over meanwhile
    FCompiling = false;
    FMatcher = TTraceTextMatcher(FOptions, std::move(Matcher));
    Rescan();
}

bool TTraceFindBar::Found(const TTraceNode& Node) const {
    return FFound.contains(&Node);
}

// Clears every match, the judging queue and the running slice timer; callers redo the visibility
// and count.
void TTraceFindBar::ForgetMatches() {
    // If found lines are being forgotten, their highlight must be painted away, so the next
    // RunSlice repaints even when it finds nothing.
    FViewStale = FViewStale || !FFound.empty();
    FWaiting.Clear();
    FSlicer->stop();
    FMatches.clear();
    FFound.clear();
    FCurrent = -1;
    FKeepAt = nullptr;
}

// KeepAt: the line that becomes the current match again if it matches, as Retranslate uses to keep
// the view where it was.
void TTraceFindBar::Rescan(const TTraceNode* KeepAt) {
    ForgetMatches();
    if (FOpen && FMatcher.Usable()) {
        FKeepAt = KeepAt;
        FModel.ForEachShown(
            [this](const TTraceNode& Node, const QModelIndex&) { FWaiting.Push(&Node); });
    }
    ApplyAllVisibility();
    RunSlice();
}

// Slot for rowsInserted: First to Last are the new rows under ParentIndex.
void TTraceFindBar::LinesShown(const QModelIndex& ParentIndex, int First, int Last) {
    for (int Row = First; Row <= Last; ++Row) {
        const TTraceNode* Node = FModel.NodeOf(FModel.index(Row, 0, ParentIndex));
        if (!Node)
            continue;
        // Each new node is judged only if the bar is open with a usable matcher; its visibility is
        // applied first under any restriction.
        Arrived(*Node);
        // A call announced now brings its announced lines along.
        for (int Child = 0; Child < Node->Shown; ++Child)
            Arrived(*Node->Children[size_t(Child)]);
    }
    // Behind the lines already waiting, else matched at once, a slice's worth.
    if (!FWaiting.Empty() && !FSlicer->isActive())
        RunSlice();
}

// Under a filter, a line that has not been judged yet is not found, so ApplyVisibility hides it
// until Judge shows it.
void TTraceFindBar::Arrived(const TTraceNode& Node) {
    // Hidden by the filter until it is found.
    if (Restricted())
        ApplyVisibility(Node);
    if (FOpen && FMatcher.Usable())
        FWaiting.Push(&Node);
}

// Judges one slice of the queue; while lines remain, the timer brings the next slice.
void TTraceFindBar::RunSlice() {
    const size_t FoundBefore = FFound.size();
    FWaiting.RunSlice([this](const TTraceNode* Node) { Judge(*Node); });
    if (!FWaiting.Empty())
        FSlicer->start();
    UpdateCount();
    // New matches show at most every ViewInterval while the work goes on: a
    // paint of the view costs more than a slice.
    FViewStale = FViewStale || FFound.size() != FoundBefore;
    // Repaints when the queue is empty, on the first paint, or when at least ViewIntervalMs (50
    // ms) have passed since the last, so a long scan repaints about 20 times a second.
    if (FViewStale &&
        (FWaiting.Empty() || !FViewShown.isValid() || FViewShown.elapsed() >= ViewIntervalMs)) {
        FView.viewport()->update();
        FViewShown.start();
        FViewStale = false;
    }
}

// Each line is judged once per scan; matching runs on its message text as UTF-8.
void TTraceFindBar::Judge(const TTraceNode& Node) {
    const QByteArray Text = TPortTraceModel::MessageText(Node.Line).toUtf8();
    if (!FMatcher.MatchesUtf8(std::string_view(Text.constData(), size_t(Text.size()))))
        return;
    FFound.insert(&Node);
    // Kept in window order: a line of an older call lands among its call's.
    const auto Place = TreePlace(Node);
    // upper_bound places a new match after any with an equal place, keeping FMatches sorted in
    // window order even when an older call's line is matched late.
    const auto At = std::upper_bound(FMatches.begin(), FMatches.end(), Place,
                                     [](const std::pair<int, int>& Key, const TTraceNode* Other) {
                                         return Key < TreePlace(*Other);
                                     });
    const int Index = int(At - FMatches.begin());
    // Keeps the current match on the same line: with FCurrent 2 and a match inserted at index 1,
    // FCurrent becomes 3.
    if (FCurrent >= Index)
        ++FCurrent;
    FMatches.insert(At, &Node);
    // The line to keep was found again: it becomes current, and only once.
    if (&Node == FKeepAt) {
        FCurrent = Index;
        FKeepAt = nullptr;
    }
    // Visibility is updated per line only while filtering; the kind restriction was already
    // applied when the line arrived.
    if (FFiltering)
        ApplyVisibility(Node);
}

// True when any row may be hidden: filtering is on or at least one kind is unchecked.
bool TTraceFindBar::Restricted() const {
    return FFiltering ||
           std::any_of(FKindShown.begin(), FKindShown.end(), [](bool On) { return !On; });
}

// The kind check comes first, so a hidden kind stays hidden even when it matches.
bool TTraceFindBar::LineVisible(const TTraceNode& Node) const {
    if (!FKindShown[Node.Line.LineKind])
        return false;
    // While the pattern is empty or refused, filtering hides nothing.
    return !FFiltering || !FMatcher.Usable() || Found(Node);
}

void TTraceFindBar::SetRowHidden(int Row, const QModelIndex& Parent, bool Hidden) {
    // Most rows keep their state: asked first, the view lays out only for changes.
    if (FView.isRowHidden(Row, Parent) != Hidden)
        FView.setRowHidden(Row, Parent, Hidden);
}

// Sets one line's row; for a call it also looks at its shown lines.
void TTraceFindBar::ApplyVisibility(const TTraceNode& Node) {
    const bool TopLevel = !Node.Parent || !Node.Parent->Parent;
    // A call stays visible while it or any of its shown lines is visible.
    if (TopLevel) {
        bool Visible = LineVisible(Node);
        for (int Child = 0; !Visible && Child < Node.Shown; ++Child)
            Visible = LineVisible(*Node.Children[size_t(Child)]);
        SetRowHidden(Node.Row, QModelIndex(), !Visible);
        return;
    }
    // A line that becomes hidden does not hide its call here, as other lines of the call may still
    // show.
    const bool Visible = LineVisible(Node);
    SetRowHidden(Node.Row, FModel.IndexOf(Node.Parent), !Visible);
    // A call stays while one of its lines shows.
    if (Visible)
        SetRowHidden(Node.Parent->Row, QModelIndex(), false);
}

// Recomputes every row, as needed after a change of filtering, kinds or matches; calls are hidden
// only when neither they nor any shown line is visible.
void TTraceFindBar::ApplyAllVisibility() {
    const int Tops = FModel.rowCount();
    for (int Row = 0; Row < Tops; ++Row) {
        const QModelIndex TopIndex = FModel.index(Row, 0);
        const TTraceNode* Top = FModel.NodeOf(TopIndex);
        if (!Top)
            continue;
        bool Any = false;
        for (int Child = 0; Child < Top->Shown; ++Child) {
            const bool Visible = LineVisible(*Top->Children[size_t(Child)]);
            SetRowHidden(Child, TopIndex, !Visible);
            Any = Any || Visible;
        }
        SetRowHidden(Row, QModelIndex(), !(Any || LineVisible(*Top)));
    }
}

void TTraceFindBar::SetFiltering(bool On) {
    // Keeps the button's check mark in step when called from code, without its toggled signal
    // coming back here.
    if (FFilter->isChecked() != On) {
        const QSignalBlocker Blocker(FFilter);
        FFilter->setChecked(On);
    }
    // No change: the rows are not walked again.
    if (FFiltering == On)
        return;
    FFiltering = On;
    ApplyAllVisibility();
}

void TTraceFindBar::SetKindShown(TDataLineKind Kind, bool Shown) {
    // Kinds outside the table are ignored, and so is setting a kind to its current state.
    if (Kind >= DataLineKindCount || FKindShown[Kind] == Shown)
        return;
    FKindShown[Kind] = Shown;
    // Keeps the menu's check mark in step when called from code, with its signal blocked so
    // SetKindShown is not re-entered.
    for (QAction* Action : FKinds->menu()->actions())
        if (Action->data().toInt() == int(Kind) && Action->isChecked() != Shown) {
            const QSignalBlocker Blocker(Action);
            Action->setChecked(Shown);
        }
    ApplyAllVisibility();
}

// The rules take effect at the next paint; matches and visibility are unchanged.
void TTraceFindBar::SetHighlightRules(std::vector<TTraceHighlightRule> Rules) {
    FRules = std::move(Rules);
    FView.viewport()->update();
}

// Found colour wins, but only while the bar is shown; otherwise the first rule that matches
// decides, so with "ERROR=red; timeout=orange" a line holding both is red. An invalid colour means
// no background.
QColor TTraceFindBar::LineColour(const TTraceNode& Node) const {
    if (isVisible() && Found(Node))
        return FoundColour;
    if (FRules.empty())
        return {};
    const QByteArray Text = TPortTraceModel::MessageText(Node.Line).toUtf8();
    const std::string_view Utf8(Text.constData(), size_t(Text.size()));
    for (const TTraceHighlightRule& Rule : FRules)
        if (Rule.Matcher.MatchesUtf8(Utf8))
            return Rule.Colour;
    return {};
}

// Wraps around: with five matches and the fifth current, the next is the first; with none current
// it starts at the first.
void TTraceFindBar::FindNext() {
    if (!FMatches.empty())
        GoTo(FCurrent < 0 ? 0 : (FCurrent + 1) % MatchCount());
}

// With none current, or the first current, it goes to the last match.
void TTraceFindBar::FindPrevious() {
    if (!FMatches.empty())
        GoTo(FCurrent <= 0 ? MatchCount() - 1 : FCurrent - 1);
}

// A line of a call is reached by opening its call first; the match is centred in the view.
void TTraceFindBar::GoTo(int Match) {
    FCurrent = Match;
    const TTraceNode* Node = FMatches[size_t(Match)];
    const QModelIndex Index = FModel.IndexOf(Node);
    if (Index.isValid()) {
        // Only a line of a call has a valid parent; a call is a top-level row.
        if (Index.parent().isValid())
            FView.expand(Index.parent());
        FView.setCurrentIndex(Index);
        FView.scrollTo(Index, QAbstractItemView::PositionAtCenter);
    }
    UpdateCount();
}

// The text cases are checked in order: empty pattern, compiling, refused, a current match, judging
// still going on, no matches, and the final total.
void TTraceFindBar::UpdateCount() {
    QString Text;
    // An error is only shown once the compile is over, so a new pattern being compiled never shows
    // the old pattern's refusal.
    const bool Refused = !FCompiling && !FMatcher.Error().isEmpty();
    // Current matches count from 1 on screen: FCurrent 0 of 7 matches reads "1 of 7".
    if (FOptions.Pattern.isEmpty())
        Text.clear();
    else if (FCompiling)
        Text = Tr("Searching…");
    else if (Refused)
        Text = DisplayText(TranslateFill("Not accepted: %s",
                                         Shortened(FMatcher.Error(), ShownReason).toStdString()));
    else if (FCurrent >= 0)
        Text = QString::fromUtf8(FormatTranslated("%d of %d", FCurrent + 1, MatchCount()));
    else if (!FWaiting.Empty())
        Text = QString::fromUtf8(FormatTranslated("%d matches so far", MatchCount()));
    else if (FMatches.empty())
        Text = Tr("No matches");
    else
        Text = QString::fromUtf8(FormatTranslated("%d matches", MatchCount()));
    FCount->setText(Text);
    FCount->setToolTip(Refused ? Shortened(FMatcher.Error(), TooltipReason) : QString());
    // The palette is only set when the refused state changes; the default palette puts the normal
    // colour back.
    if (Refused != FCountRefused) {
        FCountRefused = Refused;
        QPalette Colours;
        if (Refused)
            Colours.setColor(QPalette::WindowText, RefusedColour);
        FCount->setPalette(Colours);
    }
    // The arrows are enabled only while there is at least one match to step to.
    FPrevious->setEnabled(!FMatches.empty());
    FNext->setEnabled(!FMatches.empty());
}

} // namespace tessaline
