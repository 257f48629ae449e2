// The display messages of the local server's trace feed are references into
// its display-string modules: "Module,Number,Parameter1,Parameter2,...", for
// example PhraseDemo,1200,'John',12:00 for the text "Calling %1 at %2" gives
// "Calling John at 12:00". These are the rules for taking a reference apart and
// filling a text in; the monitor keeps the cache of looked-up texts and decides
// what to show when a module or number is missing. Pure functions; any thread.
//
// - Commas separate the fields; there is no escaping. A field runs to the next
//   comma or the end; the parameters go on while text remains, so a trailing
//   comma adds no empty parameter.
// - Module: the first field, one pair of enclosing quotes removed, not trimmed.
// - Number: the second field with blanks (space and control bytes) trimmed and
//   one pair of enclosing quotes removed, read as a decimal integer (an optional
//   minus and digits, 32-bit). Not a number, or -1, means the message is no
//   reference and is shown as it came.
// - Parameters: each field trimmed and unquoted like the number.
// - The lookup key is Module + "_" + the number's text as read (not re-formatted,
//   so "007" and "7" are different keys).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

struct TDisplayReference {
    std::string Module;
    std::string NumberText;
    int32_t Number = 0;
    std::vector<std::string> Parameters;

    std::string Key() const { return Module + "_" + NumberText; }
};

// Nothing when Message is no reference (its number field is no number, or -1).
std::optional<TDisplayReference> ParseDisplayReference(std::string_view Message);

// The field without one pair of enclosing quotes (' or "): removed when it is
// longer than one character and starts and ends with the same quote.
std::string_view RemoveEnclosingQuotes(std::string_view Field);

// Replaces every "%1" in Text by the first parameter, then every "%2" in the
// result by the second, and so on: a parameter's own "%2" is filled in turn,
// and with ten or more parameters "%1" also takes the start of "%10".
std::string SubstituteParameters(std::string Text, const std::vector<std::string>& Parameters);

} // namespace tessaline
