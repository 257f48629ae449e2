// The INI reader's semantics as the prompt files need them.
#include "prompts/INIReader.h"
#include "PromptTestFolder.h"
#include "platform/Exception.h"

#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace tessaline {
namespace {

// Sections as "Name:Text" pairs, Text being the value of key "Text".
std::vector<std::string> SectionTexts(const std::string& Input) {
    const TINIReader Reader(Input);
    std::vector<std::string> Result;
    for (const TINIReader::TSection& Section : Reader.Sections())
        Result.push_back(Section.Name + ":" + TINIReader::ValueOf(Section, "Text", "<none>"));
    return Result;
}

TEST(INIReaderTest, SectionsAndTextValues) {
    struct TCase {
        const char* Title;
        std::string Input;
        std::vector<std::string> Expected;
    };
    // The repeated-section cases show that a later [a] merges into the earlier [A]. It keeps [A]'s
    // place in the order and does not override Text=one.
    const TCase Cases[] = {
        {"sections in file order, empty section kept",
         "[Greet01]\nText=Hello\n[Bye]\n",
         {"Greet01:Hello", "Bye:<none>"}},
        {"keys without regard to case, blanks trimmed",
         "[A]\n  tEXT  =  Hi there  \n",
         {"A:Hi there"}},
        {"value after the first equals sign", "[A]\nText=a=b=c\n", {"A:a=b=c"}},
        {"no inline comments, quotes and colons kept",
         "[A]\nText=\"x\" ; y: z\n",
         {"A:\"x\" ; y: z"}},
        {"comment lines", "; [Hidden]\n# Text=no\n[A]\n;Text=no\nText=yes\n", {"A:yes"}},
        {"keys before any section ignored", "Text=lost\n[A]\n", {"A:<none>"}},
        {"repeated section continues the first, first value wins",
         "[A]\nText=one\n[B]\n[a]\nText=two\nOther=x\n",
         {"A:one", "B:<none>"}},
        {"repeated section supplies a missing key",
         "[A]\n[B]\n[A]\nText=late\n",
         {"A:late", "B:<none>"}},
        {"CRLF, CR and missing final line break", "[A]\r\nText=1\r[B]\rText=2", {"A:1", "B:2"}},
        {"byte-order mark skipped", "\xEF\xBB\xBF[A]\nText=x\n", {"A:x"}},
        {"missing closing bracket names the rest", "[Open name\nText=x\n", {"Open name:x"}},
        {"text after the closing bracket ignored", "[A] trailing\nText=x\n", {"A:x"}},
        {"empty section name skipped with its keys", "[]\nText=x\n[  ]\n[B]\n", {"B:<none>"}},
        {"lines without equals ignored", "[A]\ngarbage\nText\nText=x\n", {"A:x"}},
        {"8-bit bytes kept", "[Gr\xFC\xDF]\nText=\xE9t\xE9\n", {"Gr\xFC\xDF:\xE9t\xE9"}},
        {"empty value", "[A]\nText=\n", {"A:"}},
        {"nothing", "", {}},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Title);
        EXPECT_EQ(SectionTexts(Case.Input), Case.Expected);
    }
}

TEST(INIReaderTest, ReadStringIgnoresCaseOfSectionAndKey) {
    const TINIReader Reader("[Greet]\nText=Hello\n");
    // Section GREET and key text both match despite their different case, and a missing section or
    // key returns the third argument.
    EXPECT_EQ(Reader.ReadString("GREET", "text"), "Hello");
    EXPECT_EQ(Reader.ReadString("Other", "Text", "dflt"), "dflt");
    EXPECT_EQ(Reader.ReadString("Greet", "Missing", "dflt"), "dflt");
}

TEST(INIReaderTest, ManyKeysInOneSectionStayCheap) {
    // One look-up per key line: a hostile file of many keys must not go quadratic.
    std::string Input = "[A]\n";
    for (int I = 0; I < 100000; ++I)
        Input += "K" + std::to_string(I) + "=v\n";
    Input += "Text=end\n";
    const TINIReader Reader(Input);
    ASSERT_EQ(Reader.Sections().size(), 1u);
    // Every distinct key is stored, so the count is the 100000 K-keys plus Text.
    EXPECT_EQ(Reader.Sections()[0].Keys.size(), 100001u);
    // The last key is looked up in lower case, so the case-insensitive match must also work at the
    // end of a long list.
    EXPECT_EQ(TINIReader::ValueOf(Reader.Sections()[0], "text"), "end");
}

TEST(INIReaderTest, FilesThatCannotBeReadRaise) {
    TPromptTestFolder Folder;
    TINIReader Reader;
    const std::string Good = Folder.Write("good.ini", "[A]\nText=x\n");
    // A successful load first shows the reader works, and the same reader is then reused for each
    // failing file.
    Reader.LoadFromFile(Good);
    EXPECT_EQ(Reader.ReadString("A", "Text"), "x");

    // One byte over MaxFileSize must be refused because of its size.
    const std::string Big = Folder.Write("big.ini", std::string(TINIReader::MaxFileSize + 1, 'x'));
    // A directory with an INI name must fail as unreadable.
    std::filesystem::create_directory(Folder / "folder.ini");
    // A pipe in an INI file's place must not stall the reader.
    ASSERT_EQ(::mkfifo((Folder / "pipe.ini").c_str(), 0600), 0);
    struct TCase {
        std::string Name;
        const char* Expected;
    };
    const TCase Cases[] = {
        {Folder / "missing.ini", "Cannot read INI file"},
        {Big, "is larger than"},
        {Folder / "folder.ini", "Cannot read INI file"},
        {Folder / "pipe.ini", "not a regular file"},
    };
    for (const TCase& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        try {
            Reader.LoadFromFile(Case.Name);
            // Reaching this line means LoadFromFile returned normally, which counts as a failure
            // here.
            ADD_FAILURE() << "no exception";
        } catch (const Exception& Error) {
            EXPECT_NE(std::string(Error.what()).find(Case.Expected), std::string::npos)
                << Error.what();
            // Every message must also name the file, so a caller can tell which prompt file
            // failed.
            EXPECT_NE(std::string(Error.what()).find(Case.Name), std::string::npos);
        }
    }
}

} // namespace
} // namespace tessaline
