// Loading and saving documents as files.
#include "platform/Exception.h"
#include "xml/XMLPugi.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace tessaline {
namespace {

// Each test gets its own folder, made by mkdtemp from a unique pattern and removed with everything
// in it on teardown.
class XMLPugiFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (std::filesystem::temp_directory_path() / "xmlpugi.XXXXXX").string();
        // An ASSERT inside SetUp stops the test before any file is touched if the folder cannot be
        // made.
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        FFolder = Pattern;
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    static std::string ReadAll(const std::string& FileName) {
        std::ifstream File(FileName, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(File), {});
    }

    std::string FFolder;
};

TEST_F(XMLPugiFileTest, SaveReplacesTheFileAndLoadReadsItBack) {
    const std::string FileName = FFolder + "/cache.xml";
    {
        // A file already at the target path, so the test shows that saving replaces it.
        std::ofstream Old(FileName);
        Old << "old contents";
    }
    TPyxXMLPugi Document;
    Document.New("PromptCache");
    TPyxXMLElement Ini;
    Document.AddElement({}, "PromptINI", Ini, true);
    Document.SetAttribute(Ini, "filename", "/p/a&b.ini");
    // 3000000000 does not fit in 32 bits; it is written as a 64-bit attribute.
    Document.SetAttribute(Ini, "size", int64_t{3000000000});
    Document.SaveToFile(FileName);

    // The ampersand is escaped as &amp;, the declaration names iso-8859-1, and children are
    // indented by two spaces.
    EXPECT_EQ(ReadAll(FileName), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                                 "<PromptCache>\n"
                                 "  <PromptINI filename=\"/p/a&amp;b.ini\" size=\"3000000000\"/>\n"
                                 "</PromptCache>\n");
    // Nothing but the file itself is left in the folder.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(FFolder),
                            std::filesystem::directory_iterator()),
              1);
    struct stat Status {};
    ASSERT_EQ(::stat(FileName.c_str(), &Status), 0);
    // The saved file must have permission bits 0644.
    EXPECT_EQ(Status.st_mode & 0777, 0644u);

    TPyxXMLPugi Loaded;
    Loaded.LoadFromFile(FileName);
    TPyxXMLElement Found;
    ASSERT_TRUE(Loaded.FindChildN({}, "PromptINI", Found, 0));
    EXPECT_EQ(Loaded.GetAttribute(Found, "filename", std::string()), "/p/a&b.ini");
    // Read as a 32-bit value, 3000000000 is out of range, so the default 7 comes back.
    EXPECT_EQ(Loaded.GetAttribute(Found, "size", int32_t{7}), 7) << "read as 32-bit";
}

TEST_F(XMLPugiFileTest, FailuresRaiseAndLeaveOldFilesAlone) {
    TPyxXMLPugi Document;
    EXPECT_THROW(Document.LoadFromFile(FFolder + "/missing.xml"), Exception);
    std::string Text;
    // Without New there is no named document element, so writing XML throws.
    EXPECT_THROW(Document.GetXML(false, Text), Exception) << "the document element has no name";

    Document.New("r");
    // A folder that does not exist: the write fails, nothing is created.
    EXPECT_THROW(Document.SaveToFile(FFolder + "/no/such/file.xml"), Exception);

    const std::string Broken = FFolder + "/broken.xml";
    {
        std::ofstream File(Broken);
        File << "<r><unclosed></r>";
    }
    // The parse fails, and the next check shows the broken file keeps its bytes.
    EXPECT_THROW(Document.LoadFromFile(Broken), Exception);
    EXPECT_EQ(ReadAll(Broken), "<r><unclosed></r>");

    const std::string Large = FFolder + "/large.xml";
    {
        std::ofstream File(Large);
        File << "<r>" << std::string(200000, 'x') << "</r>";
    }
    // The file is 200007 bytes, over this limit, and the message names the limit.
    Document.MaxLoadSize = 100000;
    try {
        Document.LoadFromFile(Large);
        ADD_FAILURE() << "no exception";
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "XML data larger than 100000 bytes");
    }
    EXPECT_THROW(Document.LoadFromFile(FFolder), Exception) << "a folder is no file";
    std::string Name;
    Document.GetRootName(Name);
    // Every failed load above leaves the root "r" from New in place.
    EXPECT_EQ(Name, "r") << "failed loads keep the document";
}

} // namespace
} // namespace tessaline
