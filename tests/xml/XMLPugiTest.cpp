// The XML document wrapper over pugixml: navigation, typed values, escaping and
// the written layout.
#include "xml/XMLPugi.h"
#include "platform/Exception.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace tessaline {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;

// false asks for indented output with a newline after each line, as the expected texts show.
std::string XMLOf(TPyxXML& Document) {
    std::string Text;
    Document.GetXML(false, Text);
    return Text;
}

TEST(XMLPugiTest, NewDocumentWritesDeclarationAndEmptyRoot) {
    TPyxXMLPugi Document;
    Document.New("PromptCache");
    // The declaration always names iso-8859-1, and an element with no content is written
    // self-closed.
    EXPECT_EQ(XMLOf(Document), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n<PromptCache/>\n");
    std::string Name;
    Document.GetRootName(Name);
    EXPECT_EQ(Name, "PromptCache");
}

TEST(XMLPugiTest, AddElementWithPathReusesLevelsUnlessAlwaysNew) {
    TPyxXMLPugi Document;
    Document.New("Root");
    TPyxXMLElement A, B, C;
    // A backslash separates levels. Without AlwaysNew, the existing "a" and "b" are reused, so A
    // and B are the same element.
    Document.AddElement({}, "a\\b", A, false);
    Document.AddElement({}, "a\\b", B, false);
    EXPECT_TRUE(Document.SameElement(A, B));
    // AlwaysNew makes a new last level only: "a" stays single and gains a second "b".
    Document.AddElement({}, "a\\b", C, true);
    EXPECT_FALSE(Document.SameElement(A, C));
    EXPECT_EQ(Document.CountChildren({}, "a"), 1);
    TPyxXMLElement Folder;
    ASSERT_TRUE(Document.FindPath({}, "a", Folder));
    EXPECT_EQ(Document.CountChildren(Folder, "b"), 2);
    EXPECT_EQ(XMLOf(Document), "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                               "<Root>\n"
                               "  <a>\n"
                               "    <b/>\n"
                               "    <b/>\n"
                               "  </a>\n"
                               "</Root>\n");
}

TEST(XMLPugiTest, FindChildNCountsOnlyChildrenOfThatNameCaseSensitively) {
    TPyxXMLPugi Document;
    // The children are p, x, P, p, p, so name index N picks the p with n equal to N, and "P" never
    // matches.
    Document.LoadFromString("<r><p n='0'/><x/><P n='upper'/><p n='1'/><p n='2'/></r>");
    TPyxXMLElement Found;
    for (int N = 0; N < 3; ++N) {
        SCOPED_TRACE(N);
        ASSERT_TRUE(Document.FindChildN({}, "p", Found, N));
        EXPECT_EQ(Document.GetAttribute(Found, "n", std::string()), std::to_string(N));
    }
    EXPECT_FALSE(Document.FindChildN({}, "p", Found, 3));
    // A negative index finds nothing.
    EXPECT_FALSE(Document.FindChildN({}, "p", Found, -1));
    // Going back after walking forward still finds the right child.
    ASSERT_TRUE(Document.FindChildN({}, "p", Found, 1));
    EXPECT_EQ(Document.GetAttribute(Found, "n", std::string()), "1");
    // GetChild counts every child whatever its name, so index 2 is the "P" element.
    ASSERT_TRUE(Document.GetChild({}, 2, Found));
    EXPECT_EQ(Document.GetAttribute(Found, "n", std::string()), "upper");
    ASSERT_TRUE(Document.GetChild({}, 0, Found));
    EXPECT_EQ(Document.GetAttribute(Found, "n", std::string()), "0");
    // There are five children, at indexes 0 to 4.
    EXPECT_FALSE(Document.GetChild({}, 5, Found));
}

TEST(XMLPugiTest, TypedAttributesConvertOrYieldTheDefault) {
    TPyxXMLPugi Document;
    Document.LoadFromString("<r i='12' big='3000000000' neg='-7' f='39987.5423611111' t='T' "
                            "x='12abc' blank='' sp=' 1' inf='inf'/>");
    const TPyxXMLElement Root;
    EXPECT_EQ(Document.GetAttribute(Root, "i", int32_t{-1}), 12);
    EXPECT_EQ(Document.GetAttribute(Root, "neg", int32_t{0}), -7);
    // The text parses as a number but falls outside 32 bits, so the default is returned.
    EXPECT_EQ(Document.GetAttribute(Root, "big", int32_t{0}), 0) << "outside 32 bits";
    EXPECT_EQ(Document.GetAttribute(Root, "big", int64_t{0}), 3000000000LL);
    // f is a double with a fraction; it must come back to double precision.
    EXPECT_DOUBLE_EQ(Document.GetAttribute(Root, "f", 0.0), 39987.5423611111);
    EXPECT_TRUE(Document.GetAttribute(Root, "t", false));
    EXPECT_FALSE(Document.GetAttribute(Root, "i", true)) << "only BoolTrueText reads true";
    // Trailing letters, an empty text, a leading space, "inf" and a missing attribute all give the
    // default, for integers and for doubles.
    for (const char* Name : {"x", "blank", "sp", "inf", "missing"}) {
        SCOPED_TRACE(Name);
        EXPECT_EQ(Document.GetAttribute(Root, Name, int32_t{42}), 42);
        EXPECT_EQ(Document.GetAttribute(Root, Name, 1.5), 1.5);
    }
    // An empty attribute that exists reads as "", while a missing one gives the default.
    EXPECT_EQ(Document.GetAttribute(Root, "blank", std::string("d")), "");
    EXPECT_EQ(Document.GetAttribute(Root, "missing", std::string("d")), "d");
}

TEST(XMLPugiTest, WrittenValuesReadBackAndUseTheBooleanTexts) {
    TPyxXMLPugi Document;
    Document.New("r");
    TPyxXMLElement E;
    Document.AddElement({}, "e", E, true);
    Document.SetAttribute(E, "b", true);
    Document.SetAttribute(E, "f", 39987.5423611111);
    Document.SetAttribute(E, "i", int32_t{-5});
    Document.SetAttribute(E, "l", int64_t{3000000000});
    Document.SetAttribute(E, "s", "text");
    Document.SetValue(E, int32_t{7});
    // true is written as "T", the same text that reads back as true.
    EXPECT_EQ(Document.GetAttribute(E, "b", std::string()), "T");
    // The double is written with the digits it was given, not in exponent form.
    EXPECT_EQ(Document.GetAttribute(E, "f", std::string()), "39987.5423611111");
    EXPECT_EQ(Document.GetAttribute(E, "l", int64_t{0}), 3000000000LL);
    EXPECT_EQ(Document.GetValue(E, int32_t{0}), 7);
    EXPECT_EQ(Document.GetAttribute(E, "", int32_t{0}), 7) << "empty name is the element's text";
    // The list starts non-empty to show that GetAttributeNames replaces it; the names come back in
    // the order they were set.
    std::vector<std::string> Names{"stale"};
    Document.GetAttributeNames(E, Names);
    EXPECT_THAT(Names, ElementsAre("b", "f", "i", "l", "s"));
    Document.SetAttribute(E, "s", "again");
    Document.GetAttributeNames(E, Names);
    EXPECT_EQ(Names.size(), 5u) << "an existing attribute is replaced, not added";

    // Writing by path creates the missing levels.
    Document.WriteValue({}, "a\\b", std::string("deep"));
    Document.WriteAttribute({}, "a\\b", "k", int32_t{3});
    EXPECT_EQ(Document.ReadValue({}, "a\\b", std::string()), "deep");
    EXPECT_EQ(Document.ReadAttribute({}, "a\\b", "k", int32_t{0}), 3);
    EXPECT_EQ(Document.ReadValue({}, "a\\missing", std::string("def")), "def");
    EXPECT_EQ(Document.CountChildren({}, "a"), 1) << "writing by path reuses levels";
}

TEST(XMLPugiTest, FindByAttributeAndReadAnotherAttribute) {
    TPyxXMLPugi Document;
    Document.LoadFromString("<r><s><p name='a' v='1'/><p name='b' v='2'/></s></r>");
    TPyxXMLElement Found;
    // The arguments are a path, a child name, an attribute name and its value; here the match is
    // the second p.
    EXPECT_TRUE(Document.FindPathChildByAttribute({}, "s", "p", "name", "b", Found));
    EXPECT_EQ(Document.GetAttribute(Found, "v", int32_t{0}), 2);
    EXPECT_FALSE(Document.FindPathChildByAttribute({}, "s", "p", "name", "c", Found));
    TPyxXMLElement Folder;
    ASSERT_TRUE(Document.FindPath({}, "s", Folder));
    EXPECT_EQ(Document.ReadAttributeByAttribute(Folder, "p", "name", "a", "v", int32_t{0}), 1);
    // When no child has the attribute value, the given default comes back.
    EXPECT_EQ(Document.ReadAttributeByAttribute(Folder, "p", "name", "z", "v", int32_t{9}), 9);
}

TEST(XMLPugiTest, MarkupAndControlBytesSurviveAWriteAndRead) {
    // The texts cover markup characters, both quote kinds, a CDATA terminator, whitespace-only
    // texts, control bytes, bytes above 0x7F and text that already looks like an entity.
    const std::string Texts[] = {
        "a<b&c",
        "quote \" and ' apostrophe",
        "]]> end",
        "tab\there",
        "two\nlines\r\n",
        " spaced ",
        " ",
        "\t\r\n",
        "\x01\x1f control",
        "latin \xe9\xff bytes",
        "&amp; literal",
    };
    TPyxXMLPugi Document;
    Document.New("r");
    for (size_t I = 0; I < std::size(Texts); ++I) {
        TPyxXMLElement E;
        Document.AddElement({}, "v", E, true);
        Document.SetValue(E, Texts[I]);
        Document.SetAttribute(E, "a", Texts[I]);
    }
    const std::string Written = XMLOf(Document);
    // Inside attributes, both quote kinds are escaped.
    EXPECT_THAT(Written, HasSubstr("a=\"quote &quot; and &apos; apostrophe\""));
    EXPECT_THAT(Written, HasSubstr(">a&lt;b&amp;c<"));
    // Bytes above 0x7F are copied as they are, not re-encoded.
    EXPECT_THAT(Written, HasSubstr("latin \xe9\xff bytes")) << "bytes pass through unchanged";

    TPyxXMLPugi Reread;
    Reread.LoadFromString(Written);
    for (size_t I = 0; I < std::size(Texts); ++I) {
        SCOPED_TRACE(I);
        TPyxXMLElement E;
        ASSERT_TRUE(Reread.FindChildN({}, "v", E, static_cast<int>(I)));
        EXPECT_EQ(Reread.GetValue(E, std::string()), Texts[I]);
        EXPECT_EQ(Reread.GetAttribute(E, "a", std::string()), Texts[I]);
    }
}

TEST(XMLPugiTest, MixedContentKeepsItsTextExactly) {
    TPyxXMLPugi Document;
    Document.LoadFromString("<r><m>lead<c>inner</c>tail</m><e><f/></e></r>");
    const std::string Written = XMLOf(Document);
    // Mixed content gets no indentation inside m, so its text pieces keep their exact bytes.
    EXPECT_THAT(Written, HasSubstr("  <m>lead<c>inner</c>tail</m>\n"));
    TPyxXMLPugi Reread;
    Reread.LoadFromString(Written);
    // ReadValue returns "lead", the text before the first child, not "tail".
    EXPECT_EQ(Reread.ReadValue({}, "m", std::string()), "lead");
    EXPECT_EQ(Reread.ReadValue({}, "m\\c", std::string()), "inner");
    std::string Compact;
    Reread.GetXML(true, Compact);
    // Compact output has no newlines, not even after the declaration.
    EXPECT_EQ(Compact, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><r><m>lead<c>inner</c>"
                       "tail</m><e><f/></e></r>");
}

TEST(XMLPugiTest, EmptyTextIsWrittenAsAnEmptyElementAndStaysSo) {
    TPyxXMLPugi Document;
    // Empty CDATA sections are dropped: c becomes an empty element, and d keeps only its "x".
    Document.LoadFromString("<r><c><![CDATA[]]></c><d>x<![CDATA[]]></d></r>");
    TPyxXMLElement E;
    Document.AddElement({}, "v", E, false);
    Document.SetValue(E, std::string());
    const std::string Written = XMLOf(Document);
    EXPECT_EQ(Written, "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>\n"
                       "<r>\n  <c/>\n  <d>x</d>\n  <v/>\n</r>\n");
    TPyxXMLPugi Reread;
    Reread.LoadFromString(Written);
    // The element exists, so its empty text is returned and not the default.
    EXPECT_EQ(Reread.ReadValue({}, "v", std::string("default")), "");
    // Writing the reread document gives the same bytes, so empty elements stay self-closed.
    EXPECT_EQ(XMLOf(Reread), Written);
}

TEST(XMLPugiTest, AdjacentTextPiecesAreWrittenAsTheOneTextTheyReadBackAs) {
    const struct {
        const char* Source;
        const char* Expected;
    } Cases[] = {
        {"<r>x<![CDATA[>]]>&#09;</r>", "<r>x&gt;\t</r>"},
        {"<r><![CDATA[ ]]>&#09;</r>", "<r>&#32;&#9;</r>"},
        {"<r><![CDATA[ ]]>&#09;<e/>a</r>", "<r>&#32;&#9;<e/>a</r>"},
        {"<r><![CDATA[ ]]>x<e/></r>", "<r> x<e/></r>"},
        {"<r><![CDATA[]]><![CDATA[]]><e/></r>", "<r>\n  <e/>\n</r>"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Source);
        TPyxXMLPugi Document;
        Document.LoadFromString(Case.Source);
        const std::string Written = XMLOf(Document);
        // Skips the declaration line and compares the rest.
        EXPECT_EQ(Written.substr(Written.find('\n') + 1), std::string(Case.Expected) + "\n");
        TPyxXMLPugi Reread;
        Reread.LoadFromString(Written);
        // A second load and write must give the same bytes, so the merged form is stable.
        EXPECT_EQ(XMLOf(Reread), Written);
        EXPECT_EQ(Reread.GetValue(TPyxXMLElement(), std::string()),
                  Document.GetValue(TPyxXMLElement(), std::string()))
            << "the text is the same before and after";
    }
}

TEST(XMLPugiTest, StreamValuesAreHexadecimalText) {
    TPyxXMLPugi Document;
    Document.New("r");
    TPyxXMLElement E;
    Document.AddElement({}, "s", E, false);
    Document.SetValue(E, std::vector<uint8_t>{0x00, 0xab, 0x7f});
    // Each byte becomes two uppercase hex digits.
    EXPECT_EQ(Document.GetValue(E, std::string()), "00AB7F");
    Document.SetValue(E, std::string("41zz4"));
    std::vector<uint8_t> Stream{9};
    Document.GetValue(E, Stream);
    // The result is added after the 9 already in the vector: "41" gives 0x41, "zz" gives 0, and
    // the lone trailing "4" is dropped.
    EXPECT_THAT(Stream, ElementsAre(9, 0x41, 0x00)) << "bad pair is zero, odd digit ignored";
}

TEST(XMLPugiTest, RefusalsAndForeignElementsRaiseTheirMessages) {
    TPyxXMLPugi Document;
    TPyxXMLPugi Other;
    Document.New("r");
    Other.New("o");
    TPyxXMLElement Foreign;
    Other.GetRoot(Foreign);
    TPyxXMLElement Out;
    const struct {
        const char* Expected;
        std::function<void()> Call;
    } Cases[] = {
        {"This element comes from a different XML document",
         [&] { Document.AddElement(Foreign, "x", Out, false); }},
        {"This element comes from a different XML document",
         [&] { Document.GetAttribute(Foreign, "x", int32_t{0}); }},
        {"TPyxXML.DeleteAttribute is not implemented", [&] { Document.DeleteAttribute({}, "x"); }},
        {"Parsing not supported in this TPyxXML descendant", [&] { Document.ParseBegin("<a/>"); }},
        {"Parsing not supported in this TPyxXML descendant", [&] { Document.ParseNext(Out); }},
        {"TPyxXMLPugi.Transform not implemented", [&] { Document.Transform(); }},
        {"Invalid XML name [1st]", [&] { Document.AddElement({}, "1st", Out, false); }},
        {"Invalid XML name [a b]", [&] { Document.SetAttribute({}, "a b", "v"); }},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Expected);
        try {
            Case.Call();
            ADD_FAILURE() << "no exception";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), Case.Expected);
        }
    }
}

