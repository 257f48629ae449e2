// The typed data stream: named, typed fields written one after another into a
// byte stream and read back strictly in the same order, each read naming the
// field it expects. Every packet exchanged with a tool server is one.
//
// Field layout (integers little-endian): name (int32 length n, n bytes),
// type code (int16), value. The value types and their codes are below.
#pragma once

#include "platform/DateTime.h"
#include "platform/Exception.h"
#include "wire/ByteStream.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace tessaline {

// What look-ahead reports; the ordinal is not the code stored in a field.
enum TDataStreamValueType : int {
    dvtNone = 0, // no further field can be read
    dvtBoolean = 1,
    dvtDateTime = 2,
    dvtDouble = 3,
    dvtInt64 = 4,
    dvtInteger = 5,
    dvtSmallInt = 6,
    dvtStream = 7,
    dvtString = 8,
    dvtDataStream = 9,
};

// The type codes stored in a field.
enum : int16_t {
    dtcString = 1,
    dtcInteger = 2,
    dtcSmallInt = 3,
    dtcDouble = 4,
    dtcDateTime = 5,
    dtcInt64 = 6,
    dtcBoolean = 7,
    dtcStream = 8,
    dtcDataStream = 9,
};

// The value type a stored code stands for; dvtNone for an unknown code.
TDataStreamValueType ValueTypeOfCode(int16_t Code);

// The end field of every nested data stream (type Integer, value 0). A field of
// this name and type cannot be carried inside a nested data stream as data.
inline constexpr std::string_view DataStreamEndMarker = "InternalDataStreamReadMarker";

// Data that does not follow the format: a length that is negative or larger than
// the bytes that remain, a value cut short, nesting deeper than we accept. Raised
// before anything is allocated for the bad length. Derives from the general
// exception class, like every other data stream failure.
class EMalformedDataStream : public Exception {
public:
    using Exception::Exception;
};

// The abstract interface. Reads take the name of the field they expect; a field
// that is not the expected one is an error, never the Default, which exists only
// to keep the interface's shape (the implementation never returns it). Since the
// DateTime default is never used, callers pass 0 rather than asking the clock.
class TDataStreamBase {
public:
    TDataStreamBase() = default;
    TDataStreamBase(const TDataStreamBase&) = delete;
    TDataStreamBase& operator=(const TDataStreamBase&) = delete;
    virtual ~TDataStreamBase() = default;

    // Moves to the position remembered under Name, or to 0 when there is none.
    virtual void GotoBookmark(std::string_view Name) = 0;
    // Remembers the current position under Name (case-blind), replacing an earlier one.
    virtual void SetBookmark(std::string_view Name) = 0;
    // The byte stream ends at the current position.
    virtual void Truncate() = 0;
    // Replaces the whole content by Source's whole content; the position ends at the end.
    virtual int64_t LoadFromStream(TByteStream& Source) = 0;
    // Replaces Dest's content by this data stream's whole content.
    virtual int64_t SaveToStream(TByteStream& Dest) = 0;

    // Reads the field Name of the given value type from Source and writes it to Dest.
    static void FieldCopy(std::string_view Name, TDataStreamValueType ValueType,
                          TDataStreamBase& Source, TDataStreamBase& Dest);

    // Looks at the next field without consuming it; never fails. False with dvtNone at
    // the end of the data, for an empty name, an unknown type code or unreadable bytes.
    virtual bool PeekNext(std::string& Name, TDataStreamValueType& ValueType) = 0;

    virtual bool ReadBoolean(std::string_view Name, bool Default = false) = 0;
    // Empties Dest and fills it with the nested fields.
    virtual void ReadDataStream(std::string_view Name, TDataStreamBase& Dest) = 0;
    virtual TDateTime ReadDateTime(std::string_view Name, TDateTime Default = 0) = 0;
    virtual double ReadDouble(std::string_view Name, double Default = 0) = 0;
    virtual int64_t ReadInt64(std::string_view Name, int64_t Default = 0) = 0;
    virtual int32_t ReadInteger(std::string_view Name, int32_t Default = 0) = 0;
    virtual int16_t ReadSmallInt(std::string_view Name, int16_t Default = 0) = 0;
    // Copies the value's bytes into Dest at its position, then rewinds Dest to 0.
    virtual void ReadStream(std::string_view Name, TByteStream& Dest) = 0;
    virtual std::string ReadString(std::string_view Name, std::string_view Default = {}) = 0;
    // ReadString into an existing string, so that an implementation can reuse its room.
    virtual void ReadStringInto(std::string_view Name, std::string& Value) {
        Value = ReadString(Name);
    }
    // Moves to position 0.
    virtual void Reset() = 0;

    virtual void WriteBoolean(std::string_view Name, bool Value) = 0;
    // Copies Source's fields from its start, then the end field.
    virtual void WriteDataStream(std::string_view Name, TDataStreamBase& Source) = 0;
    virtual void WriteDateTime(std::string_view Name, TDateTime Value) = 0;
    virtual void WriteDouble(std::string_view Name, double Value) = 0;
    virtual void WriteInt64(std::string_view Name, int64_t Value) = 0;
    virtual void WriteInteger(std::string_view Name, int32_t Value) = 0;
    virtual void WriteSmallInt(std::string_view Name, int16_t Value) = 0;
    // Writes all of Source from offset 0; Source's position is restored afterwards.
    virtual void WriteStream(std::string_view Name, TByteStream& Source) = 0;
    virtual void WriteString(std::string_view Name, std::string_view Value) = 0;
};

} // namespace tessaline
