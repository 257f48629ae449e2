// Arbitrary bytes into the prompt INI reader. Whatever it makes of them must
// hold together: named sections, unique without regard to case, keys unique
// within a section, and look-ups that agree with the section list.
#include "platform/AsciiText.h"
#include "prompts/INIReader.h"

#include <cstdlib>
#include <string>
#include <string_view>

using namespace tessaline;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
    const std::string_view Text(reinterpret_cast<const char*>(Data), Size);
    const TINIReader Reader(Text);
    const auto& Sections = Reader.Sections();
    for (size_t I = 0; I < Sections.size(); ++I) {
        const TINIReader::TSection& Section = Sections[I];
        if (Section.Name.empty() || Section.Name.find_first_of("\r\n") != std::string::npos)
            std::abort();
        // The first section of a name is the one a look-up finds.
        for (size_t J = 0; J < I; ++J)
            if (SameText(Sections[J].Name, Section.Name))
                std::abort();
        for (size_t K = 0; K < Section.Keys.size(); ++K) {
            const TINIReader::TKey& Key = Section.Keys[K];
            if (Key.Name.find('=') != std::string::npos ||
                Key.Value.find_first_of("\r\n") != std::string::npos)
                std::abort();
            if (Reader.ReadString(AsciiLowerText(Section.Name), Key.Name, "\x01missing") !=
                Key.Value)
                std::abort();
            for (size_t L = 0; L < K; ++L)
                if (SameText(Section.Keys[L].Name, Key.Name))
                    std::abort();
        }
    }
    // Parsing is a function of the text alone.
    TINIReader Again;
    Again.Parse(Text);
    if (Again.Sections().size() != Sections.size())
        std::abort();
    return 0;
}
