// Arbitrary bytes as a prompt cache file. Whatever loads must give a table
// whose every prompt is found by its file name, and saving that table and
// loading it again must give the same cache text: a cache we write always
// reads back as the table it came from.
#include "platform/Exception.h"
#include "prompts/PromptScannerXML.h"
#include "xml/XMLPugi.h"

#include <cstdlib>
#include <string>

using namespace tessaline;

namespace {

std::string CacheText(const TPromptScannerXML& Scanner) {
    TPyxXMLPugi Document;
    Scanner.BuildCacheDocument(Document);
    std::string Text;
    Document.GetXML(false, Text);
    return Text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    TPyxXMLPugi Document;
    try {
        Document.LoadFromString(std::string(reinterpret_cast<const char*>(Data), Size));
    } catch (const Exception&) {
        return 0; // a cache that does not parse is refused whole
    }
    TPromptScannerXML Scanner;
    Scanner.LoadCacheDocument(Document);
    if (!Scanner.Scanned)
        std::abort();
    for (int I = 0; I < Scanner.INIFileCount(); ++I) {
        const TPromptINIFile& INI = *Scanner.INIFile(I);
        if (!INI.Exists || INI.Scanner() != &Scanner)
            std::abort();
        for (const std::unique_ptr<TPromptFile>& Prompt : INI.Prompts()) {
            if (Prompt->INIFile != &INI || Scanner.FindPrompt(Prompt->FileName) == nullptr)
                std::abort();
        }
    }
    const std::string First = CacheText(Scanner);
    TPyxXMLPugi Reloaded;
    Reloaded.LoadFromString(First); // raises, and so fails the run, if our own cache is unreadable
    TPromptScannerXML Again;
    Again.LoadCacheDocument(Reloaded);
    if (Again.INIFileCount() != Scanner.INIFileCount() || CacheText(Again) != First)
        std::abort();
    return 0;
}
