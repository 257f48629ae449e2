// The command line of tessaline-trace: good lines give their options, bad ones
// a one-line error that names what is wrong.
#include "trace/TraceOptions.h"

#include "history/HistorySearch.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <unistd.h>

using namespace tessaline;

namespace {

using TArgs = std::vector<std::string>;

// A file of the test's own, removed afterwards.
struct TTempFile {
    std::string Name = std::filesystem::temp_directory_path() /
                       ("trace-options-" + std::to_string(::getpid()) + ".txt");
    ~TTempFile() { std::filesystem::remove(Name); }
    void Write(const std::string& Text) const { std::ofstream(Name, std::ios::binary) << Text; }
};

TArgs Base(TArgs More = {}) {
    TArgs Args{"--remote", "tolva1", "--user", "admin", "--password", "secret"};
    Args.insert(Args.end(), More.begin(), More.end());
    return Args;
}

TEST(TraceOptions, Defaults) {
    const auto Line = ParseTraceCommandLine(Base());
    ASSERT_EQ(Line.Error, "");
    const auto& O = Line.Options;
    EXPECT_EQ(O.Host, "tolva1");
    EXPECT_EQ(O.Port, 16410);
    EXPECT_EQ(O.UserName, "admin");
    EXPECT_EQ(O.Password, "secret");
    EXPECT_TRUE(O.PortNames.empty());
    EXPECT_EQ(O.Kinds, TPortMessageKinds::All());
    EXPECT_FALSE(O.Count);
    EXPECT_FALSE(O.DurationSeconds);
    EXPECT_EQ(O.OutputFormat, TTraceFormat::Log);
    EXPECT_FALSE(O.Prompts);
    EXPECT_FALSE(O.Help);
}

TEST(TraceOptions, GoodCommandLines) {
    struct Case {
        TArgs Args;
        std::function<bool(const TTraceOptions&)> Holds;
    };
    const Case Cases[] = {
        {{"--password=secret", "--user=admin", "--remote=10.0.0.7:20000"},
         [](auto& O) { return O.Host == "10.0.0.7" && O.Port == 20000 && O.UserName == "admin"; }},
        {{"--remote", "[::1]:5000", "--user", "u", "--password", ""},
         [](auto& O) { return O.Host == "::1" && O.Port == 5000 && O.Password.empty(); }},
        {{"--remote", "[fe80::1]", "--user", "u", "--password", "p"},
         [](auto& O) { return O.Host == "fe80::1" && O.Port == 16410; }},
        // A value that begins with "--" is written with "=".
        {{"--remote", "h", "--user", "u", "--password=--p"},
         [](auto& O) { return O.Password == "--p"; }},
        {Base({"--ports", "Port 1,Port 12"}),
         [](auto& O) {
             return O.PortNames == std::vector<std::string>{"Port 1", "Port 12"};
         }},
        {Base({"--kinds", "conv,CALL,Appl"}),
         [](auto& O) {
             return O.Kinds == TPortMessageKinds{pmkConversation, pmkCall, pmkApplication};
         }},
        {Base({"--count", "250", "--duration", "1.5"}),
         [](auto& O) { return O.Count == 250 && O.DurationSeconds == 1.5; }},
        {Base({"--format", "jsonl", "--prompts"}),
         [](auto& O) { return O.OutputFormat == TTraceFormat::Jsonl && O.Prompts; }},
        {{"--help"}, [](auto& O) { return O.Help; }},
        {{"--local", "--count", "5"},
         [](auto& O) { return O.Local && O.Feed == TLocalFeed::Auto && O.Host.empty(); }},
        {{"--feed", "callbacks", "--local"},
         [](auto& O) { return O.Local && O.Feed == TLocalFeed::Callbacks; }},
        {{"--local", "--feed=udp"}, [](auto& O) { return O.Feed == TLocalFeed::Udp; }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Args));
        const auto Line = ParseTraceCommandLine(C.Args);
        EXPECT_EQ(Line.Error, "");
        EXPECT_TRUE(C.Holds(Line.Options));
    }
}

