// Control bytes in XML texts: saved as a file every XML 1.0 reader accepts, and
// read back as the same bytes.
#include "xml/XMLPugi.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

std::string ReadAll(const std::string& FileName) {
    std::ifstream File(FileName, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(File), {});
}

bool IsXMLChar(unsigned long Code) {
    return Code == 0x9 || Code == 0xA || Code == 0xD || (Code >= 0x20 && Code <= 0xD7FF) ||
           (Code >= 0xE000 && Code <= 0xFFFD) || (Code >= 0x10000 && Code <= 0x10FFFF);
}

// The first raw control byte or character reference that XML 1.0 forbids, as
// text; empty when there is none.
std::string ForbiddenIn(const std::string& Xml) {
    for (size_t At = 0; At < Xml.size(); ++At) {
        const auto Byte = static_cast<unsigned char>(Xml[At]);
        if (!IsXMLChar(Byte))
            return "raw byte " + std::to_string(Byte);
        if (Xml.compare(At, 2, "&#") != 0)
            continue;
        const bool Hex = At + 2 < Xml.size() && Xml[At + 2] == 'x';
        const size_t Digits = At + (Hex ? 3 : 2);
        const unsigned long Code = std::strtoul(Xml.c_str() + Digits, nullptr, Hex ? 16 : 10);
        if (!IsXMLChar(Code))
            return Xml.substr(At, Xml.find(';', At) - At + 1);
    }
    return {};
}

class XMLControlTextTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string Pattern = (std::filesystem::temp_directory_path() / "xmlctl.XXXXXX").string();
        ASSERT_NE(::mkdtemp(Pattern.data()), nullptr);
        FFolder = Pattern;
    }
    void TearDown() override { std::filesystem::remove_all(FFolder); }

    std::string FFolder;
};

TEST_F(XMLControlTextTest, EveryControlByteRoundTripsThroughAWellFormedFile) {
    std::string Controls;
    for (char Byte = 1; Byte < 0x20; ++Byte)
        Controls += Byte;
    // The stand-ins' own bytes (UTF-8 of U+FDD0, U+FDD1, U+FDEF) as texts hold
    // them, next to controls, cut short, and beside their neighbours U+FDCF, U+FDF0.
    const std::string Texts[] = {
        Controls,
        "a" + Controls + "b",
        "\xEF\xB7\x90",
        "\xEF\xB7\x90\xEF\xB7\x91\x01\xEF\xB7\xAF",
        "\x01\xEF\xB7\x91\xEF\xB7",
        "\xEF\xB7\x8F\xEF\xB7\xB0\xEF\xEF\xB7\x91",
    };
    const std::string FileName = FFolder + "/controls.xml";
    TPyxXMLPugi Document;
    Document.New("r");
    for (const std::string& Text : Texts) {
        TPyxXMLElement E;
        Document.AddElement({}, "v", E, true);
        Document.SetValue(E, Text);
        Document.SetAttribute(E, "a", Text);
    }
    Document.SaveToFile(FileName);

    const std::string Saved = ReadAll(FileName);
    EXPECT_EQ(ForbiddenIn(Saved), "");
    if (std::system("command -v xmllint >/dev/null 2>&1") == 0) {
        EXPECT_EQ(std::system(("xmllint --noout '" + FileName + "'").c_str()), 0) << Saved;
    }

    TPyxXMLPugi Loaded;
    Loaded.LoadFromFile(FileName);
    for (size_t I = 0; I < std::size(Texts); ++I) {
        SCOPED_TRACE(I);
        TPyxXMLElement E;
        ASSERT_TRUE(Loaded.FindChildN({}, "v", E, static_cast<int>(I)));
        EXPECT_EQ(Loaded.GetValue(E, std::string()), Texts[I]);
        EXPECT_EQ(Loaded.GetAttribute(E, "a", std::string()), Texts[I]);
    }
}

TEST_F(XMLControlTextTest, OrdinaryTextsAndOlderFilesReadAsBefore) {
    const struct {
        const char* Source;
        const char* Attribute;
        const char* Text;
    } Cases[] = {
        // references to control bytes, as older files hold them
        {"<r a='&#1;'>&#1;x&#31;</r>", "\x01", "\x01x\x1f"},
        // an escape alone is itself; a stand-in written raw is its byte
        {"<r a='&#xFDD0;'>&#xFDD0;</r>", "\xEF\xB7\x90", "\xEF\xB7\x90"},
        {"<r a='\xEF\xB7\x91'>\xEF\xB7\x91</r>", "\x01", "\x01"},
        // Latin-1 and UTF-8 texts
        {"<r a='Gr\xFC\xDF\x65'>\xC3\xBC\xEF\xBB\xBF</r>", "Gr\xFC\xDF\x65",
         "\xC3\xBC\xEF\xBB\xBF"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Source);
        TPyxXMLPugi Document;
        Document.LoadFromString(Case.Source);
        EXPECT_EQ(Document.GetAttribute(TPyxXMLElement(), "a", std::string()), Case.Attribute);
        EXPECT_EQ(Document.GetValue(TPyxXMLElement(), std::string()), Case.Text);
    }
    // Texts without control bytes or stand-ins are written as they always were.
    TPyxXMLPugi Document;
    Document.New("r");
    Document.SetAttribute(TPyxXMLElement(), "a", "Gr\xFC\xDF\x65 \xEF\xB7");
    Document.SetValue(TPyxXMLElement(), std::string("\xC3\xBC\t\xEF\xBB\xBF \xEF\xB7\xB0"));
    std::string Written;
    Document.GetXML(false, Written);
    EXPECT_EQ(Written,
              "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
              "<r a=\"Gr\xFC\xDF\x65 \xEF\xB7\">\xC3\xBC\t\xEF\xBB\xBF \xEF\xB7\xB0</r>\n");
}

} // namespace
} // namespace tessaline
