// Data that breaks the format ends in one clear "malformed data stream" error,
// before anything is allocated for a bad length.
#include "wire/DataStreamMemory.h"

#include "WireBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaline {
namespace {

using namespace test;

// Builds Depth headers named N with type code 9, then Depth end fields, so Nested(2) is two
// headers followed by two end fields. Reading the outer N consumes one header and its matching end
// field, which leaves Nested(Depth - 1).
std::string Nested(int Depth) {
    std::string Bytes;
    for (int I = 0; I < Depth; ++I)
        Bytes += Head("N", 9);
    for (int I = 0; I < Depth; ++I)
        Bytes += EndField();
    return Bytes;
}

// Each case breaks one length or size rule and names the read that meets it. Name and string
// lengths are 32-bit counts, while stream lengths are 64-bit and must lie in 0..2147483647. A
// length longer than the remaining bytes is reported together with that count.
TEST(DataStreamMalformed, BadLengthsAndCutValuesAreRefused) {
    struct Case {
        const char* Label;
        std::string Bytes;
        std::function<void(TDataStreamBase&)> Read;
        const char* MessagePart;
    };
    auto ReadString = [](TDataStreamBase& S) { S.ReadString("S"); };
    auto ReadStream = [](TDataStreamBase& S) {
        TMemoryStream Dest;
        S.ReadStream("R", Dest);
    };
    // The type code is a 16-bit item after the name, so one byte there fails as a 16-bit value. An
    // integer with only two of its four bytes fails as a 32-bit one.
    const Case Cases[] = {
        {"negative string length", Head("S", 1) + I32(-1), ReadString,
         "string length -1 is negative"},
        {"string longer than the data", Head("S", 1) + I32(0x7FFFFFFF) + "abc", ReadString,
         "string length 2147483647 exceeds the 3 bytes that remain"},
        {"string length cut short", Head("S", 1) + "\x01\x00", ReadString, "string cut short"},
        {"negative name length", I32(-5) + "xx", ReadString, "name length -5 is negative"},
        {"name longer than the data", I32(1000) + "S", ReadString, "name length 1000 exceeds"},
        {"negative stream length", Head("R", 8) + I64(-1), ReadStream,
         "stream length -1 is outside 0..2147483647"},
        {"stream length above 2^31-1", Head("R", 8) + I64(0x80000000LL), ReadStream,
         "stream length 2147483648 is outside"},
        {"stream longer than the data", Head("R", 8) + I64(100) + "abc", ReadStream,
         "stream length 100 exceeds the 3 bytes that remain"},
        {"integer cut short", Head("I", 2) + "\x01\x02", [](auto& S) { S.ReadInteger("I"); },
         "32-bit value cut short"},
        {"integer missing after its header", Head("I", 2), [](auto& S) { S.ReadInteger("I"); },
         "32-bit value cut short"},
        {"type code cut short", Str("I") + "\x02", [](auto& S) { S.ReadInteger("I"); },
         "16-bit value cut short"},
        {"nested too deep", Nested(TDataStreamCustom::MaxNestingDepth + 1),
         [](auto& S) {
             TDataStreamMemory Dest;
             S.ReadDataStream("N", Dest);
         },
         "nested deeper than 32 levels"},
    };
    // Each case gets fresh bytes and a fresh reader. Only EMalformedDataStream is caught, so any
    // other exception escapes the loop and gtest fails the test.
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TMemoryStream Bytes(C.Bytes);
        TDataStreamCustom S;
        S.SetStream(&Bytes);
        try {
            C.Read(S);
            ADD_FAILURE() << "no error";
        } catch (const EMalformedDataStream& E) {
            EXPECT_NE(E.Message().find("Malformed data stream: "), std::string::npos) << E.what();
            EXPECT_NE(E.Message().find(C.MessagePart), std::string::npos) << E.what();
        }
    }
}

