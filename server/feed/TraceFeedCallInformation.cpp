/*
 * Splits call information text into a TTraceFeedCall by matching each bar-separated name=value
 * pair against a fixed table of fields.
 */
#include "server/feed/TraceFeedCallInformation.h"

#include "platform/AsciiText.h"
#include "platform/NumberText.h"

namespace tessaline {

namespace {

// Exactly one of Text and Number is set per target, which chooses whether the value is copied as
// text or read as an integer.
struct TPairTarget {
    std::string_view Name;
    std::string* Text;
    int32_t* Number;
};

} // namespace

TTraceFeedCall ParseCallInformation(std::string_view Text) {
    TTraceFeedCall Call;
    TPairTarget Targets[] = {
        {"PortID", &Call.PortID, nullptr},
        {"DialedNumber", &Call.DialedNumber, nullptr},
        {"CallingNumber", &Call.CallingNumber, nullptr},
        {"Forwarding", &Call.Forwarding, nullptr},
        {"Reason", nullptr, &Call.Reason},
        {"Origin", nullptr, &Call.Origin},
        {"Trunk", nullptr, &Call.Trunk},
    };
    // Seen makes the first pair of a name win: a second PortID=7 after PortID=4 leaves 4.
    bool Seen[std::size(Targets)] = {};
    std::string_view Rest = Text;
    while (true) {
        const size_t Bar = Rest.find('|');
        const std::string_view Pair = Rest.substr(0, Bar);
        const size_t Equals = Pair.find('=');
        const std::string_view Name = Pair.substr(0, Equals);
        const std::string_view Value =
            Equals == std::string_view::npos ? std::string_view() : Pair.substr(Equals + 1);
        // A name that matches no target is skipped.
        for (size_t I = 0; I < std::size(Targets); ++I) {
            if (Seen[I] || !SameText(Name, Targets[I].Name))
                continue;
            Seen[I] = true;
            if (Targets[I].Text)
                *Targets[I].Text = Value;
            else
                TextToNumber(Value, *Targets[I].Number); // not a number: stays 0
            break;
        }
        // The last pair has no bar after it; an empty Text is one empty pair, which matches
        // nothing.
        if (Bar == std::string_view::npos)
            break;
        Rest.remove_prefix(Bar + 1);
    }
    return Call;
}

} // namespace tessaline
