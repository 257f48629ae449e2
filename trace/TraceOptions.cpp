// The command line of tessaline-trace, and what the options ask of each event.
#include "trace/TraceOptions.h"
#include "core/PortMessageKindNames.h"

#include "core/PortTraceLine.h"
#include "core/PortTraceLineJson.h"
#include "history/HistoryRetention.h"
#include "history/HistorySearch.h"
#include "history/HistoryText.h"
#include "platform/AsciiText.h"
#include "platform/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <limits>
#include <unistd.h>

namespace tessaline {

namespace {

// Each comma-separated name from ReadList is looked up by its short name and added to a set that
// starts default-constructed. A repeated name adds the same kind again, and the first unknown name
// throws with a message that lists the four kinds.
TPortMessageKinds ReadKinds(const std::string& Option, const std::string& Value) {
    TPortMessageKinds Kinds;
    for (const auto& Name : ReadList(Option, Value)) {
        if (const auto Kind = PortMessageKindByShortName(Name))
            Kinds.Include(*Kind);
        else
            throw ECommandLineError(Format(
                "%s: unknown kind \"%s\"; the kinds are Appl, Disp, Conv and Call", Option, Name));
    }
    return Kinds;
}

// The match is exact and case-sensitive, so "JSONL" or "Log" is rejected with the value quoted
// back.
TTraceFormat ReadFormat(const std::string& Option, const std::string& Value) {
    if (Value == "log")
        return TTraceFormat::Log;
    if (Value == "jsonl")
        return TTraceFormat::Jsonl;
    throw ECommandLineError(Format("%s needs log or jsonl, not \"%s\"", Option, Value));
}

// The first line of File, without its line end.
std::string ReadPasswordFile(const std::string& Option, const std::string& File) {
    // Binary mode keeps the '\r' of a CRLF line end in the text, so the stripping below behaves
    // the same wherever the file was written.
    std::ifstream Stream(File, std::ios::binary);
    // A missing or unreadable file is a command-line error that carries the errno text, so the run
    // never starts without its password.
    if (!Stream)
        throw ECommandLineError(
            Format("%s: cannot read \"%s\": %s", Option, File, std::strerror(errno)));
    std::string Line;
    // getline stops at the first '\n', so only the first line counts. An empty file yields an
    // empty password, which is not rejected here.
    std::getline(Stream, Line);
    // For a file holding "secret\r\nmore", Line is "secret\r" after getline and "secret" after
    // this step.
    if (!Line.empty() && Line.back() == '\r')
        Line.pop_back();
    return Line;
}

// A history location as OpenHistoryStore takes it; whether it opens is seen later.
std::string ReadHistoryLocation(const std::string& Option, const std::string& Value) {
    // "sqlite:" is 7 characters, so size() > 7 demands a path after it: "sqlite:" alone fails and
    // "sqlite:a.db" passes. The PostgreSQL forms are checked by prefix only.
    if ((Value.starts_with("sqlite:") && Value.size() > 7) || Value.starts_with("postgresql://") ||
        Value.starts_with("postgres://"))
        return Value;
    throw ECommandLineError(Format("%s needs sqlite:PATH or a postgresql:// URI", Option));
}

// ParseHistoryTime turns the local time into UTC milliseconds and gives nullopt for text it cannot
// read.
int64_t ReadTime(const std::string& Option, const std::string& Value) {
    if (const std::optional<int64_t> UtcMs = ParseHistoryTime(Value))
        return *UtcMs;
    throw ECommandLineError(Format(
        "%s needs an ISO 8601 local time such as 2026-12-12T14:03:05, not \"%s\"", Option, Value));
}

// Serves --system and --number, where an empty value would filter on nothing and is refused.
std::string ReadNonEmpty(const std::string& Option, const std::string& Value) {
    if (Value.empty())
        throw ECommandLineError(Format("%s needs a value", Option));
    return Value;
}

// Called once per option by ReadCommandLine. Each branch either takes the option's value or
// asserts it has none, validates the value and stores it in Options. A repeated option overwrites
// the earlier value, and --kinds replaces the whole set. Rules that depend on other options wait
// for the final check in ParseTraceCommandLine, which sees every option.
void ReadOption(TCommandLineReader& Reader, const std::string& Option, TTraceOptions& Options) {
    if (Option == "--local") {
        // The reader is told the option takes no value; whether it rejects "--local=x" or similar
        // is its own rule.
        Reader.TakeNoValue();
        Options.Local = true;
    } else if (Option == "--feed") {
        const std::string Value = Reader.TakeValue();
        // Exact names only. Without --feed, Feed stays Auto.
        if (Value == "udp")
            Options.Feed = TLocalFeed::Udp;
        else if (Value == "callbacks")
            Options.Feed = TLocalFeed::Callbacks;
        else
            throw ECommandLineError(Format("%s needs udp or callbacks, not \"%s\"", Option, Value));
    } else if (Option == "--remote") {
        // The port is optional in HOST[:PORT]. For "--remote tolva1" Port becomes
        // DefaultToolServerPort (16410), and for "--remote [::1]:9000" it becomes 9000, with the
        // host taken from ReadHostPort.
        const THostPort Remote = ReadHostPort(Option, Reader.TakeValue(), 1);
        Options.Host = Remote.Host;
        Options.Port = Remote.Port.value_or(DefaultToolServerPort);
    } else if (Option == "--user")
        Options.UserName = Reader.TakeValue();
    else if (Option == "--password")
        Options.Password = Reader.TakeValue();
    else if (Option == "--password-file")
        Options.Password = ReadPasswordFile(Option, Reader.TakeValue());
    else if (Option == "--reconnect") {
        Reader.TakeNoValue();
        Options.Reconnect = true;
    } else if (Option == "--ports")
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
    } else if (Option == "--record")
        Options.RecordLocation = ReadHistoryLocation(Option, Reader.TakeValue());
    else if (Option == "--quiet") {
        Reader.TakeNoValue();
        Options.Quiet = true;
    } else if (Option == "--history")
        Options.HistoryLocation = ReadHistoryLocation(Option, Reader.TakeValue());
    else if (Option == "--since")
        Options.SinceUtcMs = ReadTime(Option, Reader.TakeValue());
    else if (Option == "--until")
        Options.UntilUtcMs = ReadTime(Option, Reader.TakeValue());
    else if (Option == "--system")
        Options.System = ReadNonEmpty(Option, Reader.TakeValue());
    else if (Option == "--number")
        Options.Number = ReadNonEmpty(Option, Reader.TakeValue());
    else if (Option == "--text") {
        // The text is stored as given, but it must hold at least one word as HistoryWords splits
        // it. A value of only blanks is rejected.
        Options.Text = Reader.TakeValue();
        if (HistoryWords(Options.Text).empty())
            throw ECommandLineError(Format("%s needs at least one word", Option));
    } else if (Option == "--calls") {
        Reader.TakeNoValue();
        Options.Calls = true;
    } else if (Option == "--history-retention") {
        // The location is first checked for form like --history, then HistoryKeepsOwnRetention
        // refuses the ones that keep no retention of their own. Going by the message, that means a
        // sqlite: file.
        Options.RetentionLocation = ReadHistoryLocation(Option, Reader.TakeValue());
        if (!HistoryKeepsOwnRetention(Options.RetentionLocation))
            throw ECommandLineError(Format("%s needs a postgresql:// URI (a file history follows "
                                           "each desktop's preferences)",
                                           Option));
    } else if (Option == "--days")
        Options.RetentionDays = ReadWholeNumber(Option, Reader.TakeValue(), 0, MaxRetentionDays);
    else if (Option == "--max-mb")
        Options.RetentionMB = ReadWholeNumber(Option, Reader.TakeValue(), 0, MaxRetentionMB);
    else if (Option == "--help") {
        Reader.TakeNoValue();
        // Parsing goes on after --help, but the final check returns at once when Help is set, so
        // no required option is asked for.
        Options.Help = true;
    } else
        throw ECommandLineError(Format("unknown option %s", Option));
}

// Search filters that are rejected when a server is watched rather than a history searched.
constexpr const char* HistoryOnlyOptions[] = {"--since",  "--until", "--system",
                                              "--number", "--text",  "--calls"};

// A search of the history: no server, nothing that only watching uses.
void CheckHistoryChoice(const TCommandLineReader& Reader) {
    // Runs only with --history and without --history-retention. --ports, --kinds, --count and
    // --format are not listed, because they also filter a search.
    for (const char* Watching :
         {"--remote", "--local", "--user", "--password", "--password-file", "--feed", "--reconnect",
          "--prompts", "--duration", "--record", "--quiet"})
        if (Reader.Seen(Watching))
            throw ECommandLineError(Format("--history and %s exclude each other", Watching));
}

// Setting a shared history's retention: its two limits and nothing else.
void CheckRetentionChoice(const TCommandLineReader& Reader) {
    // Both limits must be given explicitly, even though the fields default to 0 (no limit).
    for (const char* Limit : {"--days", "--max-mb"})
        if (!Reader.Seen(Limit))
            throw ECommandLineError(Format("--history-retention needs %s", Limit));
    // Every other option is listed, so retention mode takes only its URL and the two limits.
    // --help needs no entry because Help returns before this check.
    for (const char* Other :
         {"--remote",    "--local",   "--user",     "--password", "--password-file", "--feed",
          "--reconnect", "--prompts", "--duration", "--record",   "--quiet",         "--history",
          "--ports",     "--kinds",   "--count",    "--format",   "--since",         "--until",
          "--system",    "--number",  "--text",     "--calls"})
        if (Reader.Seen(Other))
            throw ECommandLineError(Format("--history-retention and %s exclude each other", Other));
}

// One server: the local one, or a tool server with its user information.
void CheckServerChoice(const TCommandLineReader& Reader, TTraceOptions& Options,
                       const std::optional<std::string>& EnvironmentPassword) {
    // Watching mode: search filters such as --since would otherwise be silently ignored.
    for (const char* Search : HistoryOnlyOptions)
        if (Reader.Seen(Search))
            throw ECommandLineError(Format("%s goes with --history only", Search));
    // --quiet without --record would neither write nor record anything.
    if (Reader.Seen("--quiet") && !Reader.Seen("--record"))
        throw ECommandLineError("--quiet goes with --record only");
    // The local server needs no login, so only the remote and credential options are rejected. The
    // return skips the --user and password requirements below.
    if (Reader.Seen("--local")) {
        for (const char* Remote : {"--remote", "--user", "--password", "--password-file"})
            if (Reader.Seen(Remote))
                throw ECommandLineError(Format("--local and %s exclude each other", Remote));
        return;
    }
    // Reached only without --local.
    if (Reader.Seen("--feed"))
        throw ECommandLineError("--feed goes with --local only");
    if (!Reader.Seen("--remote"))
        throw ECommandLineError("--remote or --local is required");
    if (!Reader.Seen("--user"))
        throw ECommandLineError("--user is required");
    // Both explicit sources together are refused rather than one silently winning.
    if (Reader.Seen("--password") && Reader.Seen("--password-file"))
        throw ECommandLineError("--password and --password-file exclude each other");
    // An explicit password was already stored by ReadOption, so EnvironmentPassword is ignored
    // even when set.
    if (Reader.Seen("--password") || Reader.Seen("--password-file"))
        return;
    if (!EnvironmentPassword)
        throw ECommandLineError(
            Format("--password, --password-file or %s is required", PasswordEnvironmentVariable));
    // The only place a check writes into Options: the environment password fills in when no option
    // gave one.
    Options.Password = *EnvironmentPassword;
}

} // namespace

