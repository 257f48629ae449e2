// A generated prompt tree for the prompt scanner's benchmarks: 50 folders of
// 20 INI files, each listing 30 prompts whose WAV files sit beside it (1,000 INI
// files, 30,000 prompts). Written under the temporary folder, removed with the
// object.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <string>
#include <string_view>

namespace tessaline::bench {

inline constexpr int Folders = 50;
inline constexpr int INIPerFolder = 20;
inline constexpr int PromptsPerINI = 30;

// Built by appending: GCC 12 warns falsely (-Wrestrict) about a literal plus a
// temporary string at -O2.
inline std::string Join(std::initializer_list<std::string_view> Parts) {
    std::string Result;
    for (const std::string_view Part : Parts)
        Result.append(Part);
    return Result;
}

class TPromptTree {
public:
    TPromptTree() {
        std::string Pattern =
            (std::filesystem::temp_directory_path() / "promptbench.XXXXXX").string();
        if (::mkdtemp(Pattern.data()) == nullptr)
            std::abort();
        Root = Pattern;
        const std::string Wave(44, 'w'); // the size of an empty WAV header
        for (int F = 0; F < Folders; ++F) {
            const std::string Folder = Join({Root, "/P/Lang", std::to_string(F)});
            std::filesystem::create_directories(Folder);
            for (int I = 0; I < INIPerFolder; ++I) {
                std::ofstream INI(Join({Folder, "/Set", std::to_string(I), ".ini"}));
                for (int P = 0; P < PromptsPerINI; ++P) {
                    const std::string Name =
                        Join({"S", std::to_string(I), "Prompt", std::to_string(P)});
                    INI << "[" << Name << "]\nText=Please enter your account number followed by "
                        << "the hash key, prompt " << P << ".\nVersion=2\n";
                    std::ofstream(Join({Folder, "/", Name, ".wav"})) << Wave;
                }
            }
        }
        Cache = Root + "/LocalPromptCache.xml";
    }
    ~TPromptTree() {
        std::error_code Ignored;
        std::filesystem::remove_all(Root, Ignored);
    }
    std::string Prompts() const { return Root + "/P"; }

    std::string Root;
    std::string Cache;
};

} // namespace tessaline::bench
