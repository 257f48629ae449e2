// The collector's configuration file: what a good file gives, and for every
// kind of bad one the exact "file:line: reason"; a password never shows.
#include "collector/CollectorConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace tessaline {
namespace {

// A marker text written into password files and configuration texts, so the message checks below
// can search each error for it and fail if any part of it shows through.
constexpr const char* Secret = "s3cret-Pa55";

// Each test gets a scratch folder under the system temporary directory, named with the process id
// so test processes running at once do not share it. SetUp fills it with two password files and
// TearDown deletes the folder with everything later written into it.
class CollectorConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        FFolder = std::filesystem::temp_directory_path() /
                  ("collector-config-" + std::to_string(::getpid()));
        std::filesystem::create_directories(FFolder);
        // The north file has a CRLF line end and a second line, so the good-file test can check
        // that only the first line, without its "\r\n", becomes the password.
        Write("north.pw", std::string(Secret) + "\r\nsecond line\n");
        // The "-db" ending makes the history password differ from the system one, so a test can
        // tell which file each value came from.
        Write("db.pw", std::string(Secret) + "-db\n");
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    // Writes Text in binary mode, so "\r\n" stays as written, and returns the full path. The
    // ofstream is a temporary, so the file is closed and flushed before the path is returned.
    std::string Write(const std::string& Name, const std::string& Text) {
        const std::string Path = (FFolder / Name).string();
        std::ofstream(Path, std::ios::binary) << Text;
        return Path;
    }
    // The configuration path handed to ParseCollectorConfig; the expected messages show that
    // relative password_file names like "north.pw" are looked up in this path's folder.
    std::string File() const { return (FFolder / "collector.toml").string(); }

    std::filesystem::path FFolder;
};

TEST_F(CollectorConfigTest, GoodFileGivesEveryValue) {
    const std::string Path = Write("collector.toml", R"([history]
location = "postgresql://tessaline@db.example/site"
password_file = "db.pw"

[metrics]
listen = "[::1]:9700"
stuck_after = "1h30m"

[[system]]
name = "North 1"
remote = "127.0.0.1"
user = "monitor"
password_file = "north.pw"
ports = ["Port 1", "Port 2"]
kinds = ["appl", "Call"]

[[system]]
name = "This machine"
local = true
feed = "callbacks"
)");
    const TCollectorConfig Config = ReadCollectorConfig(Path);
    EXPECT_EQ(Config.HistoryLocation, "postgresql://tessaline@db.example/site");
    EXPECT_EQ(Config.HistoryPassword, std::string(Secret) + "-db");
    EXPECT_TRUE(Config.MetricsEnabled);
    // Brackets around an IPv6 host are stripped from listen: "[::1]:9700" gives host "::1" and
    // port 9700.
    EXPECT_EQ(Config.MetricsHost, "::1");
    EXPECT_EQ(Config.MetricsPort, 9700);
    // "1h30m" is 3600 + 30 × 60 = 5400 seconds.
    EXPECT_EQ(Config.StuckAfter, std::chrono::seconds(5400));
    ASSERT_EQ(Config.Systems.size(), 2U);
    const auto& North = Config.Systems[0];
    EXPECT_EQ(North.Name, "North 1");
    // The line kept for a system is that of its [[system]] header, not of its name key.
    EXPECT_EQ(North.Line, 9);
    EXPECT_FALSE(North.Local);
    EXPECT_EQ(North.Host, "127.0.0.1");
    // A remote with no ":PORT" gets port 16410.
    EXPECT_EQ(North.Port, 16410);
    EXPECT_EQ(North.UserName, "monitor");
    EXPECT_EQ(North.Password, Secret); // the first line, without its line end
    EXPECT_EQ(North.PortNames, (std::vector<std::string>{"Port 1", "Port 2"}));
    // Kind names are matched regardless of letter case: "appl" and "Call" are both taken.
    EXPECT_EQ(North.Kinds, (TPortMessageKinds{pmkApplication, pmkCall}));
    const auto& Local = Config.Systems[1];
    EXPECT_TRUE(Local.Local);
    EXPECT_EQ(Local.Feed, TCollectorFeed::Callbacks);
    EXPECT_TRUE(Local.PortNames.empty());
    // Leaving out ports gives an empty list, and leaving out kinds gives every kind.
    EXPECT_EQ(Local.Kinds, TPortMessageKinds::All());
}

