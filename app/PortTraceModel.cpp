/*
 * Keeps a port trace window's lines as a tree of nodes owned by their parents' Children vectors
 * and serves them to Qt views. Add stores a line at once, and an announced parent that gains lines
 * is listed in FDirty. FlushPending then shows each listed parent's new rows with one insert. Each
 * node's Shown count is all that index, rowCount and ForEachShown use, so views never see a stored
 * line before its flush. Index ids carry the node's address, with the low bit marking lines below
 * a call, and data() builds texts, icons and tooltips only when asked.
 */
#include "app/PortTraceModel.h"

#include "app/PortTraceIcons.h"
#include "appcore/TraceLineBuilder.h"
#include "views/ViewTexts.h"

#include <QLocale>

#include <algorithm>

namespace tessaline {

namespace {

// The system's time separator, read from its short time format ("HH:mm").
QChar SystemTimeSeparator() {
    const QString Format = QLocale::system().timeFormat(QLocale::ShortFormat);
    const qsizetype Hour = Format.indexOf(QLatin1Char('h'), 0, Qt::CaseInsensitive);
    if (Hour >= 0)
        for (qsizetype I = Hour; I < Format.size(); ++I)
            if (!Format[I].isLetter() && !Format[I].isSpace())
                return Format[I];
    return QLatin1Char(':');
}

// Pads on the left with zeros, e.g. 7 at width 2 gives "07"; a wider value is kept whole.
void AppendNumber(QString& Text, int Value, int Width) {
    Text += QString::number(Value).rightJustified(Width, QLatin1Char('0'));
}

} // namespace

// IndexId ORs bit 0 into the address, so a node must never sit at an odd address.
static_assert(alignof(TTraceNode) > 1,
              "the lowest bit of a node's address marks lines below calls");

// A node at 0x1000 below a call gives the id 0x1001; NodeOf masks the bit off again.
quintptr TPortTraceModel::IndexId(const TTraceNode* Node, bool BelowCall) {
    return reinterpret_cast<quintptr>(Node) | (BelowCall ? LineBelowCall : 0);
}

TPortTraceModel::TPortTraceModel(QObject* Parent) : QAbstractItemModel(Parent) {
    // The root counts as announced, so lines added to it are listed for the next flush; IndexOf
    // still gives it no index.
    FRoot.Announced = true;
    FBoldFont.setBold(true);
}

TPortTraceModel::~TPortTraceModel() = default;

TTraceNode* TPortTraceModel::AddTopLevel(TDataLineObj Line) {
    return Add(&FRoot, std::move(Line));
}

TTraceNode* TPortTraceModel::AddChild(TTraceNode* Parent, TDataLineObj Line) {
    return Add(Parent ? Parent : &FRoot, std::move(Line));
}

TTraceNode* TPortTraceModel::Add(TTraceNode* Parent, TDataLineObj&& Line) {
    // Lines nest one level: a line added under a call's line joins that call.
    if (Parent != &FRoot && Parent->Parent != &FRoot)
        Parent = Parent->Parent;
    auto Node = std::make_unique<TTraceNode>();
    Node->Line = std::move(Line);
    Node->Parent = Parent;
    // The row is the position before the push; it stays right because children are only appended
    // until Clear.
    Node->Row = static_cast<int>(Parent->Children.size());
    TTraceNode* Result = Node.get();
    Parent->Children.push_back(std::move(Node));
    ++FNodeCount;
    // A parent views do not know yet brings its children when it is announced.
    if (Parent->Announced && !Parent->Dirty) {
        Parent->Dirty = true;
        FDirty.push_back(Parent);
    }
    return Result;
}

// Sets Shown to the full child count, recursively, so lines stored before their parent was
// announced need no inserts of their own.
void TPortTraceModel::Announce(TTraceNode& Node) {
    Node.Announced = true;
    Node.Shown = static_cast<int>(Node.Children.size());
    for (auto& Child : Node.Children)
        Announce(*Child);
}

void TPortTraceModel::FlushPending() {
    // Parents are listed in the order they first got a new line; each keeps
    // its index while the others grow, since nothing is removed but by Clear.
    std::vector<TTraceNode*> Dirty;
    // Swapping leaves FDirty empty, so a parent can be listed again for the next flush.
    Dirty.swap(FDirty);
    for (TTraceNode* Parent : Dirty) {
        Parent->Dirty = false;
        const int First = Parent->Shown;
        // With Shown 3 and 5 children, rows 3 to 4 are inserted; a parent with nothing new is
        // skipped.
        const int Last = static_cast<int>(Parent->Children.size()) - 1;
        if (Last < First)
            continue;
        // The root's index is invalid, which is how a view names the top level.
        beginInsertRows(IndexOf(Parent), First, Last);
        for (int Row = First; Row <= Last; ++Row)
            Announce(*Parent->Children[static_cast<size_t>(Row)]);
        Parent->Shown = Last + 1;
        endInsertRows();
    }
}

void TPortTraceModel::Clear() {
    beginResetModel();
    // Destroys every node, so node pointers held elsewhere and the FDirty list are stale from here
    // on.
    FRoot.Children.clear();
    FRoot.Shown = 0;
    FRoot.Dirty = false;
    FDirty.clear();
    FNodeCount = 0;
    endResetModel();
}

void TPortTraceModel::SetCallCodeNames(TCallCodeNames Reasons, TCallCodeNames Origins) {
    FReasonNames = std::move(Reasons);
    FOriginNames = std::move(Origins);
}

QModelIndex TPortTraceModel::IndexOf(const TTraceNode* Node, int Column) const {
    // No index for null, the root or a node views do not know yet.
    if (!Node || Node == &FRoot || !Node->Announced)
        return {};
    return createIndex(Node->Row, Column, IndexId(Node, Node->Parent != &FRoot));
}

TTraceNode* TPortTraceModel::NodeOf(const QModelIndex& Index) const {
    // An index of another model is rejected rather than read as a node address.
    if (!Index.isValid() || Index.model() != this)
        return nullptr;
    return reinterpret_cast<TTraceNode*>(Index.internalId() & ~LineBelowCall);
}

const TTraceNode* TPortTraceModel::NodeOrRoot(const QModelIndex& Index) const {
    const TTraceNode* Node = NodeOf(Index);
    return Node ? Node : &FRoot;
}

void TPortTraceModel::ForEachShown(
    const std::function<void(const TTraceNode&, const QModelIndex&)>& Visit) const {
    // A std::function so the lambda can call itself; it goes only to Shown, skipping stored but
    // unannounced lines.
    const std::function<void(const TTraceNode&)> Walk = [&](const TTraceNode& Parent) {
        for (int Row = 0; Row < Parent.Shown; ++Row) {
            const TTraceNode& Child = *Parent.Children[static_cast<size_t>(Row)];
            Visit(Child, IndexOf(&Child));
            Walk(Child);
        }
    };
    Walk(FRoot);
}

QString TPortTraceModel::TimeText(TDateTime Time) {
    // Read on the first call and kept for the rest of the process.
    static const QChar Separator = SystemTimeSeparator();
    const TDateTimeParts Parts = DecodeDateTime(Time);
    QString Text;
    // "09:05:03.042" has 12 characters.
    Text.reserve(12);
    AppendNumber(Text, Parts.Hour, 2);
    Text += Separator;
    AppendNumber(Text, Parts.Minute, 2);
    Text += Separator;
    AppendNumber(Text, Parts.Second, 2);
    Text += QLatin1Char('.');
    AppendNumber(Text, Parts.Millisecond, 3);
    return Text;
}

QString TPortTraceModel::MessageText(const TDataLineObj& Line) {
    switch (Line.LineKind) {
    case dlkPromptText:
        return QString(8, QLatin1Char(' ')) + DisplayText(Line.PromptText);
    case dlkServerStopped:
        return Tr("Tolva shutdown; port disconnected");
    case dlkServerRestarted:
        return Tr("Tolva restarted; port reconnected");
    case dlkDroppedEvents:
        // A window that fell behind says so in words of its own.
        if (!Line.Message.empty())
            return DisplayText(Line.Message);
        return QString::fromUtf8(
            FormatTranslated("%llu events lost: the monitor's queue was full",
                             static_cast<unsigned long long>(Line.DroppedCount)));
    default:
        // Headers are translated as they are drawn, so they follow the language.
        return Line.Text == dltMessage ? DisplayText(Line.Message)
                                       : DisplayText(TraceLineText(Line));
    }
}

QModelIndex TPortTraceModel::index(int Row, int Column, const QModelIndex& Parent) const {
    const TTraceNode* Owner = NodeOrRoot(Parent);
    // Bounded by Shown, not by the stored children, so unflushed rows have no index.
    if (Row < 0 || Row >= Owner->Shown || Column < 0 || Column >= ColumnCount)
        return {};
    return createIndex(Row, Column,
                       IndexId(Owner->Children[static_cast<size_t>(Row)].get(), Owner != &FRoot));
}

QModelIndex TPortTraceModel::parent(const QModelIndex& Child) const {
    // Only ids with the low bit have a parent; top-level lines answer with the invalid root.
    if (!Child.isValid() || !(Child.internalId() & LineBelowCall))
        return {};
    return IndexOf(NodeOf(Child)->Parent);
}

int TPortTraceModel::rowCount(const QModelIndex& Parent) const {
    if (!Parent.isValid())
        return FRoot.Shown;
    // Only column 0 has children, and a line below a call is known to have none from its id alone.
    if (Parent.column() != 0 || (Parent.internalId() & LineBelowCall))
        return 0;
    return NodeOf(Parent)->Shown;
}

bool TPortTraceModel::hasChildren(const QModelIndex& Parent) const {
    return rowCount(Parent) > 0;
}

int TPortTraceModel::columnCount(const QModelIndex&) const {
    return ColumnCount;
}

QVariant TPortTraceModel::data(const QModelIndex& Index, int Role) const {
    const TTraceNode* Node = NodeOf(Index);
    if (!Node)
        return {};
    const TDataLineObj& Line = Node->Line;
    switch (Role) {
    case Qt::DisplayRole:
        // The Tree and Icon columns have no text.
        if (Index.column() == ColTime)
            return TimeText(Line.Time);
        if (Index.column() == ColMessage)
            return MessageText(Line);
        return {};
    case Qt::DecorationRole:
        if (Index.column() == ColIcon)
            return TraceLineIcon(DataLineIconIndex(Line.LineKind));
        return {};
    case Qt::FontRole:
        // The bold font goes to the message column only.
        if (Index.column() == ColMessage && DataLineIsBold(Line.LineKind))
            return FBoldFont;
        return {};
    case Qt::ToolTipRole:
        // Made when asked, so it is in the language shown; the header's own
        // text stays as it is.
        if (Line.Text == dltNewCall && Line.Call) {
            const std::string Tip =
                CallCodeMeanings(Line.Call->Reason, Line.Call->Origin, FReasonNames, FOriginNames);
            // With no known meaning for either code, the header has no tooltip.
            if (!Tip.empty())
                return DisplayText(Tip);
        }
        return {};
    default:
        return {};
    }
}

QVariant TPortTraceModel::headerData(int Section, Qt::Orientation Orientation, int Role) const {
    if (Orientation != Qt::Horizontal || Role != Qt::DisplayRole)
        return {};
    switch (Section) {
    case ColTree:
        return Tr("Tree");
    case ColIcon:
        return Tr("Icon");
    case ColTime:
        return Tr("Time");
    case ColMessage:
        return Tr("Message");
    default:
        return {};
    }
}

Qt::ItemFlags TPortTraceModel::flags(const QModelIndex& Index) const {
    if (!Index.isValid())
        return Qt::NoItemFlags;
    // Lines can be selected but never edited.
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

} // namespace tessaline
