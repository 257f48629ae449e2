// Reading the tool programs' command lines: options with their values, and a
// one-line error naming the option for whatever is wrong.
#include "platform/CommandLine.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace tessaline;

namespace {

using TArgs = std::vector<std::string>;

// The options read in order, "--name" or "--name=value"; or the error.
std::string ReadAll(const TArgs& Arguments, const std::vector<std::string>& Switches) {
    // A switch is recorded as its name and any other option as name=value, each followed by a
    // space, so a whole run compares as one string.
    std::string Read;
    try {
        TCommandLineReader Reader(Arguments);
        while (!Reader.AtEnd()) {
            const std::string Option = Reader.NextOption();
            bool IsSwitch = false;
            // Which options are switches is chosen here; the reader is asked to take no value for
            // them and a value for every other option.
            for (const auto& Switch : Switches)
                IsSwitch = IsSwitch || Switch == Option;
            if (IsSwitch) {
                Reader.TakeNoValue();
                Read += Option + " ";
            } else
                Read += Option + "=" + Reader.TakeValue() + " ";
        }
    } catch (const ECommandLineError& E) {
        // Any error ends the reading, and what was read before it is dropped, so the result is the
        // message alone.
        return "error: " + E.Message();
    }
    return Read;
}

// Returns the message of the ECommandLineError that Read throws, or empty text when it throws
// none; other exceptions are not caught.
std::string ErrorOf(const std::function<void()>& Read) {
    try {
        Read();
    } catch (const ECommandLineError& E) {
        return E.Message();
    }
    return "";
}

} // namespace

// A value may follow as the next argument or after '=', and may be empty, start with "--" or
// contain '='. An option given twice is an error even with the same value; a value option at the
// end, or followed by another option, has no value; and "word", "-a", a bare "--" or an argument
// after a switch are all unexpected.
TEST(CommandLineReader, OptionsAndTheirValues) {
    const struct {
        TArgs Arguments;
        std::string Read;
    } Cases[] = {
        {{}, ""},
        {{"--a", "1", "--on"}, "--a=1 --on "},
        {{"--a=1", "--on"}, "--a=1 --on "},
        {{"--a=--b"}, "--a=--b "},
        {{"--a="}, "--a= "},
        {{"--a", ""}, "--a= "},
        {{"--a=x=y"}, "--a=x=y "},
        {{"--a", "1", "--a", "2"}, "error: --a is given twice"},
        {{"--a=1", "--a=1"}, "error: --a is given twice"},
        {{"--on", "--on"}, "error: --on is given twice"},
        {{"--a"}, "error: --a needs a value"},
        {{"--a", "--on"}, "error: --a needs a value"},
        {{"--on=yes"}, "error: --on takes no value"},
        {{"word"}, "error: unexpected argument \"word\""},
        {{"-a"}, "error: unexpected argument \"-a\""},
        {{"--"}, "error: unexpected argument \"--\""},
        {{"--on", "stray"}, "error: unexpected argument \"stray\""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Arguments));
        // "--on" is the only switch in every case.
        EXPECT_EQ(ReadAll(Case.Arguments, {"--on"}), Case.Read);
    }
}

// Seen turns true as soon as NextOption returns that name, before its value is taken, and AtEnd
// turns true once the last option is returned, before any value step for it.
TEST(CommandLineReader, RemembersWhatWasGiven) {
    TCommandLineReader Reader({"--a=1", "--on"});
    EXPECT_FALSE(Reader.Seen("--a"));
    EXPECT_EQ(Reader.NextOption(), "--a");
    EXPECT_TRUE(Reader.Seen("--a"));
    EXPECT_FALSE(Reader.Seen("--on"));
    EXPECT_EQ(Reader.TakeValue(), "1");
    EXPECT_EQ(Reader.NextOption(), "--on");
    EXPECT_TRUE(Reader.AtEnd());
    EXPECT_TRUE(Reader.Seen("--on"));
}

// A whole number must be plain decimal digits with an optional minus, inside the inclusive range;
// a space, a plus sign, a fraction, letters, empty text and a value past the 64-bit range all get
// the same message quoting the range and the text given.
TEST(CommandLineValues, NumbersInTheirRange) {
    EXPECT_EQ(ReadWholeNumber("--n", "0", 0, 5), 0);
    EXPECT_EQ(ReadWholeNumber("--n", "5", 0, 5), 5);
    EXPECT_EQ(ReadWholeNumber("--n", "-3", -3, 5), -3);
    for (const char* Bad : {"6", "-1", "", " 1", "1 ", "+1", "1.0", "x", "99999999999999999999"}) {
        SCOPED_TRACE(Bad);
        EXPECT_EQ(ErrorOf([&] { ReadWholeNumber("--n", Bad, 0, 5); }),
                  std::string("--n needs a whole number from 0 to 5, not \"") + Bad + "\"");
    }
    EXPECT_EQ(ReadSeconds("--d", "0.5"), 0.5);
    // The third argument names the unit for the message and the last is an inclusive upper bound:
    // 2 passes with a bound of 2, while 3, 0, negatives, empty text and nan are refused.
    EXPECT_EQ(ReadPositiveNumber("--r", "2", "events", 2), 2);
    for (const char* Bad : {"0", "-1", "3", "", "nan", "x"}) {
        SCOPED_TRACE(Bad);
        EXPECT_EQ(ErrorOf([&] { ReadPositiveNumber("--r", Bad, "events", 2); }),
                  std::string("--r needs a number of events above 0 and at most 2, not \"") + Bad +
                      "\"");
    }
}