TEST_F(CollectorConfigTest, DefaultsAndSwitchingTheEndpointOff) {
    const TCollectorConfig Defaults =
        ParseCollectorConfig("[[system]]\nname = \"A\"\nlocal = true\n", File());
    EXPECT_TRUE(Defaults.HistoryLocation.empty());
    EXPECT_TRUE(Defaults.MetricsEnabled);
    EXPECT_EQ(Defaults.MetricsHost, "127.0.0.1");
    EXPECT_EQ(Defaults.MetricsPort, 9617);
    EXPECT_EQ(Defaults.StuckAfter, std::chrono::minutes(15));
    EXPECT_EQ(Defaults.Systems[0].Feed, TCollectorFeed::Auto);

    // An empty listen turns the metrics endpoint off instead of being refused as a bad HOST:PORT.
    const TCollectorConfig Off = ParseCollectorConfig(
        "[metrics]\nlisten = \"\"\n[[system]]\nname = \"A\"\nlocal = true\n", File());
    EXPECT_FALSE(Off.MetricsEnabled);
}

TEST_F(CollectorConfigTest, BadFilesAreRefusedWithFileLineAndReason) {
    const std::string Remote = "[[system]]\nname = \"N\"\nremote = \"h\"\nuser = \"u\"\n"
                               "password_file = \"north.pw\"\n";
    struct TCase {
        std::string Text;
        int Line;
        std::string Reason;
    };
    const TCase Cases[] = {
        {"[[system]]\nname = \"A\"\nlocal = true\nlocl = true\n", 4,
         "unknown key \"locl\" in [[system]]"},
        {"colour = 1\n", 1, "unknown key \"colour\""},
        {"[metrics]\nport = 1\n", 2, "unknown key \"port\" in [metrics]"},
        {"[history]\npassword = \"x\"\n", 2, "unknown key \"password\" in [history]"},
        {"", 0, "no [[system]] is named"},
        {"[[system]]\nlocal = true\n", 1, "[[system]] needs a name"},
        {"[[system]]\nname = 5\nlocal = true\n", 2, "name must be a string"},
        {"[[system]]\nname = \"\"\nlocal = true\n", 2, "name must not be empty"},
        {"[[system]]\nname = \"A\"\n", 1,
         "system \"A\" needs remote = \"HOST[:PORT]\" or local = true"},
        {"[[system]]\nname = \"A\"\nlocal = \"yes\"\n", 3, "local must be true or false"},
        {"[[system]]\nname = \"A\"\nlocal = true\nuser = \"u\"\n", 4,
         "user goes with a remote system, not with local = true"},
        {"[[system]]\nname = \"A\"\nlocal = true\nfeed = \"tcp\"\n", 4,
         "feed must be \"udp\" or \"callbacks\", not \"tcp\""},
        {Remote + "feed = \"udp\"\n", 6, "feed goes with local = true only"},
        {"[[system]]\nname = \"N\"\nremote = \"h\"\npassword_file = \"north.pw\"\n", 1,
         "system \"N\" needs a user"},
        {"[[system]]\nname = \"N\"\nremote = \"h\"\nuser = \"u\"\n", 1,
         "system \"N\" needs a password_file"},
        {"[[system]]\nname = \"N\"\nremote = \"h:0\"\nuser = \"u\"\npassword_file = \"north.pw\"\n",
         3, "remote port needs a whole number from 1 to 65535, not \"0\""},
        {Remote + "ports = []\n", 6, "ports must name at least one (leave it out for all)"},
        {Remote + "ports = [\"P\", 3]\n", 6, "ports must be an array of strings"},
        {Remote + "kinds = [\"Appl\", \"Video\"]\n", 6,
         "unknown kind \"Video\"; the kinds are Appl, Disp, Conv and Call"},
        {Remote + "[[system]]\nname = \"n\"\nlocal = true\n", 7,
         "the name \"n\" is taken by the system on line 1 (letter case is ignored)"},
        {"[[system]]\nname = \"A\"\nlocal = true\n[[system]]\nname = \"B\"\nlocal = true\n", 4,
         "only one system can be local = true; the one on line 1 is"},
        {"[metrics]\nlisten = \"127.0.0.1\"\n", 2,
         "listen needs HOST:PORT such as \"127.0.0.1:9617\", not \"127.0.0.1\""},
        {"[metrics]\nstuck_after = \"15 minutes\"\n", 2,
         "stuck_after must be a duration such as \"90s\", \"15m\" or \"1h30m\" (at most a week), "
         "not \"15 minutes\""},
        {"[history]\nlocation = \"mysql://h/db\"\n", 2,
         "location must be sqlite:PATH or a postgresql:// URI"},
        {"[history]\nlocation = \"sqlite:/tmp/h.sqlite\"\npassword_file = \"db.pw\"\n", 3,
         "password_file goes with a postgresql:// location only"},
        {"history = 3\n", 1, "history must be a table: [history]"},
        {"[[system]]\nname = \"A\"\nlocal = true\nname = \"B\"\n", 4, ""}, // the parser's own words
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        try {
            ParseCollectorConfig(Case.Text, File());
            ADD_FAILURE() << "accepted";
        } catch (const ECollectorConfig& Error) {
            const std::string Expected =
                Case.Line > 0 ? File() + ":" + std::to_string(Case.Line) + ": " : File() + ": ";
            EXPECT_TRUE(Error.Message().starts_with(Expected)) << Error.Message();
            if (!Case.Reason.empty()) {
                EXPECT_EQ(Error.Message(), Expected + Case.Reason);
            }
        }
    }
}

