// TPromptINIFile: one prompt INI file of the server and the prompts it lists,
// one per section. It owns its prompts.
//
// Update re-reads the file only when its existence, time or size changed, and
// refreshes every prompt's audio file in every case. Decisions of our own:
// - a section that stays (its name compared without regard to case) keeps its
//   prompt object; when the letter case of its name changed, the prompt takes
//   the new name and file name, because the file system here tells "Greet.wav"
//   and "greet.wav" apart;
// - a file that exists but cannot be read (no permission, too large, gone
//   between the check and the read) keeps the prompts it had and its Size is set
//   to -1, so the next scan tries again instead of trusting a stale entry;
// - prompt file names are the INI file's folder (with a trailing "/"), the
//   section name and ".wav".
#pragma once

#include "prompts/PromptFileBase.h"

#include <memory>
#include <string>
#include <vector>

namespace tessaline {

class TPromptScannerBase;

class TPromptINIFile : public TPromptFileBase {
public:
    TPromptINIFile() = default;
    ~TPromptINIFile() override;

    bool Update(const std::string& AFileName) override;

    // The prompt at Index (EListError outside 0..PromptCount()-1).
    TPromptFile* Prompt(int Index) const;
    int PromptCount() const { return static_cast<int>(FPrompts.size()); }
    const std::vector<std::unique_ptr<TPromptFile>>& Prompts() const { return FPrompts; }

    // A new prompt with these values and Exists true, added with AddPromptObject.
    virtual TPromptFile* AddPrompt(const std::string& AFileName, const std::string& AName,
                                   const std::string& AText);
    // Takes the prompt over and sets its INIFile.
    virtual TPromptFile* AddPromptObject(std::unique_ptr<TPromptFile> APrompt);

    // The scanner whose table lists this file, or none (set by the scanner).
    TPromptScannerBase* Scanner() const { return FScanner; }

    // The folder part of a file name, with its trailing "/" (empty without one).
    static std::string FolderOf(const std::string& AFileName);

private:
    friend class TPromptScannerBase;

    // Re-reads the sections after a change on disk; false when the file could
    // not be read (the prompts are then left as they were).
    bool ReadSections();
    // Frees a prompt, first taking it out of the scanner's look-up.
    void FreePrompt(std::unique_ptr<TPromptFile> APrompt);

    std::vector<std::unique_ptr<TPromptFile>> FPrompts;
    TPromptScannerBase* FScanner = nullptr;
    // Some prompt may not be in the scanner's look-up under its current name
    // (added, renamed by a re-read, or the file was out of the table): the next
    // scan lists this file's prompts again. Files left alone keep their entries.
    bool FLookupStale = true;
};

} // namespace tessaline
