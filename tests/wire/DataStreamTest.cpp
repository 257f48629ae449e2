/*
 * Checks the binary field format of the data streams and how they fail. Every value type is
 * written, compared with its exact bytes and read back, both through a memory data stream and
 * through a data stream over a plain byte stream, so the in-memory and item-by-item paths must
 * agree. Further tests cover value items without headers, messages for wrong names, wrong types
 * and a missing byte stream, look-ahead, nested data streams, copies refused between two views of
 * the same bytes, bookmarks, and saving, loading and truncating whole content. A field is a 32-bit
 * little-endian name length, the name, a 16-bit type code and then the value.
 */
#include "wire/DataStreamMemory.h"

#include "PlainByteStream.h"
#include "WireBytes.h"

#include <gtest/gtest.h>

#include <functional>

namespace tessaline {
namespace {

using namespace test;

// Copies the whole memory buffer, whatever the current position.
std::string BytesOf(const TDataStreamMemory& S) {
    return std::string(S.Memory().Bytes());
}

// Fills S with Bytes and rewinds it. LoadFromStream leaves the position at the end, so without
// Reset the first read would meet the end of the data.
void LoadBytes(TDataStreamMemory& S, const std::string& Bytes) {
    TMemoryStream Source(Bytes);
    S.LoadFromStream(Source);
    S.Reset();
}

// A data stream over either kind of byte stream: the memory data stream takes the
// in-memory shortcuts, a data stream over a plain byte stream goes item by item.
class TDataStreamOver {
public:
    // FOverPlain is pointed at FPlainBytes here, so its writes land in that plain byte stream.
    // FMemory needs no setup because a memory data stream writes to its own buffer.
    explicit TDataStreamOver(bool Plain) : FPlain(Plain) { FOverPlain.SetStream(&FPlainBytes); }
    TDataStreamCustom& Stream() { return FPlain ? FOverPlain : FMemory; }
    std::string Bytes() const { return FPlain ? FPlainBytes.Bytes() : BytesOf(FMemory); }

private:
    const bool FPlain;
    TDataStreamMemory FMemory;
    TPlainByteStream FPlainBytes;
    TDataStreamCustom FOverPlain;
};

// Each value type: how it is written, its exact bytes, and that it reads back.
TEST(DataStream, EveryValueTypeHasItsExactBytesAndReadsBack) {
    struct Case {
        const char* Label;
        std::function<void(TDataStreamBase&)> Write;
        std::string Expected;
        std::function<void(TDataStreamBase&)> ReadBack;
    };
    // Take the Integer case as a worked example: 02 00 00 00 is the name length 2, then comes ID,
    // then 02 00 is the integer type code, then 01 00 00 00 is the value, 12 bytes in all. The
    // Stream case writes all three bytes of Raw behind a 64-bit length even though Raw sits at
    // position 2. Reading an empty string with a default still gives the empty string found in the
    // data.
    const Case Cases[] = {
        {"Integer ID=1", [](auto& S) { S.WriteInteger("ID", 1); },
         std::string("\x02\x00\x00\x00ID\x02\x00\x01\x00\x00\x00", 12),
         [](auto& S) { EXPECT_EQ(S.ReadInteger("ID"), 1); }},
        {"Boolean true", [](auto& S) { S.WriteBoolean("B", true); }, BooleanField("B", true),
         [](auto& S) { EXPECT_TRUE(S.ReadBoolean("B")); }},
        {"Boolean false", [](auto& S) { S.WriteBoolean("B", false); }, Head("B", 7) + I16(0),
         [](auto& S) { EXPECT_FALSE(S.ReadBoolean("B")); }},
        {"DateTime", [](auto& S) { S.WriteDateTime("T", 46000.25); }, Head("T", 5) + F64(46000.25),
         [](auto& S) { EXPECT_EQ(S.ReadDateTime("T"), 46000.25); }},
        {"Double", [](auto& S) { S.WriteDouble("D", -1.5); }, Head("D", 4) + F64(-1.5),
         [](auto& S) { EXPECT_EQ(S.ReadDouble("D"), -1.5); }},
        {"Int64", [](auto& S) { S.WriteInt64("L", -2); }, Head("L", 6) + I64(-2),
         [](auto& S) { EXPECT_EQ(S.ReadInt64("L"), -2); }},
        {"SmallInt", [](auto& S) { S.WriteSmallInt("S", -300); }, Head("S", 3) + I16(-300),
         [](auto& S) { EXPECT_EQ(S.ReadSmallInt("S"), -300); }},
        {"String with 8-bit bytes",
         [](auto& S) {
             S.WriteString("Txt", "a\xE9"
                                  "z");
         },
         Head("Txt", 1) + I32(3) +
             "a\xE9"
             "z",
         [](auto& S) {
             EXPECT_EQ(S.ReadString("Txt"), "a\xE9"
                                            "z");
         }},
        {"empty string", [](auto& S) { S.WriteString("E", ""); }, Head("E", 1) + I32(0),
         [](auto& S) { EXPECT_EQ(S.ReadString("E", "default"), ""); }},
        {"empty name", [](auto& S) { S.WriteInteger("", 7); }, Head("", 2) + I32(7),
         [](auto& S) { EXPECT_EQ(S.ReadInteger(""), 7); }},
        {"Stream",
         [](auto& S) {
             TMemoryStream Raw(std::string("\x01\x02\x03", 3));
             Raw.SetPosition(2);
             S.WriteStream("Raw", Raw);
             EXPECT_EQ(Raw.Position(), 2); // the source's position is restored
         },
         Head("Raw", 8) + I64(3) + std::string("\x01\x02\x03", 3),
         [](auto& S) {
             TMemoryStream Dest;
             S.ReadStream("Raw", Dest);
             EXPECT_EQ(Dest.Bytes(), std::string("\x01\x02\x03", 3));
             EXPECT_EQ(Dest.Position(), 0);
         }},
        {"nested data stream with no fields",
         [](auto& S) {
             TDataStreamMemory Empty;
             S.WriteDataStream("N", Empty);
         },
         Head("N", 9) + EndField(),
         [](auto& S) {
             TDataStreamMemory Dest;
             Dest.WriteInteger("Stale", 1);
             S.ReadDataStream("N", Dest);
             EXPECT_EQ(Dest.Memory().Size(), 0); // emptied
         }},
    };
    // Every case runs over both kinds of stream, and a fresh TDataStreamOver starts each run from
    // empty bytes.
    for (const bool Plain : {false, true}) {
        for (const Case& C : Cases) {
            SCOPED_TRACE(std::string(C.Label) + (Plain ? ", plain byte stream" : ", in memory"));
            TDataStreamOver Over(Plain);
            TDataStreamCustom& S = Over.Stream();
            C.Write(S);
            // This trailing integer shows that the field above ends exactly where its bytes end,
            // both in the written bytes and when reading.
            S.WriteInteger("After", 42);
            EXPECT_EQ(Over.Bytes(), C.Expected + IntegerField("After", 42));
            S.Reset();
            C.ReadBack(S);
            EXPECT_EQ(S.ReadInteger("After"), 42); // the next field is read normally
        }
    }
}

// Value items carry no name or type code. An empty string is just its 32-bit zero length, true is
// 01 00, and the word 0xFFFE is FE FF, low byte first.
TEST(DataStream, ValueItemsAlone) {
    TDataStreamMemory S;
    S.WriteStringValue("");
    S.WriteBooleanValue(true);
    S.WriteWordValue(0xFFFE);
    EXPECT_EQ(BytesOf(S), std::string("\0\0\0\0\x01\x00\xFE\xFF", 8));
    // The loaded bytes differ from the written ones only in the boolean, which is stored as 2.
    LoadBytes(S, std::string("\0\0\0\0\x02\x00\xFE\xFF", 8));
    // Value starts non-empty, which shows that ReadStringValue overwrites it.
    std::string Value = "x";
    S.ReadStringValue(Value);
    EXPECT_EQ(Value, "");
    EXPECT_FALSE(S.ReadBooleanValue()); // only exactly 1 is true
    EXPECT_EQ(S.ReadWordValue(), 0xFFFE);
}

// Each mismatch is reported behind the prefix naming the expected field. Field names are matched
// with case, unlike bookmark names. A wrong type reports both codes, here 2 for integer and 1 for
// string, and at the end of the data the found name is empty.
TEST(DataStream, ReadErrorsCarryTheSystemMessages) {
    struct Case {
        const char* Label;
        std::string Bytes;
        std::function<void(TDataStreamBase&)> Read;
        std::string Message;
    };
    const Case Cases[] = {
        {"other name", IntegerField("Other", 1), [](auto& S) { S.ReadInteger("ID"); },
         "Encountered error while reading value [ID]:Expected value [ID], found [Other] instead"},
        {"name differs in case only", IntegerField("id", 1), [](auto& S) { S.ReadInteger("ID"); },
         "Encountered error while reading value [ID]:Expected value [ID], found [id] instead"},
        {"other type", StringField("ID", "1"), [](auto& S) { S.ReadInteger("ID"); },
         "Encountered error while reading value [ID]:Expected value type [2], found [1] instead"},
        {"at the end of the data", "", [](auto& S) { S.ReadString("Name"); },
         "Encountered error while reading value [Name]:Expected value [Name], found [] instead"},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TDataStreamMemory S;
        LoadBytes(S, C.Bytes);
        try {
            C.Read(S);
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), C.Message);
        }
    }
}

