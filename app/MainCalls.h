// TMainCalls: the main window's part of the calls view and the export
// commands. It owns the calls table, which records every port event as one of
// the shell's record sinks from the window's creation on, and the "Calls" panel
// docked at the bottom (hidden until "Calls" shows it). A row opens its
// port's trace window at that call; "Export Trace...", "Export Call..." and
// "Export Calls..." write the active trace window's lines, the lines of its
// focused call, or the calls shown, as CSV or JSON Lines.
//
// User-interface thread only. Made after the window's shell and freed before
// it (its destructor leaves the shell's record sinks).
#pragma once

#include "appcore/CallsTable.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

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

    // Opens (or brings forward) the port's trace window and shows the call's
    // header there; the status bar says why when it cannot.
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
    TfrmPort* ActiveTrace() const;
    // Writes Text, telling the user in the status bar or, on failure, in a box.
    bool Write(const QString& FileName, const std::string& Text, size_t Count);

    TfrmPortMonitor& FWindow;
    TCallsTable FTable;
    QDockWidget* FDock;
    TfrmCalls* FView;
    QString FFolder; // where the last export went
};

} // namespace tessaline