// Every text here must be refused, and no message may contain the marker, whether it was read from
// a file, written into a location URI, or given under a key that does not exist.
TEST_F(CollectorConfigTest, PasswordsNeverShowInMessages) {
    // missing.pw is never written, so reading it fails with the operating system's reason.
    const std::string Missing = (FFolder / "missing.pw").string();
    const std::string Cases[] = {
        // A password file that is not there names the file and why.
        "[[system]]\nname = \"N\"\nremote = \"h\"\nuser = \"u\"\npassword_file = \"missing.pw\"\n",
        // Errors after the passwords were read.
        "[history]\nlocation = \"postgresql://u@h/db\"\npassword_file = \"db.pw\"\n"
        "[[system]]\nname = \"N\"\nremote = \"h\"\nuser = \"u\"\npassword_file = \"north.pw\"\n"
        "kinds = [\"x\"]\n",
        // A password written into the location itself.
        std::string("[history]\nlocation = \"postgresql://u:") + Secret +
            "@h/db?password=" + Secret + "\"\npassword_file = \"nope.pw\"\n",
        std::string("[history]\nlocation = \"mysql://u:") + Secret + "@h/db\"\n",
        // A password where none belongs.
        std::string("[[system]]\nname = \"N\"\nremote = \"h\"\nuser = \"u\"\npassword = \"") +
            Secret + "\"\n",
    };
    for (const auto& Text : Cases) {
        SCOPED_TRACE(Text);
        try {
            ParseCollectorConfig(Text, File());
            ADD_FAILURE() << "accepted";
        } catch (const ECollectorConfig& Error) {
            EXPECT_EQ(Error.Message().find(Secret), std::string::npos) << Error.Message();
        }
    }
    // A folder named like a password file, to reach the "is not a file" refusal.
    std::filesystem::create_directory(FFolder / "folder.pw");
    const std::string Remote = "[[system]]\nname = \"N\"\nremote = \"h\"\nuser = \"u\"\n";
    const std::pair<std::string, std::string> Files[] = {
        {"folder.pw",
         "the password file \"" + (FFolder / "folder.pw").string() + "\" is not a file"},
        {"long.pw", "the first line of the password file \"" + (FFolder / "long.pw").string() +
                        "\" is longer than 4096 bytes"},
    };
    // 5000 bytes with no line end, so the first line is past the 4096-byte limit.
    Write("long.pw", std::string(5000, 'p'));
    for (const auto& [Name, Reason] : Files) {
        SCOPED_TRACE(Name);
        try {
            ParseCollectorConfig(Remote + "password_file = \"" + Name + "\"\n", File());
            ADD_FAILURE() << "accepted";
        } catch (const ECollectorConfig& Error) {
            EXPECT_EQ(Error.Message(), File() + ":5: " + Reason);
        }
    }
    // Cases[0] again, this time checking the whole message: the path resolved against the
    // configuration file's folder, followed by the system's reason text.
    try {
        ParseCollectorConfig(Cases[0], File());
    } catch (const ECollectorConfig& Error) {
        EXPECT_EQ(Error.Message(), File() + ":5: cannot read the password file \"" + Missing +
                                       "\": No such file or directory");
    }
}

