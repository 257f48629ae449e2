/*
 * Turns the list of open remote systems into the delimited text of the "OpenSystems" value and
 * back. NextField is the single splitting step used both for the "|" entries and for their ";"
 * fields.
 */
#include "settings/OpenSystemsText.h"

#include "platform/Exception.h"
#include "platform/NumberText.h"

namespace tessaline {

namespace {

// The text up to the next Separator, or the rest; Position moves past it.
std::string NextField(const std::string& Text, size_t& Position, char Separator) {
    // Example: Text "a;b" from Position 0 with ';' gives "a" and moves Position to 2. A second
    // call gives "b" and Position 3, the text's size, which ends the callers' loops.
    const size_t End = Text.find(Separator, Position);
    const size_t Stop = End == std::string::npos ? Text.size() : End;
    std::string Field = Text.substr(Position, Stop - Position);
    Position = End == std::string::npos ? Text.size() : End + 1;
    return Field;
}

} // namespace

std::string OpenSystemsText(const std::vector<TOpenSystemEntry>& Systems) {
    std::string Text;
    for (const TOpenSystemEntry& System : Systems)
        Text += Format("%s;%s;%d;%s;%s|", System.Name, System.Host, System.Port, System.UserName,
                       System.Password);
    return Text;
}

std::vector<TOpenSystemEntry> ParseOpenSystems(const std::string& Text) {
    std::vector<TOpenSystemEntry> Systems;
    size_t Position = 0;
    while (Position < Text.size()) {
        const std::string Entry = NextField(Text, Position, '|');
        // Position has already moved past the empty entry, so skipping it cannot loop forever.
        if (Entry.empty())
            continue;
        size_t At = 0;
        TOpenSystemEntry System;
        System.Name = NextField(Entry, At, ';');
        System.Host = NextField(Entry, At, ';');
        // On a failed parse, Port is set back to 1, the struct's own default, whatever the parse
        // left in it.
        if (!TextToNumber(NextField(Entry, At, ';'), System.Port))
            System.Port = 1;
        System.UserName = NextField(Entry, At, ';');
        // The password is the remainder of the entry, taken whole. When the fields ran out, At
        // equals the entry's size and the password is empty.
        System.Password = Entry.substr(At);
        Systems.push_back(std::move(System));
    }
    return Systems;
}

} // namespace tessaline
