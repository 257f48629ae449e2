// What the shell asks of the main window that hosts it: messages to the user,
// the trace windows (created, placed and destroyed by the toolkit), the wait
// dialog of a prompt update, the news that logging stopped on its own, the
// wait of Add System for a link and the news of a link's state.
// Implemented by the main window; tests record the calls. Main thread only.
#pragma once

#include "settings/PortPositionsText.h"

#include <functional>
#include <optional>
#include <string>

namespace tessaline {

struct TPort;
class TPortSystem;
class TPortWindow;

class TShellHost {
public:
    virtual ~TShellHost() = default;

    // A modal box with a warning or information icon and an OK button; the
    // text is already translated.
    virtual void ShowWarning(const std::string& Text) = 0;
    virtual void ShowInformation(const std::string& Text) = 0;

    // A new trace window for the port, captioned Caption (translated), shown
    // and attached to Port (AttachPort); the window belongs to the host. Null
    // when none could be made. When the window is destroyed later, for any
    // reason, the host calls the shell's PortWindowDestroyed.
    virtual TPortWindow* CreatePortWindow(TPort& Port, const std::string& Caption) = 0;
    // Sets the open window's state (0 normal, 1 minimised, 2 maximised) and geometry.
    virtual void PlacePortWindow(TPort& Port, const TPortWindowPosition& Position) = 0;
    // Destroys the port's open window (which then reports PortWindowDestroyed).
    virtual void DestroyPortWindow(TPort& Port) = 0;
    // Where the port's open window is now (its frame inside the main window,
    // or the window itself); none when that cannot be read.
    virtual std::optional<TPortWindowPosition> PortWindowPosition(TPort& /*Port*/) {
        return std::nullopt;
    }

    // The wait dialog of a prompt update; Open returns its id. The dialog
    // paints and answers while the main thread goes on; its Cancel calls
    // Cancel (main thread; empty: nothing to cancel), after which the shell
    // closes the dialog.
    virtual int OpenWaitDialog(const std::string& /*Message*/,
                               const std::function<void()>& /*Cancel*/) {
        return 0;
    }
    virtual void SetWaitProgress(int /*Id*/, int /*Index*/, int /*Count*/) {}
    virtual void CloseWaitDialog(int /*Id*/) {}

    // Logging ended by itself (a line or the next file could not be
    // written): the command's check mark is off now. Shown without a modal
    // box (a status bar), since it happens while events flow; Message names
    // the file.
    virtual void LoggingStopped(const std::string& /*Message*/) {}

    // News of work done in the background (a system whose message kinds did
    // not reach every port, trace switches the program changed): shown
    // without a modal box (a status bar); the text is already translated.
    virtual void ShowStatus(const std::string& /*Text*/) {}

    // Add System's wait while the new system's link comes up in the
    // background: the user interface keeps running (painted, answering) with
    // a window saying Message() (translated; it changes as the link comes
    // up) and offering Cancel. True once Finished() holds; false when the
    // user cancelled or the application is closing. A host that cannot wait
    // returns false: the system is given up.
    virtual bool WaitForConnection(const std::function<std::string()>& /*Message*/,
                                   const std::function<bool()>& /*Finished*/) {
        return false;
    }
    // A system's link came up, failed or was lost (LinkStatusText tells
    // which); shown without a modal box, since it happens on its own.
    virtual void LinkStatusChanged(TPortSystem& /*System*/) {}
};

} // namespace tessaline
