#include "app/TraceFindBar.h"

#include "app/PortTraceModel.h"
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
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

namespace tessaline {

namespace {

// The background of a found line; its text is drawn in a colour that reads
// on it, whatever the skin.
const QColor FoundColour(255, 226, 80);

QColor ReadableOn(const QColor& Background) {
    return Background.lightnessF() > 0.55 ? QColor(Qt::black) : QColor(Qt::white);
}

// Where a node stands in the window: its call's row, then its own (a call's
// lines after the call).
std::pair<int, int> TreePlace(const TTraceNode& Node) {
    const bool TopLevel = !Node.Parent || !Node.Parent->Parent;
    return TopLevel ? std::pair{Node.Row, -1} : std::pair{Node.Parent->Row, Node.Row};
}

struct TKindEntry {
    TDataLineKind Kind;
    const char* Caption;
};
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
    TFindDelegate(QAbstractItemDelegate* Inner, const TTraceFindBar& Bar,
                  const TPortTraceModel& Model, QWidget* Viewport, QObject* Parent)
        : QStyledItemDelegate(Parent), FInner(Inner), FBar(Bar), FModel(Model),
          FViewport(Viewport) {
        Viewport->installEventFilter(this);
    }

    QAbstractItemDelegate* Inner() const { return FInner; }

