// The command line of tolva-sim: good lines give their options, bad ones a
// one-line error; the simulator listens on loopback addresses only.
#include "sim/SimOptions.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tessaline;

namespace {

using TArgs = std::vector<std::string>;

TEST(SimOptions, DefaultsAreABoundedRunOnTheToolServerPort) {
    const auto Line = ParseSimCommandLine({"--tool-server"});
    ASSERT_EQ(Line.Error, "");
    const auto& O = Line.Options;
    EXPECT_TRUE(O.ToolServer);
    EXPECT_EQ(O.ListenHost, "127.0.0.1");
    EXPECT_EQ(O.ListenPort, 16410);
    EXPECT_EQ(O.UserName, "tolva");
    EXPECT_EQ(O.Password, "tolva");
    EXPECT_EQ(O.PortCount, 8);
    EXPECT_EQ(O.EventsPerSecond, 5);
    EXPECT_EQ(O.Seed, 1u);
    EXPECT_EQ(O.DurationSeconds, 600);
    EXPECT_EQ(O.PortFile, "");
    EXPECT_FALSE(O.Demo);
}

TEST(SimOptions, GoodCommandLines) {
    // Each case pairs a command line with a check on the options, and only the fields that the
    // check reads are tested.
    struct Case {
        TArgs Args;
        std::function<bool(const TSimOptions&)> Holds;
    };
    // --listen takes host:port in either form, strips the brackets from an IPv6 host, and keeps
    // port 16410 for a bare host; --demo without --duration leaves DurationSeconds at 0, but an
    // explicit --duration still applies.
    const Case Cases[] = {
        {{"--tool-server", "--listen", "127.0.0.1:0", "--port-file", "/tmp/x/port"},
         [](auto& O) { return O.ListenPort == 0 && O.PortFile == "/tmp/x/port"; }},
        {{"--tool-server", "--listen=127.1.2.3:20000"},
         [](auto& O) { return O.ListenHost == "127.1.2.3" && O.ListenPort == 20000; }},
        {{"--tool-server", "--listen", "[::1]:0"},
         [](auto& O) { return O.ListenHost == "::1" && O.ListenPort == 0; }},
        {{"--tool-server", "--listen", "localhost"},
         [](auto& O) { return O.ListenHost == "localhost" && O.ListenPort == 16410; }},
        {{"--tool-server", "--user", "admin", "--password", "pw"},
         [](auto& O) { return O.UserName == "admin" && O.Password == "pw"; }},
        {{"--tool-server", "--ports", "24", "--rate", "0.5", "--seed", "0"},
         [](auto& O) { return O.PortCount == 24 && O.EventsPerSecond == 0.5 && O.Seed == 0; }},
        {{"--tool-server", "--duration", "2.5"}, [](auto& O) { return O.DurationSeconds == 2.5; }},
        {{"--demo", "--tool-server"}, [](auto& O) { return O.Demo && !O.DurationSeconds; }},
        {{"--demo", "--tool-server", "--duration", "30"},
         [](auto& O) { return O.Demo && O.DurationSeconds == 30; }},
        {{"--help"}, [](auto& O) { return O.Help; }},
        {{"--local"}, [](auto& O) { return O.Local && !O.ToolServer && !O.NoFeed; }},
        {{"--local", "--rate", "0", "--no-feed"},
         [](auto& O) { return O.Local && O.EventsPerSecond == 0 && O.NoFeed; }},
        {{"--local", "--tool-server"}, [](auto& O) { return O.Local && O.ToolServer; }},
        {{"--local"},
         [](auto& O) {
             // --local alone sets no feed loss, reorder or duplication and names no missing
             // interface.
             return O.FeedLoss == 0 && O.FeedReorder == 0 && O.FeedDuplicate == 0 &&
                    O.MissingInterface.empty();
         }},
        {{"--local", "--feed-loss", "0.1", "--feed-reorder=0,25", "--feed-duplicate", "1"},
         [](auto& O) {
             // "0,25" reads as 0.25, so the fraction options also accept a decimal comma.
             return O.FeedLoss == 0.1 && O.FeedReorder == 0.25 && O.FeedDuplicate == 1;
         }},
        {{"--local", "--missing-interface", "arbiter-admin"},
         [](auto& O) { return O.MissingInterface == "arbiter-admin"; }},
    };
    // Printing the arguments names the failing case in the test output.
    for (const auto& C : Cases) {
        SCOPED_TRACE(testing::PrintToString(C.Args));
        const auto Line = ParseSimCommandLine(C.Args);
        EXPECT_EQ(Line.Error, "");
        EXPECT_TRUE(C.Holds(Line.Options));
    }
}

TEST(SimOptions, BadCommandLines) {
    // The shared tail of every loopback error, which is followed by the offending value in quotes.
    const std::string Loopback = " needs a loopback address (127.0.0.1, ::1 or localhost): the "
                                 "simulated server serves this machine only, not ";
    // Each bad line maps to its exact one-line error; the bounds shown are ports 1 to 1000, rate
    // above 0 and at most 100000, seed 0 to 9223372036854775807, and durations above 0. With both
    // --local and --tool-server, a rate of 0 gives the same rate error.
    const std::pair<TArgs, std::string> Cases[] = {
        {{}, "choose what to serve: --tool-server, --local or both"},
        {{"--ports", "4"}, "choose what to serve: --tool-server, --local or both"},
        {{"--local", "--tool-server", "--rate", "0"},
         "--rate needs a number of events per second above 0 and at most 100000, not \"0\""},
        {{"--tool-server", "--no-feed"}, "--no-feed goes with --local"},
        {{"--tool-server", "--listen", "0.0.0.0:16410"},
         "--listen" + Loopback + "\"0.0.0.0:16410\""},
        {{"--tool-server", "--listen", "192.168.1.5:0"},
         "--listen" + Loopback + "\"192.168.1.5:0\""},
        {{"--tool-server", "--listen", "[::]:0"}, "--listen" + Loopback + "\"[::]:0\""},
        {{"--tool-server", "--listen", "tolva1:0"}, "--listen" + Loopback + "\"tolva1:0\""},
        {{"--tool-server", "--listen", "127.0.0.1:65536"},
         "--listen port needs a whole number from 0 to 65535, not \"65536\""},
        {{"--tool-server", "--user", "admin"}, "--user and --password go together"},
        {{"--tool-server", "--password", "pw"}, "--user and --password go together"},
        {{"--tool-server", "--ports", "0"},
         "--ports needs a whole number from 1 to 1000, not \"0\""},
        {{"--tool-server", "--ports", "1001"},
         "--ports needs a whole number from 1 to 1000, not \"1001\""},
        {{"--tool-server", "--rate", "0"},
         "--rate needs a number of events per second above 0 and at most 100000, not \"0\""},
        {{"--tool-server", "--seed", "-1"},
         "--seed needs a whole number from 0 to 9223372036854775807, not \"-1\""},
        {{"--tool-server", "--duration", "0"},
         "--duration needs a number of seconds above 0 and at most 1000000000, not \"0\""},
        {{"--tool-server", "--port-file="}, "--port-file needs a file name"},
        {{"--tool-server", "--demo=1"}, "--demo takes no value"},
        {{"--tool-server", "--tool-server"}, "--tool-server is given twice"},
        {{"--local", "--feed-loss", "1.5"},
         "--feed-loss needs a fraction from 0 to 1, not \"1.5\""},
        {{"--local", "--feed-reorder", "-0.1"},
         "--feed-reorder needs a fraction from 0 to 1, not \"-0.1\""},
        {{"--local", "--feed-duplicate", "often"},
         "--feed-duplicate needs a fraction from 0 to 1, not \"often\""},
        {{"--tool-server", "--feed-loss", "0.1"},
         "--feed-loss goes with --local and its trace feed"},
        {{"--local", "--no-feed", "--feed-duplicate", "0.1"},
         "--feed-duplicate goes with --local and its trace feed"},
        {{"--local", "--missing-interface", "scheduler"},
         "--missing-interface is arbiter or arbiter-admin, not \"scheduler\""},
        {{"--tool-server", "--missing-interface", "arbiter"},
         "--missing-interface goes with --local"},
    };
    for (const auto& [Args, Expected] : Cases) {
        SCOPED_TRACE(testing::PrintToString(Args));
        EXPECT_EQ(ParseSimCommandLine(Args).Error, Expected);
    }
}

TEST(SimOptions, LoopbackHosts) {
    const std::pair<const char*, bool> Cases[] = {
        {"127.0.0.1", true},          {"127.255.0.9", true}, {"::1", true},
        {"0:0:0:0:0:0:0:1", true},    {"localhost", true},   {"128.0.0.1", false},
        {"0.0.0.0", false},           {"::", false},         {"::ffff:127.0.0.1", false},
        {"127.0.0.1.example", false}, {"LOCALHOST", false},  {"", false},
    };
    for (const auto& [Host, Loopback] : Cases) {
        SCOPED_TRACE(Host);
        EXPECT_EQ(IsLoopbackHost(Host), Loopback);
    }
}

} // namespace
