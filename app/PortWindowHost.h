// What a port trace window needs from the main window that hosts it: the
// settings it reads, the "Pause autoscroll" check mark, the Zolt Studio
// launch, the audio/text view, the port list's selection, the warning box and
// the notice that the window is gone. The main window implements it.
//
// User-interface thread only. The host outlives every window it hosts: it
// destroys its open windows before it goes (each says so through
// PortWindowDestroyed).
#pragma once

#include <QString>

#include <string>

namespace tessaline {

class TCustomPortItem;
class TPromptScannerBase;
class TPortWindow;
class TTolva;

// The settings a trace window reads for every event, as they are now.
struct TPortWindowLineSettings {
    int MaxWindowsTraces = 2000; // below 0 counts as 0
    bool SeparateCalls = false;
    bool UseText = true;
    bool ShowText = true;
    bool ReplaceText = false;
};

// Every setting a trace window reads, as they are now.
struct TPortWindowSettings : TPortWindowLineSettings {
    bool DisplayTimestamps = true;
    std::string HighlightRules; // "pattern=colour; ..." (ParseHighlightRules)
    std::string ReasonNames;    // "code=meaning; ..." (TCallCodeNames::Parse)
    std::string OriginNames;
};

// What a window shows: its port and the parts of the port's system it reads.
// None of them is owned; all outlive the window.
struct TPortWindowSource {
    TCustomPortItem* PortItem = nullptr;         // never empty
    TPromptScannerBase* PromptScanner = nullptr; // empty: prompts are not looked up
    TTolva* Server = nullptr;                    // empty: stream files without a folder
    bool IsLocal = false;                        // the system is the local server
    std::string SystemName;
};

class TPortWindowHost {
public:
    TPortWindowHost() = default;
    virtual ~TPortWindowHost() = default;
    TPortWindowHost(const TPortWindowHost&) = delete;
    TPortWindowHost& operator=(const TPortWindowHost&) = delete;

    virtual TPortWindowSettings PortWindowSettings() = 0;
    // Those read for every event; a host that keeps its settings behind locks
    // answers without copying the texts.
    virtual TPortWindowLineSettings PortWindowLineSettings() { return PortWindowSettings(); }
    // The "Pause autoscroll" check mark.
    virtual bool AutoScrollPaused() = 0;
    // Starts Zolt Studio at the state (warns when it is not installed).
    virtual void OpenZoltStudio(const std::string& StateName, const std::string& StateDetail) = 0;
    // The audio/text view shows (and with Play plays) the prompt for the
    // window's system; nothing while there is no such view.
    virtual void ShowPrompt(const TPortWindowSource& Source, const std::string& PromptFile,
                            const std::string& PromptText, bool Play) = 0;
    // The window became the active child.
    virtual void SelectPortInList(TCustomPortItem* PortItem) = 0;
    // A modal warning box with an OK button.
    virtual void ShowWarning(const QString& Text) = 0;
    // Called from the window's destructor: forget the window.
    virtual void PortWindowDestroyed(TPortWindow* Window) = 0;
};

} // namespace tessaline
