// Display references "Module,Number,params": how they are taken apart, their
// look-up key, and how %1..%n are filled in.
#include "platform/DisplayReference.h"

#include <gtest/gtest.h>

namespace tessaline {
namespace {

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

TEST(DisplayReferenceTest, AMessageWithoutANumberIsNoReference) {
    for (const char* Message : {"Idle", "PhraseDemo", "PhraseDemo,", "PhraseDemo,-1,x",
                                "PhraseDemo,12a,x", "PhraseDemo,0x10", "M,99999999999"}) {
        SCOPED_TRACE(Message);
        EXPECT_FALSE(ParseDisplayReference(Message));
    }
}

TEST(DisplayReferenceTest, ParametersAreFilledInOrder) {
    const std::vector<std::string> Eleven = {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k"};
    const struct {
        const char* Text;
        std::vector<std::string> Parameters;
        const char* Expected;
    } Cases[] = {
        {"Calling %1 at %2", {"John", "12:00"}, "Calling John at 12:00"},
        {"%1%1 and %3", {"x", "y"}, "xx and %3"},
        {"%1 then %2", {"%2", "z"}, "z then z"}, // a parameter's own %2 is filled too
        {"100%", {"x"}, "100%"},
        {"%10 %11 %1", Eleven, "a0 a1 a"}, // %1 takes the start of %10 and %11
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

} // namespace
} // namespace tessaline
