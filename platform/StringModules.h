// The server's display-string modules: one string-table file (StringTable.h)
// per module and language, "<Module>.strings" in the language's localised
// folder (the server's localised root followed by the language, for example
// .../Localize/ENU/PhraseDemo.strings). A module's table is read on its first
// use and kept for the object's life; a module without a usable file is looked
// for again on the next call, as the server may install it later.
// Thread-safe: one mutex guards the tables; files are read under it.
//
// - The file name is tried as given first; when it is missing, the folder is
//   searched for a name equal but for ASCII letter case, as module names come
//   from the server in whatever case its resources were named.
// - A module name must be a plain file name: empty, ".", ".." and names with
//   "/" or NUL find nothing, so a trace cannot send the reader elsewhere.
#pragma once

#include "platform/StringTable.h"

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tessaline {

class TStringModules {
public:
    static constexpr std::string_view FileExtension = ".strings";

    // The module's text numbered Number: nothing when the module has no usable
    // file (the message is then shown as it came), an empty text when the
    // module has no such number.
    std::optional<std::string> FindString(const std::string& Folder, std::string_view Module,
                                          int64_t Number);

    // Folder + "/" (unless it ends with one) + Module + FileExtension.
    static std::string ModuleFileName(const std::string& Folder, std::string_view Module);

private:
    // Under FMutex: the table of the module file, loading it when needed.
    const TStringTable* Table(const std::string& Folder, std::string_view Module);

    std::mutex FMutex;
    // By the file name asked for (not the one a case-blind search found).
    std::map<std::string, std::unique_ptr<const TStringTable>> FTables;
};

} // namespace tessaline