TEST(TraceOptions, BadCommandLines) {
    const std::pair<TArgs, std::string> Cases[] = {
        {{}, "--remote or --local is required"},
        {Base({"--local"}), "--local and --remote exclude each other"},
        {{"--local", "--user", "u"}, "--local and --user exclude each other"},
        {Base({"--feed", "udp"}), "--feed goes with --local only"},
        {{"--local", "--feed", "tcp"}, "--feed needs udp or callbacks, not \"tcp\""},
        {{"--remote", "h", "--user", "u"},
         "--password, --password-file or TESSALINE_PASSWORD is required"},
        {Base({"--password-file", "/dev/null"}),
         "--password and --password-file exclude each other"},
        {{"--local", "--password-file", "/dev/null"},
         "--local and --password-file exclude each other"},
        {{"--remote", "h", "--user", "u", "--password-file", "/nonexistent/pw"},
         "--password-file: cannot read \"/nonexistent/pw\": No such file or directory"},
        {Base({"--reconnect=yes"}), "--reconnect takes no value"},
        {Base({"extra"}), "unexpected argument \"extra\""},
        {Base({"-x"}), "unexpected argument \"-x\""},
        {Base({"--verbose"}), "unknown option --verbose"},
        {Base({"--user", "again"}), "--user is given twice"},
        {{"--remote", "--user", "u", "--password", "p"}, "--remote needs a value"},
        {Base({"--count"}), "--count needs a value"},
        {Base({"--prompts=yes"}), "--prompts takes no value"},
        {{"--remote", ":16410", "--user", "u", "--password", "p"},
         "--remote needs a host name or address, not \":16410\""},
        {{"--remote", "h:0", "--user", "u", "--password", "p"},
         "--remote port needs a whole number from 1 to 65535, not \"0\""},
        {{"--remote", "h:", "--user", "u", "--password", "p"},
         "--remote port needs a whole number from 1 to 65535, not \"\""},
        {{"--remote", "::1", "--user", "u", "--password", "p"},
         "--remote: put an IPv6 address in brackets, as in [::1]:16410, not \"::1\""},
        {{"--remote", "[::1]x", "--user", "u", "--password", "p"},
         "--remote needs an address as in [::1]:16410, not \"[::1]x\""},
        {Base({"--ports", "Port 1,,Port 2"}),
         "--ports needs names separated by single commas, not \"Port 1,,Port 2\""},
        {Base({"--ports="}), "--ports needs names separated by single commas, not \"\""},
        {Base({"--kinds", "Appl,Text"}),
         "--kinds: unknown kind \"Text\"; the kinds are Appl, Disp, Conv and Call"},
        {Base({"--count", "0"}),
         "--count needs a whole number from 1 to 9223372036854775807, not \"0\""},
        {Base({"--count", "+5"}),
         "--count needs a whole number from 1 to 9223372036854775807, not \"+5\""},
        {Base({"--duration", "-1"}),
         "--duration needs a number of seconds above 0 and at most 1000000000, not \"-1\""},
        {Base({"--duration", "nan"}),
         "--duration needs a number of seconds above 0 and at most 1000000000, not \"nan\""},
        {Base({"--format", "csv"}), "--format needs log or jsonl, not \"csv\""},
    };
    for (const auto& [Args, Expected] : Cases) {
        SCOPED_TRACE(testing::PrintToString(Args));
        EXPECT_EQ(ParseTraceCommandLine(Args).Error, Expected);
    }
}

