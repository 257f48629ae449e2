// Translatable("..."): marks a text for the translation catalogue where it is
// written down, in a table of captions or names, in any layer; the user
// interface translates it where it shows it (appcore/ShellTexts.h). The mark
// changes nothing at run time. Thread-free: a compile-time identity.
#pragma once

namespace tessaline {

constexpr const char* Translatable(const char* Text) {
    return Text;
}

} // namespace tessaline
