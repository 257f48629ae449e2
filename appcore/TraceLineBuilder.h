// The trace-line builder: what one port event shows. The trace window's
// lines (a call's header, the "Port is IDLE" / "Call Already In Progress"
// header of an empty window, the event's own line with its state, prompt or
// stream file, and the prompt's text), the played prompt that the log
// readers of tessaline-trace add, and the log line, all made from the texts
// the monitor's generator thread read once (TPortEventTexts). Qt-free, so the
// trace window, the log file and tessaline-trace show the same thing.
//
// Any thread, as long as the prompt table is only read on the thread that
// owns it (the user-interface thread for the windows).
#pragma once

#include "appcore/TraceLine.h"
#include "core/PortMonitorEvent.h"

#include <optional>
#include <string>

namespace tessaline {

class TPromptScannerBase;
class TTolva;

// The settings behind the prompt-text lines.
struct TTraceLineOptions {
    bool UseText = true;
    bool ShowText = true;
    bool ReplaceText = false; // the event's own line turns into the text line
};

// Where a window's prompts and streams are looked up; nothing owned.
struct TTraceLineSource {
    const TPromptScannerBase* Prompts = nullptr; // empty: prompts are not looked up
    // The prompt table's file checks stand for files on this machine only
    // for the local server; a remote server's files are never here.
    bool IsLocal = false;
    // The stream folder of events made by hand (the generator thread puts it
    // into the events it reads): empty for none.
    TTolva* Server = nullptr;
};

// The lines one event adds to a trace window, in the order they are added.
struct TTraceEventLines {
    // A new-call event: the call shown so far is done with (collapsed when
    // calls are shown apart) and Header starts the next one.
    bool StartsCall = false;
    std::optional<TDataLineObj> Header;   // top level; becomes the current call
    std::optional<TDataLineObj> Line;     // under the current call
    std::optional<TDataLineObj> TextLine; // under the current call, after Line
};

// The lines Event adds to a window that has (InCall) or has not yet a current
// call line. Nothing in them is translated: headers say what they mean
// (TDataLineText), and TraceLineText reads them in the language shown. A call's end adds nothing.
// Kinds the window does not show are the window's to filter before.
TTraceEventLines BuildTraceLines(const TPortMonitorEvent& Event, bool InCall,
                                 const TTraceLineOptions& Options, const TTraceLineSource& Source);

// The header of a new call, in the language now.
std::string CallHeaderText(const TPortMonitorEvent& Event);

// What Line's Message column says in the language now: a header's meaning
// translated (TDataLineText), any other line's Message as it is. The lines
// themselves keep their headers untranslated (Message in the original).
std::string TraceLineText(const TDataLineObj& Line);

} // namespace tessaline
