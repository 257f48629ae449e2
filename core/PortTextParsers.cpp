/*
 * Provides the text helpers that the port item's parsers call, plus the two entry points for an
 * event's parsed texts. ParseEventTexts runs the port's parsers once and stores the result in the
 * event. EventTexts hands back that stored result, or parses a copy when the event never went
 * through ParseEventTexts, so every reader gets the same reading.
 */
#include "core/PortTextParsers.h"

#include "core/PortItemBase.h"
#include "platform/AsciiText.h"

#include <vector>

namespace tessaline {

std::string TrimText(std::string_view Text) {
    return std::string(TrimBlanks(Text, TBlankSet::SpaceAndControls));
}

std::string RemoveMarker(std::string_view Text, std::string_view Marker) {
    // The marker is taken out before trimming: trimming first would cut the
    // marker's own trailing blank when nothing follows it ("State - "), and
    // the marker itself would then be read as the name.
    std::string S(Text);
    const size_t At = S.find(Marker);
    if (At != std::string::npos)
        S.erase(At, Marker.size());
    return TrimText(S);
}

std::string CanonicalPromptPath(std::string_view Path) {
    const bool Backslashed = Path.find('\\') != std::string_view::npos;
    const char Separator = Backslashed ? '\\' : '/';

    std::string_view Prefix;
    bool Absolute = false;
    // For example, in "C:\a\.\b\..\c" the first "\" directly follows the ":", so the prefix is
    // "C:\", the path is absolute and the result is "C:\a\c". "D:x\y" gets the prefix "D:" and
    // stays relative.
    if (Backslashed) {
        const size_t Colon = Path.find(':');
        const size_t Slash = Path.find('\\');
        if (Colon != std::string_view::npos && Slash == Colon + 1) {
            Prefix = Path.substr(0, Slash + 1);
            Absolute = true;
        } else if (Colon != std::string_view::npos) {
            Prefix = Path.substr(0, Colon + 1);
        }
    } else if (!Path.empty() && Path.front() == '/') {
        Prefix = Path.substr(0, 1);
        Absolute = true;
    }

    std::vector<std::string_view> Kept;
    bool First = true;
    bool AfterDotDot = false;
    std::string_view Rest = Path.substr(Prefix.size());
    // First lets an empty remainder enter the loop once. An empty segment with nothing after it
    // ends the loop, so "" and "/" leave Kept empty.
    while (!Rest.empty() || First) {
        const size_t End = Rest.find(Separator);
        const std::string_view Segment = Rest.substr(0, End);
        Rest = End == std::string_view::npos ? std::string_view{} : Rest.substr(End + 1);
        if (Segment.empty()) {
            if (Rest.empty())
                break;
            continue;
        }
        // For example, "../../x/./y" keeps both ".." and the "x" after them as written and drops
        // the ".", giving "../../x/y". "a/../.." pops "a", then keeps the second ".." because it
        // follows a "..", giving "..".
        const bool KeepAsWritten = !Absolute && (First || AfterDotDot);
        First = false;
        AfterDotDot = Segment == "..";
        if (KeepAsWritten)
            Kept.push_back(Segment);
        else if (Segment == "..") {
            if (!Kept.empty())
                Kept.pop_back();
        } else if (Segment != ".")
            Kept.push_back(Segment);
    }

    std::string Result(Prefix);
    for (size_t I = 0; I < Kept.size(); ++I) {
        if (I > 0)
            Result += Separator;
        Result += Kept[I];
    }
    if (Prefix.empty() && Kept.empty())
        return ".";
    return Result;
}

void ParseEventTexts(TCustomPortItem& Port, TPortMonitorEvent& Event,
                     const std::string& StreamFolder) {
    TPortEventTexts& Texts = Event.Texts;
    // Reset first so a second call leaves nothing of an earlier reading. Parsed is set even for a
    // call event, whose texts then stay empty.
    Texts = TPortEventTexts();
    Texts.Parsed = true;
    if (Event.Kind == pmkCall)
        return;
    Texts.Idle = Port.IsIdleText(Event.Text);
    Texts.HasState = Port.ParseState(Event, Texts.StateName, Texts.StateDetail);
    Texts.HasPrompt = Port.ParsePrompt(Event, Texts.PromptName);
    Texts.HasStream = Port.ParseStream(Event, Texts.StreamName);
    if (Texts.HasStream && !Texts.StreamName.empty())
        Texts.StreamPath = StreamFolder + Texts.StreamName;
}

const TPortEventTexts& EventTexts(const TPortMonitorEvent& Event, TPortEventTexts& Spare) {
    if (Event.Texts.Parsed || !Event.Port)
        return Event.Texts;
    // The parsers write into the event, so a copy holding only the kind and the text takes the
    // result. No stream folder is passed, so a stream's path is its bare name.
    TPortMonitorEvent Copy;
    Copy.Kind = Event.Kind;
    Copy.Text = Event.Text;
    ParseEventTexts(*Event.Port, Copy);
    Spare = std::move(Copy.Texts);
    return Spare;
}

} // namespace tessaline
