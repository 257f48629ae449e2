/*
 * Keeps the prompt table. ListPromptINIFiles walks the prompt folder for INI files, Scan matches
 * them with the INI objects already held, and each of those refreshes itself. A case-insensitive
 * look-up maps file names to prompts and stand-alone audio files, and its keys are views of each
 * listed object's FLookupKey. For that reason, every path that frees an object first calls
 * ForgetLookup. RebuildLookup lists everything anew, while RelistPrompts touches only the prompts
 * that may be listed under an outdated name.
 */
#include "prompts/PromptScannerBase.h"

#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "prompts/INIReader.h"

#include <dirent.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <utility>

namespace tessaline {

namespace {

bool HasINIExtension(std::string_view Name) {
    // Compares the last four characters without regard to letter case: "Main.INI" matches, and
    // "ini" alone is too short.
    return Name.size() >= 4 && SameText(Name.substr(Name.size() - 4), ".ini");
}

} // namespace

std::vector<std::string> ListPromptINIFiles(const std::string& Folder) {
    std::vector<std::string> Found;
    // Folders by device and inode: a link back up the tree is entered once.
    std::set<std::pair<dev_t, ino_t>> Visited;
    // A stack of folders still to list, starting at the root.
    std::vector<std::string> Pending{Folder};
    while (!Pending.empty()) {
        std::string Current = std::move(Pending.back());
        Pending.pop_back();
        struct stat Info {};
        // stat follows links, so a link to a folder counts as that folder. A root that is missing
        // or not a folder gives an empty result.
        if (::stat(Current.c_str(), &Info) != 0 || !S_ISDIR(Info.st_mode) ||
            !Visited.emplace(Info.st_dev, Info.st_ino).second)
            continue;
        const std::unique_ptr<DIR, int (*)(DIR*)> Listing(::opendir(Current.c_str()), ::closedir);
        if (!Listing)
            continue; // unreadable: skipped, the rest of the tree is still scanned
        // The slash is added only after the folder has opened, so "/p" and "/p/" both yield paths
        // like "/p/x.ini".
        if (Current.back() != '/')
            Current += '/';
        std::vector<std::string> Subfolders;
        // The type the listing reports saves a status call per audio file;
        // only links and file systems that report no type are asked.
        while (const dirent* Entry = ::readdir(Listing.get())) {
            const std::string_view Name = Entry->d_name;
            if (Name == "." || Name == "..")
                continue;
            unsigned char Type = Entry->d_type;
            const bool Ask = Type == DT_LNK || Type == DT_UNKNOWN;
            // Regular files without the extension, and entries of other types, are dropped before
            // any path is built.
            if (!Ask && Type != DT_DIR && !(Type == DT_REG && HasINIExtension(Name)))
                continue;
            std::string Path = Current + std::string(Name);
            if (Ask) {
                struct stat Target {};
                if (::stat(Path.c_str(), &Target) != 0)
                    continue;
                // Anything that is neither a folder nor a regular file becomes 0 and is skipped
                // below.
                Type = S_ISDIR(Target.st_mode) ? DT_DIR : S_ISREG(Target.st_mode) ? DT_REG : 0;
            }
            if (Type == DT_DIR)
                Subfolders.push_back(std::move(Path));
            else if (Type == DT_REG && HasINIExtension(Name))
                Found.push_back(std::move(Path));
        }
        // Depth first, subfolders in the order they were listed.
        Pending.insert(Pending.end(), std::make_move_iterator(Subfolders.rbegin()),
                       std::make_move_iterator(Subfolders.rend()));
    }
    return Found;
}

TPromptScannerBase::TPromptScannerBase() = default;

TPromptScannerBase::~TPromptScannerBase() {
    // The look-up is emptied before any object is freed, since its keys view strings held by those
    // objects; any later ForgetLookup then returns at once.
    FLookup.clear();
    for (const std::unique_ptr<TPromptINIFile>& Each : FINIFiles)
        Each->FScanner = nullptr;
    FINIFiles.clear();
    FAudioFiles.clear();
}

TPromptINIFile* TPromptScannerBase::INIFile(int Index) const {
    if (Index < 0 || Index >= INIFileCount())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FINIFiles[static_cast<size_t>(Index)].get();
}

TPromptAudioFileBase* TPromptScannerBase::AudioFile(int Index) const {
    if (Index < 0 || Index >= AudioFileCount())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FAudioFiles[static_cast<size_t>(Index)].get();
}

TPromptAudioFileBase* TPromptScannerBase::AddAudioFile(const std::string& FileName) {
    // The test folds letter case, so "/p/A.wav" is refused once "/p/a.wav" is listed; AddLookup
    // therefore never meets a taken name here.
    if (FindAudio(FileName) != nullptr)
        throw Exception(Format("%s has already been added", FileName));
    FAudioFiles.push_back(std::make_unique<TPromptAudioFileBase>());
    TPromptAudioFileBase* Added = FAudioFiles.back().get();
    Added->FileName = FileName;
    Added->Update(FileName);
    AddLookup(Added);
    return Added;
}

TPromptINIFile* TPromptScannerBase::AddINIFile(const std::string& FileName) {
    auto Added = std::make_unique<TPromptINIFile>();
    Added->FileName = FileName;
    Added->Exists = true;
    return AddINIFileObject(std::move(Added));
}

TPromptINIFile* TPromptScannerBase::AddINIFileObject(std::unique_ptr<TPromptINIFile> AINIFile) {
    // Its prompts are not listed here: Scan lists them through RelistPrompts, and a cache load
    // lists them through RebuildLookup.
    AINIFile->FScanner = this;
    FINIFiles.push_back(std::move(AINIFile));
    return FINIFiles.back().get();
}

void TPromptScannerBase::LoadCache(const std::string&) {
    Scanned = true;
}

void TPromptScannerBase::SaveCache(const std::string&) {}

void TPromptScannerBase::ClearAudioFiles() {
    for (const std::unique_ptr<TPromptAudioFileBase>& Each : FAudioFiles)
        ForgetLookup(Each.get());
    FAudioFiles.clear();
}

TPromptAudioFileBase* TPromptScannerBase::FindAudio(const std::string& FileName) const {
    const auto Found = FLookup.find(FileName);
    return Found == FLookup.end() ? nullptr : Found->second;
}

TPromptFile* TPromptScannerBase::FindPrompt(const std::string& FileName) const {
    // dynamic_cast yields nullptr for a stand-alone audio file, which is not a TPromptFile.
    return dynamic_cast<TPromptFile*>(FindAudio(FileName));
}

std::unique_ptr<TPromptINIFile> TPromptScannerBase::RemoveINIFile(TPromptINIFile* AINIFile) {
    for (auto Each = FINIFiles.begin(); Each != FINIFiles.end(); ++Each) {
        if (Each->get() != AINIFile)
            continue;
        std::unique_ptr<TPromptINIFile> Removed = std::move(*Each);
        FINIFiles.erase(Each);
        // The prompts leave the look-up while they are still alive. FLookupStale makes a later
        // scan list them again if the file is added back.
        for (const std::unique_ptr<TPromptFile>& Prompt : Removed->Prompts())
            ForgetLookup(Prompt.get());
        Removed->FScanner = nullptr;
        Removed->FLookupStale = true;
        return Removed;
    }
    return nullptr;
}

void TPromptScannerBase::Scan() {
    if (OnScanStart)
        OnScanStart(*this);
    std::vector<std::unique_ptr<TPromptINIFile>> Old;
    Old.swap(FINIFiles);
    // Stand-alone audio files do not survive a scan.
    ClearAudioFiles();
    try {
        std::vector<std::string> Found;
        // A blank Folder finds nothing, so every INI file held before ends up gone.
        if (!IsBlankText(Folder, TBlankSet::CSpace))
            Found = ListPromptINIFiles(Folder);
        std::unordered_map<std::string, size_t> OldByName;
        OldByName.reserve(Old.size());
        for (size_t I = 0; I < Old.size(); ++I)
            OldByName.emplace(Old[I]->FileName, I);
        FINIFiles.reserve(Found.size());
        const int Count = static_cast<int>(Found.size());
        for (int I = 0; I < Count; ++I) {
            const std::string& Name = Found[static_cast<size_t>(I)];
            std::unique_ptr<TPromptINIFile> Entry;
            const auto Known = OldByName.find(Name);
            // The null test covers a path that was already taken earlier in this loop.
            if (Known != OldByName.end() && Old[Known->second])
                Entry = std::move(Old[Known->second]);
            else {
                Entry = std::make_unique<TPromptINIFile>();
                Entry->FileName = Name;
            }
            TPromptINIFile* Added = AddINIFileObject(std::move(Entry));
            // Refresh re-reads the sections only when the file's existence, time or size changed,
            // and checks every prompt's audio file either way.
            Added->Refresh();
            RelistPrompts(*Added);
            if (OnScanProgress)
                OnScanProgress(*this, I, Count);
        }
    } catch (...) {
        // What was scanned stays findable; files not reached yet are dropped
        // with Old, and the next scan finds them again.
        RebuildLookup();
        throw;
    }
    // Prompts of files no longer found leave the look-up before Old.clear frees them.
    for (const std::unique_ptr<TPromptINIFile>& Gone : Old)
        if (Gone)
            for (const std::unique_ptr<TPromptFile>& Prompt : Gone->Prompts())
                ForgetLookup(Prompt.get());
    Old.clear();
    // Only a shadowed name makes the result depend on listing order; in that case the full rebuild
    // restores the order of INI files, then prompts.
    if (FLookupShadows)
        RebuildLookup();
    Scanned = true;
    if (OnScanComplete)
        OnScanComplete(*this);
}

void TPromptScannerBase::RebuildLookup() {
    FLookup.clear();
    FLookupShadows = false;
    size_t Total = FAudioFiles.size();
    for (const std::unique_ptr<TPromptINIFile>& Each : FINIFiles)
        Total += Each->Prompts().size();
    FLookup.reserve(Total);
    // Prompts go in before stand-alone audio files, and AddLookup keeps the first object of a
    // name, so a prompt shadows an audio file with the same name.
    for (const std::unique_ptr<TPromptINIFile>& Each : FINIFiles) {
        for (const std::unique_ptr<TPromptFile>& Prompt : Each->Prompts())
            AddLookup(Prompt.get());
        Each->FLookupStale = false;
    }
    for (const std::unique_ptr<TPromptAudioFileBase>& Each : FAudioFiles)
        AddLookup(Each.get());
}

void TPromptScannerBase::RelistPrompts(TPromptINIFile& INI) {
    for (const std::unique_ptr<TPromptFile>& Prompt : INI.Prompts()) {
        // A listed prompt's key is its file name, unless the name was changed
        // by hand since.
        if (!INI.FLookupStale && Prompt->FLookupKey == Prompt->FileName)
            continue;
        const auto Listed = FLookup.find(Prompt->FLookupKey);
        // The prompt stays as it is when the look-up already refers to it under its current name.
        if (Listed != FLookup.end() && Listed->second == Prompt.get() &&
            Prompt->FLookupKey == Prompt->FileName)
            continue;
        // Forgetting first matters because the look-up folds case. A prompt renamed from
        // "greet.wav" to "Greet.wav" would otherwise find its own old entry and be counted as
        // shadowed.
        ForgetLookup(Prompt.get());
        AddLookup(Prompt.get());
    }
    INI.FLookupStale = false;
}

void TPromptScannerBase::AddLookup(TPromptAudioFileBase* Object) {
    if (FLookup.find(Object->FileName) != FLookup.end()) {
        // The object's FLookupKey is left as it was, so a later ForgetLookup finds another object
        // or nothing, and erases nothing.
        FLookupShadows = true;
        return; // the first object of a name is the one found
    }
    // The key is copied into the object before emplace, so the map's view refers to the object's
    // own string. FileName can later change by hand without invalidating that view.
    Object->FLookupKey = Object->FileName;
    FLookup.emplace(Object->FLookupKey, Object);
}

void TPromptScannerBase::ForgetLookup(const TPromptAudioFileBase* Object) {
    if (FLookup.empty())
        return;
    // By the key it was listed under, which stays right even when its file
    // name has changed since.
    const auto Found = FLookup.find(Object->FLookupKey);
    // The entry is erased only when it refers to this object; an entry of another object with the
    // same name stays.
    if (Found != FLookup.end() && Found->second == Object)
        FLookup.erase(Found);
}

} // namespace tessaline