// A bare TDataStreamCustom has no byte stream. CheckStream(false) and PeekNext answer false, while
// reading, writing, Reset, Truncate and SetBookmark all raise the same message.
TEST(DataStream, WithoutByteStreamEveryOperationFails) {
    TDataStreamCustom S;
    EXPECT_FALSE(S.CheckStream(false));
    std::string Name;
    TDataStreamValueType Type;
    EXPECT_FALSE(S.PeekNext(Name, Type)); // look-ahead never fails
    const std::function<void()> Operations[] = {
        [&] { S.ReadInteger("ID"); }, [&] { S.WriteInteger("ID", 1); }, [&] { S.Reset(); },
        [&] { S.Truncate(); },        [&] { S.SetBookmark("B"); },
    };
    for (const auto& Operation : Operations) {
        try {
            Operation();
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), "No stream specified to read/write from");
        }
    }
    // Once a byte stream is set, the same object writes into it directly.
    TMemoryStream Bytes;
    S.SetStream(&Bytes);
    S.WriteInteger("ID", 3);
    EXPECT_EQ(Bytes.Bytes(), IntegerField("ID", 3));
}

// Look-ahead must recognise every value type code. Unknown codes, cut names, missing type codes
// and the end of the data give false and dvtNone.
TEST(DataStream, PeekNextReportsTheNextFieldWithoutConsumingIt) {
    struct Case {
        const char* Label;
        std::string Bytes;
        bool Result;
        std::string Name;
        TDataStreamValueType Type;
    };
    const Case Cases[] = {
        {"string", StringField("S", "v"), true, "S", dvtString},
        {"integer", IntegerField("I", 1), true, "I", dvtInteger},
        {"small int", SmallIntField("W", 1), true, "W", dvtSmallInt},
        {"double", Head("D", 4) + F64(1), true, "D", dvtDouble},
        {"date-time", Head("T", 5) + F64(1), true, "T", dvtDateTime},
        {"int64", Int64Field("L", 1), true, "L", dvtInt64},
        {"boolean", BooleanField("B", true), true, "B", dvtBoolean},
        {"stream", Head("R", 8) + I64(0), true, "R", dvtStream},
        {"data stream", Head("N", 9) + EndField(), true, "N", dvtDataStream},
        {"end of data", "", false, "", dvtNone},
        {"unknown type code", Head("X", 10) + I32(0), false, "X", dvtNone},
        {"name cut short", I32(10) + "abc", false, "", dvtNone},
        {"type code missing", Str("X"), false, "X", dvtNone},
    };
    for (const Case& C : Cases) {
        SCOPED_TRACE(C.Label);
        TDataStreamMemory S;
        // The four padding bytes, with the position set past them, check that PeekNext restores
        // position 4 rather than rewinding to 0.
        LoadBytes(S, "skip" + C.Bytes);
        S.Memory().SetPosition(4);
        std::string Name = "stale";
        // Type starts as dvtString, so the comparison below shows PeekNext sets it in every case,
        // failures included.
        TDataStreamValueType Type = dvtString;
        EXPECT_EQ(S.PeekNext(Name, Type), C.Result);
        EXPECT_EQ(Type, C.Type);
        // Name is compared only on success, and what it holds after a failed peek is not checked.
        if (C.Result) {
            EXPECT_EQ(Name, C.Name);
        }
        EXPECT_EQ(S.Memory().Position(), 4);
    }
}

