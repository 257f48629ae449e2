/*
 * Reads process ids from registration value names and deletes the registrations whose process no
 * longer exists.
 */
#include "server/feed/TraceFeedRegistrations.h"

#include "platform/RegistryTree.h"
#include "server/feed/TraceFeedKeys.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <string>
#include <vector>

namespace tessaline {

std::optional<pid_t> RegistrationProcess(std::string_view Name) {
    // The last underscore separates the id, so my_app_42 gives 42.
    const size_t Bar = Name.rfind('_');
    if (Bar == std::string_view::npos || Bar + 1 == Name.size())
        return std::nullopt;
    pid_t Process = 0;
    const char* First = Name.data() + Bar + 1;
    const char* Last = Name.data() + Name.size();
    const auto [End, Error] = std::from_chars(First, Last, Process);
    // from_chars must consume all of the rest; a plus sign, trailing text, overflow, zero or a
    // negative value gives nothing.
    if (Error != std::errc() || End != Last || Process <= 0)
        return std::nullopt;
    return Process;
}

bool ProcessExists(pid_t Process) {
    // Signal 0 only asks: EPERM still means the process is there.
    return ::kill(Process, 0) == 0 || errno == EPERM;
}

bool PurgeStaleFeedRegistrations(TRegistryTree& Tree) {
    std::vector<std::string> Stale;
    // Names without a readable id are never judged stale and stay.
    for (const std::string& Name : Tree.ValueNames(TraceFeedKeys::ExternalMonitorsKey))
        if (const auto Process = RegistrationProcess(Name); Process && !ProcessExists(*Process))
            Stale.push_back(Name);
    for (const std::string& Name : Stale)
        Tree.DeleteValue(TraceFeedKeys::ExternalMonitorsKey, Name);
    return !Stale.empty();
}

} // namespace tessaline
