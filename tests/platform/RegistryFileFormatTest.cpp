// The registry store's file text: what a written store looks like, what a
// hand-edited one may hold, and which texts are damage (named by line).
#include "platform/RegistryFileFormat.h"
#include "platform/RegistryError.h"

#include "support/ExceptionMessage.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

// Keys come out in path order, but values keep the order they were set in, so Version Number comes
// before SelectedDisplayLanguage. A created key with no values still gets its own [path] line, and
// 0x50000 is written as decimal 327680.
TEST(RegistryFileFormatTest, WrittenTextIsOneLinePerValueAndReadsBack) {
    TRegistryTree Tree;
    Tree.SetValue("SOFTWARE\\Quenmark", "Version Number", TRegistryValue::FromInteger(0x50000));
    Tree.SetValue("SOFTWARE\\Quenmark", "SelectedDisplayLanguage",
                  TRegistryValue::FromString("ENU"));
    Tree.SetValue("SOFTWARE\\Quenmark\\QmLogMgr\\1.0\\Broadcast", "Diagnostic Grid Time Set",
                  TRegistryValue::FromBytes(std::string("\x00\x00\xc0\xe3\x40", 5)));
    // In the name, the characters =, [, # and ; become \x hex codes and a backslash is doubled. In
    // the string, newline, return and tab become \n, \r and \t, and control bytes 0x01 and 0x7f
    // become \x codes, while byte 0xe4 and the characters = and # pass through unchanged.
    Tree.SetValue("SOFTWARE\\Quenmark\\QmOvMgr\\1.0\\ExternalMonitors", "a=b[#;\\",
                  TRegistryValue::FromString(std::string("x\ny\r\t\\\x01\x7f\xe4=#", 11)));
    Tree.CreateKey("SOFTWARE\\Quenmark\\Orvelle\\1.0");
    const std::string Expected =
        "# Registry store of the local Tolva server (Tessaline, tolva-sim).\n"
        "# [key path], then name=string:text | integer:decimal | bytes:hex\n"
        "[SOFTWARE\\Quenmark]\n"
        "Version Number=integer:327680\n"
        "SelectedDisplayLanguage=string:ENU\n"
        "[SOFTWARE\\Quenmark\\Orvelle\\1.0]\n"
        "[SOFTWARE\\Quenmark\\QmLogMgr\\1.0\\Broadcast]\n"
        "Diagnostic Grid Time Set=bytes:0000c0e340\n"
        "[SOFTWARE\\Quenmark\\QmOvMgr\\1.0\\ExternalMonitors]\n"
        "a\\x3db\\x5b\\x23\\x3b\\\\=string:x\\ny\\r\\t\\\\\\x01\\x7f\xe4=#\n";
    const std::string Text = RegistryText(Tree);
    EXPECT_EQ(Text, Expected);
    // Parsing the written text gives a tree with the same content, so writing and reading
    // round-trip.
    EXPECT_TRUE(ParseRegistryText(Text, "store").SameContent(Tree));
}

TEST(RegistryFileFormatTest, HandEditedTextIsRead) {
    // A leading byte-order mark, ; comments, CRLF endings, whitespace-only lines and a last line
    // without a newline are all accepted. The key path with leading, doubled and trailing
    // backslashes is normalised, and the lower-case second section merges into the same key.
    const std::string Text = "\xEF\xBB\xBF; edited by hand\r\n"
                             "\r\n"
                             "[\\SOFTWARE\\\\Quenmark\\]\r\n"
                             "  \t\n"
                             "# the language\n"
                             "SelectedDisplayLanguage=string:DEU\n"
                             "=string:the default value\n"
                             "[software\\quenmark]\n"
                             "Build Number=integer:0196629\n"
                             "Raw=bytes:0A0b\n"
                             "Empty=bytes:\n"
                             "Blank=string:";
    const TRegistryTree Tree = ParseRegistryText(Text, "store");
    // Both sections name one key, which keeps the spelling of its first appearance.
    ASSERT_EQ(Tree.Keys().size(), 1u);
    EXPECT_EQ(Tree.Keys()[0]->Path, "SOFTWARE\\Quenmark");
    const struct {
        const char* Name;
        TRegistryValue Value;
    } Cases[] = {
        {"selecteddisplaylanguage", TRegistryValue::FromString("DEU")},
        {"", TRegistryValue::FromString("the default value")},
        {"BUILD NUMBER", TRegistryValue::FromInteger(196629)},
        {"Raw", TRegistryValue::FromBytes("\x0a\x0b")},
        {"Empty", TRegistryValue::FromBytes("")},
        {"Blank", TRegistryValue::FromString("")},
    };
    // Lookups ignore letter case in key and value names. An empty name is the key's default value,
    // 0196629 reads as decimal 196629, and hex digits may be in either case.
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        const TRegistryValue* Value = Tree.FindValue("Software\\Quenmark", Case.Name);
        ASSERT_NE(Value, nullptr);
        EXPECT_EQ(*Value, Case.Value);
    }
}

// Each message names the store and the damaged line, counted from 1. A value may not repeat in its
// key even across two sections, since [K] and [k] are one key. An empty integer and one above
// 4294967295 are both out of range.
TEST(RegistryFileFormatTest, DamageIsReportedWithFileAndLine) {
    const struct {
        std::string Text;
        std::string Message;
    } Cases[] = {
        {"Name=string:x\n", "line 1: a value before the first key"},
        {"[K]\nno equals sign\n", "line 2: neither a key, a value nor a comment"},
        {"[K]\n[K\n", "line 2: a key line must end with ]"},
        {"[K]\n[\\\\]\n", "line 2: a key needs a name"},
        {"[K\x01]\n", "line 1: Invalid registry key name K\\x01"},
        {"[K]\nN=text\n", "line 2: a value needs type:value"},
        {"[K]\nN=dword:1\n", "line 2: unknown value type"},
        {"[K]\nN=string:bad\\q\n", "line 2: bad escape in a string"},
        {"[K]\nN=string:cut\\x4\n", "line 2: bad escape in a string"},
        {"[K]\nN\\=string:x\n", "line 2: bad escape in a value name"},
        {"[K]\nN=integer:4294967296\n", "line 2: an integer must be 0 to 4294967295"},
        {"[K]\nN=integer:-1\n", "line 2: an integer must be 0 to 4294967295"},
        {"[K]\nN=integer:\n", "line 2: an integer must be 0 to 4294967295"},
        {"[K]\nN=bytes:abc\n", "line 2: bytes must be pairs of hexadecimal digits"},
        {"[K]\nN=bytes:zz\n", "line 2: bytes must be pairs of hexadecimal digits"},
        {"[K]\nN=string:a\n[k]\nn=integer:1\n", "line 4: the value n appears twice in its key"},
        {std::string("\x7f"
                     "ELF\x02\x01\x00\x00",
                     8),
         "line 1: neither a key"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        const std::string Message =
            test::MessageOf([&] { ParseRegistryText(Case.Text, "/x/TolvaRegistry"); });
        EXPECT_NE(Message.find("The registry store /x/TolvaRegistry is damaged at " + Case.Message),
                  std::string::npos)
            << Message;
    }
    // A text made only of '#' comment lines would otherwise parse, so this failure comes from the
    // size limit alone, and it is reported without a line number.
    EXPECT_NE(test::MessageOf([] {
                  ParseRegistryText(std::string(MaxRegistryFileSize + 1, '#'), "big");
              }).find("The registry store big is damaged: larger than"),
              std::string::npos);
}

} // namespace
} // namespace tessaline