// A header fault met while a named value is read keeps its EMalformedDataStream type. Its message
// gains a prefix naming the field that was expected.
TEST(DataStreamMalformed, HeaderFaultsAreWrappedWithTheExpectedName) {
    TMemoryStream Bytes(I32(-5));
    TDataStreamCustom S;
    S.SetStream(&Bytes);
    try {
        S.ReadInteger("ID");
        ADD_FAILURE() << "no error";
    } catch (const EMalformedDataStream& E) {
        EXPECT_EQ(E.Message(), "Encountered error while reading value [ID]:Malformed data "
                               "stream: name length -5 is negative");
    }
}

// Faults inside a nested stream, whether at any depth or with the end field absent, raise the
// FieldCopy message as EMalformedDataStream. The same text as a plain Exception is caught
// separately and reported as a failure.
TEST(DataStreamMalformed, ANestedStreamThatCannotBeCopiedIsMalformed) {
    struct Case {
        const char* Label;
        std::string Bytes;
    };
    const std::string Unknown = Head("X", 10) + I32(0);
    const Case Cases[] = {
        {"unknown type code", Head("N", 9) + Unknown + EndField()},
        {"unknown type code one level down",
         Head("N", 9) + Head("M", 9) + Unknown + EndField() + EndField()},
        {"end field missing", Head("N", 9) + IntegerField("A", 1)},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TMemoryStream Bytes(C.Bytes);
        TDataStreamCustom S;
        S.SetStream(&Bytes);
        TDataStreamMemory Dest;
        try {
            S.ReadDataStream("N", Dest);
            ADD_FAILURE() << "no error";
        } catch (const EMalformedDataStream& E) {
            EXPECT_EQ(E.Message(), "Unknown data type for a FieldCopy");
        } catch (const Exception& E) {
            ADD_FAILURE() << "not raised as malformed data: " << E.what();
        }
    }
    // A program that asks for a copy of a type it does not know is at fault itself.
    TDataStreamMemory A, B;
    A.WriteInteger("I", 1);
    A.Reset();
    try {
        // The bytes here are well formed and dvtNone comes from the caller, so the same message
        // must arrive as a plain Exception, not as malformed data.
        TDataStreamBase::FieldCopy("I", dvtNone, A, B);
        ADD_FAILURE() << "no error";
    } catch (const EMalformedDataStream& E) {
        ADD_FAILURE() << "raised as malformed data: " << E.what();
    } catch (const Exception& E) {
        EXPECT_EQ(E.Message(), "Unknown data type for a FieldCopy");
    }
}

TEST(DataStreamMalformed, NestingUpToTheBoundIsAccepted) {
    // Exactly MaxNestingDepth levels are accepted, so the bound is inclusive, while
    // Nested(MaxNestingDepth + 1) in the first test is refused.
    TMemoryStream Bytes(Nested(TDataStreamCustom::MaxNestingDepth));
    TDataStreamCustom S;
    S.SetStream(&Bytes);
    TDataStreamMemory Dest;
    S.ReadDataStream("N", Dest);
    EXPECT_EQ(Dest.Memory().Bytes(), Nested(TDataStreamCustom::MaxNestingDepth - 1));
    // Each level is copied once, in both directions: copying through temporaries that are
    // read again would take 2^32 steps here and never finish.
    TDataStreamMemory Out;
    // Wrapping Dest in a header and end field again restores the original bytes.
    Out.WriteDataStream("N", Dest);
    EXPECT_EQ(Out.Memory().Bytes(), Nested(TDataStreamCustom::MaxNestingDepth));
    Out.Reset();
    TDataStreamMemory Copy;
    TDataStreamBase::FieldCopy("N", dvtDataStream, Out, Copy);
    EXPECT_EQ(Copy.Memory().Bytes(), Out.Memory().Bytes());
    // The depth count is back at zero after a failure, too.
    TMemoryStream Deep(Nested(TDataStreamCustom::MaxNestingDepth + 1));
    S.SetStream(&Deep);
    EXPECT_THROW(S.ReadDataStream("N", Dest), EMalformedDataStream);
    // Bytes was read to its end above, so it is rewound. This read of MaxNestingDepth levels
    // succeeds only if the failed read left no depth counted.
    Bytes.SetPosition(0);
    S.SetStream(&Bytes);
    EXPECT_NO_THROW(S.ReadDataStream("N", Dest));
}

} // namespace
} // namespace tessaline