TEST(DataStream, NestedDataStreamsRoundTripAtDepth) {
    TDataStreamMemory Inner;
    Inner.WriteString("Leaf", "x");
    TMemoryStream Raw(std::string("\0\1", 2));
    Inner.WriteStream("Raw", Raw);
    TDataStreamMemory Middle;
    Middle.WriteInteger("Before", 1);
    Middle.WriteDataStream("Inner", Inner);
    Middle.WriteBoolean("After", true);
    TDataStreamMemory Outer;
    Outer.WriteDataStream("Middle", Middle);
    Outer.WriteInteger("Tail", 9);

    const std::string InnerBytes =
        StringField("Leaf", "x") + Head("Raw", 8) + I64(2) + std::string("\0\1", 2) + EndField();
    // Each nested data stream becomes a header with type code 9, followed by the inner fields and
    // then an end field.
    EXPECT_EQ(BytesOf(Outer), Head("Middle", 9) + IntegerField("Before", 1) + Head("Inner", 9) +
                                  InnerBytes + BooleanField("After", true) + EndField() +
                                  IntegerField("Tail", 9));

    Outer.Reset();
    TDataStreamMemory ReadMiddle;
    // Reading Middle strips its header and end field and leaves Outer at the Tail field. The bytes
    // it yields equal Middle's own.
    Outer.ReadDataStream("Middle", ReadMiddle);
    EXPECT_EQ(Outer.ReadInteger("Tail"), 9);
    EXPECT_EQ(BytesOf(ReadMiddle), BytesOf(Middle));
    ReadMiddle.Reset();
    EXPECT_EQ(ReadMiddle.ReadInteger("Before"), 1);
    TDataStreamMemory ReadInner;
    ReadMiddle.ReadDataStream("Inner", ReadInner);
    EXPECT_EQ(BytesOf(ReadInner), BytesOf(Inner));
}

