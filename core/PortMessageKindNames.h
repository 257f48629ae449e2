// The message kinds by the short names the trace logs write ("Appl", "Disp",
// "Conv", "Call"), as the command line and configuration files name them.
#pragma once

#include "core/PortMonitorEvent.h"
#include "platform/AsciiText.h"

#include <optional>
#include <string>

namespace tessaline {

// The kind of a short name, letter case ignored; none for another name.
inline std::optional<TPortMessageKind> PortMessageKindByShortName(const std::string& Name) {
    for (int Kind = 0; Kind < PortMessageKindCount; ++Kind)
        if (SameText(Name, PortMessageKindShortName(static_cast<TPortMessageKind>(Kind))))
            return static_cast<TPortMessageKind>(Kind);
    return std::nullopt;
}

} // namespace tessaline
