// The command line of tolva-sim.
#include "sim/SimOptions.h"

#include "platform/CommandLine.h"
#include "platform/NumberText.h"

#include <arpa/inet.h>
#include <limits>
#include <netinet/in.h>

namespace tessaline {

namespace {

// Upper bound for --ports; ReadWholeNumber takes 1 to this value, the "at most 1000" the usage
// text gives.
constexpr int32_t MaxPortCount = 1000;
// Upper bound for --rate, passed to ReadPositiveNumber both here and in CheckWhole so that both
// report the same limit.
constexpr double MaxEventsPerSecond = 100000;

// A fraction from 0 to 1, "." or "," as the decimal mark.
double ReadFraction(const std::string& Option, const std::string& Value) {
    double Fraction = 0;
    // The negated range test also rejects NaN, since every comparison with NaN is false; "1.5" or
    // "-0.1" throws, "0" and "1" are accepted.
    if (!TextToNumber(Value, Fraction) || !(Fraction >= 0 && Fraction <= 1))
        throw ECommandLineError(
            Format("%s needs a fraction from 0 to 1, not \"%s\"", Option, Value));
    return Fraction;
}

// Called once per option in command-line order; a later repeat of an option overwrites the earlier
// value. Flags call TakeNoValue, the others TakeValue, and every rejection is an ECommandLineError
// whose text names the option.
void ReadOption(TCommandLineReader& Reader, const std::string& Option, TSimOptions& Options) {
    if (Option == "--tool-server") {
        Reader.TakeNoValue();
        Options.ToolServer = true;
    } else if (Option == "--local") {
        Reader.TakeNoValue();
        Options.Local = true;
    } else if (Option == "--no-feed") {
        Reader.TakeNoValue();
        Options.NoFeed = true;
    } else if (Option == "--feed-loss") {
        Options.FeedLoss = ReadFraction(Option, Reader.TakeValue());
    } else if (Option == "--feed-reorder") {
        Options.FeedReorder = ReadFraction(Option, Reader.TakeValue());
    } else if (Option == "--feed-duplicate") {
        Options.FeedDuplicate = ReadFraction(Option, Reader.TakeValue());
    } else if (Option == "--missing-interface") {
        Options.MissingInterface = Reader.TakeValue();
        // Checked at once, so a bad name fails here; LocalSettings later maps exactly these two
        // strings to TArbiterLack values and anything else to None.
        if (Options.MissingInterface != "arbiter" && Options.MissingInterface != "arbiter-admin")
            throw ECommandLineError(
                Format("--missing-interface is arbiter or arbiter-admin, not \"%s\"",
                       Options.MissingInterface));
    } else if (Option == "--listen") {
        const std::string Value = Reader.TakeValue();
        const THostPort Listen = ReadHostPort(Option, Value, 0);
        // The host is checked before any field is assigned, so a rejected address leaves the
        // earlier listen settings as they were.
        if (!IsLoopbackHost(Listen.Host))
            throw ECommandLineError(
                Format("%s needs a loopback address (127.0.0.1, ::1 or localhost): the simulated "
                       "server serves this machine only, not \"%s\"",
                       Option, Value));
        Options.ListenHost = Listen.Host;
        // A value without a port keeps the previous port, the default 16410 or that of an earlier
        // --listen; a port of 0 asks for a free one.
        if (Listen.Port)
            Options.ListenPort = *Listen.Port;
    } else if (Option == "--user")
        Options.UserName = Reader.TakeValue();
    else if (Option == "--password")
        Options.Password = Reader.TakeValue();
    else if (Option == "--ports")
        Options.PortCount =
            static_cast<int32_t>(ReadWholeNumber(Option, Reader.TakeValue(), 1, MaxPortCount));
    else if (Option == "--rate") {
        // Only the exact text "0" means no traffic; "0.0" still goes through ReadPositiveNumber.
        const std::string Value = Reader.TakeValue();
        // 0 is checked against the sides once the whole line is read.
        Options.EventsPerSecond =
            Value == "0"
                ? 0
                : ReadPositiveNumber(Option, Value, "events per second", MaxEventsPerSecond);
    } else if (Option == "--seed")
        Options.Seed = static_cast<uint64_t>(
            ReadWholeNumber(Option, Reader.TakeValue(), 0, std::numeric_limits<int64_t>::max()));
    else if (Option == "--duration")
        Options.DurationSeconds = ReadSeconds(Option, Reader.TakeValue());
    else if (Option == "--port-file") {
        Options.PortFile = Reader.TakeValue();
        // An empty value would leave PortFile empty, which main reads as no port file, so it is
        // refused.
        if (Options.PortFile.empty())
            throw ECommandLineError("--port-file needs a file name");
    } else if (Option == "--demo") {
        Reader.TakeNoValue();
        Options.Demo = true;
    } else if (Option == "--help") {
        Reader.TakeNoValue();
        Options.Help = true;
    } else
        throw ECommandLineError(Format("unknown option %s", Option));
}

// What goes together, what is required, once the whole line is read.
void CheckWhole(const TCommandLineReader& Reader, TSimOptions& Options) {
    // With --help no combination is checked, so "--help" alone is a good command line even though
    // it names neither side.
    if (Options.Help)
        return;
    if (!Options.ToolServer && !Options.Local)
        throw ECommandLineError("choose what to serve: --tool-server, --local or both");
    // ReadPositiveNumber is called for its throw: a rate of 0 with the tool server gets the same
    // error text that --rate 0 would get if it were read as a number.
    if (Options.EventsPerSecond == 0 && Options.ToolServer) // the tool server needs traffic
        ReadPositiveNumber("--rate", "0", "events per second", MaxEventsPerSecond);
    if (Options.NoFeed && !Options.Local)
        throw ECommandLineError("--no-feed goes with --local");
    if (!Options.MissingInterface.empty() && !Options.Local)
        throw ECommandLineError("--missing-interface goes with --local");
    // Seen tests whether the option appeared, not its value: "--feed-loss 0" without --local is
    // still refused.
    for (const char* Feed : {"--feed-loss", "--feed-reorder", "--feed-duplicate"})
        if (Reader.Seen(Feed) && (!Options.Local || Options.NoFeed))
            throw ECommandLineError(
                Format("%s goes with --local and its trace feed", std::string(Feed)));
    // Comparing the two flags with != rejects exactly one of them given; both or neither pass.
    if (Reader.Seen("--user") != Reader.Seen("--password"))
        throw ECommandLineError("--user and --password go together");
    // A demo without --duration drops the default of 600 seconds, so Serve waits with no deadline;
    // an explicit --duration still ends the demo.
    if (Options.Demo && !Reader.Seen("--duration"))
        Options.DurationSeconds.reset();
}

} // namespace

TSimCommandLine ParseSimCommandLine(const std::vector<std::string>& Arguments) {
    TSimCommandLine Result;
    Result.Error = ReadCommandLine(
        Arguments,
        [&](TCommandLineReader& Reader, const std::string& Option) {
            ReadOption(Reader, Option, Result.Options);
        },
        [&](const TCommandLineReader& Reader) { CheckWhole(Reader, Result.Options); });
    // After an error, Options returns to its defaults, so a caller never sees a half-read set;
    // main prints Error and exits with 2.
    if (!Result.Error.empty())
        Result.Options = {};
    return Result;
}

std::string SimUsageText() {
    return "Usage: tolva-sim --tool-server [--listen 127.0.0.1:PORT] [--user U --password P]\n"
           "                 [--ports N] [--rate EVENTS_PER_SECOND] [--seed S]\n"
           "                 [--duration SECONDS] [--port-file FILE] [--demo]\n"
           "       tolva-sim --local [--tool-server ...] [--no-feed] [other options as above]\n"
           "A simulated Tolva server whose voice ports take calls, for Tessaline to monitor.\n"
           "  --tool-server         serve the tool-server protocol\n"
           "  --local               be the local server: its registry values, its UDP trace\n"
           "                        feed to registered monitors (both sides share the traffic)\n"
           "  --no-feed             the local server does not offer the UDP trace feed\n"
           "  --feed-loss P         lose this fraction of the feed's datagrams (0 to 1,\n"
           "                        default 0)\n"
           "  --feed-reorder P      send this fraction of them after the next one (default 0)\n"
           "  --feed-duplicate P    send this fraction of them twice (default 0)\n"
           "  --missing-interface arbiter|arbiter-admin\n"
           "                        the gateway's Arbiter object lacks that interface\n"
           "  --listen HOST:PORT    a loopback address (default 127.0.0.1:16410); PORT 0 picks\n"
           "                        a free port\n"
           "  --user, --password    the credentials the tool server accepts (default tolva, "
           "tolva)\n"
           "  --ports N             voice ports \"Port 1\" to \"Port N\" (default 8, at most "
           "1000)\n"
           "  --rate EVENTS         port events per second across all ports (default 5; 0, with\n"
           "                        --local alone: no traffic)\n"
           "  --seed S              the traffic's seed; the same seed gives the same traffic\n"
           "                        (default 1)\n"
           "  --duration SECONDS    end after this time (default 600)\n"
           "  --port-file FILE      write the listening port to FILE\n"
           "  --demo                run until stopped (unless --duration is given)\n"
           "While it runs, lines on standard input: \"stop\" (or SIGUSR1) stops the server,\n"
           "\"restart\" (or SIGUSR2) starts it again, \"quit\" (or SIGINT, SIGTERM) ends the "
           "run.\n"
           "With --local it also owns the server's name on the D-Bus session bus (or\n"
           "TOLVA_BUS_ADDRESS); when that bus goes away it says so in one line and the run\n"
           "goes on without the bus components.\n"
           "Exit status: 0 after a run (also one that lost its bus), 1 when it cannot listen\n"
           "or start, 2 for a bad command line.\n";
}

bool IsLoopbackHost(const std::string& Host) {
    // Only this exact name is taken; other names, even ones that would resolve to a loopback
    // address, are refused.
    if (Host == "localhost")
        return true;
    in_addr Address{};
    if (inet_pton(AF_INET, Host.c_str(), &Address) == 1)
        return (ntohl(Address.s_addr) >> 24) == 127;
    in6_addr Address6{};
    return inet_pton(AF_INET6, Host.c_str(), &Address6) == 1 && IN6_IS_ADDR_LOOPBACK(&Address6);
}

} // namespace tessaline