TEST(DataStream, NestedDataStreamFaults) {
    {
        SCOPED_TRACE("end field missing");
        TDataStreamMemory S;
        // Field A is followed by the end of the data instead of an end field, and the memory path
        // reports this with the FieldCopy message.
        LoadBytes(S, Head("N", 9) + IntegerField("A", 1));
        TDataStreamMemory Dest;
        try {
            S.ReadDataStream("N", Dest);
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), "Unknown data type for a FieldCopy");
        }
    }
    {
        SCOPED_TRACE("the end field cannot be carried as data");
        TDataStreamMemory Source;
        // An integer field with this name would be taken as the end of the nested stream and cut
        // off Lost, so writing it inside a nested stream is refused.
        Source.WriteInteger("InternalDataStreamReadMarker", 5);
        Source.WriteInteger("Lost", 1);
        TDataStreamMemory S;
        EXPECT_THROW(S.WriteDataStream("N", Source), Exception);
    }
    {
        // Only an integer of that name counts, so a string with the same name is copied and read
        // back as usual.
        SCOPED_TRACE("a field of that name and another type is ordinary data");
        TDataStreamMemory Source;
        Source.WriteString("InternalDataStreamReadMarker", "v");
        TDataStreamMemory S;
        S.WriteDataStream("N", Source);
        S.Reset();
        TDataStreamMemory Dest;
        S.ReadDataStream("N", Dest);
        Dest.Reset();
        EXPECT_EQ(Dest.ReadString("InternalDataStreamReadMarker"), "v");
    }
}

// Four pairings of views over one buffer are each tried with four ways of copying a nested stream
// between them. Every attempt must be refused with its own message and leave both buffers byte for
// byte as they were.
TEST(DataStream, ANestedStreamIsNeverCopiedBetweenTwoViewsOfTheSameBytes) {
    // Emptying or writing the destination would spoil the source before it is read.
    const std::string Bytes = Head("N", 9) + IntegerField("A", 1) + EndField();
    TDataStreamMemory Owner;
    TDataStreamCustom OverOwner;
    // OverOwner reads and writes the very buffer that Owner holds.
    OverOwner.SetStream(&Owner.Memory());
    TMemoryStream Borrowed;
    TDataStreamCustom OverBorrowed, AlsoOverBorrowed;
    OverBorrowed.SetStream(&Borrowed);
    AlsoOverBorrowed.SetStream(&Borrowed);
    struct TPair {
        const char* Label;
        TDataStreamCustom& One;
        TDataStreamBase& Other;
    };
    const TPair Pairs[] = {
        {"itself", OverBorrowed, OverBorrowed},
        {"another data stream over the same byte stream", OverBorrowed, AlsoOverBorrowed},
        {"a data stream over a memory data stream's own bytes", Owner, OverOwner},
        {"the memory data stream whose bytes it uses", OverOwner, Owner},
    };
    struct TCopy {
        const char* Label;
        std::function<void(TDataStreamCustom& One, TDataStreamBase& Other)> Run;
        const char* Message;
    };
    const char* const ReadMessage = "A data stream cannot be read into itself";
    const char* const WriteMessage = "A data stream cannot be written into itself";
    const TCopy Copies[] = {
        {"read into the other", [](auto& One, auto& Other) { One.ReadDataStream("N", Other); },
         ReadMessage},
        {"value read into the other",
         [](auto& One, auto& Other) {
             // ReadHeader moves One past the N header, so ReadDataStreamValue starts at the nested
             // value itself.
             One.ReadHeader("N", dtcDataStream, true);
             One.ReadDataStreamValue(Other);
         },
         ReadMessage},
        {"written from the other", [](auto& One, auto& Other) { One.WriteDataStream("M", Other); },
         WriteMessage},
        {"value written from the other",
         [](auto& One, auto& Other) { One.WriteDataStreamValue(Other); }, WriteMessage},
    };
    for (const TPair& P : Pairs) {
        for (const TCopy& C : Copies) {
            SCOPED_TRACE(std::string(P.Label) + ", " + C.Label);
            Owner.Memory().Assign(Bytes);
            Borrowed.Assign(Bytes);
            try {
                C.Run(P.One, P.Other);
                ADD_FAILURE() << "no error";
            } catch (const Exception& E) {
                EXPECT_EQ(E.Message(), C.Message);
            }
            // Both buffers are checked after every attempt, so a copy that emptied or wrote either
            // one before refusing would be caught.
            EXPECT_EQ(Owner.Memory().Bytes(), Bytes);
            EXPECT_EQ(Borrowed.Bytes(), Bytes);
        }
    }
}