// ReadCommandLine feeds each option to ReadOption, then runs the final check once every option has
// been read. Whatever error text it returns ends up in Result.Error, and empty means the command
// line is good.
TTraceCommandLine ParseTraceCommandLine(const std::vector<std::string>& Arguments,
                                        const std::optional<std::string>& EnvironmentPassword) {
    TTraceCommandLine Result;
    Result.Error = ReadCommandLine(
        Arguments,
        [&](TCommandLineReader& Reader, const std::string& Option) {
            ReadOption(Reader, Option, Result.Options);
        },
        [&](const TCommandLineReader& Reader) {
            // Checked before every combination rule, so "--help" alone, or with anything else that
            // ReadOption accepted, is good.
            if (Result.Options.Help)
                return;
            // Retention mode is decided first. Its check also refuses --history, so the history
            // branch below never sees --history-retention.
            if (Reader.Seen("--history-retention"))
                return CheckRetentionChoice(Reader);
            // Outside retention mode the limits have no use, so giving them is an error.
            for (const char* Limit : {"--days", "--max-mb"})
                if (Reader.Seen(Limit))
                    throw ECommandLineError(Format("%s goes with --history-retention only", Limit));
            // The rest is either a history search or a watched server; CheckServerChoice also
            // demands --remote or --local.
            if (Reader.Seen("--history"))
                CheckHistoryChoice(Reader);
            else
                CheckServerChoice(Reader, Result.Options, EnvironmentPassword);
        });
    // On an error the partly filled options are reset to their defaults, so a caller cannot act on
    // half a command line.
    if (!Result.Error.empty())
        Result.Options = {};
    return Result;
}

