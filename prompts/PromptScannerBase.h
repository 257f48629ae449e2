// TPromptScannerBase: the prompt table of one system. It lists the prompt INI
// files found under Folder (each owning its prompts) and stand-alone audio
// files, and looks any of them up by file name without regard to letter case,
// so that a prompt file name reported in a trace finds its spoken text.
//
// Decisions of our own:
// - Letter case: look-ups fold ASCII letters only (trace names are UTF-8 here,
//   and folding other bytes would join unrelated names). INI files are found
//   by the extension ".ini" in any letter case, as on the server's own system;
//   an INI file found again is matched by its exact name, because the file
//   system here tells names apart by case.
// - The listing follows links to folders but never visits a folder twice, and
//   a folder that cannot be read is skipped; the rest of the tree is scanned.
// - The look-up never refers to a freed object: whatever leaves the table
//   (a removed INI file, a section that went, cleared audio files) leaves the
//   look-up at once. A name shadowed by a removed object (duplicate names) is
//   found again after the next RebuildLookup, which every cache load and remote
//   update ends with.
// - Scan ends with the look-up RebuildLookup would give, but builds it anew
//   only while names are shadowed: otherwise each name has one object and the
//   order of listing does not matter, so only the prompts of INI files that
//   changed, came or went (or whose file names were changed by hand) are listed
//   again, and a rescan of an unchanged tree folds and hashes no name. During
//   Scan the look-up lists the files of the table as it was, file by file
//   updated.
// - AddAudioFile names the object before checking the disk, so an audio file
//   that is missing at that moment keeps its name and is still found.
//
// Not thread-safe: created, scanned, loaded, saved and read on the
// user-interface thread. Event handlers must not change the table.
#pragma once

#include "platform/AsciiText.h"
#include "prompts/PromptFileBase.h"
#include "prompts/PromptINIFile.h"

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tessaline {

class TPromptScannerBase;

using TPromptScanEvent = std::function<void(TPromptScannerBase& Sender)>;
using TPromptScanProgressEvent =
    std::function<void(TPromptScannerBase& Sender, int Index, int Count)>;

// Every regular file under Folder (its subfolders included) whose name ends in
// ".ini" in any letter case, with Folder's path in front, in the order the file
// system returns them. Never raises: unreadable folders are skipped.
std::vector<std::string> ListPromptINIFiles(const std::string& Folder);

class TPromptScannerBase {
public:
    TPromptScannerBase();
    virtual ~TPromptScannerBase();
    TPromptScannerBase(const TPromptScannerBase&) = delete;
    TPromptScannerBase& operator=(const TPromptScannerBase&) = delete;

    TPromptScanEvent OnScanComplete;
    TPromptScanProgressEvent OnScanProgress; // Index from 0; Count INI files found
    TPromptScanEvent OnScanStart;
    std::string Folder;   // the prompt root folder
    bool Scanned = false; // filled by a scan, a cache load or a remote update

    // The INI file at Index (EListError outside 0..INIFileCount()-1).
    TPromptINIFile* INIFile(int Index) const;
    int INIFileCount() const { return static_cast<int>(FINIFiles.size()); }

    // A new stand-alone audio file, checked on disk; raises "%s has already
    // been added" when the look-up already finds that name.
    virtual TPromptAudioFileBase* AddAudioFile(const std::string& FileName);
    // A new INI entry with Exists true, added with AddINIFileObject; nothing is read.
    virtual TPromptINIFile* AddINIFile(const std::string& FileName);
    // Takes the INI file over (appended to INIFiles).
    virtual TPromptINIFile* AddINIFileObject(std::unique_ptr<TPromptINIFile> AINIFile);
    // The base only marks the table as scanned; the cache-file scanner reads first.
    virtual void LoadCache(const std::string& FileName);
    // The base keeps no cache.
    virtual void SaveCache(const std::string& FileName);
    // Frees every stand-alone audio file.
    virtual void ClearAudioFiles();
    // The prompt or audio file whose file name equals FileName without regard
    // to letter case (the first added when several do), or nullptr.
    virtual TPromptAudioFileBase* FindAudio(const std::string& FileName) const;
    // FindAudio's result when it is a prompt, else nullptr.
    virtual TPromptFile* FindPrompt(const std::string& FileName) const;
    // Takes the INI file out of the table without freeing it: the caller owns
    // the result (nullptr when it was not listed).
    virtual std::unique_ptr<TPromptINIFile> RemoveINIFile(TPromptINIFile* AINIFile);
    // Re-reads the prompt folder: INI files whose time and size are unchanged
    // keep their prompts unparsed; every prompt's audio file is checked.
    virtual void Scan();
    // Rebuilds the look-up from every prompt, then every stand-alone audio file.
    virtual void RebuildLookup();

    TPromptAudioFileBase* AudioFile(int Index) const;
    int AudioFileCount() const { return static_cast<int>(FAudioFiles.size()); }

    // Number of entries in the look-up (names, without duplicates).
    size_t LookupCount() const { return FLookup.size(); }

private:
    friend class TPromptINIFile;
    // Takes the object out of the look-up if the look-up refers to it.
    void ForgetLookup(const TPromptAudioFileBase* Object);
    void AddLookup(TPromptAudioFileBase* Object);
    // Lists again those prompts of the file that may not be listed under their
    // current names (every prompt when the file is marked stale).
    void RelistPrompts(TPromptINIFile& INI);

    std::vector<std::unique_ptr<TPromptAudioFileBase>> FAudioFiles;
    // Not owning; names compared without regard to ASCII letter case, so no
    // folded copy of a name is made. Each key is a view of the listed object's
    // own FLookupKey.
    std::unordered_map<std::string_view, TPromptAudioFileBase*, TSameTextHash, TSameTextEqual>
        FLookup;
    std::vector<std::unique_ptr<TPromptINIFile>> FINIFiles;
    // An object was left out of the look-up because its name was taken: which
    // one is found then depends on the order, so Scan rebuilds the look-up.
    bool FLookupShadows = false;
};

} // namespace tessaline
