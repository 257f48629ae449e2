// Starts the conversation editor Zolt Studio at a conversation state: its
// program comes from the string value "Path" under
// "SOFTWARE\Quenmark\Ferndock\Diagnostic Tools\Zolt Studio" in the local
// registry store. The caller shows the warning that comes back.
//
// The command line "%s %s, %s" (program, state name, state detail) becomes
// the program and two arguments, "<StateName>," and "<StateDetail>": joined
// with blanks they read exactly as that command line, and a name with blanks
// stays one argument instead of being split by a shell. Both are always
// passed, so the editor tells the parts apart by position. The program is
// started detached and not waited for: a desktop here has no "ready for
// input" state to wait on, and the editor outlives the monitor anyway.
//
// Any thread that may start processes; in the program, the user-interface thread.
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <string>

namespace tessaline {

class TRegistryStore;

inline constexpr const char* ZoltStudioKey =
    "SOFTWARE\\Quenmark\\Ferndock\\Diagnostic Tools\\Zolt Studio";

// Starts Program with Arguments detached; true when it was started.
using TProcessStarter = std::function<bool(const QString& Program, const QStringList& Arguments)>;

QStringList ZoltStudioArguments(const std::string& StateName, const std::string& StateDetail);

// Empty when Zolt Studio was started; otherwise the (translated) warning
// "Zolt Studio does not appear to be installed.": no path, no such file, a
// registry store that cannot be read, or a program that cannot be started.
// Starter: QProcess::startDetached when empty.
QString OpenZoltStudio(TRegistryStore& Store, const std::string& StateName,
                       const std::string& StateDetail, const TProcessStarter& Starter = {});

} // namespace tessaline
