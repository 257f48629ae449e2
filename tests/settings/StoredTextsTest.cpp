// The texts of the stored values "OpenSystems" and "PortPos".
#include "settings/OpenSystemsText.h"
#include "settings/PortPositionsText.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

TEST(OpenSystemsTextTest, EntriesAreWrittenAndReadInOrder) {
    const std::vector<TOpenSystemEntry> Systems = {
        {"North", "north.example", 16410, "admin", "pw"},
        {"South", "10.0.0.2", 1, "", ""},
    };
    const std::string Text = OpenSystemsText(Systems);
    // Each entry is its fields joined by ';' and ended by '|', with the empty user and password
    // included.
    EXPECT_EQ(Text, "North;north.example;16410;admin;pw|South;10.0.0.2;1;;|");
    EXPECT_EQ(ParseOpenSystems(Text), Systems);
    EXPECT_TRUE(ParseOpenSystems("").empty());
}

TEST(OpenSystemsTextTest, LooseEntriesAreReadAsTheFileAllows) {
    // A port that is not a plain number reads 1, as does a missing one. Missing text fields are
    // empty, extra ';' stay in the last field, and empty entries between '|' are skipped.
    const struct {
        const char* Text;
        std::vector<TOpenSystemEntry> Expected;
    } Cases[] = {
        {"A;h;port;u;p|", {{"A", "h", 1, "u", "p"}}},
        {"A;h;99", {{"A", "h", 99, "", ""}}},
        {"A", {{"A", "", 1, "", ""}}},
        {"A;h;1;u;p;with;semicolons", {{"A", "h", 1, "u", "p;with;semicolons"}}},
        {"A;h;2;u;p|B;g;3;v;q", {{"A", "h", 2, "u", "p"}, {"B", "g", 3, "v", "q"}}},
        {"||A;h;1;;||", {{"A", "h", 1, "", ""}}},
        {"A;h; 5;u;p", {{"A", "h", 1, "u", "p"}}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(ParseOpenSystems(Case.Text), Case.Expected);
    }
}

TEST(PortPositionsTextTest, WindowsAreWrittenAsFiveLinesAndReadBack) {
    const std::string Prefix = PortWindowPrefix("Port 3", "Local System");
    // A window's prefix joins the port and system names with '_'.
    EXPECT_EQ(Prefix, "Port 3_Local System");
    const TPortWindowPosition Position{2, 10, -20, 300, 200};
    // Each window is five CRLF-ended lines of the form Prefix_Name=value, for State, X, Y, X1 and
    // Y1.
    const std::string Text =
        PortWindowPositionText(Prefix, Position) +
        PortWindowPositionText(PortWindowPrefix("Port 4", "Local System"), {0, 1, 2, 3, 4});
    EXPECT_EQ(Text.substr(0, Text.find("Port 4")),
              "Port 3_Local System_State=2\r\nPort 3_Local System_X=10\r\n"
              "Port 3_Local System_Y=-20\r\nPort 3_Local System_X1=300\r\n"
              "Port 3_Local System_Y1=200\r\n");
    // Parsing the joined text finds both windows, each by its own prefix.
    const TPortPositions Positions(Text);
    EXPECT_TRUE(Positions.HasWindow(Prefix));
    EXPECT_EQ(Positions.Position(Prefix), Position);
    EXPECT_EQ(Positions.Position("port 4_local system"), (TPortWindowPosition{0, 1, 2, 3, 4}))
        << "keys ignore letter case";
    EXPECT_FALSE(Positions.HasWindow("Port 5_Local System"));
    EXPECT_EQ(Positions.Position("Port 5_Local System"), std::nullopt);
}

TEST(PortPositionsTextTest, ABrokenWindowHasNoPositionAndSparesTheOthers) {
    // Lines may end in LF or CRLF, a line without '=' is passed over, and each line is split at
    // its first '=', so a_s_Y1 holds "8=9".
    const TPortPositions Positions("a_s_State=0\nb_s_State=1\r\nb_s_X=x\r\nb_s_Y=1\r\n"
                                   "no equals sign\r\na_s_X=5\na_s_Y=6\na_s_X1=7\na_s_Y1=8=9\n"
                                   "a_s_X=99\n");
    EXPECT_TRUE(Positions.HasWindow("b_s"));
    EXPECT_EQ(Positions.Position("b_s"), std::nullopt) << "not numbers";
    EXPECT_EQ(Positions.Position("a_s"), std::nullopt) << "\"8=9\" is not a number";
    const TPortPositions Good("a_s_State=0\na_s_X=5\na_s_Y=6\na_s_X1=7\na_s_Y1=8\na_s_X=99\n");
    EXPECT_EQ(Good.Position("a_s"), (TPortWindowPosition{0, 5, 6, 7, 8})) << "first line counts";
}

} // namespace
} // namespace tessaline