// The password need not be on the command line: the first line of a file, or
// the environment; the command line wins over the environment.
TEST(TraceOptions, PasswordFromAFileOrTheEnvironment) {
    TTempFile File;
    struct TCase {
        const char* Name;
        std::string FileText;
        TArgs Args;
        std::optional<std::string> Environment;
        std::string Password;
    };
    const TCase Cases[] = {
        {"first line of the file",
         "from file\r\nsecond\n",
         {"--password-file", File.Name},
         {},
         "from file"},
        {"file without a line end", "only", {"--password-file", File.Name}, "env", "only"},
        {"empty file", "", {"--password-file", File.Name}, {}, ""},
        {"environment", "", {}, "from env", "from env"},
        {"command line over environment", "", {"--password", "given"}, "from env", "given"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        File.Write(Case.FileText);
        TArgs Args{"--remote", "h", "--user", "u", "--reconnect"};
        Args.insert(Args.end(), Case.Args.begin(), Case.Args.end());
        const auto Line = ParseTraceCommandLine(Args, Case.Environment);
        ASSERT_EQ(Line.Error, "");
        EXPECT_EQ(Line.Options.Password, Case.Password);
        EXPECT_TRUE(Line.Options.Reconnect);
    }
    EXPECT_TRUE(ParseTraceCommandLine({"--local", "--reconnect"}, "ignored").Options.Reconnect);
    EXPECT_EQ(ParseTraceCommandLine({"--local"}, "ignored").Options.Password, "");
}

TEST(TraceOptions, WantsEventsOfTheChosenPortsAndKinds) {
    TTraceOptions Options;
    Options.PortNames = {"Port 1", "Port 3"};
    Options.Kinds = {pmkConversation, pmkCall};
    const auto Event = [](TPortMessageKind Kind) {
        TPortMonitorEvent E;
        E.Kind = Kind;
        return E;
    };
    EXPECT_TRUE(TraceWantsEvent(Options, "Port 3", Event(pmkCall)));
    EXPECT_FALSE(TraceWantsEvent(Options, "Port 3", Event(pmkDisplay)));
    EXPECT_FALSE(TraceWantsEvent(Options, "port 3", Event(pmkCall))) << "names are exact";
    Options.PortNames.clear();
    EXPECT_TRUE(TraceWantsEvent(Options, "Port 9", Event(pmkConversation)));
}

// Recording goes beside watching; a search goes alone, with its own options.
TEST(TraceOptions, RecordAndHistoryCommandLines) {
    struct Case {
        TArgs Args;
        std::function<bool(const TTraceOptions&)> Holds;
    };
    const Case Cases[] = {
        {Base({"--record", "sqlite:/tmp/h.sqlite"}),
         [](auto& O) { return O.RecordLocation == "sqlite:/tmp/h.sqlite" && !O.Quiet; }},
        {{"--local", "--record=postgresql://u@127.0.0.1/h", "--quiet"},
         [](auto& O) { return O.RecordLocation == "postgresql://u@127.0.0.1/h" && O.Quiet; }},
        {{"--history", "postgres://127.0.0.1/h"},
         [](auto& O) {
             return O.HistoryLocation == "postgres://127.0.0.1/h" && !O.SinceUtcMs &&
                    !O.UntilUtcMs && O.System.empty() && O.Number.empty() && O.Text.empty() &&
                    !O.Calls && !O.Count;
         }},
        {{"--history", "sqlite:h", "--since", "2026-12-12T14:03", "--until", "2026-12-13"},
         [](auto& O) {
             return O.SinceUtcMs == ParseHistoryTime("2026-12-12T14:03") &&
                    O.UntilUtcMs == ParseHistoryTime("2026-12-13") && *O.SinceUtcMs < *O.UntilUtcMs;
         }},
        {{"--history", "sqlite:h", "--system", "127.0.0.1:16410", "--ports", "Port 2", "--kinds",
          "call", "--number", "5551234", "--text", "Greeting Main", "--calls", "--count", "7",
          "--format", "jsonl"},
         [](auto& O) {
             return O.System == "127.0.0.1:16410" &&
                    O.PortNames == std::vector<std::string>{"Port 2"} &&
                    O.Kinds == TPortMessageKinds{pmkCall} && O.Number == "5551234" &&
                    O.Text == "Greeting Main" && O.Calls && O.Count == 7 &&
                    O.OutputFormat == TTraceFormat::Jsonl;
         }},
    };
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Args));
        const auto Line = ParseTraceCommandLine(C.Args);
        EXPECT_EQ(Line.Error, "");
        EXPECT_TRUE(C.Holds(Line.Options));
    }
}

TEST(TraceOptions, BadRecordAndHistoryCommandLines) {
    const std::pair<TArgs, std::string> Cases[] = {
        {Base({"--record", "/tmp/h.sqlite"}), "--record needs sqlite:PATH or a postgresql:// URI"},
        {Base({"--record", "sqlite:"}), "--record needs sqlite:PATH or a postgresql:// URI"},
        {{"--history", "mysql://h/db"}, "--history needs sqlite:PATH or a postgresql:// URI"},
        {Base({"--quiet"}), "--quiet goes with --record only"},
        {Base({"--calls"}), "--calls goes with --history only"},
        {{"--local", "--since", "2026-12-12"}, "--since goes with --history only"},
        {Base({"--number", "5551234"}), "--number goes with --history only"},
        {{"--history", "sqlite:h", "--remote", "h"}, "--history and --remote exclude each other"},
        {{"--history", "sqlite:h", "--local"}, "--history and --local exclude each other"},
        {{"--history", "sqlite:h", "--record", "sqlite:g"},
         "--history and --record exclude each other"},
        {{"--history", "sqlite:h", "--duration", "5"},
         "--history and --duration exclude each other"},
        {{"--history", "sqlite:h", "--since", "yesterday"},
         "--since needs an ISO 8601 local time such as 2026-12-12T14:03:05, not \"yesterday\""},
        {{"--history", "sqlite:h", "--until", "2026-13-01"},
         "--until needs an ISO 8601 local time such as 2026-12-12T14:03:05, not \"2026-13-01\""},
        {{"--history", "sqlite:h", "--since", "2999-01-01T00:00"},
         "--since needs an ISO 8601 local time such as 2026-12-12T14:03:05, not "
         "\"2999-01-01T00:00\""},
        {{"--history", "sqlite:h", "--text", " \t"}, "--text needs at least one word"},
        {{"--history", "sqlite:h", "--system="}, "--system needs a value"},
        {{"--history", "sqlite:h", "--calls=yes"}, "--calls takes no value"},
        {{"--history", "sqlite:h", "--count", "0"},
         "--count needs a whole number from 1 to 9223372036854775807, not \"0\""},
    };
    for (const auto& [Args, Expected] : Cases) {
        SCOPED_TRACE(testing::PrintToString(Args));
        EXPECT_EQ(ParseTraceCommandLine(Args).Error, Expected);
    }
}

