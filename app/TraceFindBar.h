// TTraceFindBar: find, filter and highlight in one trace window. Ctrl+F opens
// it under the lines: what is typed is looked for in the Message column (plain
// text, whole words or a regular expression; letter case ignored unless asked
// for); every matching line is highlighted, the count says "n of m", Enter or
// the arrows go to the next or previous match. "Filter" shows only matching
// lines (a call stays while one of its lines matches), and the kinds menu
// hides whole kinds of lines; lines that arrive meanwhile are stored as
// always and judged as they are shown, so clearing the filter loses nothing.
// A pattern the expression engine refuses says why in the count, in red.
//
// No pattern holds the window: it is compiled on a worker, and the window's
// lines are matched in slices of about 2 ms from a timer, the count growing
// as they go; a new pattern ends the old one's work. Each new line joins the
// work once, when the view learns of it. Closing the bar (Escape) ends the
// filter, the highlights and all work of its pattern; the highlight rules of
// the settings, cheap plain text, are matched as lines are painted.
// User-interface thread only; owned by its trace window.
#pragma once

#include "app/TraceTextMatcher.h"
#include "appcore/SlicedQueue.h"
#include "appcore/TraceLine.h"

#include <QColor>
#include <QElapsedTimer>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QModelIndex;
class QTimer;
class QToolButton;
class QTreeView;

namespace tessaline {

class TPortTraceModel;
class TTextMatcherCompiler;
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

    // Takes effect once the worker has compiled the pattern.
    void SetOptions(const TTraceFindOptions& Options);
    const TTraceFindOptions& Options() const { return FOptions; }
    void FindNext();
    void FindPrevious();
    int MatchCount() const { return int(FMatches.size()); }
    // The match the view is at (0-based); -1 before the first step.
    int CurrentMatch() const { return FCurrent; }
    // Whether the pattern is still being compiled or lines wait to be matched.
    bool Busy() const { return FCompiling || !FWaiting.Empty(); }
    // How long one slice of matching may hold the thread.
    void SetSliceBudget(std::chrono::steady_clock::duration Budget) { FWaiting.SetBudget(Budget); }
    // Since the pattern last changed: the slices of matching, and the most
    // lines one of them took.
    size_t Slices() const { return FWaiting.Slices(); }
    size_t LargestSlice() const { return FWaiting.LargestSlice(); }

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
    void Compiled(uint64_t Ticket, std::shared_ptr<const TTextMatcher> Matcher);
    // Every shown line waits to be matched again; the view goes to KeepAt
    // when it is found again.
    void Rescan(const TTraceNode* KeepAt = nullptr);
    void LinesShown(const QModelIndex& Parent, int First, int Last);
    void Arrived(const TTraceNode& Node);
    // One slice of the waiting lines; the timer runs the next while some wait.
    void RunSlice();
    // Runs the pattern over the line: once per line, when it is shown or
    // the pattern changes.
    void Judge(const TTraceNode& Node);
    void ForgetMatches();
    // Whether that found the line (the filter and the painter ask this).
    bool Found(const TTraceNode& Node) const;
    // Whether the line stays visible under the filter and the kinds.
    bool LineVisible(const TTraceNode& Node) const;
    // Whether the kinds or the filter hide some lines.
    bool Restricted() const;
    void ApplyVisibility(const TTraceNode& Node);
    void ApplyAllVisibility();
    void SetRowHidden(int Row, const QModelIndex& Parent, bool Hidden);
    void GoTo(int Match);
    void UpdateCount();

    QTreeView& FView;
    TPortTraceModel& FModel;
    TTraceFindOptions FOptions; // what is looked for
    TTraceTextMatcher FMatcher; // compiled for FOptions, unless FCompiling
    uint64_t FTicket = 0;       // the newest compile asked for
    bool FCompiling = false;
    bool FOpen = false; // opened and not closed since
    std::unique_ptr<TTextMatcherCompiler> FCompiler;
    TSlicedQueue<const TTraceNode*> FWaiting; // lines not yet matched
    QTimer* FSlicer;
    QElapsedTimer FViewShown;   // since the view last showed new matches
    bool FViewStale = false;    // matches found or forgotten since
    bool FCountRefused = false; // the count is in the colour of a refused pattern
    const TTraceNode* FKeepAt = nullptr;
    std::vector<TTraceHighlightRule> FRules;
    std::vector<const TTraceNode*> FMatches;      // in window order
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
