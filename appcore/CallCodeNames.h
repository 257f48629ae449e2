// The meanings the operator gives a call's Reason and Origin codes. The server
// sends them as bare numbers whose meanings are each site's own, so they are
// set in the preferences ("ReasonNames", "OriginNames") as
// "code=meaning; code=meaning", e.g. "0=Direct; 2=No answer; 3=Busy".
//
// Plain values, thread-free.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace tessaline {

class TCallCodeNames {
public:
    // Entries are separated by ";" (so a meaning cannot hold one); a code is a
    // whole 32-bit integer, negative allowed; codes and meanings are trimmed,
    // and control characters inside a meaning become spaces.
    // An entry without "=", with a code that is not such a number or with an
    // empty meaning is skipped; a later entry for the same code wins.
    static TCallCodeNames Parse(std::string_view Text);

    // The meaning of Code; empty when none is known.
    std::string_view Find(int32_t Code) const;
    bool Empty() const { return FNames.empty(); }
    size_t Count() const { return FNames.size(); }

private:
    std::map<int32_t, std::string> FNames;
};

// The code with its meaning when one is known ("2 (No answer)"), else the
// bare code ("2").
std::string CallCodeText(int32_t Code, const TCallCodeNames& Names);

// The meanings known for a call's codes, one line each, in the language shown:
// "Reason 2: No answer" and "Origin 1: External"; a code without a meaning
// has no line, and nothing known gives an empty text.
std::string CallCodeMeanings(int32_t Reason, int32_t Origin, const TCallCodeNames& Reasons,
                             const TCallCodeNames& Origins);

} // namespace tessaline
