/*
 * Maps a folder and module name to one string-table file, loads it on first use and caches it. A
 * failed load is not cached, so it is retried on later calls. FindString checks the name, takes
 * the mutex, gets the table through Table and copies the text out.
 */
#include "platform/StringModules.h"

#include "platform/AsciiText.h"
#include "platform/DebugOutput.h"
#include "platform/Exception.h"

#include <filesystem>
#include <system_error>

namespace tessaline {

namespace {

bool IsPlainFileName(std::string_view Name) {
    // The two-byte view puts NUL in the search set; a view built from the literal alone would stop
    // at it.
    return !Name.empty() && Name != "." && Name != ".." &&
           Name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

// The entry of Folder named FileName but for letter case, or nothing.
std::optional<std::string> FindCaseBlind(const std::string& Folder, const std::string& FileName) {
    std::error_code Error;
    // The error_code forms never throw, so an unreadable folder or an error partway through ends
    // the search with nothing. An empty Folder searches the working directory, matching the bare
    // name ModuleFileName gives.
    std::filesystem::directory_iterator It(Folder.empty() ? "." : Folder, Error);
    for (; !Error && It != std::filesystem::directory_iterator(); It.increment(Error)) {
        const std::string Name = It->path().filename().string();
        if (SameText(Name, FileName))
            return It->path().string();
    }
    return std::nullopt;
}

} // namespace

// "Localize/ENU" and "PhraseDemo" give "Localize/ENU/PhraseDemo.strings"; an empty Folder gives
// just the file name.
std::string TStringModules::ModuleFileName(const std::string& Folder, std::string_view Module) {
    std::string Name = Folder;
    if (!Name.empty() && Name.back() != '/')
        Name += '/';
    Name += Module;
    Name += FileExtension;
    return Name;
}

const TStringTable* TStringModules::Table(const std::string& Folder, std::string_view Module) {
    const std::string FileName = ModuleFileName(Folder, Module);
    if (const auto It = FTables.find(FileName); It != FTables.end())
        return It->second.get();
    std::optional<TStringTable> Loaded = TStringTable::LoadFile(FileName);
    if (!Loaded) {
        const std::optional<std::string> Other =
            FindCaseBlind(Folder, std::string(Module) + std::string(FileExtension));
        if (Other)
            Loaded = TStringTable::LoadFile(*Other);
    }
    // Not cached, so the file is looked for again on the next call.
    if (!Loaded)
        return nullptr;
    if (Loaded->SkippedLines() > 0)
        OutputDebugLine(Format("String table %s: %d malformed lines skipped", FileName,
                               static_cast<int>(Loaded->SkippedLines())));
    // Stored under the name asked for, so later calls with that spelling hit the cache even when
    // the file was found case-blind.
    auto& Slot = FTables[FileName];
    Slot = std::make_unique<const TStringTable>(std::move(*Loaded));
    return Slot.get();
}

std::optional<std::string> TStringModules::FindString(const std::string& Folder,
                                                      std::string_view Module, int64_t Number) {
    // Checked before taking the lock, so a rejected name touches no file.
    if (!IsPlainFileName(Module))
        return std::nullopt;
    const std::lock_guard Guard(FMutex);
    const TStringTable* Found = Table(Folder, Module);
    if (Found == nullptr)
        return std::nullopt;
    const std::string* Text = Found->Find(Number);
    // The text is copied while the lock is still held.
    return Text == nullptr ? std::string() : *Text;
}

} // namespace tessaline
