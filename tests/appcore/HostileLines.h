// Patterns that freeze a backtracking engine or that the expression engine
// refuses, and 2,000 long lines to run them over, with the count of lines
// each must match worked out without the engine. Shared by the matcher's
// tests and the find bar's.
#pragma once

#include "appcore/TextMatcher.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace tessaline::test {

inline bool IsWordByte(char C) {
    return (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') || (C >= '0' && C <= '9') || C == '_';
}

// 2,000 lines of 200 characters: runs of "a" (what nested quantifiers choke
// on) and words of lower-case letters, some holding "needle" or "xneedle",
// ending in "." or in a letter.
inline std::vector<std::string> HostileLines() {
    std::vector<std::string> Lines;
    uint32_t Seed = 12345;
    const auto Next = [&Seed] {
        Seed = Seed * 1103515245u + 12345u;
        return (Seed >> 16) & 0x7fff;
    };
    for (int I = 0; I < 2000; ++I) {
        std::string Line;
        if (I % 4 == 0) {
            Line.assign(199, 'a');
        } else {
            while (Line.size() < 199) {
                const size_t Length = 3 + Next() % 7;
                for (size_t C = 0; C < Length; ++C)
                    Line += char('a' + Next() % 26);
                Line += ' ';
            }
            Line.resize(199);
            if (I % 7 == 0)
                Line.replace(40, 8, " needle ");
            if (I % 11 == 0)
                Line.replace(120, 9, " xneedle ");
        }
        Line += I % 3 == 0 ? 'z' : '.';
        Lines.push_back(std::move(Line));
    }
    return Lines;
}

struct THostileCase {
    std::string Name;
    TTextMatchOptions Options;
    const char* Reason = nullptr; // refused, its reason holding this
    // Whether a line matches, worked out without the engine.
    std::function<bool(const std::string&)> Reference;
};

inline size_t ReferenceCount(const THostileCase& Case, const std::vector<std::string>& Lines) {
    return size_t(std::count_if(Lines.begin(), Lines.end(), Case.Reference));
}

inline std::vector<THostileCase> HostileCases() {
    const auto Expression = [](std::string Pattern) {
        return TTextMatchOptions{std::move(Pattern), false, false, true};
    };
    const auto Holds = [](std::string Part) {
        return [Part](const std::string& Line) { return Line.find(Part) != std::string::npos; };
    };
    // About 10 KiB: a thousand words, then the one the lines hold.
    std::string Words;
    for (int I = 0; Words.size() < 10240; ++I) {
        char Word[16];
        std::snprintf(Word, sizeof Word, "w%05d|", I);
        Words += Word;
    }
    Words += "needle";
    const std::string Nested = std::string(5000, '(') + "a" + std::string(5000, ')');
    return {
        {"nested quantifiers at the end", Expression("(\\w+\\s?)+$"), nullptr,
         [](const std::string& Line) {
             const char Last = Line.back();
             return IsWordByte(Last) ||
                    (Last == ' ' && Line.size() > 1 && IsWordByte(Line[Line.size() - 2]));
         }},
        {"nested stars", Expression("(a*)*b"), nullptr, Holds("b")},
        {"a repeated group of anything", Expression("(.*a){20}"), nullptr,
         [](const std::string& Line) { return std::count(Line.begin(), Line.end(), 'a') >= 20; }},
        {"a thousand letters, with more memory", Expression("\\pL{1000}"), nullptr,
         [](const std::string&) { return false; }}, // no line is that long
        {"10 KiB of words", Expression(Words), nullptr, Holds("needle")},
        {"10 KiB of nested groups", Expression(Nested), nullptr, Holds("a")},
        {"a whole word", {"needle", false, true, false}, nullptr, Holds(" needle ")},
        {"repeated repetitions", Expression("a{1000}{1000}"), "bad repetition operator", {}},
        {"too large", Expression("\\pL{1000}\\pL{1000}\\pL{1000}"), "pattern too large", {}},
        {"a back-reference", Expression("(a)\\1"), "invalid escape sequence", {}},
        {"a look-ahead", Expression("need(?=le)"), "invalid perl operator", {}},
    };
}

} // namespace tessaline::test