    void paint(QPainter* Painter, const QStyleOptionViewItem& Option,
               const QModelIndex& Index) const override {
        const TTraceNode* Node = FModel.NodeOf(Index);
        const QColor Colour =
            Node && !(Option.state & QStyle::State_Selected) ? RowColour(*Node) : QColor();
        if (!Colour.isValid()) {
            Paint(Painter, Option, Index);
            return;
        }
        Painter->fillRect(Option.rect, Colour);
        QStyleOptionViewItem Readable(Option);
        for (QPalette::ColorGroup Group :
             {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            Readable.palette.setColor(Group, QPalette::Text, ReadableOn(Colour));
        Paint(Painter, Readable, Index);
    }
    QSize sizeHint(const QStyleOptionViewItem& Option, const QModelIndex& Index) const override {
        return FInner ? FInner->sizeHint(Option, Index)
                      : QStyledItemDelegate::sizeHint(Option, Index);
    }

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override {
        if (Watched != FViewport)
            return QStyledItemDelegate::eventFilter(Watched, Event);
        // A new paint of the view: the colours may have changed since the last.
        if (Event->type() == QEvent::Paint)
            FRowNode = nullptr;
        return false;
    }

private:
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

    QPointer<QAbstractItemDelegate> FInner;
    const TTraceFindBar& FBar;
    const TPortTraceModel& FModel;
    const QObject* FViewport; // watched for its paints, not an editor
    // The row painted last in this paint of the view, and its colour.
    mutable const TTraceNode* FRowNode = nullptr;
    mutable QColor FRowColour;
};

} // namespace

std::vector<TTraceHighlightRule> ParseHighlightRules(const QString& Text) {
    std::vector<TTraceHighlightRule> Rules;
    for (const QString& Entry : Text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // The last "=" parts pattern and colour, so a pattern may hold one.
        const qsizetype Equals = Entry.lastIndexOf(QLatin1Char('='));
        if (Equals <= 0)
            continue;
        const QString Pattern = Entry.left(Equals).trimmed();
        const QColor Colour = QColor::fromString(Entry.mid(Equals + 1).trimmed());
        if (Pattern.isEmpty() || !Colour.isValid())
            continue;
        TTraceFindOptions Options;
        Options.Pattern = Pattern;
        Rules.push_back({TTraceTextMatcher(Options), Colour});
    }
    return Rules;
}

TTraceFindBar::TTraceFindBar(QTreeView& View, TPortTraceModel& Model, QWidget* Parent)
    : QWidget(Parent), FView(View), FModel(Model) {
    setObjectName(QStringLiteral("TraceFindBar"));
    FKindShown.fill(true);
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
    for (QWidget* Part : std::initializer_list<QWidget*>{FPattern, FPrevious, FNext, FCount, FCase,
                                                         FWord, FRegex, FFilter, FKinds, FClose})
        Layout->addWidget(Part, Part == FPattern ? 1 : 0);

    connect(FPattern, &QLineEdit::textChanged, this, [this] { ReadOptions(); });
    connect(FPattern, &QLineEdit::returnPressed, this, [this] { FindNext(); });
    for (QCheckBox* Box : {FCase, FWord, FRegex})
        connect(Box, &QCheckBox::toggled, this, [this] { ReadOptions(); });
    connect(FPrevious, &QToolButton::clicked, this, [this] { FindPrevious(); });
    connect(FNext, &QToolButton::clicked, this, [this] { FindNext(); });
    connect(FFilter, &QToolButton::toggled, this, [this](bool On) { SetFiltering(On); });
    connect(FClose, &QToolButton::clicked, this, [this] { Close(); });

    connect(&FModel, &QAbstractItemModel::rowsInserted, this,
            [this](const QModelIndex& ParentIndex, int First, int Last) {
                LinesShown(ParentIndex, First, Last);
            });
    connect(&FModel, &QAbstractItemModel::modelReset, this, [this] {
        FMatches.clear();
        FFound.clear();
        FCurrent = -1;
        UpdateCount();
    });
    FView.setItemDelegate(
        new TFindDelegate(FView.itemDelegate(), *this, FModel, FView.viewport(), this));
    Retranslate();
    UpdateCount();
    hide();
}

TTraceFindBar::~TTraceFindBar() = default;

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
    const QList<QAction*> Actions = FKinds->menu()->actions();
    for (qsizetype I = 0; I < Actions.size() && I < qsizetype(std::size(KindEntries)); ++I)
        Actions[I]->setText(Tr(KindEntries[I].Caption));
    FClose->setToolTip(Tr("Close (Escape)"));
    // Header lines read differently in the new language: matched again, the
    // view staying at the match it was at.
    if (!FMatcher.Empty()) {
        const TTraceNode* At = FCurrent >= 0 ? FMatches[size_t(FCurrent)] : nullptr;
        Rescan();
        const auto Found = std::find(FMatches.begin(), FMatches.end(), At);
        if (At && Found != FMatches.end())
            FCurrent = int(Found - FMatches.begin());
    }
    UpdateCount();
}

void TTraceFindBar::Open() {
    show();
    FPattern->setFocus();
    FPattern->selectAll();
    FView.viewport()->update();
}

void TTraceFindBar::Close() {
    SetFiltering(false);
    hide();
    FView.viewport()->update();
    FView.setFocus();
}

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

void TTraceFindBar::SetOptions(const TTraceFindOptions& Options) {
    if (Options == FMatcher.Options())
        return;
    // The controls show what is looked for, also when set from outside.
    const QSignalBlocker B1(FPattern), B2(FCase), B3(FWord), B4(FRegex);
    if (FPattern->text() != Options.Pattern)
        FPattern->setText(Options.Pattern);
    FCase->setChecked(Options.CaseSensitive);
    FWord->setChecked(Options.WholeWord);
    FRegex->setChecked(Options.RegularExpression);
    FMatcher.SetOptions(Options);
    Rescan();
}

bool TTraceFindBar::NodeMatches(const TTraceNode& Node) const {
    return FMatcher.Matches(TPortTraceModel::MessageText(Node.Line));
}

bool TTraceFindBar::Found(const TTraceNode& Node) const {
    return FFound.contains(&Node);
}

void TTraceFindBar::Rescan() {
    FMatches.clear();
    FFound.clear();
    FCurrent = -1;
    if (!FMatcher.Empty())
        FModel.ForEachShown([this](const TTraceNode& Node, const QModelIndex&) {
            if (NodeMatches(Node)) {
                FMatches.push_back(&Node);
                FFound.insert(&Node);
            }
        });
    ApplyAllVisibility();
    UpdateCount();
    FView.viewport()->update();
}

void TTraceFindBar::LinesShown(const QModelIndex& ParentIndex, int First, int Last) {
    for (int Row = First; Row <= Last; ++Row) {
        const TTraceNode* Node = FModel.NodeOf(FModel.index(Row, 0, ParentIndex));
        if (!Node)
            continue;
        Judge(*Node);
        // A call announced now brings its announced lines along.
        for (int Child = 0; Child < Node->Shown; ++Child)
            Judge(*Node->Children[size_t(Child)]);
    }
    if (!FMatcher.Empty())
        UpdateCount();
}

void TTraceFindBar::Judge(const TTraceNode& Node) {
    if (!FMatcher.Empty() && NodeMatches(Node)) {
        FFound.insert(&Node);
        // Kept in window order: a line of an older call lands among its call's.
        const auto Place = TreePlace(Node);
        const auto At =
            std::upper_bound(FMatches.begin(), FMatches.end(), Place,
                             [](const std::pair<int, int>& Key, const TTraceNode* Other) {
                                 return Key < TreePlace(*Other);
                             });
        if (FCurrent >= int(At - FMatches.begin()))
            ++FCurrent;
        FMatches.insert(At, &Node);
    }
    const bool Restricted = FFiltering || std::any_of(FKindShown.begin(), FKindShown.end(),
                                                      [](bool On) { return !On; });
    if (Restricted)
        ApplyVisibility(Node);
}

bool TTraceFindBar::LineVisible(const TTraceNode& Node) const {
    if (!FKindShown[Node.Line.LineKind])
        return false;
    return !FFiltering || FMatcher.Empty() || Found(Node);
}

void TTraceFindBar::ApplyVisibility(const TTraceNode& Node) {
    const bool TopLevel = !Node.Parent || !Node.Parent->Parent;
    if (TopLevel) {
        bool Visible = LineVisible(Node);
        for (int Child = 0; !Visible && Child < Node.Shown; ++Child)
            Visible = LineVisible(*Node.Children[size_t(Child)]);
        FView.setRowHidden(Node.Row, QModelIndex(), !Visible);
        return;
    }
    const bool Visible = LineVisible(Node);
    FView.setRowHidden(Node.Row, FModel.IndexOf(Node.Parent), !Visible);
    // A call stays while one of its lines shows.
    if (Visible)
        FView.setRowHidden(Node.Parent->Row, QModelIndex(), false);
}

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
            FView.setRowHidden(Child, TopIndex, !Visible);
            Any = Any || Visible;
        }
        FView.setRowHidden(Row, QModelIndex(), !(Any || LineVisible(*Top)));
    }
}

