// TPromptScannerXML: the prompt scanner of the local system, which keeps its
// table between runs in "LocalPromptCache.xml" so that the next scan parses only
// the INI files that changed.
//
// The file, written through the XML document wrapper:
//   <PromptCache>
//     <PromptINI filename=".." size=".." timestamp="..">
//       <Prompt filename=".." size=".." timestamp=".." name=".." text=".."
//               audiolength=".." audiotype=".."/>
// one "PromptINI" per INI file in table order, one "Prompt" per prompt in file
// order; stand-alone audio files are not kept. "size" is written as a 64-bit
// decimal and read back as a 32-bit one (a larger value reads as 0, so the file
// is parsed again at the next scan). Time stamps are written with "." whatever
// the locale and read with "." or "," (see PromptTimeStampText.h). Missing or
// unreadable numbers read as 0, missing texts as empty.
//
// LoadCache appends what the file lists to the table (callers load into a new
// scanner) and examines nothing else on disk; a file that does not parse raises
// the XML library's error, and the table is left as it was. SaveCache replaces
// the file atomically (a temporary file renamed over it), so a failed save never
// leaves a half-written cache behind.
#pragma once

#include "prompts/PromptScannerBase.h"

#include <string>

namespace tessaline {

class TPyxXML;

class TPromptScannerXML : public TPromptScannerBase {
public:
    void LoadCache(const std::string& FileName) override;
    void SaveCache(const std::string& FileName) override;

    // The steps of LoadCache after the file has been parsed: the entries of
    // Document are added, the look-up rebuilt and the table marked as scanned.
    void LoadCacheDocument(TPyxXML& Document);
    // The cache document of the current table, as SaveCache writes it.
    void BuildCacheDocument(TPyxXML& Document) const;
};

} // namespace tessaline