// Reading from disk is refused before any parsing: an absent path, a folder, and a file over 1 MiB
// each give "path: reason" with no line number.
TEST_F(CollectorConfigTest, FilesThatCannotBeReadOrAreTooLarge) {
    const std::string Absent = (FFolder / "absent.toml").string();
    try {
        ReadCollectorConfig(Absent);
        ADD_FAILURE() << "accepted";
    } catch (const ECollectorConfig& Error) {
        EXPECT_EQ(Error.Message(), Absent + ": cannot read the file: No such file or directory");
    }
    try {
        ReadCollectorConfig(FFolder.string());
        ADD_FAILURE() << "accepted";
    } catch (const ECollectorConfig& Error) {
        EXPECT_EQ(Error.Message(), FFolder.string() + ": is not a file");
    }
    // 2 << 20 is 2,097,152 bytes of 'x', twice the 1 MiB (1,048,576-byte) limit. The leading "# "
    // makes the text a TOML comment, so only its size can refuse it.
    const std::string Large = Write("large.toml", "# " + std::string(2 << 20, 'x') + "\n");
    try {
        ReadCollectorConfig(Large);
        ADD_FAILURE() << "accepted";
    } catch (const ECollectorConfig& Error) {
        EXPECT_EQ(Error.Message(), Large + ": the file is larger than 1 MiB");
    }
}

// The example shipped beside the unit is a good file (its password files
// put in a folder of the test's own).
TEST_F(CollectorConfigTest, TheShippedExampleIsGood) {
    // The macro names the example file, read whole in binary mode.
    std::ifstream Stream(TESSALINE_EXAMPLE_CONFIG, std::ios::binary);
    ASSERT_TRUE(Stream);
    std::string Text((std::istreambuf_iterator<char>(Stream)), std::istreambuf_iterator<char>());
    // Every "/etc/tessaline/" in the example is pointed at the scratch folder, so its
    // password_file paths reach the two files written next.
    const std::string Etc = "/etc/tessaline/";
    for (size_t Pos = Text.find(Etc); Pos != std::string::npos; Pos = Text.find(Etc, Pos))
        Text.replace(Pos, Etc.size(), FFolder.string() + "/");
    Write("history.pw", "h\n");
    Write("north1.pw", "n\n");
    const TCollectorConfig Config = ParseCollectorConfig(Text, File());
    ASSERT_EQ(Config.Systems.size(), 2U);
    EXPECT_EQ(Config.Systems[0].Name, "North 1");
    EXPECT_EQ(Config.Systems[0].Password, "n");
    EXPECT_TRUE(Config.Systems[1].Local);
    EXPECT_EQ(Config.HistoryPassword, "h");
    EXPECT_EQ(Config.MetricsPort, 9617);
}

// ParseCollectorDuration gives an empty optional for a refused text. The table uses 0 seconds to
// mean refused, so "0s" is expected to be refused too.
TEST(CollectorDuration, Forms) {
    struct TCase {
        const char* Text;
        int64_t Seconds; // 0: refused
    };
    // Units come in the order h, m, s, each at most once, with no blanks or sign. 168h, a week of
    // 604800 s, is the largest accepted and 169h is over it. The 20-digit count overflows and is
    // refused.
    const TCase Cases[] = {
        {"15m", 900},     {"90s", 90},      {"2h", 7200}, {"1h30m", 5400},
        {"1h1m1s", 3661}, {"168h", 604800}, {"169h", 0},  {"0s", 0},
        {"", 0},          {"15", 0},        {"m", 0},     {"30m1h", 0},
        {"1m1m", 0},      {"15 m", 0},      {"-5m", 0},   {"99999999999999999999s", 0}};
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const auto Parsed = ParseCollectorDuration(Case.Text);
        if (Case.Seconds == 0) {
            EXPECT_FALSE(Parsed);
        } else {
            EXPECT_EQ(Parsed, std::chrono::seconds(Case.Seconds));
        }
    }
}

} // namespace
} // namespace tessaline