TEST(DataStream, FieldCopyOfUnknownTypeFails) {
    TDataStreamMemory A, B;
    A.WriteInteger("I", 1);
    A.Reset();
    for (const auto Type : {dvtNone, static_cast<TDataStreamValueType>(42)}) {
        try {
            TDataStreamBase::FieldCopy("I", Type, A, B);
            ADD_FAILURE() << "no error";
        } catch (const Exception& E) {
            EXPECT_EQ(E.Message(), "Unknown data type for a FieldCopy");
        }
    }
    TDataStreamBase::FieldCopy("I", dvtInteger, A, B);
    EXPECT_EQ(BytesOf(B), IntegerField("I", 1));
}

TEST(DataStream, BookmarksAndWholeContent) {
    TDataStreamMemory S;
    S.WriteInteger("A", 1);
    // Set after field A, so going to this bookmark lands on field B.
    S.SetBookmark("Here");
    S.WriteInteger("B", 2);
    S.GotoBookmark("HERE"); // names compared without regard to case
    EXPECT_EQ(S.ReadInteger("B"), 2);
    // An unknown bookmark name moves the position to 0.
    S.GotoBookmark("Nowhere");
    EXPECT_EQ(S.Memory().Position(), 0);
    S.SetBookmark("here"); // replaces
    S.ReadInteger("A");
    // The position is still 0, because Here now holds the position where here was set, not the one
    // after A.
    S.GotoBookmark("Here");
    EXPECT_EQ(S.Memory().Position(), 0);

    // Saved already holds longer content, so the exact comparison below shows that SaveToStream
    // replaces it rather than writing over its start.
    TMemoryStream Saved("old content that is longer");
    EXPECT_EQ(S.SaveToStream(Saved), S.Memory().Size());
    EXPECT_EQ(Saved.Bytes(), IntegerField("A", 1) + IntegerField("B", 2));

    TDataStreamMemory Loaded;
    Loaded.WriteString("Old", "gone");
    // The position of 5 is ignored. LoadFromStream takes the whole of Saved, returns its size and
    // replaces the Old field.
    Saved.SetPosition(5);
    EXPECT_EQ(Loaded.LoadFromStream(Saved), Saved.Size());
    EXPECT_EQ(Loaded.Memory().Position(), Saved.Size()); // callers reset before reading
    Loaded.Reset();
    EXPECT_EQ(Loaded.ReadInteger("A"), 1);
    // After reading A the position sits before B, so Truncate drops B.
    Loaded.Truncate();
    EXPECT_EQ(BytesOf(Loaded), IntegerField("A", 1));
}

TEST(DataStream, MemoryDataStreamKeepsItsOwnStream) {
    TDataStreamMemory S;
    TMemoryStream Other;
    // SetStream on a memory data stream changes nothing, so writes still go to its own buffer and
    // Other stays empty.
    S.SetStream(&Other);
    S.WriteInteger("A", 1);
    EXPECT_EQ(Other.Size(), 0);
    EXPECT_EQ(S.GetStream(), &S.Memory());
}

} // namespace
} // namespace tessaline
