// Arbitrary bytes into the prompt INI reader. Whatever it makes of them must
// hold together: named sections, unique without regard to case, keys unique
// within a section, and look-ups that agree with the section list. A second
// parse of the same text gives the same sections, keys and values in order.
#include "platform/AsciiText.h"
#include "prompts/INIReader.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

using namespace tessaline;

namespace {

// What the second reader holds before it parses the input.
constexpr std::string_view StaleText = "[Stale]\nKey=Value\n[Other]\n";

// Where two section lists first differ, or empty when they are the same.
std::string FirstDifference(const std::vector<TINIReader::TSection>& Expected,
                            const std::vector<TINIReader::TSection>& Actual) {
    if (Actual.size() != Expected.size())
        return std::to_string(Actual.size()) + " sections instead of " +
               std::to_string(Expected.size());
    for (size_t I = 0; I < Expected.size(); ++I) {
        const TINIReader::TSection& Want = Expected[I];
        const TINIReader::TSection& Got = Actual[I];
        const std::string Where = "section " + std::to_string(I) + " [" + Want.Name + "]";
        if (Got.Name != Want.Name)
            return Where + " is named [" + Got.Name + "]";
        if (Got.Keys.size() != Want.Keys.size())
            return Where + " has " + std::to_string(Got.Keys.size()) + " keys instead of " +
                   std::to_string(Want.Keys.size());
        for (size_t K = 0; K < Want.Keys.size(); ++K)
            if (Got.Keys[K].Name != Want.Keys[K].Name || Got.Keys[K].Value != Want.Keys[K].Value)
                return Where + " key " + std::to_string(K) + " is [" + Got.Keys[K].Name + "=" +
                       Got.Keys[K].Value + "] instead of [" + Want.Keys[K].Name + "=" +
                       Want.Keys[K].Value + "]";
    }
    return {};
}

} // namespace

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
    // Parsing is a function of the text alone: a reader that held other sections
    // before gives the same sections, keys and values, in the same order.
    TINIReader Again(StaleText);
    Again.Parse(Text);
    const std::string Difference = FirstDifference(Sections, Again.Sections());
    if (!Difference.empty()) {
        std::fprintf(stderr, "fuzz_prompt_ini: a second parse differs: %s\n", Difference.c_str());
        std::abort();
    }
    return 0;
}