void TTraceFindBar::SetFiltering(bool On) {
    if (FFilter->isChecked() != On) {
        const QSignalBlocker Blocker(FFilter);
        FFilter->setChecked(On);
    }
    if (FFiltering == On)
        return;
    FFiltering = On;
    ApplyAllVisibility();
}

void TTraceFindBar::SetKindShown(TDataLineKind Kind, bool Shown) {
    if (Kind >= DataLineKindCount || FKindShown[Kind] == Shown)
        return;
    FKindShown[Kind] = Shown;
    for (QAction* Action : FKinds->menu()->actions())
        if (Action->data().toInt() == int(Kind) && Action->isChecked() != Shown) {
            const QSignalBlocker Blocker(Action);
            Action->setChecked(Shown);
        }
    ApplyAllVisibility();
}

void TTraceFindBar::SetHighlightRules(std::vector<TTraceHighlightRule> Rules) {
    FRules = std::move(Rules);
    FView.viewport()->update();
}

QColor TTraceFindBar::LineColour(const TTraceNode& Node) const {
    if (isVisible() && Found(Node))
        return FoundColour;
    if (FRules.empty())
        return {};
    const QString Text = TPortTraceModel::MessageText(Node.Line);
    for (const TTraceHighlightRule& Rule : FRules)
        if (Rule.Matcher.Matches(Text))
            return Rule.Colour;
    return {};
}

void TTraceFindBar::FindNext() {
    if (!FMatches.empty())
        GoTo(FCurrent < 0 ? 0 : (FCurrent + 1) % MatchCount());
}

void TTraceFindBar::FindPrevious() {
    if (!FMatches.empty())
        GoTo(FCurrent <= 0 ? MatchCount() - 1 : FCurrent - 1);
}

void TTraceFindBar::GoTo(int Match) {
    FCurrent = Match;
    const TTraceNode* Node = FMatches[size_t(Match)];
    const QModelIndex Index = FModel.IndexOf(Node);
    if (Index.isValid()) {
        if (Index.parent().isValid())
            FView.expand(Index.parent());
        FView.setCurrentIndex(Index);
        FView.scrollTo(Index, QAbstractItemView::PositionAtCenter);
    }
    UpdateCount();
}

void TTraceFindBar::UpdateCount() {
    QString Text;
    if (!FMatcher.Error().isEmpty())
        Text = Tr("Invalid expression");
    else if (FMatcher.Empty())
        Text.clear();
    else if (FMatches.empty())
        Text = Tr("No matches");
    else if (FCurrent < 0)
        Text = QString::fromUtf8(FormatTranslated("%d matches", MatchCount()));
    else
        Text = QString::fromUtf8(FormatTranslated("%d of %d", FCurrent + 1, MatchCount()));
    FCount->setText(Text);
    FCount->setToolTip(FMatcher.Error());
    FPrevious->setEnabled(!FMatches.empty());
    FNext->setEnabled(!FMatches.empty());
}

} // namespace tessaline
