// The prompt folder of the simulated server: prompt INI files (one section per
// prompt, its spoken text under "Text") with a tiny silent WAV file per
// prompt, written at start, and the prompt table the tool server sends for it.
// The traffic plays exactly these prompts, so a client's table resolves every
// "Prompt Name - <path>" line to its text.
// Thread contract: built on one thread; afterwards read-only, readable from any.
#pragma once

#include <string>
#include <vector>

namespace tessaline {

class TSimPromptFolder {
public:
    // Writes the files under Folder (created if needed and kept), or, when
    // Folder is empty, under a new temporary folder removed again by the
    // destructor. Raises Exception when a file cannot be written.
    explicit TSimPromptFolder(std::string Folder = {});
    ~TSimPromptFolder();
    TSimPromptFolder(const TSimPromptFolder&) = delete;
    TSimPromptFolder& operator=(const TSimPromptFolder&) = delete;

    const std::string& Folder() const { return FFolder; }
    // The full names of the prompts' audio files, in a fixed order, as the
    // traffic names them.
    const std::vector<std::string>& PromptPaths() const { return FPromptPaths; }
    // The table as the scanner found it, in the layout of the prompt scanner
    // packets' "Update" stream: the saved bytes of a data stream.
    const std::string& TableBytes() const { return FTableBytes; }

private:
    void WriteFiles();
    void ScanTable();

    std::string FFolder;
    bool FOwnsFolder = false;
    std::vector<std::string> FPromptPaths;
    std::string FTableBytes;
};

// A valid WAV file of Samples samples of silence: 8 kHz, 8-bit, mono.
std::string SilentWave(uint32_t Samples);

} // namespace tessaline
