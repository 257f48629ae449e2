// TMainCalls: the main window's part of the calls view and the export
// commands. It owns the calls table, which records every port event as one of
// the shell's record sinks from the window's creation on, and the "Calls" panel
// docked at the bottom (hidden until "Calls" shows it). A row opens its
// port's trace window at that call, or when no trace window holds it, the
// call from the call history in a read-only window; "Export Trace...",
// "Export Call..." and
// "Export Calls..." write the active trace window's lines, the lines of its
// focused call, or the calls shown, as CSV or JSON Lines.
//
// User-interface thread only. Made after the window's shell and freed before
// it (its destructor leaves the shell's record sinks).
#pragma once

#include "appcore/CallOpenRules.h"
#include "appcore/CallsTable.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

class QDockWidget;

namespace tessaline {

class TfrmCalls;
class TfrmPort;
class TfrmPortMonitor;

class TMainCalls final : public QObject {
public:
    explicit TMainCalls(TfrmPortMonitor& Window);
    ~TMainCalls() override;
    TMainCalls(const TMainCalls&) = delete;
    TMainCalls& operator=(const TMainCalls&) = delete;

    TCallsTable& Table() { return FTable; }
    TfrmCalls& View() { return *FView; }
    QDockWidget& Dock() { return *FDock; }

    // "Calls": shows the panel and brings it forward (it has its own close
    // button).
    void ShowView();
    // The bound and the meanings of the call codes from the settings
    // ("MaxCalls", "ReasonNames", "OriginNames").
    void ApplySettings();
    void Retranslate();

    // Shows the call's header in the port's trace window when that window
    // holds it; otherwise reads the call from the call history on its search
    // thread and opens it read-only when it comes. The status bar says so
    // while it is read, and why when neither holds the call. A newer request
    // replaces one still being read.
    void OpenCall(const THistoryCall& Call);
    // The active trace window's lines, or only its focused call's (the
    // current call's when no line is focused); false when there is no trace
    // window or nothing was written.
    bool ExportTrace(bool CallOnly);
    bool ExportCalls();
    // Whether the export commands of the trace windows have a window to export.
    bool TraceExportAvailable() const;

    // Asks where an export goes (caption, suggested name); empty: cancelled.
    // The save dialog unless the tests replace it.
    std::function<QString(const QString& Caption, const QString& SuggestedName)> AskFileName;

private:
    // Shows the call in its port's live trace window; what that window
    // lacks when it cannot (nullopt: shown).
    std::optional<TLiveCallTrace> ShowLiveCall(const THistoryCall& Call);
    // The two steps of a read from the history: the history's record of the
    // call, then its events. Each answer is dropped when a newer request came.
    void FindInHistory(const THistoryCall& Call, TLiveCallTrace Live, uint64_t Request);
    void ReadFromHistory(const THistoryCall& Stored, TLiveCallTrace Live, uint64_t Request,
                         const TCallHistoryMiss& IfEmpty);
    TfrmPort* ActiveTrace() const;
    // Writes Text, telling the user in the status bar or, on failure, in a box.
    bool Write(const QString& FileName, const std::string& Text, size_t Count);

    TfrmPortMonitor& FWindow;
    TCallsTable FTable;
    QDockWidget* FDock;
    TfrmCalls* FView;
    QString FFolder;           // where the last export went
    uint64_t FOpenRequest = 0; // the latest OpenCall
};

} // namespace tessaline
