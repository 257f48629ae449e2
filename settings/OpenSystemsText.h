// The stored value "OpenSystems": the open remote systems, one entry per
// system made by "%s;%s;%d;%s;%s|" from its name, host, port, user name and
// password. The whole value is kept encoded in the file (see WindowStorage.h).
//
// Reading: while text remains, an entry is the text up to the next "|" (or the
// rest); it splits at ";" into name, host, port, user name and password, each
// field ending at the next ";" and the password taking the rest. Missing fields
// are empty; a port that is not a decimal number becomes 1. An entry that is
// empty altogether (as in "a|b||") names no system and is skipped. Names and
// fields holding ";" or "|" do not survive a save and reload.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tessaline {

struct TOpenSystemEntry {
    std::string Name;
    std::string Host;
    int32_t Port = 1;
    std::string UserName;
    std::string Password;

    bool operator==(const TOpenSystemEntry&) const = default;
};

std::string OpenSystemsText(const std::vector<TOpenSystemEntry>& Systems);
std::vector<TOpenSystemEntry> ParseOpenSystems(const std::string& Text);

} // namespace tessaline
