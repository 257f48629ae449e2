// Display references "Module,Number,params": how they are taken apart, their
// look-up key, and how %1..%n are filled in.
#include "platform/DisplayReference.h"
#include "platform/TextCut.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

// The module is the first field with its quotes removed but its spaces kept, as in " Spaced ". The
// number and the parameters lose surrounding spaces and matching quotes. The key joins the module
// and the number text as written, so "007" gives Quoted_007 even though Number is 7.
TEST(DisplayReferenceTest, AReferenceSplitsIntoModuleNumberAndParameters) {
    const struct {
        const char* Message;
        const char* Module;
        const char* Key;
        int32_t Number;
        std::vector<std::string> Parameters;
    } Cases[] = {
        {"PhraseDemo,1200,'John',12:00", "PhraseDemo", "PhraseDemo_1200", 1200, {"John", "12:00"}},
        {"'Quoted', \"007\" ,  \"x\" , y ", "Quoted", "Quoted_007", 7, {"x", "y"}},
        {" Spaced ,5", " Spaced ", " Spaced _5", 5, {}},
        {"M,5,", "M", "M_5", 5, {}}, // a trailing comma adds nothing
        {"M,5,,b,", "M", "M_5", 5, {"", "b"}},
        {"M,5,'", "M", "M_5", 5, {"'"}},       // a lone quote stays
        {"M,5,'a\"", "M", "M_5", 5, {"'a\""}}, // quotes must match
        {"M,-5", "M", "M_-5", -5, {}},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Message);
        const auto Reference = ParseDisplayReference(Case.Message);
        ASSERT_TRUE(Reference);
        EXPECT_EQ(Reference->Module, Case.Module);
        EXPECT_EQ(Reference->Key(), Case.Key);
        EXPECT_EQ(Reference->Number, Case.Number);
        EXPECT_EQ(Reference->Parameters, Case.Parameters);
    }
}

// Among these, the second field is missing, empty, followed by letters, written in hex, or, as
// with 99999999999, beyond int32_t.
TEST(DisplayReferenceTest, AMessageWithoutANumberIsNoReference) {
    for (const char* Message : {"Idle", "PhraseDemo", "PhraseDemo,", "PhraseDemo,-1,x",
                                "PhraseDemo,12a,x", "PhraseDemo,0x10", "M,99999999999"}) {
        SCOPED_TRACE(Message);
        EXPECT_FALSE(ParseDisplayReference(Message));
    }
}

// %n takes parameter n, counting from 1, and a marker with no such parameter stays as written. In
// "%%1%2" with {"", "y"}, the first % is plain text, %1 becomes empty and %2 becomes y, which
// gives "%y".
TEST(DisplayReferenceTest, ParametersAreFilledInOrder) {
    const std::vector<std::string> Eleven = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    const struct {
        const char* Text;
        std::vector<std::string> Parameters;
        const char* Expected;
    } Cases[] = {
        {"Calling %1 at %2", {"John", "12:00"}, "Calling John at 12:00"},
        {"%1%1 and %3", {"x", "y"}, "xx and %3"},
        {"%1 then %2", {"%2", "z"}, "%2 then z"}, // a filled-in parameter is not read again
        {"100%", {"x"}, "100%"},
        {"%10 %11 %1", Eleven, "a0 a1 a"},        // %1 takes the start of %10 and %11
        {"%0 %% %5 %", {"x", "y"}, "%0 %% %5 %"}, // no parameter behind these
        {"%%1%2", {"", "y"}, "%y"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Text);
        EXPECT_EQ(SubstituteParameters(Case.Text, Case.Parameters), Case.Expected);
    }
    const auto Reference = ParseDisplayReference("PhraseDemo,1200,'John',12:00");
    ASSERT_TRUE(Reference);
    EXPECT_EQ(SubstituteParameters("Calling %1 at %2", Reference->Parameters),
              "Calling John at 12:00");
}

// Here Parameters[0] is "%2%2" and Parameters[1] is "%3%3". One pass turns each %2 of the message
// into %3%3, which gives M,1,%3%3%3%3, and stops there, because inserted text is not scanned
// again.
TEST(DisplayReferenceTest, ParametersThatNameEachOtherDoNotMultiplyTheText) {
    // "M,1,%2%2,%3%3,...": filled in turn, every parameter would double the text.
    std::string Message = "M,1";
    for (int I = 2; I <= 40; ++I)
        Message += ",%" + std::to_string(I % 10) + "%" + std::to_string(I % 10);
    const auto Reference = ParseDisplayReference(Message);
    ASSERT_TRUE(Reference);
    const std::string Text = SubstituteParameters(Message, Reference->Parameters);
    EXPECT_LT(Text.size(), 2 * Message.size());
    EXPECT_EQ(Text.substr(0, 14), "M,1,%3%3%3%3,%");
}

// The result is cut to MaxSize bytes and the marker names the bytes dropped. "%1%1!" with "ab" is
// 5 bytes, so 4 stay and 1 is cut. Four copies of 1000 x make 4000 bytes, of which 1500 stay and
// 2500 are cut. In the last case the cut falls at 2, before the two-byte sequence rather than
// inside it.
TEST(DisplayReferenceTest, AnOverlongResultIsCutVisibly) {
    const std::string Long(1000, 'x');
    const struct {
        const char* Name;
        std::string Text;
        std::vector<std::string> Parameters;
        size_t MaxSize;
        std::string Expected;
    } Cases[] = {
        {"fits exactly", "%1%1", {"ab"}, 4, "abab"},
        {"one byte over", "%1%1!", {"ab"}, 4, "abab\xE2\x80\xA6 (1 bytes cut)"},
        {"many markers", std::string(1000, '%'), {}, 10, "%%%%%%%%%%\xE2\x80\xA6 (990 bytes cut)"},
        {"a long parameter many times",
         "%1%1%1%1",
         {Long},
         1500,
         std::string(1500, 'x') + "\xE2\x80\xA6 (2500 bytes cut)"},
        {"no split character", "%1", {"ab\xC3\xA9"}, 3, "ab\xE2\x80\xA6 (2 bytes cut)"},
    };
    for (const auto& Case : Cases) {
        SCOPED_TRACE(Case.Name);
        EXPECT_EQ(SubstituteParameters(Case.Text, Case.Parameters, Case.MaxSize), Case.Expected);
    }
    // The default cap holds against a template that names one long parameter
    // at every other byte.
    std::string Template;
    // Uncapped, 30000 markers each taking 30000 bytes would make 900000000 bytes; the marker for
    // that count bounds the size of any marker here.
    for (int I = 0; I < 30000; ++I)
        Template += "%1";
    const std::string Text = SubstituteParameters(Template, {std::string(30000, 'y')});
    EXPECT_LE(Text.size(), MaxDisplayTextSize + TextCutMarker(900000000).size());
    // The count reported is the full length minus the MaxDisplayTextSize bytes that were kept.
    EXPECT_NE(Text.find(TextCutMarker(30000ull * 30000 - MaxDisplayTextSize)), std::string::npos);
}

TEST(DisplayReferenceTest, FieldsBeyondTheParameterLimitAreIgnored) {
    std::string Message = "M,1";
    for (size_t I = 0; I < MaxDisplayParameters + 10; ++I)
        Message += ",p";
    // Parsing still succeeds, and the fields past MaxDisplayParameters are dropped.
    const auto Reference = ParseDisplayReference(Message);
    ASSERT_TRUE(Reference);
    EXPECT_EQ(Reference->Parameters.size(), MaxDisplayParameters);
}

} // namespace
} // namespace tessaline
