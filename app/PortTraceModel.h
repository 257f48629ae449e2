// TPortTraceModel: the lines of one port trace window as a tree (calls at the
// top, their lines below), with the columns Tree, Icon, Time and Message.
//
// Lines are stored at once (AddTopLevel, AddChild) but announced to views in
// batches (FlushPending): one beginInsertRows/endInsertRows per parent per
// batch, so a busy port costs one layout per batch instead of one per line.
// Views see rowCount() of the announced lines only; a node announced with its
// parent brings its children along. Texts, fonts and icons are made in data().
// Clear is one model reset. Lines nest one level: calls and the lines below them.
// A new call's header has a tooltip with the meanings the operator gave its
// Reason and Origin codes (none when neither is known).
//
// User-interface thread only. Node pointers stay valid until Clear.
#pragma once

#include "appcore/CallCodeNames.h"
#include "appcore/TraceLine.h"

#include <QAbstractItemModel>
#include <QFont>

#include <functional>
#include <memory>
#include <vector>

namespace tessaline {

struct TTraceNode {
    TDataLineObj Line;
    TTraceNode* Parent = nullptr; // empty for the root only
    int Row = 0;                  // position under Parent
    int Shown = 0;                // children announced to views
    bool Announced = false;       // views know this node
    bool Dirty = false;           // listed for the next flush
    std::vector<std::unique_ptr<TTraceNode>> Children;
};

class TPortTraceModel final : public QAbstractItemModel {
    Q_OBJECT

public:
    enum TColumn { ColTree = 0, ColIcon = 1, ColTime = 2, ColMessage = 3, ColumnCount = 4 };

    explicit TPortTraceModel(QObject* Parent = nullptr);
    ~TPortTraceModel() override;

    // Stores a line; views learn of it at the next FlushPending.
    TTraceNode* AddTopLevel(TDataLineObj Line);
    TTraceNode* AddChild(TTraceNode* Parent, TDataLineObj Line);
    // Announces every stored line views do not know yet.
    void FlushPending();
    bool HasPending() const { return !FDirty.empty(); }
    // Every stored node, all levels, announced or not.
    int NodeCount() const { return FNodeCount; }
    // Removes every line: one model reset.
    void Clear();

    // Invalid for a node views do not know yet.
    QModelIndex IndexOf(const TTraceNode* Node, int Column = ColTree) const;
    // Nullptr for an invalid index (the root).
    TTraceNode* NodeOf(const QModelIndex& Index) const;
    // Announced nodes in tree order: every parent before its children.
    void
    ForEachShown(const std::function<void(const TTraceNode&, const QModelIndex&)>& Visit) const;

    // The font of bold lines (the tree's font, made bold).
    void SetBoldFont(const QFont& Font) { FBoldFont = Font; }
    // The meanings of the call codes; read when a tooltip is asked for.
    void SetCallCodeNames(TCallCodeNames Reasons, TCallCodeNames Origins);

    // The texts as displayed, in the language now: what the find bar, the
    // filter, the highlights and copying read too.
    static QString TimeText(TDateTime Time);
    static QString MessageText(const TDataLineObj& Line);

    QModelIndex index(int Row, int Column, const QModelIndex& Parent = {}) const override;
    QModelIndex parent(const QModelIndex& Child) const override;
    int rowCount(const QModelIndex& Parent = {}) const override;
    int columnCount(const QModelIndex& Parent = {}) const override;
    // Asked for every line at each layout of the view: answered directly.
    bool hasChildren(const QModelIndex& Parent = {}) const override;
    QVariant data(const QModelIndex& Index, int Role = Qt::DisplayRole) const override;
    QVariant headerData(int Section, Qt::Orientation Orientation,
                        int Role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& Index) const override;

private:
    // An index carries its node's address, with the lowest bit set for a line
    // below a call: such lines never have lines of their own, so the view's
    // layout, which asks every line for its children, learns that without
    // reaching into the node (nodes are aligned, so the bit is free).
    static constexpr quintptr LineBelowCall = 1;
    static quintptr IndexId(const TTraceNode* Node, bool BelowCall);

    TTraceNode* Add(TTraceNode* Parent, TDataLineObj&& Line);
    static void Announce(TTraceNode& Node);
    const TTraceNode* NodeOrRoot(const QModelIndex& Index) const;

    TTraceNode FRoot;
    std::vector<TTraceNode*> FDirty; // announced parents with lines not yet announced
    int FNodeCount = 0;
    QFont FBoldFont;
    TCallCodeNames FReasonNames;
    TCallCodeNames FOriginNames;
};

} // namespace tessaline
