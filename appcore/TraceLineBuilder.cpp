// The trace-line builder: the lines of one port event.
#include "appcore/TraceLineBuilder.h"

#include "appcore/ShellTexts.h"
#include "core/PortTextParsers.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"

#include <cstdio>

namespace tessaline {

namespace {

TDataLineKind LineKindOfEvent(TPortMessageKind Kind) {
    switch (Kind) {
    case pmkDisplay:
        return dlkDisplay;
    case pmkConversation:
        return dlkConversation;
    default:
        return dlkApplication;
    }
}

TDataLineObj HeaderLine(TDateTime Time, std::string Message) {
    TDataLineObj Line;
    Line.LineKind = dlkCallHeader;
    Line.Time = Time;
    Line.Message = std::move(Message);
    return Line;
}

// The event's own line, and the prompt's text on a line of its own when the
// settings ask for one.
void AddMessageLines(const TPortMonitorEvent& Event, const TTraceLineOptions& Options,
                     const TTraceLineSource& Source, TTraceEventLines& Lines) {
    TPortEventTexts Spare;
    const TPortEventTexts& Texts = EventTexts(Event, Spare);
    TDataLineObj Line;
    Line.LineKind = LineKindOfEvent(Event.Kind);
    Line.Time = Event.Time;
    Line.Message = Event.Text;
    if (Texts.HasPrompt && Source.Prompts) {
        // One look-up answers both: whether the audio file is here (the
        // table's last check of it) and the prompt's text.
        const TPromptAudioFileBase* Audio = Source.Prompts->FindAudio(Texts.PromptName);
        if (Audio && Audio->Exists && Source.IsLocal)
            Line.PromptFile = Texts.PromptName;
        if (const auto* Prompt = dynamic_cast<const TPromptFile*>(Audio)) {
            Line.PromptText = Prompt->Text;
            if (Options.UseText && Options.ShowText) {
                TDataLineObj Text;
                Text.PromptFile = Line.PromptFile;
                Text.PromptText = Prompt->Text;
                Text.Message = Line.Message;
                Text.LineKind = dlkPromptText;
                Text.Time = Line.Time;
                if (Options.ReplaceText)
                    Line = std::move(Text);
                else
                    Lines.TextLine = std::move(Text);
            }
        }
    }
    if (Event.Texts.Parsed) {
        if (!Texts.StreamPath.empty())
            Line.PromptFile = Texts.StreamPath;
    } else if (Texts.HasStream && !Texts.StreamName.empty()) {
        Line.PromptFile = (Source.Server ? Source.Server->GetStreamFilesPath() : std::string()) +
                          Texts.StreamName;
    }
    if (Texts.HasState) {
        Line.StateName = Texts.StateName;
        Line.StateDetail = Texts.StateDetail;
    }
    Lines.Line = std::move(Line);
}

} // namespace

std::string CallHeaderText(const TPortMonitorEvent& Event) {
    const std::string Format = TranslateFormat("New Call Trunk=%d Calling#=[%s] Dialed#=[%s] "
                                               "Forwarded#=[%s] Reason=[%s] Origin=[%s]");
    const std::string Reason = std::to_string(Event.Reason);
    const std::string Origin = std::to_string(Event.Origin);
    // The format is the checked original or a translation with the same
    // conversions (TranslateFormat).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const auto Fill = [&](char* Out, size_t Size) {
        return std::snprintf(Out, Size, Format.c_str(), static_cast<int>(Event.Trunk),
                             Event.CallingNumber.c_str(), Event.DialedNumber.c_str(),
                             Event.ForwardedNumber.c_str(), Reason.c_str(), Origin.c_str());
    };
#pragma GCC diagnostic pop
    const int Size = Fill(nullptr, 0);
    if (Size <= 0)
        return {};
    std::string Text(static_cast<size_t>(Size), '\0');
    Fill(Text.data(), Text.size() + 1);
    return Text;
}

TTraceEventLines BuildTraceLines(const TPortMonitorEvent& Event, bool InCall,
                                 const TTraceLineOptions& Options, const TTraceLineSource& Source) {
    TTraceEventLines Lines;
    if (Event.Kind == pmkCall) {
        if (Event.CallEnded)
            return Lines; // ends of calls are not shown
        Lines.StartsCall = true;
        Lines.Header = HeaderLine(Event.Time, CallHeaderText(Event));
        return Lines;
    }
    if (!InCall) {
        TPortEventTexts Spare;
        Lines.Header = HeaderLine(Event.Time, EventTexts(Event, Spare).Idle
                                                  ? TranslateText("Port is IDLE")
                                                  : TranslateText("Call Already In Progress"));
    }
    AddMessageLines(Event, Options, Source, Lines);
    return Lines;
}

} // namespace tessaline
