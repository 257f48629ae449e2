// TTraceFindBar: find, filter and highlight in one trace window. Ctrl+F opens
// it under the lines: what is typed is looked for in the Message column (plain
// text, whole words or a regular expression; letter case ignored unless asked
// for); every matching line is highlighted, the count says "n of m", Enter or
// the arrows go to the next or previous match. "Filter" shows only matching
// lines (a call stays while one of its lines matches), and the kinds menu
// hides whole kinds of lines; lines that arrive meanwhile are stored as
// always and judged as they are shown, so clearing the filter loses nothing.
//
// The bar follows the model's inserts: each new line is matched once when the
// view learns of it, never a rescan of the window per arriving line; a new
// pattern or option rescans once. Closing the bar (Escape) ends the filter and
// the highlights. User-interface thread only; owned by its trace window.
#pragma once

#include "app/TraceTextMatcher.h"
#include "appcore/TraceLine.h"

#include <QColor>
#include <QWidget>

#include <array>
#include <unordered_set>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QToolButton;
class QTreeView;

namespace tessaline {

class TPortTraceModel;
struct TTraceNode;

// A line of every trace window whose text matches Matcher gets Colour.
struct TTraceHighlightRule {
    TTraceTextMatcher Matcher;
    QColor Colour;
};

// The rules of "pattern=colour; ..." (the setting "HighlightRules"): a colour
// by name or as #rrggbb; entries without a pattern or a colour are skipped.
std::vector<TTraceHighlightRule> ParseHighlightRules(const QString& Text);

class TTraceFindBar final : public QWidget {
    Q_OBJECT

public:
    TTraceFindBar(QTreeView& View, TPortTraceModel& Model, QWidget* Parent = nullptr);
    ~TTraceFindBar() override;

    // Shows the bar and puts the cursor in its pattern box.
    void Open();
    // Hides the bar; the filter and the find highlights end.
    void Close();

    void SetOptions(const TTraceFindOptions& Options);
    const TTraceFindOptions& Options() const { return FMatcher.Options(); }
    void FindNext();
    void FindPrevious();
    int MatchCount() const { return int(FMatches.size()); }
    // The match the view is at (0-based); -1 before the first step.
    int CurrentMatch() const { return FCurrent; }

    void SetFiltering(bool On);
    bool Filtering() const { return FFiltering; }
    void SetKindShown(TDataLineKind Kind, bool Shown);
    bool KindShown(TDataLineKind Kind) const { return FKindShown[Kind]; }

    // The rules of every window (from the settings); applied at once.
    void SetHighlightRules(std::vector<TTraceHighlightRule> Rules);
    // The background a line gets: a find match first, then the first rule
    // that matches; invalid for none.
    QColor LineColour(const TTraceNode& Node) const;

    QLineEdit& PatternBox() { return *FPattern; }
    QLabel& CountLabel() { return *FCount; }
    QToolButton& FilterButton() { return *FFilter; }

    // Captions again after a change of language.
    void Retranslate();

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ReadOptions();
    void Rescan();
    void LinesShown(const QModelIndex& Parent, int First, int Last);
    void Judge(const TTraceNode& Node);
    // Runs the pattern over the line: once per line, when it is shown or
    // the pattern changes.
    bool NodeMatches(const TTraceNode& Node) const;
    // Whether that found the line (the filter and the painter ask this).
    bool Found(const TTraceNode& Node) const;
    // Whether the line stays visible under the filter and the kinds.
    bool LineVisible(const TTraceNode& Node) const;
    void ApplyVisibility(const TTraceNode& Node);
    void ApplyAllVisibility();
    void GoTo(int Match);
    void UpdateCount();

    QTreeView& FView;
    TPortTraceModel& FModel;
    TTraceTextMatcher FMatcher;
    std::vector<TTraceHighlightRule> FRules;
    std::vector<const TTraceNode*> FMatches;      // in the order the lines were shown
    std::unordered_set<const TTraceNode*> FFound; // the same lines, to look up
    int FCurrent = -1;
    bool FFiltering = false;
    std::array<bool, DataLineKindCount> FKindShown;
    QLineEdit* FPattern;
    QLabel* FCount;
    QToolButton* FPrevious;
    QToolButton* FNext;
    QCheckBox* FCase;
    QCheckBox* FWord;
    QCheckBox* FRegex;
    QToolButton* FFilter;
    QToolButton* FKinds;
    QToolButton* FClose;
};

} // namespace tessaline
