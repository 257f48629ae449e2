// The user's data folder, where Settings.xml, the folder Logs and
// LocalPromptCache.xml live: $XDG_DATA_HOME/Tarvolt/Tessaline, or
// ~/.local/share/Tarvolt/Tessaline when XDG_DATA_HOME is unset, empty or not an
// absolute path (relative values are ignored, as the XDG rules require).
#pragma once

#include <string>

namespace tessaline {

// The data folder without a trailing separator; computed on every call, so a
// test that points XDG_DATA_HOME elsewhere sees its own folder.
std::string DataFolder();

// Creates Folder and its missing parents; true when the folder exists
// afterwards. Failures are not raised: callers create folders on a best-effort
// basis and a later write reports the real problem.
bool ForceFolder(const std::string& Folder);

// ForceFolder for the folders that hold callers' numbers (the data folder, the
// trace logs, the history): each folder it creates is readable by its owner
// only (0700 whatever the umask, as the XDG rules ask of folders made for a
// user's data). A folder that already exists keeps its mode: the user may have
// opened it on purpose, and the files inside are private on their own.
bool ForcePrivateFolder(const std::string& Folder);

} // namespace tessaline
