// The command line of tessaline-trace, and what the options ask of each event.
#include "trace/TraceOptions.h"

#include "core/PortTraceLine.h"
#include "core/PortTraceLineJson.h"
#include "platform/AsciiText.h"
#include "trace/CommandLine.h"

#include <algorithm>
#include <limits>

namespace tessaline {

namespace {

TPortMessageKinds ReadKinds(const std::string& Option, const std::string& Value) {
    TPortMessageKinds Kinds;
    for (const auto& Name : ReadList(Option, Value)) {
        bool Known = false;
        for (int Kind = 0; Kind < PortMessageKindCount; ++Kind)
            if (SameText(Name, PortMessageKindShortName(static_cast<TPortMessageKind>(Kind)))) {
                Kinds.Include(static_cast<TPortMessageKind>(Kind));
                Known = true;
            }
        if (!Known)
            throw ECommandLineError(Format(
                "%s: unknown kind \"%s\"; the kinds are Appl, Disp, Conv and Call", Option, Name));
    }
    return Kinds;
}

TTraceFormat ReadFormat(const std::string& Option, const std::string& Value) {
    if (Value == "log")
        return TTraceFormat::Log;
    if (Value == "jsonl")
        return TTraceFormat::Jsonl;
    throw ECommandLineError(Format("%s needs log or jsonl, not \"%s\"", Option, Value));
}

void ReadOption(TCommandLineReader& Reader, const std::string& Option, TTraceOptions& Options) {
    if (Option == "--local") {
        Reader.TakeNoValue();
        Options.Local = true;
    } else if (Option == "--feed") {
        const std::string Value = Reader.TakeValue();
        if (Value == "udp")
            Options.Feed = TLocalFeed::Udp;
        else if (Value == "callbacks")
            Options.Feed = TLocalFeed::Callbacks;
        else
            throw ECommandLineError(Format("%s needs udp or callbacks, not \"%s\"", Option, Value));
    } else if (Option == "--remote") {
        const THostPort Remote = ReadHostPort(Option, Reader.TakeValue(), 1);
        Options.Host = Remote.Host;
        Options.Port = Remote.Port.value_or(DefaultToolServerPort);
    } else if (Option == "--user")
        Options.UserName = Reader.TakeValue();
    else if (Option == "--password")
        Options.Password = Reader.TakeValue();
    else if (Option == "--ports")
        Options.PortNames = ReadList(Option, Reader.TakeValue());
    else if (Option == "--kinds")
        Options.Kinds = ReadKinds(Option, Reader.TakeValue());
    else if (Option == "--count")
        Options.Count =
            ReadWholeNumber(Option, Reader.TakeValue(), 1, std::numeric_limits<int64_t>::max());
    else if (Option == "--duration")
        Options.DurationSeconds = ReadSeconds(Option, Reader.TakeValue());
    else if (Option == "--format")
        Options.OutputFormat = ReadFormat(Option, Reader.TakeValue());
    else if (Option == "--prompts") {
        Reader.TakeNoValue();
        Options.Prompts = true;
    } else if (Option == "--help") {
        Reader.TakeNoValue();
        Options.Help = true;
    } else
        throw ECommandLineError(Format("unknown option %s", Option));
}

// One server: the local one, or a tool server with its user information.
void CheckServerChoice(const TCommandLineReader& Reader) {
    if (Reader.Seen("--local")) {
        for (const char* Remote : {"--remote", "--user", "--password"})
            if (Reader.Seen(Remote))
                throw ECommandLineError(Format("--local and %s exclude each other", Remote));
        return;
    }
    if (Reader.Seen("--feed"))
        throw ECommandLineError("--feed goes with --local only");
    if (!Reader.Seen("--remote"))
        throw ECommandLineError("--remote or --local is required");
    for (const char* Required : {"--user", "--password"})
        if (!Reader.Seen(Required))
            throw ECommandLineError(Format("%s is required", Required));
}

} // namespace

TTraceCommandLine ParseTraceCommandLine(const std::vector<std::string>& Arguments) {
    TTraceCommandLine Result;
    try {
        TCommandLineReader Reader(Arguments);
        while (!Reader.AtEnd())
            ReadOption(Reader, Reader.NextOption(), Result.Options);
        if (!Result.Options.Help)
            CheckServerChoice(Reader);
    } catch (const ECommandLineError& E) {
        Result.Options = {};
        Result.Error = E.Message();
    }
    return Result;
}

std::string TraceUsageText() {
    return "Usage: tessaline-trace --remote HOST[:PORT] --user U --password P [--ports NAMES]\n"
           "                       [--kinds LIST] [--count N] [--duration SECONDS]\n"
           "                       [--format log|jsonl] [--prompts]\n"
           "       tessaline-trace --local [--feed udp|callbacks] [--ports NAMES] [--kinds LIST]\n"
           "                       [--count N] [--duration SECONDS] [--format log|jsonl] "
           "[--prompts]\n"
           "Writes the port events of a Tolva server to standard output.\n"
           "  --remote HOST[:PORT]  the tool server; PORT 16410 unless given; [::1]:PORT for IPv6\n"
           "  --local               the server on this machine (its store: TOLVA_REGISTRY)\n"
           "  --feed udp|callbacks  its UDP trace feed (default when offered) or its callbacks\n"
           "  --ports NAMES         port names separated by commas (default: every port)\n"
           "  --kinds LIST          Appl,Disp,Conv,Call in any letter case (default: all)\n"
           "  --count N             stop after N events\n"
           "  --duration SECONDS    stop after this time (default: run until interrupted)\n"
           "  --format log|jsonl    trace log lines (default) or one JSON object per line\n"
           "  --prompts             read the server's prompt table to name played prompts\n"
           "                        (locally this also switches the prompt-name traces on)\n";
}

bool TraceWantsPort(const TTraceOptions& Options, const std::string& PortName) {
    return Options.PortNames.empty() ||
           std::find(Options.PortNames.begin(), Options.PortNames.end(), PortName) !=
               Options.PortNames.end();
}

bool TraceWantsEvent(const TTraceOptions& Options, const std::string& PortName,
                     const TPortMonitorEvent& Event) {
    return Options.Kinds.Contains(Event.Kind) && TraceWantsPort(Options, PortName);
}

std::string TraceEventLine(const TTraceOptions& Options, const std::string& PortName,
                           const TPortMonitorEvent& Event) {
    return Options.OutputFormat == TTraceFormat::Jsonl ? PortTraceJsonLine(PortName, Event)
                                                       : PortTraceLine(PortName, Event);
}

} // namespace tessaline