// Plain text kept by hand in step with ReadOption and the check functions. The 16410 in it matches
// DefaultToolServerPort.
std::string TraceUsageText() {
    return "Usage: tessaline-trace --remote HOST[:PORT] --user U [--password P | --password-file "
           "FILE]\n"
           "                       [--ports NAMES] [--kinds LIST] [--count N] [--duration "
           "SECONDS]\n"
           "                       [--format log|jsonl] [--prompts] [--reconnect] [--record URL "
           "[--quiet]]\n"
           "       tessaline-trace --local [--feed udp|callbacks] [--ports NAMES] [--kinds LIST]\n"
           "                       [--count N] [--duration SECONDS] [--format log|jsonl] "
           "[--prompts]\n"
           "                       [--reconnect] [--record URL [--quiet]]\n"
           "       tessaline-trace --history URL [--since TIME] [--until TIME] [--system NAME]\n"
           "                       [--ports NAMES] [--kinds LIST] [--number DIGITS] [--text "
           "WORDS]\n"
           "                       [--calls] [--count N] [--format log|jsonl]\n"
           "       tessaline-trace --history-retention URL --days N --max-mb M\n"
           "Writes the port events of a Tolva server to standard output.\n"
           "  --remote HOST[:PORT]  the tool server; PORT 16410 unless given; [::1]:PORT for IPv6\n"
           "  --password P          the password (every user of this machine can read it here)\n"
           "  --password-file FILE  the password from the first line of FILE; without either,\n"
           "                        from the environment variable TESSALINE_PASSWORD\n"
           "  --local               the server on this machine (its store: TOLVA_REGISTRY)\n"
           "  --feed udp|callbacks  its UDP trace feed (default when offered) or its callbacks\n"
           "  --ports NAMES         port names separated by commas (default: every port)\n"
           "  --kinds LIST          Appl,Disp,Conv,Call in any letter case (default: all)\n"
           "  --count N             stop after N events\n"
           "  --duration SECONDS    stop after this time (default: run until interrupted)\n"
           "  --format log|jsonl    trace log lines (default) or one JSON object per line\n"
           "  --prompts             read the server's prompt table to name played prompts\n"
           "                        (locally this also switches the prompt-name traces on)\n"
           "  --reconnect           keep going across a lost link or a server that goes away,\n"
           "                        trying again after 1, 2, 4 ... 60 s\n"
           "  --record URL          also record the events in the call history at URL:\n"
           "                        sqlite:PATH or postgresql://USER@HOST/DATABASE?...\n"
           "                        (system name: HOST:PORT as given to --remote, this\n"
           "                        machine's host name for --local)\n"
           "  --quiet               with --record: record only, write nothing\n"
           "With --history it searches the call history at URL instead, oldest first:\n"
           "  --since/--until TIME  at or after / before an ISO 8601 local time\n"
           "                        (2026-12-12, 2026-12-12T14:03, 2026-12-12 14:03:05.250)\n"
           "  --system NAME         the system's name as recorded\n"
           "  --ports, --kinds      as above\n"
           "  --number DIGITS       the events of calls with this calling, dialled or\n"
           "                        forwarded number\n"
           "  --text WORDS          events whose text holds every one of the words\n"
           "  --calls               the call summaries instead of the events\n"
           "  --count N             at most N lines (default: all)\n"
           "With --history-retention it sets how long the shared history at URL\n"
           "(postgresql://...) keeps events, for every instance that writes to it:\n"
           "  --days N              whole days kept (0: no limit by age)\n"
           "  --max-mb M            megabytes the whole history may take (0: no limit)\n"
           "Exit status: 0 done (also when standard output is closed), 2 bad usage, 3 cannot\n"
           "connect, 4 credentials refused, 5 link lost or server gone, 6 cannot write the\n"
           "output, 7 the history cannot be opened or reached.\n";
}