TEST(XMLPugiTest, ParseErrorsRaiseAndKeepTheDocument) {
    TPyxXMLPugi Document;
    Document.LoadFromString("<keep><x>1</x></keep>");
    // The empty string is included; each failure must leave the earlier document, with x equal to
    // 1, in place.
    for (const char* Bad : {"", "<a>", "<a></b>", "no xml", "<?xml?>"}) {
        SCOPED_TRACE(Bad);
        EXPECT_THROW(Document.LoadFromString(Bad), Exception);
        EXPECT_EQ(Document.ReadValue({}, "x", int32_t{0}), 1);
    }
}

TEST(XMLPugiTest, DeepNestingIsWrittenWithoutRecursion) {
    std::string Text;
    const int Depth = 100000;
    for (int I = 0; I < Depth; ++I)
        Text += "<d>";
    for (int I = 0; I < Depth; ++I)
        Text += "</d>";
    TPyxXMLPugi Document;
    Document.LoadFromString(Text);
    std::string Written;
    Document.GetXML(true, Written);
    // Every element except the innermost writes "<d>" and "</d>" (7 bytes), and the innermost
    // writes "<d/>" (4). That gives 99999 * 7 + 4 bytes after the declaration.
    EXPECT_EQ(Written.size(),
              std::string("<?xml version=\"1.0\" encoding=\"iso-8859-1\"?>").size() +
                  (Depth - 1) * 7 + 4);
    Document.GetXML(false, Written);
    // Indentation stops growing past some depth, so the indented output stays under 300 bytes per
    // level.
    EXPECT_LT(Written.size(), size_t{Depth} * 300) << "indentation is capped";

    TPyxXMLElement Child;
    ASSERT_TRUE(Document.FindChild({}, "d", Child));
    // Removes a subtree 99999 levels deep; afterwards the root has no "d" children.
    Document.RemoveElement(Child);
    EXPECT_EQ(Document.CountChildren({}, "d"), 0);
}

} // namespace
} // namespace tessaline
