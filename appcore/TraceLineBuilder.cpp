// The trace-line builder: the lines of one port event.
#include "appcore/TraceLineBuilder.h"

#include "appcore/ShellTexts.h"
#include "core/PortTextParsers.h"
#include "prompts/PromptScannerBase.h"
#include "server/TolvaGeneral.h"

#include <cstdio>
#include <memory>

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

// The header's format, untranslated; its conversions stay in this order in
// every translation (TranslateFormat checks).
constexpr const char* CallHeaderFormat =
    Translatable("New Call Trunk=%d Calling#=[%s] Dialed#=[%s] "
                 "Forwarded#=[%s] Reason=[%s] Origin=[%s]");
constexpr const char* PortIdleText = Translatable("Port is IDLE");
constexpr const char* CallInProgressText = Translatable("Call Already In Progress");

std::string FillCallHeader(const std::string& Format, const TDataLineCall& Call) {
    const std::string Reason = std::to_string(Call.Reason);
    const std::string Origin = std::to_string(Call.Origin);
    // The format is the checked original or a translation with the same
    // conversions (TranslateFormat).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
    const auto Fill = [&](char* Out, size_t Size) {
        return std::snprintf(Out, Size, Format.c_str(), static_cast<int>(Call.Trunk),
                             Call.CallingNumber.c_str(), Call.DialedNumber.c_str(),
                             Call.ForwardedNumber.c_str(), Reason.c_str(), Origin.c_str());
    };
#pragma GCC diagnostic pop
    const int Size = Fill(nullptr, 0);
    if (Size <= 0)
        return {};
    std::string Text(static_cast<size_t>(Size), '\0');
    Fill(Text.data(), Text.size() + 1);
    return Text;
}

TDataLineCall CallOfEvent(const TPortMonitorEvent& Event) {
    return {Event.Trunk,           Event.CallingNumber, Event.DialedNumber,
            Event.ForwardedNumber, Event.Reason,        Event.Origin};
}

// A header keeps what it says untranslated; the window translates it when it
// draws it, so it follows a change of language.
TDataLineObj HeaderLine(TDateTime Time, TDataLineText Text, std::string Message) {
    TDataLineObj Line;
    Line.LineKind = dlkCallHeader;
    Line.Time = Time;
    Line.Text = Text;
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
    return FillCallHeader(TranslateFormat(CallHeaderFormat), CallOfEvent(Event));
}

std::string TraceLineText(const TDataLineObj& Line) {
    switch (Line.Text) {
    case dltNewCall:
        return Line.Call ? FillCallHeader(TranslateFormat(CallHeaderFormat), *Line.Call)
                         : Line.Message;
    case dltPortIdle:
        return TranslateText(PortIdleText);
    case dltCallInProgress:
        return TranslateText(CallInProgressText);
    default:
        return Line.Message;
    }
}

TTraceEventLines BuildTraceLines(const TPortMonitorEvent& Event, bool InCall,
                                 const TTraceLineOptions& Options, const TTraceLineSource& Source) {
    TTraceEventLines Lines;
    if (Event.Kind == pmkCall) {
        if (Event.CallEnded)
            return Lines; // ends of calls are not shown
        Lines.StartsCall = true;
        auto Call = std::make_shared<const TDataLineCall>(CallOfEvent(Event));
        Lines.Header = HeaderLine(Event.Time, dltNewCall, FillCallHeader(CallHeaderFormat, *Call));
        Lines.Header->Call = std::move(Call);
        return Lines;
    }
    if (!InCall) {
        TPortEventTexts Spare;
        const bool Idle = EventTexts(Event, Spare).Idle;
        Lines.Header = HeaderLine(Event.Time, Idle ? dltPortIdle : dltCallInProgress,
                                  Idle ? PortIdleText : CallInProgressText);
    }
    AddMessageLines(Event, Options, Source, Lines);
    return Lines;
}

} // namespace tessaline
