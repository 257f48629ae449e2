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
// - Parameters: each field trimmed and unquoted like the number; at most
//   MaxDisplayParameters of them, the fields beyond are ignored.
// - The lookup key is Module + "_" + the number's text as read (not re-formatted,
//   so "007" and "7" are different keys).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tessaline {

// More parameters than a text can name: "%1" takes the start of "%10", so
// only %1 to %9 are ever filled in.
inline constexpr size_t MaxDisplayParameters = 64;
// The longest display text a substitution builds; the rest is cut with a
// visible "… (N bytes cut)".
inline constexpr size_t MaxDisplayTextSize = 16 * 1024;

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

// Fills "%1" to "%9" of Text with the parameters, in one pass over Text: a
// filled-in parameter is never read again, so a parameter that holds "%2"
// shows it as it is and parameters that name each other cannot make the text
// grow without end. "%1" also takes the start of "%10" (as when "%1" was
// filled in first); a "%" with no parameter behind it stays. A result longer
// than MaxSize is cut with "… (N bytes cut)", N counted without building it.
std::string SubstituteParameters(std::string_view Text, const std::vector<std::string>& Parameters,
                                 size_t MaxSize = MaxDisplayTextSize);

} // namespace tessaline
