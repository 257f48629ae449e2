/*
 * Keeps one INI file's prompts in step with its sections. Update checks the file itself and
 * re-reads its sections only after a change, then checks every prompt's audio file. ReadSections
 * carries prompt objects over by section name, so a prompt whose section stays keeps its identity.
 * Every prompt that leaves goes through FreePrompt, so the scanner's look-up drops it before it is
 * freed. Each prompt added sets FLookupStale, and the scanner clears that flag once it has listed
 * the file's prompts again.
 */
#include "prompts/PromptINIFile.h"

#include "platform/AsciiText.h"
#include "platform/Exception.h"
#include "prompts/INIReader.h"
#include "prompts/PromptScannerBase.h"

#include <unordered_map>

namespace tessaline {

TPromptINIFile::~TPromptINIFile() = default;

std::string TPromptINIFile::FolderOf(const std::string& AFileName) {
    // Everything up to and including the last "/" is the folder: "/p/main.ini" gives "/p/", and
    // "main.ini" gives an empty string.
    const size_t Slash = AFileName.rfind('/');
    return Slash == std::string::npos ? std::string() : AFileName.substr(0, Slash + 1);
}

TPromptFile* TPromptINIFile::Prompt(int Index) const {
    if (Index < 0 || Index >= PromptCount())
        throw EListError(Format("List index out of bounds (%d)", Index));
    return FPrompts[static_cast<size_t>(Index)].get();
}

TPromptFile* TPromptINIFile::AddPrompt(const std::string& AFileName, const std::string& AName,
                                       const std::string& AText) {
    auto Added = std::make_unique<TPromptFile>();
    Added->FileName = AFileName;
    Added->Name = AName;
    Added->Text = AText;
    Added->Exists = true;
    return AddPromptObject(std::move(Added));
}

TPromptFile* TPromptINIFile::AddPromptObject(std::unique_ptr<TPromptFile> APrompt) {
    APrompt->INIFile = this;
    // The new prompt is not yet in the scanner's look-up under its name, so the next scan lists
    // all of this file's prompts again.
    FLookupStale = true;
    FPrompts.push_back(std::move(APrompt));
    return FPrompts.back().get();
}

void TPromptINIFile::FreePrompt(std::unique_ptr<TPromptFile> APrompt) {
    // The look-up's keys are views of the prompt's own FLookupKey, so its entry must go before the
    // prompt is freed.
    if (FScanner != nullptr)
        FScanner->ForgetLookup(APrompt.get());
    APrompt.reset();
}

bool TPromptINIFile::ReadSections() {
    TINIReader Reader;
    try {
        Reader.LoadFromFile(FileName);
    } catch (const Exception&) {
        // A failed load returns before FPrompts is touched, so the prompts the file had stay as
        // they were.
        return false;
    }
    const std::string Folder = FolderOf(FileName);
    std::vector<std::unique_ptr<TPromptFile>> Old;
    Old.swap(FPrompts);
    // Old prompts are indexed by folded name. When two old prompts fold to one name, only the
    // first is indexed here, and the other is freed below as gone.
    std::unordered_map<std::string, size_t> OldByName;
    OldByName.reserve(Old.size());
    for (size_t I = 0; I < Old.size(); ++I)
        OldByName.emplace(AsciiLowerText(Old[I]->Name), I);
    FPrompts.reserve(Reader.Sections().size());
    for (const TINIReader::TSection& Section : Reader.Sections()) {
        std::string Text = TINIReader::ValueOf(Section, "Text");
        const auto Found = OldByName.find(AsciiLowerText(Section.Name));
        // The second test catches a name already taken by an earlier section of this same read:
        // for "Greet" then "GREET", the second section gets a new prompt.
        if (Found != OldByName.end() && Old[Found->second]) {
            std::unique_ptr<TPromptFile> Kept = std::move(Old[Found->second]);
            // The exact comparison catches a change of letter case: "greet" re-read as "Greet"
            // takes the new name and the file name "/p/Greet.wav".
            if (Kept->Name != Section.Name) {
                Kept->Name = Section.Name;
                Kept->FileName = Folder + Section.Name + ".wav";
            }
            Kept->Text = std::move(Text);
            AddPromptObject(std::move(Kept));
            continue;
        }
        auto Added = std::make_unique<TPromptFile>();
        Added->Name = Section.Name;
        Added->Text = std::move(Text);
        Added->FileName = Folder + Section.Name + ".wav";
        AddPromptObject(std::move(Added));
    }
    // What is left of Old: sections that have gone.
    for (std::unique_ptr<TPromptFile>& Gone : Old)
        if (Gone)
            FreePrompt(std::move(Gone));
    FLookupStale = true;
    return true;
}

bool TPromptINIFile::Update(const std::string& AFileName) {
    const bool Changed = TPromptFileBase::Update(AFileName);
    if (Changed && !Exists) {
        // A file that is gone lists no sections.
        std::vector<std::unique_ptr<TPromptFile>> Gone;
        // Each prompt is freed through FreePrompt, which first takes it out of the scanner's
        // look-up.
        Gone.swap(FPrompts);
        for (std::unique_ptr<TPromptFile>& Each : Gone)
            FreePrompt(std::move(Each));
    } else if (Changed && !ReadSections()) {
        // A size of -1 makes the next check see a change, so the read is tried again.
        Size = -1;
    }
    // The same check as each prompt's Refresh, by name within its folder.
    TPromptFolderReader Reader;
    // One reader serves all prompts, so its folder handle is reused while they share a folder.
    // This check runs whether or not the INI file changed.
    for (const std::unique_ptr<TPromptFile>& Each : FPrompts)
        Each->ApplyStatus(Each->FileName, Reader.Read(Each->FileName));
    return Changed;
}

} // namespace tessaline