// The name is built from the options alone, so the same command line records under the same name
// each time.
std::string TraceSystemName(const TTraceOptions& Options) {
    if (Options.Local) {
        // The buffer is zeroed and one byte shorter is passed to gethostname, so the last byte
        // stays NUL even when the name is truncated.
        char Name[256] = {};
        // A failing call or an empty name falls back to "localhost".
        if (::gethostname(Name, sizeof Name - 1) == 0 && Name[0] != 0)
            return Name;
        return "localhost";
    }
    // A colon in Host can only come from an IPv6 literal, so it is bracketed: Host "::1", Port
    // 16410 gives "[::1]:16410", and "tolva1" gives "tolva1:16410".
    const bool V6 = Options.Host.find(':') != std::string::npos;
    return (V6 ? "[" + Options.Host + "]" : Options.Host) + ":" + std::to_string(Options.Port);
}

// A run of '\n', '\r', '\t' or ' ' only sets Blank. One space is emitted just before the next
// other character, and only if Line already holds something. So "  a\r\n\tb \n" becomes "a b",
// with leading and trailing blanks dropped.
std::string OneLineMessage(const std::string& Text) {
    std::string Line;
    bool Blank = false;
    for (const char C : Text) {
        if (C == '\n' || C == '\r' || C == '\t' || C == ' ') {
            Blank = true;
            continue;
        }
        if (Blank && !Line.empty())
            Line += ' ';
        Blank = false;
        Line += C;
    }
    return Line;
}

// An empty list means every port. Otherwise the comparison is exact and case-sensitive, with a
// linear search of the list.
bool TraceWantsPort(const TTraceOptions& Options, const std::string& PortName) {
    return Options.PortNames.empty() ||
           std::find(Options.PortNames.begin(), Options.PortNames.end(), PortName) !=
               Options.PortNames.end();
}

bool TraceWantsEvent(const TTraceOptions& Options, const std::string& PortName,
                     const TPortMonitorEvent& Event) {
    // Kind first, then port name; the event must pass both.
    return Options.Kinds.Contains(Event.Kind) && TraceWantsPort(Options, PortName);
}

std::string TraceEventLine(const TTraceOptions& Options, const std::string& PortName,
                           const TPortMonitorEvent& Event) {
    // Jsonl selects the JSON line; every other format (only Log exists) selects the trace log
    // line.
    return Options.OutputFormat == TTraceFormat::Jsonl ? PortTraceJsonLine(PortName, Event)
                                                       : PortTraceLine(PortName, Event);
}

} // namespace tessaline