// Names are split on single commas and keep spaces inside them; empty text, a comma at either end
// or two commas together are refused.
TEST(CommandLineValues, Lists) {
    EXPECT_EQ(ReadList("--p", "a"), TArgs({"a"}));
    EXPECT_EQ(ReadList("--p", "a,b c,d"), TArgs({"a", "b c", "d"}));
    for (const char* Bad : {"", ",", "a,", ",a", "a,,b"}) {
        SCOPED_TRACE(Bad);
        EXPECT_EQ(ErrorOf([&] { ReadList("--p", Bad); }),
                  std::string("--p needs names separated by single commas, not \"") + Bad + "\"");
    }
}

// A host may be a name, an IPv4 address or an IPv6 address in brackets, each with an optional port
// after a colon; with 1 as the last argument the port must be from 1 to 65535. A bare IPv6 address
// gets its own message asking for brackets.
TEST(CommandLineValues, HostsAndPorts) {
    const struct {
        const char* Text;
        std::string Host;
        int Port; // -1: none
        std::string Error;
    } Cases[] = {
        {"tolva1", "tolva1", -1, ""},
        {"tolva1:16410", "tolva1", 16410, ""},
        {"127.0.0.1:1", "127.0.0.1", 1, ""},
        {"[::1]", "::1", -1, ""},
        {"[::1]:65535", "::1", 65535, ""},
        {"tolva1:0", "", 0, "--h port needs a whole number from 1 to 65535, not \"0\""},
        {"tolva1:65536", "", 0, "--h port needs a whole number from 1 to 65535, not \"65536\""},
        {"tolva1:", "", 0, "--h port needs a whole number from 1 to 65535, not \"\""},
        {":16410", "", 0, "--h needs a host name or address, not \":16410\""},
        {"", "", 0, "--h needs a host name or address, not \"\""},
        {"::1", "", 0, "--h: put an IPv6 address in brackets, as in [::1]:16410, not \"::1\""},
        {"[]:1", "", 0, "--h needs an address as in [::1]:16410, not \"[]:1\""},
        {"[::1", "", 0, "--h needs an address as in [::1]:16410, not \"[::1\""},
        {"[::1]x", "", 0, "--h needs an address as in [::1]:16410, not \"[::1]x\""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        // Read is filled inside the lambda and its fields are only compared when no error was
        // thrown.
        THostPort Read;
        EXPECT_EQ(ErrorOf([&] { Read = ReadHostPort("--h", Case.Text, 1); }), Case.Error);
        if (!Case.Error.empty())
            continue;
        EXPECT_EQ(Read.Host, Case.Host);
        EXPECT_EQ(Read.Port.has_value(), Case.Port >= 0);
        if (Case.Port >= 0) {
            EXPECT_EQ(*Read.Port, Case.Port);
        }
    }
    // With 0 instead of 1 as the last argument, port 0 is accepted.
    EXPECT_EQ(ReadHostPort("--listen", "127.0.0.1:0", 0).Port, 0);
}

// ReadCommandLine calls the first callback for each option and then the second once for the whole
// line, and returns the error message instead of throwing it. An error from an option stops it
// before the whole-line check, as the "--x" and twice cases show, and an argument that is not an
// option fails before any callback runs.
TEST(CommandLineLoop, EveryOptionThenTheWholeLine) {
    const struct {
        TArgs Arguments;
        std::string Error;
        std::string Read;
    } Cases[] = {
        {{"--a=1", "--b", "2"}, "", "--a:1 --b:2 whole"},
        {{}, "--a is required", " whole"},
        {{"--b=2"}, "--a is required", "--b:2 whole"},
        {{"--a=1", "--x=0"}, "unknown option --x", "--a:1"},
        {{"--a=1", "--a=2"}, "--a is given twice", "--a:1"},
        {{"stray"}, "unexpected argument \"stray\"", ""},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(testing::PrintToString(Case.Arguments));
        std::string Read;
        const std::string Error = ReadCommandLine(
            Case.Arguments,
            [&](TCommandLineReader& Reader, const std::string& Option) {
                if (Option != "--a" && Option != "--b")
                    throw ECommandLineError(Format("unknown option %s", Option));
                // The option callback takes the value itself; entries are joined with single
                // spaces.
                Read += (Read.empty() ? "" : " ") + Option + ":" + Reader.TakeValue();
            },
            [&](const TCommandLineReader& Reader) {
                // The whole-line check runs even with no arguments, which is where a required
                // option is reported.
                Read += " whole";
                if (!Reader.Seen("--a"))
                    throw ECommandLineError("--a is required");
            });
        EXPECT_EQ(Error, Case.Error);
        EXPECT_EQ(Read, Case.Read);
    }
}