// Setting a shared history's retention: both limits, a PostgreSQL URI,
// nothing of watching or searching.
TEST(TraceOptions, HistoryRetentionCommandLines) {
    const TTraceOptions Set = ParseTraceCommandLine({"--history-retention", "postgresql://h/db",
                                                     "--days", "90", "--max-mb", "2048"})
                                  .Options;
    EXPECT_EQ(Set.RetentionLocation, "postgresql://h/db");
    EXPECT_EQ(Set.RetentionDays, 90);
    EXPECT_EQ(Set.RetentionMB, 2048);
    EXPECT_TRUE(ParseTraceCommandLine(
                    {"--history-retention", "postgres://h/db", "--days", "0", "--max-mb", "0"})
                    .Error.empty());
    const TArgs Url{"--history-retention", "postgresql://h/db"};
    const auto With = [&Url](const TArgs& More) {
        TArgs Args = Url;
        Args.insert(Args.end(), More.begin(), More.end());
        return Args;
    };
    const std::pair<TArgs, std::string> Cases[] = {
        {{"--history-retention", "sqlite:h", "--days", "1", "--max-mb", "1"},
         "--history-retention needs a postgresql:// URI (a file history follows each desktop's "
         "preferences)"},
        {{"--history-retention", "h", "--days", "1", "--max-mb", "1"},
         "--history-retention needs sqlite:PATH or a postgresql:// URI"},
        {With({"--days", "1"}), "--history-retention needs --max-mb"},
        {With({"--max-mb", "1"}), "--history-retention needs --days"},
        {With({"--days", "-1", "--max-mb", "1"}),
         "--days needs a whole number from 0 to 36500, not \"-1\""},
        {With({"--days", "1", "--max-mb", "x"}),
         "--max-mb needs a whole number from 0 to 1073741824, not \"x\""},
        {With({"--days", "1", "--max-mb", "1", "--history", "sqlite:h"}),
         "--history-retention and --history exclude each other"},
        {With({"--days", "1", "--max-mb", "1", "--count", "5"}),
         "--history-retention and --count exclude each other"},
        {Base({"--days", "5"}), "--days goes with --history-retention only"},
        {{"--history", "sqlite:h", "--max-mb", "5"}, "--max-mb goes with --history-retention only"},
    };
    for (const auto& [Args, Expected] : Cases) {
        SCOPED_TRACE(testing::PrintToString(Args));
        EXPECT_EQ(ParseTraceCommandLine(Args).Error, Expected);
    }
}

// The name --record stores and --history --system looks for.
TEST(TraceOptions, SystemNameOfTheWatchedServer) {
    EXPECT_EQ(TraceSystemName(ParseTraceCommandLine(Base()).Options), "tolva1:16410");
    EXPECT_EQ(TraceSystemName(ParseTraceCommandLine(
                                  {"--remote", "[::1]:5000", "--user", "u", "--password", "p"})
                                  .Options),
              "[::1]:5000");
    char Host[256] = {};
    ASSERT_EQ(::gethostname(Host, sizeof Host - 1), 0);
    EXPECT_EQ(TraceSystemName(ParseTraceCommandLine({"--local"}).Options), Host);
}

TEST(TraceOptions, OneLineMessages) {
    const std::pair<std::string, std::string> Cases[] = {
        {"plain", "plain"},
        {"refused\n\tIs the server running?\n", "refused Is the server running?"},
        {"a\r\n\r\nb", "a b"},
        {"", ""},
    };
    for (const auto& [Text, Expected] : Cases) {
        SCOPED_TRACE(Text);
        EXPECT_EQ(OneLineMessage(Text), Expected);
    }
}

} // namespace
